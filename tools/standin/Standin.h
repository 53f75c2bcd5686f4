#pragma once
// Core of the stand-in operator server, free of any HTTP library: routes map
// an address (and the request's discriminating field) to a named handler,
// every request is checked against its envelope before its handler runs,
// and per-handler rules let tests delay, fail, drop or garble answers.
#include "tools/standin/AnswerFormat.h"
#include "tools/standin/ItemStore.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace standin {

struct TAccount;

struct TUploadedFile
{
    QString fileName;
    QByteArray contentType;
    QByteArray content;
};

struct TRequest
{
    QString method; // GET, POST, HEAD
    QString path;   // "/urlseznam"
    QMultiMap<QString, QString> query;
    QMap<QString, QString> fields;        // text parts of a form
    QMap<QString, QByteArray> fieldTypes; // content types that text parts carried
    QMap<QString, TUploadedFile> files;   // parts that carry a file name
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;                      // raw body when it is not a form
    QString baseUrl;                      // "https://127.0.0.1:4443/"
    bool tls = false;
    const TAccount* account = nullptr; // whose credentials the request carried, once checked

    QString field(const QString& name) const { return fields.value(name); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct TAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/xml; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;

    static TAnswer Xml(const QByteArray& body) { return TAnswer{200, body, "text/xml; charset=utf-8", {}}; }
    static TAnswer Status(int status, const QByteArray& text = {})
    {
        return TAnswer{status, text, "text/plain; charset=utf-8", {}};
    }
};

// What the HTTP layer must do with an answer.
struct TOutcome
{
    TAnswer answer;
    bool drop = false;         // close the connection in the middle of the answer
    qint64 bytesPerSecond = 0; // send the body no faster than this; 0: at once
};

// One test's instruction for a handler.
struct TRule
{
    int delayMs = 0;
    int delayAfterMs = 0; // after the handler ran: the request was carried out
    int status = 0;       // 0: the handler's own
    bool drop = false;
    bool malformed = false;
    bool hasBody = false;
    QByteArray body;
    QByteArray contentType;
    int times = -1; // how many requests it applies to; -1 for all
    qint64 bytesPerSecond = 0;

    static TRule FromJson(const QJsonObject& o);
};

struct TAccount
{
    QString user;
    QString password;
    QString jmeno;
    QString prijmeni;
    QString kodzak;
    QString idregistrace;
    QString typzak;
    QString spojcislo;
    QString opravneni;
    bool hasKvarn = false;
    QString kvarnOpravneni;
    QStringList standardOrders;
};

class TServer;
using THandler = std::function<TAnswer(TServer& server, const TRequest& request)>;
// Picks the handler name for a request on a route; empty when it has none.
using TSelector = std::function<QString(const TRequest& request)>;

class TServer
{
public:
    // The item store lives in `dataDir` ("store.json").
    explicit TServer(QList<TAccount> accounts, QString dataDir);
    bool LoadStore(QString& error) { return m_store.Load(error); }

    // `name` must be a request of the request table (Envelope.h): its
    // envelope is checked before `handler` runs.
    void AddHandler(const QString& name, THandler handler);
    // `method` empty: any method.
    void AddRoute(const QString& method, const QString& path, TSelector selector);

    // Runs a request through routes, rules and handler. Waits for a rule's
    // delay (cut short by Shutdown).
    TOutcome Handle(const TRequest& request);

    // Control of the running server (tests).
    TAnswer Control(const TRequest& request);
    void SetRule(const QString& handler, const TRule& rule);
    void Reset();
    QJsonArray RequestLog() const;
    // The most requests of each handler that were in hand at the same time.
    QJsonObject PeakConcurrency() const;
    void Shutdown();

    const TAccount* FindAccount(const QString& user) const;
    const QList<TAccount>& Accounts() const { return m_accounts; }
    const QString& DataDir() const { return m_dataDir; }
    // Folder of the update packages ("kresvolin_1_91.zip"); empty: none.
    void SetUpdateFolder(const QString& folder) { m_updateFolder = folder; }
    const QString& UpdateFolder() const { return m_updateFolder; }
    TItemStore& Store() { return m_store; }
    // The shape answers take (XML layout, JSON integers); set by tests.
    TAnswerFormat Format() const;

    // Requests in absolute form come through the server acting as a proxy;
    // with credentials set they must carry a matching Proxy-Authorization.
    void SetProxyCredentials(const QString& user, const QString& password);
    bool ProxyAuthorized(const QByteArray& proxyAuthorization) const;

    // The news set; its hash follows the content and a revision counter.
    QJsonArray News() const;
    void SetNews(const QJsonArray& items);
    void BumpNewsRevision();
    QString NewsHash() const;

private:
    struct TRoute
    {
        QString method;
        QString path;
        TSelector selector;
    };

    QString Resolve(const TRequest& request, int& status) const;
    void Record(const TRequest& request, const QString& handler, const QString& refused);
    void Enter(const QString& handler);
    void Leave(const QString& handler);
    TAnswer StoreControl(const QString& command, const TRequest& request, const QJsonObject& body);
    bool TakeRule(const QString& handler, TRule& rule);
    void Sleep(int ms);

    QList<TAccount> m_accounts;
    QString m_dataDir;
    QString m_updateFolder;
    TItemStore m_store;
    QHash<QString, THandler> m_handlers;
    QList<TRoute> m_routes;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_shutdown = false;
    QHash<QString, TRule> m_rules;
    QHash<QString, int> m_active;
    QHash<QString, int> m_peak;
    QJsonArray m_log;
    QJsonArray m_news;
    int m_newsRevision = 0;
    QByteArray m_proxyAuth; // expected "Basic ..." value; empty: none needed
    TAnswerFormat m_format;
};

// The accounts built in for demos and tests (user name = password).
QList<TAccount> BuiltInAccounts();
// Accounts from a JSON file: an array of objects with the members user,
// password, jmeno, prijmeni, kodzak, idregistrace, typzak, spojcislo,
// opravneni, optional kvarn (its permission string) and standzak (array).
bool LoadAccounts(const QString& path, QList<TAccount>& accounts, QString& error);

// Registers every handler and route the stand-in speaks.
void RegisterOperatorApi(TServer& server);
// The hybrid order steps (HybridOrders.cpp) and the handler name of a step.
void RegisterHybridOrders(TServer& server);
QString HybridStep(const TRequest& request);
// The diagnostic upload (DiagnosticsApi.cpp).
void RegisterDiagnosticsApi(TServer& server);

} // namespace standin
