// Each request as the client's own code sends it is served by the stand-in,
// and the same request with the other credential variant or without one of
// its parts is refused, as the operator's server refuses it.
#include "server/InitAPLList.h"
#include "server/InitUrl.h"
#include "server/LoginThread.h"
#include "tests/server/support/ServerFixture.h"
#include "ui/ParcelPage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using kres::test::ServerDbTest;

namespace {

// Because SetUp runs InitUrl after the base setup, every case starts with the addresses already
// loaded. If InitUrl fails, the ASSERT stops the test before its body runs.
class RequestEnvelope : public ServerDbTest
{
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        ASSERT_TRUE(InitUrl(dm(), *db));
    }

    // ClientLogin runs one login synchronously, waits up to 20000 ms, and pumps queued events. It
    // returns true only when the thread reported "OK".
    bool ClientLogin(const QString& user, const QString& passwd)
    {
        TLoginThread t(std::make_unique<TCommonHttp>(), dm(), *db, user, passwd);
        t.start();
        EXPECT_TRUE(t.WaitEnded(QDeadlineTimer(20000)));
        t.wait();
        QCoreApplication::processEvents();
        return t.StrMessage() == QLatin1String("OK");
    }

    QJsonObject LastRequest() const { return standin.Requests().last().toObject(); }

    // True when the last request sent reached `handler` and passed. A request
    // the HTTP layer turned away leaves no entry in the log.
    bool Served(const QString& handler) const
    {
        const QJsonArray log = standin.Requests();
        // If the log has not grown since Mark, the HTTP layer turned the request away. For
        // example, with Mark at 5 and the log still at 5, the result is false.
        if (log.size() <= m_logged)
            return false;
        const QJsonObject last = log.last().toObject();
        // An entry with a "refused" key reached the handler but was rejected by it.
        return last.value(QStringLiteral("handler")).toString() == handler &&
               !last.contains(QStringLiteral("refused"));
    }
    // Marks the log before the client's own call.
    void Mark() { m_logged = standin.Requests().size(); }

    // Sends a request made of the method, path, query and fields of a logged
    // one (the logged password is masked; the account's is put back).
    void Send(const QJsonObject& logged, const QJsonObject& query, const QJsonObject& fields)
    {
        // Send marks the log itself, so Served judges only this request.
        Mark();
        QUrlQuery q;
        for (auto it = query.begin(); it != query.end(); ++it)
            q.addQueryItem(it.key(), it.value().toString());
        QString url = standin.HttpsBase() + logged.value(QStringLiteral("path")).toString().mid(1);
        if (!q.isEmpty())
            url += QLatin1Char('?') + q.toString(QUrl::FullyEncoded);
        const bool post = logged.value(QStringLiteral("method")).toString() == QLatin1String("POST");
        TCommonHttp http;
        // Only POST requests carry multipart fields; GET requests carry their data in the query
        // alone.
        if (post) {
            http.CreateMime();
            for (auto it = fields.begin(); it != fields.end(); ++it)
                http.SetMime(it.key(), it.value().toString() == QLatin1String("***") ? QStringLiteral("demo")
                                                                                     : it.value().toString());
        }
        QByteArray data;
        // The download's result is ignored, because the outcome is read from the server's log
        // through Served.
        http.DownloadPage(url, data, post ? hmPOST : hmGET);
    }

    // m_logged is the log size at the last Mark and starts at 0.
    qsizetype m_logged = 0;
};

// Sorting the keys makes the comparison with Sorted(c.fields) independent of order.
QStringList Keys(const QJsonObject& o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(RequestEnvelope, LoginWithPasswordInsteadOfPasswdIsRefused)
{
    // The lambda sends a login form that differs only in the name of the password field.
    auto login = [&](const QString& passwordField) {
        TCommonHttp http;
        http.CreateMime();
        http.SetMime(QStringLiteral("type"), QStringLiteral("2"));
        http.SetMime(QStringLiteral("user"), QStringLiteral("demo"));
        http.SetMime(passwordField, QStringLiteral("demo"));
        QByteArray data;
        EXPECT_TRUE(http.DownloadPage(standin.UrlList(), data, hmPOST)) << http.LastErrorMsg().toStdString();
        return data;
    };
    const QByteArray refused = login(QStringLiteral("password"));
    // The refused answer carries check false and none of the account's data.
    EXPECT_TRUE(refused.contains("<check>false</check>")) << refused.toStdString();
    EXPECT_FALSE(refused.contains("<kodzak>"));
    EXPECT_EQ(LastRequest().value(QStringLiteral("refused")).toString(), QStringLiteral("credentials"));

    EXPECT_TRUE(login(QStringLiteral("passwd")).contains("<check>true</check>"));
    EXPECT_TRUE(Served(QStringLiteral("login")));
}

TEST_F(RequestEnvelope, EachRequestPassesAsTheClientSendsItAndIsRefusedOtherwise)
{
    TInitAPLList list(dm(), *db);
    // Each case names the handler, the exact fields and query items the client sends, and the
    // client code that produces the request.
    struct TCase
    {
        const char* handler;
        QStringList fields;           // the text fields the request carries, exactly
        QStringList query;            // the items of its address's query
        const char* passwordField;    // of its credential variant; null without credentials
        std::function<bool()> client; // the client's own code sending it
    };
    const QList<TCase> cases{
        {"urllist", {"type"}, {}, nullptr, [&] { return list.naplnUrl(); }},
        {"login",
         {"type", "user", "passwd"},
         {},
         "passwd",
         [&] { return ClientLogin(QStringLiteral("demo"), QStringLiteral("demo")); }},
        {"postage", {"type"}, {}, nullptr, [&] { return list.naplnPostovne(); }},
        {"countries", {"typciselniku"}, {}, nullptr, [&] { return list.naplnStaty(); }},
        {"news", {}, {"pocet", "kodovani"}, nullptr, [&] { return list.naplnAktuality(); }},
        {"standard-orders",
         {"type", "user", "passwd", "typvystupu", "krok"},
         {},
         "passwd",
         [&] {
             QStringList codes;
             // Success also requires at least one returned code, so an empty answer counts as
             // failure.
             return list.naplnStandZak(QStringLiteral("demo"), QStringLiteral("demo"), codes) &&
                    !codes.isEmpty();
         }},
        {"parcel-history",
         {},
         {"idParcel"},
         nullptr,
         [&] {
             TCommonHttp http;
             http.SetOptions(dm());
             QByteArray data;
             // The request is built with ParcelHistoryUrl for one sample parcel number, and it
             // counts as served only if the answer contains a state element.
             const QUrl url = ParcelHistoryUrl(standin.HttpsBase(), QStringLiteral("RR482910375CZ"));
             return http.DownloadPage(url.toString(QUrl::FullyEncoded), data, hmGET) &&
                    data.contains("<state>");
         }},
    };
    // For each case: call the client and check that the request was served, compare its exact
    // fields and query keys, resend it unchanged, then drop each field and each query item one at
    // a time. Credentialed cases also swap the password field's name and send a wrong password.
    for (const TCase& c : cases) {
        const QString handler = QLatin1String(c.handler);
        SCOPED_TRACE(c.handler);
        Mark();
        ASSERT_TRUE(c.client()) << list.LastErrorMsg().toStdString();
        ASSERT_TRUE(Served(handler)) << QJsonDocument(LastRequest()).toJson().toStdString();
        const QJsonObject logged = LastRequest();
        const QJsonObject fields = logged.value(QStringLiteral("fields")).toObject();
        const QJsonObject query = logged.value(QStringLiteral("query")).toObject();
        EXPECT_EQ(Keys(fields), Sorted(c.fields)) << "the client sends exactly these fields";
        EXPECT_EQ(Keys(query), Sorted(c.query));

        // The unchanged resend must pass; otherwise the refusals that follow would prove nothing.
        Send(logged, query, fields);
        EXPECT_TRUE(Served(handler)) << "the logged request sent again passes";

        for (const QString& name : c.fields) {
            QJsonObject without = fields;
            without.remove(name);
            Send(logged, query, without);
            EXPECT_FALSE(Served(handler)) << "without field " << name.toStdString();
        }
        for (const QString& name : c.query) {
            QJsonObject without = query;
            without.remove(name);
            Send(logged, without, fields);
            EXPECT_FALSE(Served(handler)) << "without query item " << name.toStdString();
        }
        // Cases without credentials stop here.
        if (!c.passwordField)
            continue;
        const QString own = QLatin1String(c.passwordField);
        const QString other =
            own == QLatin1String("passwd") ? QStringLiteral("password") : QStringLiteral("passwd");
        QJsonObject swapped = fields;
        // take and insert keep the masked "***" value, which Send turns back into the account
        // password, so only the field name is wrong.
        swapped.insert(other, swapped.take(own));
        Send(logged, query, swapped);
        EXPECT_FALSE(Served(handler)) << "with " << other.toStdString() << " instead of " << c.passwordField;
        EXPECT_EQ(LastRequest().value(QStringLiteral("refused")).toString(), QStringLiteral("credentials"));
        QJsonObject wrong = fields;
        // "spatne" is not "***", so Send leaves it as it is.
        wrong.insert(own, QStringLiteral("spatne"));
        Send(logged, query, wrong);
        EXPECT_FALSE(Served(handler)) << "with a wrong password";
    }
}

TEST_F(RequestEnvelope, ClientReadsCompactAndIndentedAnswersAlike)
{
    QMap<QString, QStringList> seen;
    for (const char* layout : {"compact", "indented"}) {
        SCOPED_TRACE(layout);
        // The control answer echoes the layout it applied, which shows the server accepted the
        // setting.
        ASSERT_EQ(standin.Control(QStringLiteral("format"), {{QStringLiteral("xml"), QLatin1String(layout)}})
                      .value(QStringLiteral("xml"))
                      .toString(),
                  QLatin1String(layout));
        TCommonHttp http;
        http.CreateMime();
        http.SetMime(QStringLiteral("type"), QStringLiteral("1"));
        QByteArray raw;
        ASSERT_TRUE(http.DownloadPage(standin.UrlList(), raw, hmPOST));
        // Only the indented layout puts a line break and two spaces before url elements.
        EXPECT_EQ(raw.contains("\n  <url"), QLatin1String(layout) == QLatin1String("indented"))
            << raw.toStdString();

        // Clearing Url_web forces InitUrl to fill it again from an answer in the current layout.
        dm().dataNastaveni.Url_web.clear();
        ASSERT_TRUE(InitUrl(dm(), *db));
        TInitAPLList list(dm(), *db);
        ASSERT_TRUE(list.naplnAktuality()) << list.LastErrorMsg().toStdString();
        ASSERT_TRUE(ClientLogin(QStringLiteral("demo"), QStringLiteral("demo")));
        // For each layout this collects the web address, the display name, the kvarn permission
        // and one joined string per row of typvyplatneho, staty and aktuality.
        seen[QLatin1String(layout)] =
            QStringList{dm().dataNastaveni.Url_web, dm().dataApl.JmenoZak.str(),
                        dm().dataApl.KvarnOpravneni.str()} +
            Column(
                QStringLiteral("SELECT typ || popis || kvarn_pocet_listu FROM typvyplatneho ORDER BY typ")) +
            Column(QStringLiteral("SELECT iso || dodejka || do_vl_rukou FROM staty ORDER BY iso")) +
            Column(QStringLiteral("SELECT aktualita_id || text || ifnull(odstavka_od, '') FROM aktuality "
                                  "ORDER BY aktualita_id"));
    }
    // Equal lists show that the client's parsing ignores the answer's whitespace layout.
    EXPECT_EQ(seen.value(QStringLiteral("compact")), seen.value(QStringLiteral("indented")));
    EXPECT_EQ(seen.value(QStringLiteral("compact")).value(1), QStringLiteral("Jana Dvořáková"));
    // Two empty results would also compare equal, so the size check shows that the tables were
    // really filled.
    EXPECT_GT(seen.value(QStringLiteral("compact")).size(), 20);

    // An unknown layout name gets an empty answer, meaning the server did not accept it.
    EXPECT_TRUE(standin.Control(QStringLiteral("format"), {{QStringLiteral("xml"), QStringLiteral("pretty")}})
                    .isEmpty());
}
