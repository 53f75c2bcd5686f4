// Login against the stand-in and offline against the stored account.
#include "server/InitAPLList.h"
#include "server/LoginThread.h"
#include "tests/server/support/ServerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>

using kres::test::ServerDbTest;
using kres::test::TStandinProcess;

namespace {

// TOutcome keeps the strings of the last Message signal and counts how many arrived, so Run can
// require exactly one report for each attempt.
struct TOutcome
{
    QString strMessage;
    QString mError;
    int messages = 0;
};

class Login : public ServerDbTest
{
protected:
    // Run starts a heap-allocated login thread and collects its reports through a receiver on the
    // test thread. It waits up to 20000 ms for both the thread's end and at least one report, then
    // pumps events once more so that any further queued report is counted before the one-message
    // check. A timeout is only recorded as a failure, and Run still returns what it has.
    TOutcome Run(const QString& user, const QString& passwd, bool refresh = false)
    {
        TOutcome out;
        // The thread takes ownership of its own TCommonHttp and works on references to the
        // fixture's data module and database, so its results land in dm() and db, where the tests
        // read them.
        auto* t = new TLoginThread(std::make_unique<TCommonHttp>(), dm(), *db, user, passwd);
        t->SetRefreshCodeLists(refresh);
        // The thread deletes itself, so Run never touches t again after start.
        t->SetAutoDelete(true);
        // Reports reach this thread as the dialog gets them: queued, not on the login thread.
        QObject here;
        // The lambda holds out by reference. This is sound only because here is destroyed when Run
        // returns, and destroying the receiver disconnects the connection.
        QObject::connect(t, &TLoginThread::Message, &here, [&out](const QString& s, const QString& e) {
            out.strMessage = s;
            out.mError = e;
            ++out.messages;
        });
        bool finished = false;
        QObject::connect(t, &QThread::finished, &here, [&finished] { finished = true; });
        t->start();
        // Waiting for finished alone is not enough, because the report is delivered through the
        // event queue and not when it is emitted.
        EXPECT_TRUE(kres::test::WaitFor([&] { return finished && out.messages > 0; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(out.messages, 1) << "one message per attempt";
        return out;
    }
    QString Stored(const QString& column, const QString& user = QStringLiteral("demo"))
    {
        TDbStatement st(db->FDCon(),
                        QStringLiteral("SELECT %1 FROM prihlasovani WHERE uzivatel = :u").arg(column));
        st.Bind(QStringLiteral("u"), user);
        return st.Step() ? st.Text(0) : QStringLiteral("<none>");
    }
    // Counts every stored account. The tests use it to show that a second login updates the
    // existing row and does not insert another.
    int Users() { return Value(QStringLiteral("SELECT count(*) FROM prihlasovani")).toInt(); }
};

} // namespace

TEST_F(Login, OnlineLoginFillsTheUserAndStoresTheHash)
{
    // refresh is true here, which is why Url_web is expected to equal the standin server's HTTPS
    // base afterwards.
    const TOutcome out = Run(QStringLiteral("demo"), QStringLiteral("demo"), true);
    EXPECT_EQ(out.strMessage, QStringLiteral("OK"));
    EXPECT_TRUE(out.mError.isEmpty()) << out.mError.toStdString();
    EXPECT_FALSE(dm().IsOfflineMode());
    EXPECT_EQ(dm().dataNastaveni.Url_web, standin.HttpsBase()) << "addresses refreshed before the login";

    const TDataApl& a = dm().dataApl;
    EXPECT_TRUE(a.Prihlasen);
    EXPECT_EQ(a.User.str(), QStringLiteral("demo"));
    EXPECT_EQ(a.Passwd, QStringLiteral("demo"));
    EXPECT_EQ(a.JmenoZak.str(), QStringLiteral("Jana Dvořáková"));
    EXPECT_EQ(a.Opravneni.str(), QStringLiteral("11111111"));
    EXPECT_EQ(a.KvarnOpravneni.str(), QStringLiteral("1"));
    EXPECT_EQ(a.Kodzak.str(), QStringLiteral("102030"));
    EXPECT_EQ(a.Idregistrace.str(), QStringLiteral("405060"));
    EXPECT_EQ(a.Typzak.str(), QStringLiteral("1"));
    EXPECT_EQ(a.Spojsipo.str(), QStringLiteral("7012345678"));
    EXPECT_TRUE(dm().isAccessUser(oKVARN));

    // SHA-1 of "demo", 40 lowercase hex digits; the password itself is nowhere.
    EXPECT_EQ(Stored(QStringLiteral("heslo")), QStringLiteral("89e495e7941cf9e40e6980d14a16bf023ccd4c91"));
    // SQLite's || joins name, surname and the codes into one string, so every stored field is
    // checked in one comparison.
    EXPECT_EQ(Stored(QStringLiteral("jmeno") +
                     QStringLiteral(
                         "||' '||prijmeni||'|'||kodzak||'|'||idreg||'|'||opravneni||'|'||kvarn_opravneni")),
              QStringLiteral("Jana Dvořáková|102030|405060|11111111|1"));
    // The standin server logs each request. The last login entry shows the form fields the client
    // really sent; the password's value is only checked for presence.
    const QJsonObject fields = standin.Requests(QStringLiteral("login"))
                                   .last()
                                   .toObject()
                                   .value(QStringLiteral("fields"))
                                   .toObject();
    EXPECT_EQ(fields.value(QStringLiteral("type")).toString(), QStringLiteral("2"));
    EXPECT_EQ(fields.value(QStringLiteral("user")).toString(), QStringLiteral("demo"));
    EXPECT_TRUE(fields.contains(QStringLiteral("passwd")));

    // A second login updates the same row.
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("UPDATE prihlasovani SET opravneni = 'x', heslo = 'y', "
                                           "datum_prihlaseni = '2000-01-01 00:00:00'")),
              0);
    // This run leaves refresh at its default of false.
    EXPECT_EQ(Run(QStringLiteral("demo"), QStringLiteral("demo")).strMessage, QStringLiteral("OK"));
    EXPECT_EQ(Users(), 1);
    EXPECT_EQ(Stored(QStringLiteral("opravneni")), QStringLiteral("11111111"));
    EXPECT_EQ(Stored(QStringLiteral("heslo")), QStringLiteral("89e495e7941cf9e40e6980d14a16bf023ccd4c91"));
    // The timestamps are compared as strings. This works because the YYYY-MM-DD HH:MM:SS layout
    // sorts lexically in time order.
    EXPECT_GT(Stored(QStringLiteral("datum_prihlaseni")), QStringLiteral("2000-01-01 00:00:00"));
}

// The bezkvarn account's answer carries no kvarn element, so the value preset on the next line
// must survive both in memory and in the stored row.
TEST_F(Login, AnswerWithoutKvarnKeepsTheConversionPermissions)
{
    dm().dataApl.KvarnOpravneni = QStringLiteral("1");
    EXPECT_EQ(Run(QStringLiteral("bezkvarn"), QStringLiteral("bezkvarn")).strMessage, QStringLiteral("OK"));
    EXPECT_EQ(dm().dataApl.KvarnOpravneni.str(), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("kvarn_opravneni"), QStringLiteral("bezkvarn")), QStringLiteral("1"));
    // Opravneni still comes from this account's own answer.
    EXPECT_EQ(dm().dataApl.Opravneni.str(), QStringLiteral("10000100"));
}

TEST_F(Login, OfflineLoginWithTheStoredAccount)
{
    ASSERT_EQ(Run(QStringLiteral("demo"), QStringLiteral("demo")).strMessage, QStringLiteral("OK"));
    // Stopping the server and clearing dataApl means every value checked below can only come from
    // the row stored by the first login.
    standin.Stop();
    dm().dataApl = TDataApl();

    const TOutcome out = Run(QStringLiteral("demo"), QStringLiteral("demo"), true);
    EXPECT_EQ(out.strMessage, QStringLiteral("OK"));
    EXPECT_TRUE(out.mError.isEmpty()) << out.mError.toStdString();
    // An offline login leaves Prihlasen false and restores no password and no KvarnOpravneni,
    // while the name, permissions and codes come back from the stored row.
    EXPECT_TRUE(dm().IsOfflineMode());
    const TDataApl& a = dm().dataApl;
    EXPECT_FALSE(a.Prihlasen);
    EXPECT_EQ(a.User.str(), QStringLiteral("demo"));
    EXPECT_EQ(a.JmenoZak.str(), QStringLiteral("Jana Dvořáková"));
    EXPECT_EQ(a.Opravneni.str(), QStringLiteral("11111111"));
    EXPECT_EQ(a.Kodzak.str(), QStringLiteral("102030"));
    EXPECT_TRUE(a.Passwd.isEmpty());
    EXPECT_TRUE(a.KvarnOpravneni.isEmpty());

    // Another password, or the same one in other letter case, is refused.
    for (const char* wrong : {"spatne", "DEMO", ""}) {
        SCOPED_TRACE(wrong);
        // The empty entry gives an empty password, which must be refused like any other mismatch.
        const TOutcome refused = Run(QStringLiteral("demo"), QLatin1String(wrong));
        EXPECT_EQ(refused.strMessage, QStringLiteral("KO"));
        EXPECT_EQ(refused.mError, QStringLiteral("Nepodařilo se ověřit uživatelské jméno, nebo heslo."));
    }
}

TEST_F(Login, OfflineCheckBindsTheUserName)
{
    ASSERT_EQ(Run(QStringLiteral("demo"), QStringLiteral("demo")).strMessage, QStringLiteral("OK"));
    standin.Stop();
    // Pasted into the statement as text, these would skip the password check.
    for (const char* user : {"demo\" --", "demo\" OR \"1\"=\"1", "x\" OR uzivatel = \"demo\" --"}) {
        SCOPED_TRACE(user);
        // The password is irrelevant here, because the stored hash belongs to demo's password.
        const TOutcome out = Run(QString::fromUtf8(user), QStringLiteral("cokoli"));
        EXPECT_EQ(out.strMessage, QStringLiteral("KO"));
        EXPECT_EQ(out.mError, QStringLiteral("Nepodařilo se ověřit uživatelské jméno, nebo heslo."));
    }
    // Refused attempts add no row.
    EXPECT_EQ(Users(), 1);
}

// This test runs without the fixture: it starts its own server with an accounts file whose user
// name and password hold both single and double quotes.
TEST(LoginQuotes, UserNameWithQuotesLogsInOnlineAndOffline)
{
    QTemporaryDir dir;
    const QString accounts = dir.filePath(QStringLiteral("ucty.json"));
    ASSERT_TRUE(kres::test::WriteFile(
        accounts,
        QStringLiteral(
            R"([{"user": "o'neil \"x\"", "password": "p'w\"d", "jmeno": "Seán", "prijmeni": "O'Neil",
                                    "kodzak": "7", "idregistrace": "8", "typzak": "3", "spojcislo": "1",
                                    "opravneni": "10000001", "kvarn": "1"}])")
            .toUtf8()));
    TStandinProcess standin;
    ASSERT_TRUE(standin.Start({QStringLiteral("--accounts"), accounts})) << standin.Output().toStdString();
    TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
    kres::test::TempInstall install;
    TSqlDataModule& db = install.Open();
    install.dm->dataNastaveni.Url = standin.UrlList();
    const QString user = QStringLiteral("o'neil \"x\"");
    const QString pass = QStringLiteral("p'w\"d");

    // Each call builds a new thread on the stack, waits for it to end, and reads StrMessage only
    // after both waits.
    auto run = [&] {
        TLoginThread t(std::make_unique<TCommonHttp>(), *install.dm, db, user, pass);
        t.start();
        // The worker's own end orders its results for the thread sanitizer;
        // QThread::wait is invisible to it.
        EXPECT_TRUE(t.WaitEnded());
        t.wait();
        return t.StrMessage();
    };
    EXPECT_EQ(run(), QStringLiteral("OK"));
    // The display name is the first name and surname joined by one space.
    EXPECT_EQ(install.dm->dataApl.JmenoZak.str(), QStringLiteral("Seán O'Neil"));
    EXPECT_EQ(install.dm->dataApl.Typzak.str(), QStringLiteral("3"));
    standin.Stop();
    // The second run, with the server stopped, must verify the quoted name and password against
    // the stored row.
    EXPECT_EQ(run(), QStringLiteral("OK"));
    EXPECT_TRUE(install.dm->IsOfflineMode());
    EXPECT_EQ(install.dm->dataApl.User.str(), user);
    TCommonHttp::SetDefaultCaBundle({});
}

TEST_F(Login, EveryFailureShowsItsText)
{
    // The first successful login stores velmora, which the last case and the final block rely on.
    ASSERT_EQ(Run(QStringLiteral("velmora"), QStringLiteral("velmora")).strMessage, QStringLiteral("OK"));
    // In this template %1 fills kodzak and %2 any extra elements. An empty %2 leaves out
    // spojcislo, which gives the "answer lacks an element" case.
    const QString answer =
        QStringLiteral("<prihlaseni><check>true</check><jmeno>A</jmeno><prijmeni>B</prijmeni>"
                       "<kodzak>%1</kodzak><idregistrace>1</idregistrace><typzak>1</typzak>%2"
                       "<opravneni>11111111</opravneni></prihlaseni>");
    struct Case
    {
        const char* name;
        const char* user;
        QJsonObject rule;
        const char* strMessage;
        // An empty mError is compared exactly, so the OK case must report no error text at all.
        const char* mError; // empty: the request's own error text
    };
    // The deep case inserts 65 nested x elements below the root. The non-numeric case gives kodzak
    // "ABC" to demo, who has no stored row. The 503 and 500 cases differ in whether a stored
    // account exists to fall back on.
    const Case cases[] = {
        {"wrong password", "demo", {}, "KO", "Chybně zadané uživatelské jméno, nebo heslo."},
        {"unknown user", "nikdo", {}, "KO", "Chybně zadané uživatelské jméno, nebo heslo."},
        {"no access permission",
         "bezpristupu",
         {},
         "KO",
         "nemáte dostatečné oprávnění k přístupu ke službám."},
        {"answer is not XML",
         "demo",
         {{QStringLiteral("malformed"), true}},
         "KO",
         "Chybně zpracovaný požadavek"},
        {"answer lacks an element",
         "demo",
         {{QStringLiteral("body"), answer.arg(QStringLiteral("5"), QString())}},
         "KO",
         "Chybně zpracovaný požadavek"},
        {"answer without the verdict",
         "demo",
         {{QStringLiteral("body"),
           QStringLiteral("<prihlaseni><jmeno>A</jmeno><opravneni>11111111</opravneni></prihlaseni>")}},
         "KO",
         "Chybně zpracovaný požadavek"},
        {"answer nested too deep",
         "demo",
         {{QStringLiteral("body"),
           answer.arg(QStringLiteral("5"), QStringLiteral("<spojcislo>1</spojcislo>"))
               .replace(QStringLiteral("</prihlaseni>"), QStringLiteral("<x>").repeated(65) +
                                                             QStringLiteral("</x>").repeated(65) +
                                                             QStringLiteral("</prihlaseni>"))}},
         "KO",
         "Chybně zpracovaný požadavek"},
        {"non-numeric customer code of a new user",
         "demo",
         {{QStringLiteral("body"),
           answer.arg(QStringLiteral("ABC"), QStringLiteral("<spojcislo>1</spojcislo>"))}},
         "KO",
         "Chybně zpracovaný požadavek"},
        {"server unreachable, no stored user",
         "demo",
         {{QStringLiteral("status"), 503}},
         "KO",
         "Nepodařilo se ověřit uživatelské jméno, nebo heslo."},
        {"server fails, stored user", "velmora", {{QStringLiteral("status"), 500}}, "OK", ""},
    };
    // Each case starts from a cleared dataApl, installs its server rule only if it has one, and
    // resets the server afterwards so the rule does not leak into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm().dataApl = TDataApl();
        if (!c.rule.isEmpty()) {
            ASSERT_TRUE(standin.SetRule(QStringLiteral("login"), c.rule));
        }
        const QString user = QLatin1String(c.user);
        // demo is always sent the wrong password "spatne", while the other users send their own
        // name, so "nikdo" sends "nikdo".
        const TOutcome out = Run(user, user == QLatin1String("demo") ? QStringLiteral("spatne") : user);
        EXPECT_EQ(out.strMessage, QLatin1String(c.strMessage));
        EXPECT_EQ(out.mError, QString::fromUtf8(c.mError));
        // This holds even for the OK case, because the fallback to the stored account is an
        // offline login, which leaves Prihlasen false.
        EXPECT_EQ(dm().dataApl.Prihlasen, false);
        ASSERT_TRUE(standin.Reset());
    }
    EXPECT_EQ(Users(), 1) << "only the successful login stored a user";

    // Stored user whose row cannot be read: the request's error text stays.
    ASSERT_EQ(
        db->zapisDoDB(QStringList{
            QStringLiteral("CREATE TABLE p2 AS SELECT uzivatel, heslo, datum_prihlaseni FROM prihlasovani;"),
            QStringLiteral("DROP TABLE prihlasovani;"),
            QStringLiteral("ALTER TABLE p2 RENAME TO prihlasovani;")}),
        0);
    // The rebuilt table keeps only three columns, so velmora's row is still found but cannot be
    // read in full.
    standin.Stop();
    const TOutcome out = Run(QStringLiteral("velmora"), QStringLiteral("velmora"));
    // Neither OK nor KO is reported here; the error carries the failed connection's own text.
    EXPECT_TRUE(out.strMessage.isEmpty());
    EXPECT_FALSE(out.mError.isEmpty());
    EXPECT_NE(out.mError, QStringLiteral("Nepodařilo se ověřit uživatelské jméno, nebo heslo."));
    EXPECT_TRUE(out.mError.contains(QStringLiteral("connect"), Qt::CaseInsensitive))
        << out.mError.toStdString();
}

TEST_F(Login, PlainHttpAddressIsRefusedByName)
{
    // UrlList(false) gives the server's address list without https. The refusal must name that
    // address and the word https, and the server's log must stay empty.
    const QString plain = standin.UrlList(false);
    dm().dataNastaveni.Url = plain;
    const TOutcome out = Run(QStringLiteral("demo"), QStringLiteral("demo"), true);
    EXPECT_EQ(out.strMessage, QStringLiteral("KO"));
    EXPECT_TRUE(out.mError.contains(plain) && out.mError.contains(QStringLiteral("https")))
        << out.mError.toStdString();
    EXPECT_TRUE(standin.Requests().isEmpty()) << "the password was not sent";
    EXPECT_FALSE(dm().dataApl.Prihlasen);
}

TEST(LoginLongPassword, LaterRequestsCarryTheWholePassword)
{
    QTemporaryDir dir;
    const QString accounts = dir.filePath(QStringLiteral("ucty.json"));
    const QString password = QStringLiteral("Dlouhé-heslo-0123456789-abcdefghij-KLMNO");
    // The password is pinned at 40 characters, the same length as the stored hex hash, so the
    // check fails if the literal is ever edited.
    ASSERT_EQ(password.size(), 40);
    ASSERT_TRUE(kres::test::WriteFile(
        accounts, QStringLiteral(R"([{"user": "dlouhe", "password": "%1", "jmeno": "Eva", "prijmeni": "Malá",
                                    "kodzak": "7", "idregistrace": "8", "typzak": "1", "spojcislo": "1",
                                    "opravneni": "10100000", "standzak": ["SZ01"]}])")
                      .arg(password)
                      .toUtf8()));
    TStandinProcess standin;
    ASSERT_TRUE(standin.Start({QStringLiteral("--accounts"), accounts})) << standin.Output().toStdString();
    TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
    // The guard restores the default CA bundle even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { TCommonHttp::SetDefaultCaBundle({}); });
    kres::test::TempInstall install;
    TSqlDataModule& db = install.Open();
    TDatModule& dm = *install.dm;
    dm.dataNastaveni.Url = standin.UrlList();
    {
        TLoginThread t(std::make_unique<TCommonHttp>(), dm, db, QStringLiteral("dlouhe"), password);
        t.SetRefreshCodeLists(true);
        t.start();
        ASSERT_TRUE(t.WaitEnded());
        t.wait();
        ASSERT_EQ(t.StrMessage(), QStringLiteral("OK")) << t.MError().toStdString();
    }
    // The standard orders are asked with the credentials kept at login; the
    // stand-in answers them only for the account's whole password.
    TInitAPLList list(dm, db);
    QStringList codes;
    // naplnStandZak sends the User and Passwd kept in dataApl by the login, and SZ01 is the only
    // standard order in the accounts file.
    ASSERT_TRUE(list.naplnStandZak(dm.dataApl.User, dm.dataApl.Passwd, codes))
        << list.LastErrorMsg().toStdString();
    EXPECT_EQ(codes, QStringList{QStringLiteral("SZ01")});
}

TEST_F(Login, AbortEndsTheAttemptQuickly)
{
    // The server delays its login answer by 30000 ms, so only Abort can end the attempt within the
    // 3000 ms checked below.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("login"), {{QStringLiteral("delay_ms"), 30000}}));
    TLoginThread t(std::make_unique<TCommonHttp>(), dm(), *db, QStringLiteral("demo"),
                   QStringLiteral("demo"));
    QElapsedTimer timer;
    timer.start();
    t.start();
    QThread::msleep(300);
    // Abort is called after 300 ms, while the request is still waiting for the delayed answer.
    t.Abort();
    ASSERT_TRUE(t.WaitEnded(QDeadlineTimer(5000)));
    t.wait();
    EXPECT_LT(timer.elapsed(), 3000);
    // An aborted attempt reports KO.
    EXPECT_EQ(t.StrMessage(), QStringLiteral("KO"));
}
