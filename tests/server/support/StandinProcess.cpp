#include "tests/server/support/StandinProcess.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kres::test {

TStandinProcess::~TStandinProcess()
{
    Stop();
}

QString TStandinProcess::Program()
{
    return QStringLiteral(KRES_STANDIN_PATH);
}

QString TStandinProcess::CaFile()
{
    return QStringLiteral(KRES_TLS_DIR "/ca.pem");
}

bool TStandinProcess::Start(const QStringList& extraArgs)
{
    // Stopping first lets a test restart the same object. Clearing output and ports keeps nothing
    // of an earlier run in a failure message or URL.
    Stop();
    m_output.clear();
    m_http = m_https = 0;
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-port"),
                     QStringLiteral("0"), QStringLiteral("--exit-with-parent")};
    args += extraArgs;
    // Merged channels put errors and the ready line into one stream, so m_output is the whole log
    // shown when a start fails.
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    m_proc.start(Program(), args);
    if (!m_proc.waitForStarted(5000)) {
        m_output = m_proc.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("kres-standin ready http=(\\d+) https=(\\d+)"));
    QElapsedTimer t;
    t.start();
    // Polls for up to 10 s in 200 ms waits. The pattern is matched against all output so far,
    // because the ready line may arrive split over several reads. A wait with no data ends the
    // loop only once the process has exited.
    while (t.elapsed() < 10000) {
        if (!m_proc.waitForReadyRead(200) && m_proc.state() == QProcess::NotRunning)
            break;
        m_output += QString::fromUtf8(m_proc.readAll());
        const auto m = ready.match(m_output);
        if (m.hasMatch()) {
            m_http = m.captured(1).toInt();
            m_https = m.captured(2).toInt();
            return true;
        }
    }
    // The last output is kept for the failure message before the process is stopped.
    m_output += QString::fromUtf8(m_proc.readAll());
    Stop();
    return false;
}

void TStandinProcess::Stop()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    // Gives the process 5 s to end on request, then kills it and waits up to 2 s more.
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000)) {
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
}

QString TStandinProcess::HttpsBase() const
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_https);
}

QString TStandinProcess::HttpBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_http);
}

QString TStandinProcess::UrlList(bool tls) const
{
    return (tls ? HttpsBase() : HttpBase()) + QStringLiteral("urlseznam");
}

bool TStandinProcess::Post(const QString& command, const QJsonObject& body, QByteArray* answer) const
{
    httplib::Client client("127.0.0.1", m_http);
    client.set_connection_timeout(5);
    // Seeding thousands of items writes a store of megabytes; on a busy
    // machine that takes longer than any other control call.
    client.set_read_timeout(60);
    const std::string path = "/_control/" + command.toStdString();
    auto res = client.Post(path.c_str(), QJsonDocument(body).toJson().toStdString(), "application/json");
    // On refusal `answer` is left untouched.
    if (!res || res->status != 200)
        return false;
    if (answer)
        *answer = QByteArray::fromStdString(res->body);
    return true;
}

bool TStandinProcess::SetRule(const QString& request, const QJsonObject& rule)
{
    // insert replaces any "request" key already present in `rule`.
    QJsonObject body = rule;
    body.insert(QStringLiteral("request"), request);
    return Post(QStringLiteral("rule"), body);
}

bool TStandinProcess::Reset()
{
    return Post(QStringLiteral("reset"), {});
}

bool TStandinProcess::SetProxyCredentials(const QString& user, const QString& password)
{
    return Post(QStringLiteral("proxy"),
                {{QStringLiteral("user"), user}, {QStringLiteral("password"), password}});
}

QString TStandinProcess::SetNews(const QJsonArray& items, bool bump)
{
    QByteArray hash;
    // Post's result is ignored: a refused call leaves `hash` empty, so the caller gets an empty
    // string.
    Post(QStringLiteral("news"), {{QStringLiteral("items"), items}, {QStringLiteral("bump"), bump}}, &hash);
    return QString::fromLatin1(hash);
}

QJsonArray TStandinProcess::Requests() const
{
    httplib::Client client("127.0.0.1", m_http);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto res = client.Get("/_control/requests");
    if (!res || res->status != 200)
        return {};
    // A body that is not a JSON array gives an empty array, the same as a failed call.
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array();
}

QJsonArray TStandinProcess::Requests(const QString& name) const
{
    QJsonArray out;
    for (const QJsonValue& v : Requests())
        if (v.toObject().value(QStringLiteral("handler")).toString() == name)
            out.append(v);
    return out;
}

QJsonObject TStandinProcess::Control(const QString& command, const QJsonObject& body) const
{
    QByteArray answer;
    if (!Post(command, body, &answer))
        return {};
    // An answer that is not a JSON object also becomes an empty object, indistinguishable from a
    // refusal.
    return QJsonDocument::fromJson(answer).object();
}

QJsonObject TStandinProcess::Control(const QString& command) const
{
    httplib::Client client("127.0.0.1", m_http);
    client.set_connection_timeout(5);
    // Seeding thousands of items writes a store of megabytes; on a busy
    // machine that takes longer than any other control call.
    client.set_read_timeout(60);
    const std::string path = "/_control/" + command.toStdString();
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
}

} // namespace kres::test
