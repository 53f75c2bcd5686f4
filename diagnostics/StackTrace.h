#pragma once
// Call stacks for the error report and the database error log. Taking a stack
// only stores return addresses (cheap, done for every thrown exception);
// function names and source lines are looked up when a stack is shown, from
// the debug information through libdw, loaded on first use.
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

namespace kres::diag {

struct TRawStack
{
    static constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames] = {};
    int size = 0;
};

struct TStackFrame
{
    quintptr address = 0;
    QString module;   // file name of the executable or library
    QString function; // demangled; empty when unknown
    QString file;     // source file (its last two path parts); empty when unknown
    int line = 0;
};

// The calling thread's stack, without this function and `skip` frames of the caller.
TRawStack CaptureStack(int skip = 0);

// Where the exception being handled on this thread was thrown; false when
// it was not seen (thrown before the hook existed, or on another thread).
bool CurrentExceptionStack(TRawStack& out);
// The same for the object of an exception caught by reference.
bool ThrowStackOf(const void* exceptionObject, TRawStack& out);

// Names and lines of every frame.
QList<TStackFrame> Resolve(const TRawStack& stack);
// "[address] function (file:line) in module"; parts that are unknown are left out.
QString FormatFrame(const TStackFrame& frame);
QStringList StackLines(const TRawStack& stack);

// The stack of the exception being handled, else the caller's own stack.
QStringList HandlerStackLines(int skip = 0);

// Empty when names can be looked up; otherwise why not (frames then show
// module and offset only).
QString SymbolizerError();

// Class name of an exception object ("TDbError", "std::runtime_error").
QString ExceptionClassName(const std::exception& e);
// Class and message of the exception being handled (any type).
void DescribeCurrentException(QString& className, QString& message);

} // namespace kres::diag
