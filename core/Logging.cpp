#include "core/Logging.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Writes "Kresvolin_yy-MM-dd.NN.TAG.log": NN 00 is the current file, older
// ones shift up on rotation and the eleventh is dropped.
class TagFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    TagFileSink(QString folder, std::function<QString(int)> name, qint64 maxBytes, QString tag)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_maxBytes(maxBytes), m_tag(std::move(tag))
    {
        ensureOpen();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const QByteArray line = format(msg);
        if (!ensureOpen())
            return;
        if (m_file.size() > 0 && m_file.size() + line.size() > m_maxBytes)
            rotate();
        if (m_file.isOpen())
            m_file.write(line);
    }
    void flush_() override
    {
        if (m_file.isOpen())
            m_file.flush();
    }

private:
    QString path(int n) const { return QDir(m_folder).filePath(m_name(n)); }

    bool ensureOpen()
    {
        if (m_file.isOpen())
            return true;
        QDir().mkpath(m_folder);
        m_file.setFileName(path(0));
        return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }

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
    QString folder = QStringLiteral("logs");
    QString startDate;
    // Another program's own naming (the updater); empty: the main program's.
    QString module;
    qint64 pid = 0;
    qint64 maxBytes = kLogFileMaxBytes;
    std::map<QString, std::shared_ptr<spdlog::async_logger>> loggers;
    // Declared last, so at exit the writer thread is joined before the loggers and their files go.
    std::shared_ptr<spdlog::details::thread_pool> pool;
};

LogState& state()
{
    static LogState s;
    return s;
}

void initLocked(LogState& s)
{
    if (s.pool)
        return;
    if (s.startDate.isEmpty())
        s.startDate = QDate::currentDate().toString(QStringLiteral("yy-MM-dd"));
    // One queue and one thread serve every tag.
    // A small queue: its slots are allocated up front and cost start-up time;
    // when it fills, writers wait briefly (block policy) rather than lose lines.
    s.pool = std::make_shared<spdlog::details::thread_pool>(1024, 1);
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
    return spdlog::level::info;
}

} // namespace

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
    s.folder = path;
}

void SetProgramLogFiles(const QString& module, qint64 pid, qint64 maxBytes)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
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
    static TLogWriter writer;
    return writer;
}

namespace {
// Dropping the pool joins its writer thread after it has drained the queue,
// which is the only way spdlog offers to wait for the lines to reach disk.
void drain(LogState& s)
{
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::map<QString, std::shared_ptr<spdlog::async_logger>> loggers;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [tag, logger] : s.loggers)
            logger->flush();
        loggers.swap(s.loggers);
        pool = std::move(s.pool);
    }
    // The writer thread still holds the loggers while it works through the queue.
    pool.reset();
    loggers.clear();
}
} // namespace

void ShutdownLogging()
{
    drain(state());
}

namespace {
std::shared_ptr<spdlog::async_logger> loggerFor(const QString& tag)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    initLocked(s);
    auto it = s.loggers.find(tag);
    if (it == s.loggers.end()) {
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
        auto l = std::make_shared<spdlog::async_logger>(tag.toStdString(), sink, s.pool,
                                                        spdlog::async_overflow_policy::block);
        l->set_level(spdlog::level::trace);
        it = s.loggers.emplace(tag, std::move(l)).first;
    }
    return it->second;
}
} // namespace

void TLogWriter::Touch(const QString& tag)
{
    try {
        loggerFor(tag);
    } catch (...) {
    }
}

void TLogWriter::Log(const QString& tag, TLogLevel level, const QString& message)
{
    try {
        std::shared_ptr<spdlog::async_logger> logger = loggerFor(tag);
        const QByteArray utf8 = kres::log::MaskSecrets(message.toUtf8());
        logger->log(toSpd(level), spdlog::string_view_t(utf8.constData(), size_t(utf8.size())));
    } catch (...) {
        // Logging must never take the program down.
    }
}

void TLogWriter::Flush()
{
    drain(state());
}

namespace kres::log {
namespace {
struct SecretState
{
    std::mutex mutex;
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
    if (secret.size() < kMinSecretLength)
        return;
    const QByteArray utf8 = secret.toUtf8();
    auto& s = secretState();
    std::lock_guard lock(s.mutex);
    if (s.secrets->contains(utf8))
        return;
    auto next = std::make_shared<QList<QByteArray>>(*s.secrets);
    next->append(utf8);
    // Longest first, so a secret that contains another is masked whole.
    std::sort(next->begin(), next->end(),
              [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    s.secrets = std::move(next);
}

QByteArray MaskSecrets(const QByteArray& utf8)
{
    const auto secrets = snapshot();
    QByteArray out = utf8;
    for (const QByteArray& secret : *secrets)
        if (out.contains(secret))
            out.replace(secret, kSecretMask);
    return out;
}

QString MaskSecrets(const QString& text)
{
    const auto secrets = snapshot();
    if (secrets->isEmpty())
        return text;
    return QString::fromUtf8(MaskSecrets(text.toUtf8()));
}

QList<QByteArray> Secrets()
{
    return *snapshot();
}

void ClearSecrets()
{
    auto& s = secretState();
    std::lock_guard lock(s.mutex);
    s.secrets = std::make_shared<QList<QByteArray>>();
}

} // namespace kres::log
