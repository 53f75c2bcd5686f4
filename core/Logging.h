#pragma once
// Process-wide log writer: one file per tag, written from any thread. A line
// is in its file (unbuffered) when Log returns, so a kill loses none.
#include <QByteArray>
#include <QList>
#include <QString>

enum class TLogLevel
{
    Debug,
    Info,
    Warning,
    Error,
    Fatal
};

class TLogWriter
{
public:
    // Appends one line for `tag`; safe from any thread, never throws.
    void Log(const QString& tag, TLogLevel level, const QString& message);
    void Debug(const QString& tag, const QString& m) { Log(tag, TLogLevel::Debug, m); }
    void Info(const QString& tag, const QString& m) { Log(tag, TLogLevel::Info, m); }
    void Warning(const QString& tag, const QString& m) { Log(tag, TLogLevel::Warning, m); }
    void Error(const QString& tag, const QString& m) { Log(tag, TLogLevel::Error, m); }
    // Opens the file of `tag` without writing a line.
    void Touch(const QString& tag);
    // Closes the files; the next line opens them again.
    void Flush();
};

namespace kres::logtags {
inline constexpr const char* SQL = "SQL";
inline constexpr const char* Synch = "Synch";
inline constexpr const char* BRELK = "BRELK";
inline constexpr const char* KVARN = "KVARN";
} // namespace kres::logtags

// Folder of the log files; "logs" when never set.
void SetLogsFolder(const QString& path);
// Files named "<module>.<NN>.<pid, eight digits>.<tag>.log", rotated at
// `maxBytes`, instead of the main program's names (the updater's own log).
void SetProgramLogFiles(const QString& module, qint64 pid, qint64 maxBytes);
// Builds the writer (idempotent). Lines logged before it start it on first use.
void InitLogging();
TLogWriter& GetLog();
// Flushes and closes every file; a later InitLogging starts afresh (tests, shutdown).
void ShutdownLogging();

// The file name of the current file of `tag` started on `startDate` with `number`.
QString LogFileName(const QString& startDateYYMMDD, int number, const QString& tag);

inline constexpr qint64 kLogFileMaxBytes = 2048 * 1024;

namespace kres::log {
// Texts that must never reach a log, a report or a diagnostic package
// (passwords, keys). Every line written by the log writer and the debug log
// has each of them replaced by kSecretMask, in any written form: as it is,
// JSON-escaped, percent-encoded or as XML references. Values shorter than
// kMinSecretLength are not masked: masking them would garble every line.
void AddSecret(const QString& secret);
QString MaskSecrets(const QString& text);
QByteArray MaskSecrets(const QByteArray& utf8);
// The same with `secrets` instead of the registered ones (any length).
QByteArray MaskSecrets(const QByteArray& utf8, const QList<QByteArray>& secrets);
// The registered secrets as UTF-8 (tests and the diagnostic package).
QList<QByteArray> Secrets();
void ClearSecrets();
inline constexpr int kMinSecretLength = 4;
inline constexpr const char* kSecretMask = "********";
} // namespace kres::log
inline constexpr int kLogFilesKept = 10;
