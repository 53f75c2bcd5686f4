/*
 * Checks that a thrown exception's stack is recorded at the throw and can be read back by name
 * after unwinding, through the exception object or the exception being handled. It also checks
 * that a throw on another thread falls back to the stack where the error was caught. A separate
 * fault program is run to crash by an uncaught exception and by a null write, and its stderr,
 * last_error.json and debug.log must name its functions.
 */
#include "diagnostics/ErrorInfo.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace kres::diag;

namespace {

// Depth 2 puts three ThrowFromHere frames on the stack. The empty asm after the recursive call
// keeps it from becoming a jump, so each level keeps its frame.
__attribute__((noinline)) void ThrowFromHere(int depth)
{
    if (depth > 0) {
        ThrowFromHere(depth - 1);
        asm volatile("");
        return;
    }
    throw std::runtime_error("uvnitř");
}

QString Joined(const TRawStack& s)
{
    return StackLines(s).join(u'\n');
}

} // namespace

TEST(StackTrace, TheRaisingFunctionIsNamedAfterTheStackHasUnwound)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's runtime brings its own fault handlers and throw
    // hook; the program as shipped is checked by the plain build.
    GTEST_SKIP() << "not under the address sanitizer";
#endif
    // Names and source lines in the stack depend on the symbolizer, so its error text must be
    // empty before anything else is checked.
    ASSERT_TRUE(SymbolizerError().isEmpty()) << SymbolizerError().toStdString();
    try {
        ThrowFromHere(2);
        FAIL();
    } catch (const std::exception& e) {
        TRawStack stack;
        // The stack recorded at the throw is looked up from the exception object itself and is
        // still there after unwinding into this handler.
        ASSERT_TRUE(ThrowStackOf(&e, stack));
        const QStringList lines = StackLines(stack);
        // The first line is the throwing frame in "[address] location" form, and the callers down
        // to the test body follow it.
        ASSERT_GE(lines.size(), 4);
        EXPECT_TRUE(lines.at(0).contains(QStringLiteral("ThrowFromHere"))) << Joined(stack).toStdString();
        EXPECT_TRUE(lines.at(0).contains(QStringLiteral("StackTraceTest.cpp:")));
        EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("TestBody"))) << "the callers follow";
        EXPECT_TRUE(lines.at(0).startsWith(u'[')) << "[address] location";

        // The same through the exception being handled, and its description.
        TRawStack current;
        // Looked up through the exception being handled, the stack must be the same recording, so
        // the frame counts match. The captured error's address is its first frame.
        ASSERT_TRUE(CurrentExceptionStack(current));
        EXPECT_EQ(current.size, stack.size);
        const TErrorInfo info = CaptureCurrentError();
        EXPECT_EQ(info.ClassName, QStringLiteral("std::runtime_error"));
        EXPECT_EQ(info.Message, QStringLiteral("uvnitř"));
        EXPECT_TRUE(info.ThrowStack);
        EXPECT_EQ(info.Address(), quintptr(stack.frames[0]));
    }

    // Thrown on another thread: this thread never saw it and says so.
    std::exception_ptr other;
    // The exception is thrown and caught on a separate thread and rethrown here, where no throw
    // was recorded. CaptureCurrentError then falls back to the stack at the point of capture,
    // which contains TestBody.
    std::thread([&] {
        try {
            ThrowFromHere(0);
        } catch (...) {
            other = std::current_exception();
        }
    }).join();
    try {
        std::rethrow_exception(other);
    } catch (const std::exception&) {
        TRawStack stack;
        EXPECT_FALSE(CurrentExceptionStack(stack));
        const TErrorInfo info = CaptureCurrentError();
        EXPECT_FALSE(info.ThrowStack) << "the stack is then where it was caught";
        EXPECT_TRUE(Joined(info.Stack).contains(QStringLiteral("TestBody")));
    }
}

TEST(StackTrace, ADeliberateFaultShowsItsStackByName)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's runtime brings its own fault handlers and throw
    // hook; the program as shipped is checked by the plain build.
    GTEST_SKIP() << "not under the address sanitizer";
#endif
    // The fault program is run once for each way of failing, each time with a fresh logs folder.
    for (const char* mode : {"throw", "segv"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir logs;
        QProcess p;
        p.start(QStringLiteral(KRES_FAULT_PROGRAM), {QString::fromLatin1(mode), logs.path()});
        ASSERT_TRUE(p.waitForFinished(30000));
        // Both modes must end as a crash, not as a normal exit with a code.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        for (const char* name : {"FaultLevelTwo", "FaultLevelOne", "main"})
            EXPECT_TRUE(err.contains(QString::fromLatin1(name))) << name << "\n" << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("FaultProgram.cpp:"))) << "with source lines";

        const QJsonObject last =
            QJsonDocument::fromJson(kres::test::ReadFile(logs.filePath(QStringLiteral("last_error.json"))))
                .object();
        // The stack field is a JSON array of lines, joined here to search it.
        const QString stack = last[QStringLiteral("stack")].toVariant().toStringList().join(u'\n');
        EXPECT_TRUE(stack.contains(QStringLiteral("FaultLevelTwo"))) << stack.toStdString();
        if (QByteArray(mode) == "throw") {
            EXPECT_EQ(last["exceptionClass"].toString(), QStringLiteral("std::logic_error"));
            EXPECT_EQ(last["exceptionMessage"].toString(), QStringLiteral("Úmyslná chyba pro test"));
        } else {
            // A fault has no exception class, so the signal name stands in that field.
            EXPECT_EQ(last["exceptionClass"].toString(), QStringLiteral("SEGV"));
        }
        // The crash is also written to debug.log with the caller's name.
        EXPECT_TRUE(
            kres::test::ReadFile(logs.filePath(QStringLiteral("debug.log"))).contains("FaultLevelOne"));
    }
}
