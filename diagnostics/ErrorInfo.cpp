/*
 * Keeps errors that reached the user or are taking the process down. RecordError writes
 * last_error.json and a line with the stack to debug.log in the folder set by SetErrorFolder or
 * InstallCrashHandlers, and writes nothing while no folder is set. InstallCrashHandlers registers
 * a terminate handler and, on an alternate stack, handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL.
 * Both paths go through Report, which writes to stderr once and then calls RecordError. The folder
 * is shared under a mutex, and the main thread id is kept in an atomic so any thread can label an
 * error.
 */
#include "diagnostics/ErrorInfo.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace kres::diag {

namespace {

// Zero until SetMainThreadId; while it is zero, IsMainThread falls back to the process id.
std::atomic<qint64> g_mainThread{0};

// Function-local statics are created on first use, so a handler running early still finds them.
std::mutex& crashMutex()
{
    static std::mutex m;
    return m;
}
QString& crashFolder()
{
    static QString folder;
    return folder;
}

// For a crash this gives "Fatální chyba: SEGV (Segmentation fault)", followed by each stack line
// indented by four spaces.
QString Describe(const TErrorInfo& e, const QString& what)
{
    QString text = QStringLiteral("%1: %2 (%3)").arg(what, e.ClassName, e.Message);
    for (const QString& line : StackLines(e.Stack))
        text += QStringLiteral("\n    ") + line;
    return text;
}

// Stderr, the debug log and last_error.json; runs once, on the way down.
void Report(const TErrorInfo& e, const char* what)
{
    // exchange lets only the first caller through, so a terminate during a signal report, or two
    // threads failing at once, still produce one report.
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        return;
    const QString text = Describe(e, QString::fromUtf8(what));
    const QByteArray bytes = kres::log::MaskSecrets(text.toUtf8()) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    RecordError(e, QString::fromUtf8(what));
}

void OnTerminate()
{
    TErrorInfo e = CaptureCurrentError();
    if (e.ClassName.isEmpty()) {
        e.ClassName = QStringLiteral("std::terminate");
        e.Stack = CaptureStack(0);
    }
    Report(e, "Neošetřená chyba");
    // SIGABRT gets its default action back, so the abort below ends the process whatever handler
    // SIGABRT had before.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void OnFatalSignal(int sig)
{
    // Not async-signal-safe, but the process is lost anyway and its stack is
    // what support needs.
    TErrorInfo e;
    // sigabbrev_np returns null for a number it does not know; the class then reads "signal".
    e.ClassName = QString::fromLatin1(sigabbrev_np(sig) ? sigabbrev_np(sig) : "signal");
    e.Message = QString::fromLocal8Bit(strsignal(sig));
    e.Stack = CaptureStack(2); // not this handler nor the signal trampoline
    e.ThreadId = CurrentThreadId();
    e.MainThread = IsMainThread(e.ThreadId);
    e.WhenUtc = QDateTime::currentDateTimeUtc();
    Report(e, "Fatální chyba");
    raise(sig); // the default action now (SA_RESETHAND)
}

} // namespace

void RecordError(const TErrorInfo& e, const QString& what)
{
    // The folder is copied under the lock and the file work is done outside it, so a concurrent
    // SetErrorFolder only affects later calls.
    QString folder;
    {
        std::lock_guard lock(crashMutex());
        folder = crashFolder();
    }
    if (folder.isEmpty())
        return;
    WriteLastError(folder, e);
    // The debug log is what the error mail carries.
    QFile debug(QDir(folder).filePath(QStringLiteral("debug.log")));
    if (debug.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QDateTime now = QDateTime::currentDateTime();
        // Local date in the locale's short format plus the time, so the line reads like the other
        // lines of debug.log.
        const QString line = QLocale().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                             now.time().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') +
                             Describe(e, what) + QLatin1Char('\n');
        debug.write(kres::log::MaskSecrets(line.toUtf8()));
    }
}

qint64 CurrentThreadId()
{
    // The kernel's thread id, the same one system tools show; it is not Qt's thread handle.
    return qint64(syscall(SYS_gettid));
}

void SetMainThreadId(qint64 id)
{
    g_mainThread = id;
}

bool IsMainThread(qint64 id)
{
    const qint64 main = g_mainThread.load();
    // On Linux the initial thread's id equals the process id, which is what the zero fallback
    // relies on.
    return main == 0 ? id == qint64(getpid()) : id == main;
}

TErrorInfo CaptureCurrentError()
{
    TErrorInfo e;
    DescribeCurrentException(e.ClassName, e.Message);
    // If the exception carries the stack from where it was raised, Address() can report that
    // frame; otherwise the stack is taken here, skipping this function.
    e.ThrowStack = CurrentExceptionStack(e.Stack);
    if (!e.ThrowStack)
        e.Stack = CaptureStack(1);
    e.ThreadId = CurrentThreadId();
    e.MainThread = IsMainThread(e.ThreadId);
    e.WhenUtc = QDateTime::currentDateTimeUtc();
    return e;
}

bool WriteLastError(const QString& folder, const TErrorInfo& e)
{
    // Any exception becomes false, because callers include the crash handlers.
    try {
        // The values are masked before the writer escapes them (a password
        // holding a quote is no longer itself once written); the text after.
        using kres::log::MaskSecrets;
        QJsonArray stack;
        for (const QString& line : StackLines(e.Stack))
            stack.append(MaskSecrets(line));
        const QJsonObject o{
            {QStringLiteral("schema"), QStringLiteral("kresvolin.diagnostics.last_error.v1")},
            {QStringLiteral("createdAtUtc"),
             e.WhenUtc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
            {QStringLiteral("exceptionClass"), MaskSecrets(e.ClassName)},
            {QStringLiteral("exceptionMessage"), MaskSecrets(e.Message)},
            {QStringLiteral("threadId"), e.ThreadId},
            {QStringLiteral("mainThread"), e.MainThread},
            {QStringLiteral("stackRaisedAt"), e.ThrowStack},
            {QStringLiteral("stack"), stack},
        };
        if (!QDir().mkpath(folder))
            return false;
        // QSaveFile replaces last_error.json only on commit, so a write cut short leaves the
        // previous complete file in place.
        QSaveFile f(QDir(folder).filePath(QStringLiteral("last_error.json")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(MaskSecrets(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        return f.commit();
    } catch (...) {
        return false;
    }
}

void SetErrorFolder(const QString& logsFolder)
{
    std::lock_guard lock(crashMutex());
    crashFolder() = logsFolder;
}

void InstallCrashHandlers(const QString& logsFolder)
{
    SetErrorFolder(logsFolder);
    // Only the first call records the main thread, so the first install must run on the main
    // thread.
    if (g_mainThread.load() == 0)
        SetMainThreadId(CurrentThreadId());
    std::set_terminate(&OnTerminate);
    // A stack of its own, so that even an overflowing stack gets reported.
    static char altStack[1024 * 1024]; // looking names up needs room; untouched pages cost nothing
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa
    {
    };
    sa.sa_handler = &OnFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the handler's own raise ends the
    // process. SA_ONSTACK runs the handler on altStack.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    // An empty mask blocks no other signals while the handler runs.
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaction(sig, &sa, nullptr);
}

} // namespace kres::diag
