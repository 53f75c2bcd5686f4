#pragma once
// An error no code handled: what it was, on which thread and where it was
// raised; kept in "last_error.json" of the logs folder for the diagnostic
// package. Also the last resort for a process that is going down.
#include "diagnostics/StackTrace.h"

#include <QDateTime>
#include <QString>

namespace kres::diag {

struct TErrorInfo
{
    QString ClassName;
    QString Message;
    TRawStack Stack;
    bool ThrowStack = false; // Stack is where it was raised, not where it was caught
    qint64 ThreadId = 0;
    bool MainThread = true;
    QDateTime WhenUtc;

    // Return address in the function that raised it; 0 when unknown.
    quintptr Address() const { return ThrowStack && Stack.size > 0 ? quintptr(Stack.frames[0]) : 0; }
};

// Inside a catch block: the exception being handled.
TErrorInfo CaptureCurrentError();

// The system's id of the calling thread (the one the logs show).
qint64 CurrentThreadId();
// Set once at start from the main thread.
void SetMainThreadId(qint64 id);
bool IsMainThread(qint64 id);

// Writes "last_error.json" into `folder` (secrets masked); false on failure.
bool WriteLastError(const QString& folder, const TErrorInfo& error);

// A C++ exception that nothing caught, or a fatal signal, writes its stack to
// the standard error output, the "last_error.json" of `logsFolder` and the
// debug log before the process ends. Cheap: it only registers handlers.
void InstallCrashHandlers(const QString& logsFolder);

// Where RecordError and the crash handlers keep their files.
void SetErrorFolder(const QString& logsFolder);

// Keeps an error that reached the user: "last_error.json" and a line with
// its stack in the debug log of the folder given to InstallCrashHandlers.
void RecordError(const TErrorInfo& error, const QString& what);

} // namespace kres::diag
