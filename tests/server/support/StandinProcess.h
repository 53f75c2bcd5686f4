#pragma once
// Starts the stand-in operator server as a child process on free loopback
// ports, waits until it listens, talks to its control endpoint and stops it.
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kres::test {

class TStandinProcess
{
public:
    TStandinProcess() = default;
    ~TStandinProcess();
    TStandinProcess(const TStandinProcess&) = delete;
    TStandinProcess& operator=(const TStandinProcess&) = delete;

    // Starts with extra command-line arguments; true once both ports listen.
    bool Start(const QStringList& extraArgs = {});
    void Stop();
    bool Running() const { return m_proc.state() != QProcess::NotRunning; }
    QString Output() const { return m_output; }

    int HttpPort() const { return m_http; }
    int HttpsPort() const { return m_https; }
    QString HttpsBase() const;
    QString HttpBase() const;
    // The URL-list address (urlseznam) on HTTPS or HTTP.
    QString UrlList(bool tls = true) const;

    // The test CA that signed the stand-in's certificate.
    static QString CaFile();
    static QString Program();

    // Control endpoint; false when the stand-in refused the call.
    bool SetRule(const QString& request, const QJsonObject& rule);
    bool Reset();
    bool SetProxyCredentials(const QString& user, const QString& password);
    // Replaces the news items; returns the new news hash.
    QString SetNews(const QJsonArray& items, bool bump = false);
    QJsonArray Requests() const;
    // Requests that reached the handler `name`.
    QJsonArray Requests(const QString& name) const;
    // Any other control command ("items", "clock", "ladder", "format"): the
    // JSON object it answers, empty when it refused. `command` may carry a query.
    QJsonObject Control(const QString& command, const QJsonObject& body) const;
    QJsonObject Control(const QString& command) const;

private:
    bool Post(const QString& command, const QJsonObject& body, QByteArray* answer = nullptr) const;

    QProcess m_proc;
    QString m_output;
    int m_http = 0;
    int m_https = 0;
};

// A test with a fresh stand-in per test.
class StandinTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(standin.Start()) << standin.Output().toStdString(); }
    TStandinProcess standin;
};

} // namespace kres::test
