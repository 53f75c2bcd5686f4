/*
 * Routes tagged log lines through spdlog into one file per tag, masking registered secrets first.
 * Loggers are created lazily by loggerFor and kept in a process-wide map under one mutex; each
 * owns a TagFileSink that formats a line, writes it unbuffered and rotates its numbered files.
 * Folder, start date and naming are captured when a tag's logger is first made, so SetLogsFolder
 * and SetProgramLogFiles must precede a tag's first line. Secrets live in a copy-on-write list:
 * readers mask from a snapshot without the lock, and writers replace the whole list.
 */
#include "core/Logging.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Writes "Kresvolin_yy-MM-dd.NN.TAG.log": NN 00 is the current file, older
// ones shift up on rotation and the eleventh is dropped. Each line goes to
// the file unbuffered from the thread that logs it, so it survives a kill
// and a diagnostic package built meanwhile holds it.
class TagFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Opens file 00 at once, so a touched tag has its file on disk before any line.
    TagFileSink(QString folder, std::function<QString(int)> name, qint64 maxBytes, QString tag)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_maxBytes(maxBytes), m_tag(std::move(tag))
    {
        ensureOpen();
    }

protected:
    // base_sink calls this under its own mutex, so the format, rotation and write of one line
    // never interleave with another thread's.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const QByteArray line = format(msg);
        if (!ensureOpen())
            return;
        // Skipping an empty file lets a line longer than m_maxBytes be written whole instead of
        // rotating forever. Example: limit 2097152, file at 2097100 bytes, 60-byte line: 2097160
        // exceeds it, so files shift and the line starts a new 00.
        if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes)
            rotate();
        // If reopening after rotation failed, the line is dropped.
        if (m_file.isOpen())
            m_file.write(line);
    }
    // Empty: the file is opened Unbuffered, so each write already reaches the file.
    void flush_() override {}

private:
    QString path(int n) const { return QDir(m_folder).filePath(m_name(n)); }

    // Called before every line, so a file that failed to open, or a deleted folder, is retried on
    // the next line.
    bool ensureOpen()
    {
        if (m_file.isOpen())
            return true;
        QDir().mkpath(m_folder);
        m_file.setFileName(path(0));
        return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    // Numbers 00 to kLogFilesKept can exist; the one numbered kLogFilesKept is removed and the
    // rest shift up from the highest down, since QFile::rename refuses an existing target. Example
    // with 10: 10 removed, 09 to 10, and so on to 00 to 01, then a new empty 00.
    void rotate()
    {
        m_file.close();
        QFile::remove(path(kLogFilesKept));
        for (int n = kLogFilesKept - 1; n >= 0; --n)
            if (QFile::exists(path(n)))
                QFile::rename(path(n), path(n + 1));
        ensureOpen();
    }

    QByteArray format(const spdlog::details::log_msg& msg) const
    {
        // The spdlog time point becomes milliseconds since the epoch, shown in local time.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count();
        const QString stamp =
            QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        QByteArray out = stamp.toUtf8();
        out += " TID [" + QByteArray::number(qulonglong(msg.thread_id)) + "] [";
        const auto lv = spdlog::level::to_string_view(msg.level);
        out += QByteArray(lv.data(), int(lv.size()));
        out += "] ";
        // A message of several lines (a stack trace) keeps the layout on its
        // first line; the others follow as they are.
        const QByteArray payload(msg.payload.data(), int(msg.payload.size()));
        // Example: payload "boom\nframe1" with tag SQL gives "<stamp> TID [id] [level] boom [SQL]"
        // and then "frame1" on its own line; "done\n" gives only the first line, as nothing
        // follows the break.
        const qsizetype nl = payload.indexOf('\n');
        out += nl < 0 ? payload : payload.left(nl);
        out += " [" + m_tag.toUtf8() + "]\n";
        if (nl >= 0 && nl + 1 < payload.size()) {
            out += payload.mid(nl + 1);
            if (!out.endsWith('\n'))
                out += '\n';
        }
        return out;
    }

    QString m_folder;
    std::function<QString(int)> m_name;
    qint64 m_maxBytes;
    QString m_tag;
    QFile m_file;
};

struct LogState
{
    std::mutex mutex;
    // Relative, so without SetLogsFolder the files land in a logs folder under the working
    // directory.
    QString folder = QStringLiteral("logs");
    // Set once by initLocked and never reset, so every file of the run carries the day logging
    // started, even past midnight.
    QString startDate;
    // Another program's own naming (the updater); empty: the main program's.
    QString module;
    qint64 pid = 0;
    qint64 maxBytes = kLogFileMaxBytes;
    // shared_ptr, so a thread still writing keeps its logger alive while ShutdownLogging empties
    // the map.
    std::map<QString, std::shared_ptr<spdlog::logger>> loggers;
};

LogState& state()
{
    static LogState s;
    return s;
}

// Caller holds s.mutex.
void initLocked(LogState& s)
{
    if (s.startDate.isEmpty())
        s.startDate = QDate::currentDate().toString(QStringLiteral("yy-MM-dd"));
}

spdlog::level::level_enum toSpd(TLogLevel l)
{
    switch (l) {
    case TLogLevel::Debug:
        return spdlog::level::debug;
    case TLogLevel::Info:
        return spdlog::level::info;
    case TLogLevel::Warning:
        return spdlog::level::warn;
    case TLogLevel::Error:
        return spdlog::level::err;
    case TLogLevel::Fatal:
        return spdlog::level::critical;
    }
    // Covers values outside the enum, which the switch leaves unmatched.
    return spdlog::level::info;
}

} // namespace

// The number is padded to two digits: 3 gives "03", 12 stays "12".
QString LogFileName(const QString& startDateYYMMDD, int number, const QString& tag)
{
    return QStringLiteral("Kresvolin_%1.%2.%3.log")
        .arg(startDateYYMMDD)
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(tag);
}

void SetLogsFolder(const QString& path)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Only loggers created later use the new folder; a tag already open keeps its file.
    s.folder = path;
}

void SetProgramLogFiles(const QString& module, qint64 pid, qint64 maxBytes)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Read only when a tag's logger is created, so these must be set before that tag's first line.
    s.module = module;
    s.pid = pid;
    s.maxBytes = maxBytes;
}

void InitLogging()
{
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        initLocked(s);
    }
    // The files of the program's tags exist from the start, so a support
    // person finds them where expected even before the first line.
    for (const char* tag :
         {kres::logtags::SQL, kres::logtags::Synch, kres::logtags::BRELK, kres::logtags::KVARN})
        GetLog().Touch(QString::fromLatin1(tag));
}

TLogWriter& GetLog()
{
    // Holds no state; every call goes through the shared map in state().
    static TLogWriter writer;
    return writer;
}

void ShutdownLogging()
{
    auto& s = state();
    std::map<QString, std::shared_ptr<spdlog::logger>> loggers;
    {
        std::lock_guard lock(s.mutex);
        // Swapped out under the lock and destroyed outside it, so closing files never blocks other
        // threads' lookups; a later line makes a fresh logger that appends to file 00.
        loggers.swap(s.loggers);
    }
    // A thread still logging keeps its file open until its line is written.
    loggers.clear();
}

namespace {
std::shared_ptr<spdlog::logger> loggerFor(const QString& tag)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    initLocked(s);
    auto it = s.loggers.find(tag);
    if (it == s.loggers.end()) {
        // Date and tag are captured by value, so later changes to the state never rename this
        // tag's files.
        std::function<QString(int)> name = [date = s.startDate, tag](int n) {
            return LogFileName(date, n, tag);
        };
        if (!s.module.isEmpty())
            name = [module = s.module, pid = s.pid, tag](int n) {
                return QStringLiteral("%1.%2.%3.%4.log")
                    .arg(module)
                    .arg(n, 2, 10, QLatin1Char('0'))
                    .arg(pid, 8, 10, QLatin1Char('0'))
                    .arg(tag);
            };
        auto sink = std::make_shared<TagFileSink>(s.folder, std::move(name), s.maxBytes, tag);
        auto l = std::make_shared<spdlog::logger>(tag.toStdString(), std::move(sink));
        // Trace lets every level through to the sink.
        l->set_level(spdlog::level::trace);
        it = s.loggers.emplace(tag, std::move(l)).first;
    }
    return it->second;
}
} // namespace

void TLogWriter::Touch(const QString& tag)
{
    // Exceptions, such as a failed allocation, are swallowed as in Log.
    try {
        loggerFor(tag);
    } catch (...) {
    }
}

void TLogWriter::Log(const QString& tag, TLogLevel level, const QString& message)
{
    try {
        // The local shared_ptr keeps the logger alive even if ShutdownLogging removes it from the
        // map meanwhile.
        std::shared_ptr<spdlog::logger> logger = loggerFor(tag);
        // Masked before spdlog sees the text, so the formatted line holds no registered secret in
        // any form maskOne recognises.
        const QByteArray utf8 = kres::log::MaskSecrets(message.toUtf8());
        logger->log(toSpd(level), spdlog::string_view_t(utf8.constData(), size_t(utf8.size())));
    } catch (...) {
        // Logging must never take the program down.
    }
}

void TLogWriter::Flush()
{
    // Each line is in its file once Log returns; the files are let go of as
    // they always were here.
    ShutdownLogging();
}

namespace kres::log {
namespace {
struct SecretState
{
    std::mutex mutex;
    // Never changed in place: AddSecret and ClearSecrets swap the pointer, so a snapshot stays
    // valid and unchanged for whoever holds it.
    std::shared_ptr<const QList<QByteArray>> secrets = std::make_shared<QList<QByteArray>>();
};
SecretState& secretState()
{
    static SecretState s;
    return s;
}
std::shared_ptr<const QList<QByteArray>> snapshot()
{
    auto& s = secretState();
    std::lock_guard lock(s.mutex);
    return s.secrets;
}
} // namespace

void AddSecret(const QString& secret)
{
    // The length is counted in UTF-16 units of the QString, before conversion to UTF-8.
    if (secret.size() < kMinSecretLength)
        return;
    const QByteArray utf8 = secret.toUtf8();
    auto& s = secretState();
    std::lock_guard lock(s.mutex);
    if (s.secrets->contains(utf8))
        return;
    // Copy, extend and swap in, so threads masking with the previous snapshot are unaffected.
    // Example: with "abcd" and "abcdef", masking "abcd" first would leave "********ef"; longest
    // first gives one mask.
    auto next = std::make_shared<QList<QByteArray>>(*s.secrets);
    next->append(utf8);
    // Longest first, so a secret that contains another is masked whole.
    std::sort(next->begin(), next->end(),
              [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    s.secrets = std::move(next);
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A character written as an escape: what it stands for and how long its text is.
struct TEscaped
{
    char32_t cp = 0;
    qsizetype length = 0; // 0: no escape here
};

// "\n", "\u00e9", a surrogate pair, ... as JSON writers put them.
TEscaped jsonEscape(QByteArrayView t, qsizetype p)
{
    // p is at the backslash; one at the very end of the text is no escape.
    if (p + 1 >= t.size())
        return {};
    switch (t[p + 1]) {
    case '"':
    case '\\':
    case '/':
        return {char32_t(t[p + 1]), 2};
    case 'b':
        return {U'\b', 2};
    case 'f':
        return {U'\f', 2};
    case 'n':
        return {U'\n', 2};
    case 'r':
        return {U'\r', 2};
    case 't':
        return {U'\t', 2};
    case 'u':
        break;
    default:
        return {};
    }
    auto unit = [&](qsizetype at) {
        if (at + 6 > t.size() || t[at] != '\\' || t[at + 1] != 'u')
            return -1;
        int v = 0;
        for (qsizetype k = at + 2; k < at + 6; ++k) {
            const int d = hexDigit(t[k]);
            if (d < 0)
                return -1;
            v = v * 16 + d;
        }
        return v;
    };
    const int first = unit(p);
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
        return {};
    if (first < 0xD800 || first > 0xDBFF)
        return {char32_t(first), 6};
    const int second = unit(p + 6);
    if (second < 0xDC00 || second > 0xDFFF)
        return {};
    return {char32_t(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)), 12};
}

// "&amp;", "&#233;", "&#xE9;" as XML and HTML writers put them.
TEscaped xmlReference(QByteArrayView t, qsizetype p)
{
    constexpr qsizetype kLongest = 10; // "&#x10FFFF;"
    qsizetype semi = p + 1;
    // The search for ';' is bounded, so a stray '&' never scans the rest of the line.
    while (semi < t.size() && semi - p <= kLongest && t[semi] != ';')
        ++semi;
    if (semi >= t.size() || t[semi] != ';')
        return {};
    const QByteArrayView name = t.sliced(p + 1, semi - p - 1);
    const qsizetype length = semi - p + 1;
    static const std::pair<const char*, char32_t> named[] = {
        {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"quot", U'"'}, {"apos", U'\''}};
    for (const auto& [n, cp] : named)
        if (name == n)
            return {cp, length};
    if (name.size() < 2 || name[0] != '#')
        return {};
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return {};
    char32_t v = 0;
    for (const char c : digits) {
        const int d = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0)
            return {};
        v = v * (hex ? 16 : 10) + char32_t(d);
        // Checked after each digit, so a long digit run cannot overflow v. Example: "&#xE9;" has
        // name "#xE9", hex digits E9, value 233, length 6; "&#;" has no digits and is no
        // reference.
        if (v > 0x10FFFF)
            return {};
    }
    return {v, length};
}

QByteArray utf8Of(char32_t cp)
{
    return QString::fromUcs4(&cp, 1).toUtf8();
}

// Where a written form of secret[i..] that starts at text[p] ends; -1 when
// there is none. Every character may stand as itself, percent-encoded byte by
// byte ("+" for a blank), as a JSON escape or as an XML reference, in any mix.
qsizetype matchFrom(QByteArrayView text, qsizetype p, QByteArrayView secret, qsizetype i)
{
    while (i < secret.size()) {
        if (p >= text.size())
            return -1;
        const char c = text[p];
        qsizetype end = -1;
        // A percent escape stands for one byte, so a multi-byte character matches only as
        // consecutive escapes of its UTF-8 bytes.
        if (c == '%' && p + 2 < text.size()) {
            const int hi = hexDigit(text[p + 1]), lo = hexDigit(text[p + 2]);
            if (hi >= 0 && lo >= 0 && char(hi * 16 + lo) == secret[i])
                end = matchFrom(text, p + 3, secret, i + 1);
        } else if (c == '+' && secret[i] == ' ') {
            end = matchFrom(text, p + 1, secret, i + 1);
        } else if (c == '\\' || c == '&') {
            const TEscaped e = c == '\\' ? jsonEscape(text, p) : xmlReference(text, p);
            if (e.length > 0) {
                const QByteArray u = utf8Of(e.cp);
                if (secret.sliced(i).startsWith(u))
                    end = matchFrom(text, p + e.length, secret, i + u.size());
            }
        }
        // Encoded forms are tried first; if the rest fails from there, the character is compared
        // literally, so a secret that itself contains '%', '+', a backslash or '&' still matches.
        // Example: secret "p@ss" in "p%40ss": 'p' literal, "%40" decodes to '@', then "ss", end 6.
        if (end >= 0)
            return end;
        if (c != secret[i])
            return -1;
        ++p;
        ++i;
    }
    // Returns the index just past the match; recursion adds at most one level per secret
    // character.
    return p;
}

QByteArray maskOne(const QByteArray& text, QByteArrayView secret)
{
    QByteArray out;
    qsizetype copied = 0;
    for (qsizetype p = 0; p < text.size();) {
        const char c = text[p];
        // Only a byte that can begin a written form of the secret starts an attempt; the secret
        // must be non-empty, since secret[0] is read.
        if (c == secret[0] || c == '%' || c == '\\' || c == '&' || c == '+') {
            const qsizetype end = matchFrom(text, p, secret, 0);
            if (end > p) {
                out += QByteArrayView(text).sliced(copied, p - copied);
                out += kSecretMask;
                // Scanning resumes after the masked span, so masks never overlap.
                p = copied = end;
                continue;
            }
        }
        ++p;
    }
    // Text with no match is returned as it came, without rebuilding.
    if (copied == 0)
        return text;
    out += QByteArrayView(text).sliced(copied);
    return out;
}

} // namespace

QByteArray MaskSecrets(const QByteArray& utf8, const QList<QByteArray>& secrets)
{
    // Empty entries are dropped because maskOne reads secret[0]; stable_sort keeps the given order
    // among equal lengths.
    QList<QByteArray> ordered;
    for (const QByteArray& s : secrets)
        if (!s.isEmpty())
            ordered << s;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    QByteArray out = utf8;
    for (const QByteArray& secret : ordered)
        out = maskOne(out, secret);
    return out;
}

QByteArray MaskSecrets(const QByteArray& utf8)
{
    // Already sorted longest first by AddSecret.
    const auto secrets = snapshot();
    QByteArray out = utf8;
    for (const QByteArray& secret : *secrets)
        out = maskOne(out, secret);
    return out;
}

QString MaskSecrets(const QString& text)
{
    const auto secrets = snapshot();
    // With no secrets the text skips the UTF-8 round trip.
    if (secrets->isEmpty())
        return text;
    return QString::fromUtf8(MaskSecrets(text.toUtf8()));
}

QList<QByteArray> Secrets()
{
    // A copy of the list current at the call.
    return *snapshot();
}

void ClearSecrets()
{
    auto& s = secretState();
    std::lock_guard lock(s.mutex);
    // A fresh list, so snapshots still held keep the old one until released.
    s.secrets = std::make_shared<QList<QByteArray>>();
}

} // namespace kres::log
