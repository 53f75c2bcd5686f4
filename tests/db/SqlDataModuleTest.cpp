/*
 * Exercises the SQL data module against a copy of an installation database inside a temporary
 * portable install: keyed and deferred opening, settings across schema layouts, the read and write
 * helpers and their errors, transactions, reconnection after a lost file, log masking, bound
 * parameters and the domain queries. Each test builds its own TempInstall, so the database file,
 * the logs and the settings start fresh and are removed afterwards. The reconnection test installs
 * TFaultVfs before the install, so every connection it opens goes through the fault layer.
 */
#include "tests/db/DbFixture.h"
#include "tests/db/FaultVfs.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using kres::test::TempInstall;

namespace {

// The queries alias their count as n for this helper; an empty result from a failing query
// converts to 0.
qint64 count(TSqlDataModule& db, const QString& sql)
{
    return db.vratHodnotuZDB(sql, QStringLiteral("n")).toLongLong();
}

} // namespace

TEST(SqlDataModule, OpensTheInstallationDatabaseAndLoadsSettings)
{
    TempInstall inst;
    // The install is portable, so the database is the layout file copied into the application
    // folder.
    ASSERT_EQ(inst.dm->StorageData(), QStringLiteral("portable"));
    TSqlDataModule& db = inst.Open();
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
    // The numeric form drops the separator, so "1_90" becomes 190.
    EXPECT_EQ(db.GetVersionDBInt(), 190);
    db.nactiNastaveni();
    EXPECT_FALSE(inst.dm->dataNastaveni.Url.isEmpty());
    EXPECT_TRUE(inst.dm->dataNastaveni.Duplicita);
    // Counts the layout's tables, leaving out the engine's internal sqlite_sequence table.
    EXPECT_EQ(
        count(db, "SELECT count(*) AS n FROM sqlite_master WHERE type='table' AND name <> 'sqlite_sequence'"),
        19);
    // The file on disk is not a plain database, which matches the keyed opening checked in the
    // next tests.
    EXPECT_FALSE(kres::db::IsPlainSqliteFile(inst.dm->DbPath()));
}

TEST(SqlDataModule, WrongKeyFailsClearlyAndLeavesTheFileAlone)
{
    TempInstall inst;
    const QByteArray before = kres::test::ReadFile(inst.dm->DbPath());
    try {
        // A wrong key must fail with TDbError while the object is being constructed.
        TSqlDataModule db(*inst.dm, "not the key");
        FAIL() << "opened with a wrong key";
    } catch (const TDbError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("chybný klíč")));
    }
    // A byte-for-byte comparison shows that the failed open wrote nothing to the file.
    EXPECT_EQ(kres::test::ReadFile(inst.dm->DbPath()), before);
}

TEST(SqlDataModule, KeyComesFromTheMachineSettingWithTheDocumentedDefault)
{
    TempInstall inst;
    // With no machine setting present, the configured key is the built-in default.
    EXPECT_EQ(TSqlDataModule::ConfiguredKey(*inst.dm), QByteArray("RotorBlueCastle8#"));
    {
        TSqlDataModule db(*inst.dm);
        // Kept in its own scope, so the rekeyed connection is closed before the setting is written
        // and the database is opened again.
        db.FDCon().Exec(QStringLiteral("PRAGMA rekey = 'Jiný klíč 2';"));
    }
    // The key in the [database] section of the program-data ini replaces the default, taken as its
    // UTF-8 bytes.
    kres::test::WriteFile(inst.dm->ProgDataDir() + "Kresvolin.ini", "[database]\nkey=Jiný klíč 2\n");
    EXPECT_EQ(TSqlDataModule::ConfiguredKey(*inst.dm), QStringLiteral("Jiný klíč 2").toUtf8());
    // This open succeeds only if the key read from the setting is the one actually used.
    TSqlDataModule db(*inst.dm);
    EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90"));
}

TEST(SqlDataModule, DeferredConnectionWaitsOnFirstUseAndReportsFailure)
{
    TempInstall inst;
    {
        // The deferred form returns at once; the first read helper waits for the connection.
        TSqlDataModule db(*inst.dm, TSqlDataModule::TDeferredConnect{});
        EXPECT_EQ(db.GetVersionDB(), QStringLiteral("1_90")) << "first use waits for the connection";
        EXPECT_TRUE(db.Connected());
    }
    // Removing the file makes the next deferred open fail.
    QFile::remove(inst.dm->DbPath());
    TSqlDataModule missing(*inst.dm, TSqlDataModule::TDeferredConnect{});
    // WaitConnected rethrows the open's failure, after which the read helpers return empty values
    // instead of throwing.
    EXPECT_THROW(missing.WaitConnected(), TDbError);
    EXPECT_FALSE(missing.Connected());
    EXPECT_EQ(missing.GetVersionDB(), QString()) << "read helpers stay quiet afterwards";
}

TEST(SqlDataModule, TheEndOfADeferredOpenIsToldWhetherItWorkedOrNot)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "database present" : "database missing");
        TempInstall inst;
        if (!present)
            QFile::remove(inst.dm->DbPath());
        // The gate holds the opening thread inside its hook until both notices are registered, so
        // both are in place before the open ends.
        std::promise<void> gate;
        std::shared_future<void> released = gate.get_future().share();
        // The shared_future is copied into the hook, which runs on the opening thread and blocks
        // there until the gate is set.
        TSqlDataModule db(*inst.dm, TSqlDataModule::TDeferredConnect{[released] { released.wait(); }});
        std::promise<std::thread::id> told;
        std::atomic<int> cancelledRuns{0};
        // set_value may be called only once, so a notice delivered twice would throw on the
        // delivering thread.
        db.WhenConnected([&told] { told.set_value(std::this_thread::get_id()); });
        // Cancelled before the gate opens, so this notice must never run, whatever the outcome.
        db.CancelWhenConnected(db.WhenConnected([&cancelledRuns] { ++cancelledRuns; }));
        gate.set_value();
        std::future<std::thread::id> by = told.get_future();
        // A generous guard, so that a lost notice fails instead of hanging.
        ASSERT_EQ(by.wait_for(std::chrono::minutes(1)), std::future_status::ready);
        // The notice comes from the opening thread, not from the thread that registered it.
        EXPECT_NE(by.get(), std::this_thread::get_id()) << "told by the opening thread";
        EXPECT_EQ(cancelledRuns, 0);
        // Asked after the end: told at once, and the open's outcome is there without waiting.
        std::thread::id late;
        // After the open has ended, WhenConnected calls back synchronously on the calling thread.
        db.WhenConnected([&late] { late = std::this_thread::get_id(); });
        EXPECT_EQ(late, std::this_thread::get_id());
        // Connected reflects the outcome both ways: true with the file present, false with it
        // missing.
        EXPECT_EQ(db.Connected(), present);
    }
}

TEST(SqlDataModule, MissingDatabaseFailsAtStart)
{
    // An empty version copies no database, so opening has to throw.
    TempInstall inst{QString()};
    EXPECT_THROW(inst.Open(), TDbError);
}

TEST(SqlDataModule, SettingsFollowTheDuplicitaThreshold)
{
    struct Case
    {
        const char* version;
        bool hasColumn;
    };
    // The 1_31 layout has no duplicita column; 1_49 and 1_90 have it, with new rows defaulting to
    // 1.
    for (const Case c : {Case{"1_31", false}, Case{"1_49", true}, Case{"1_90", true}}) {
        SCOPED_TRACE(c.version);
        TempInstall inst(QString::fromLatin1(c.version));
        TSqlDataModule& db = inst.Open();
        // Cleared beforehand, so only the read can set it back to true.
        inst.dm->dataNastaveni.Duplicita = false;
        db.nactiNastaveni();
        EXPECT_EQ(inst.dm->dataNastaveni.Duplicita, c.hasColumn) << "fresh rows default to 1";

        inst.dm->dataNastaveni.ProxyUse = 1;
        // A quote, a semicolon and a comment marker in the stored values check that saving binds
        // them as text rather than splicing them into the SQL.
        inst.dm->dataNastaveni.ProxyName = QStringLiteral("proxy.firma.cz'; DROP TABLE nastaveni; --");
        inst.dm->dataNastaveni.ProxyPort = 3128;
        inst.dm->dataNastaveni.ProxyPass = QStringLiteral("heslo\"s;uvozovkami");
        inst.dm->dataNastaveni.Duplicita = false;
        // ulozNastaveni returns 1 on success.
        ASSERT_EQ(db.ulozNastaveni(), 1);
        // Reset to defaults, so the values read back must come from the database.
        inst.dm->dataNastaveni = TDataNastaveni();
        db.nactiNastaveni();
        EXPECT_EQ(inst.dm->dataNastaveni.ProxyName,
                  QStringLiteral("proxy.firma.cz'; DROP TABLE nastaveni; --"));
        EXPECT_EQ(inst.dm->dataNastaveni.ProxyPass, QStringLiteral("heslo\"s;uvozovkami"));
        EXPECT_EQ(inst.dm->dataNastaveni.ProxyPort, 3128);
        EXPECT_FALSE(inst.dm->dataNastaveni.Duplicita);
        if (c.hasColumn) {
            // Where the column exists, the false flag is stored as "0"; the older layout skips
            // this check.
            EXPECT_EQ(db.vratHodnotuZDB("SELECT duplicita FROM nastaveni", "duplicita"), QStringLiteral("0"));
        }
    }
}

TEST(SqlDataModule, ReadHelpersReturnEmptyOnErrors)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // An unknown table, a query with no rows and an unknown column name each give an empty string
    // instead of an error.
    EXPECT_EQ(db.vratHodnotuZDB("SELECT nope FROM nothing", "nope"), QString());
    EXPECT_EQ(db.vratHodnotuZDB("SELECT verzeDB FROM nastaveni WHERE 0", "verzeDB"), QString());
    EXPECT_EQ(db.vratHodnotuZDB("SELECT verzeDB FROM nastaveni", "missing_column"), QString());
    QStringList row;
    // The row form returns the number of rows read: 0 on a syntax error, with row left empty, and
    // 1 with both fields for a single-row query.
    EXPECT_EQ(db.vratHodnotuZDB("SELECT broken FROM", 2, row), 0);
    EXPECT_TRUE(row.isEmpty());
    EXPECT_EQ(db.vratHodnotuZDB("SELECT verzeDB, aktualizace FROM nastaveni", 2, row), 1);
    EXPECT_EQ(row, (QStringList{"1_90", "1"}));
}

TEST(SqlDataModule, WriteErrorRollsBackReportsAndLogsOneMaskedLine)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // zapisDoDB returns 0 on success and -1 on failure.
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("CREATE TABLE t (a TEXT UNIQUE)")), 0);
    QString msg;
    const QStringList script{"INSERT INTO t VALUES ('first');", "INSERT INTO t VALUES ('tajné heslo');",
                             "INSERT INTO t VALUES ('tajné heslo');"};
    // The third statement breaks the UNIQUE constraint; msg carries the engine's text and ends
    // with the exception's type name.
    EXPECT_EQ(db.zapisDoDB(script, msg), -1);
    EXPECT_TRUE(msg.contains(QStringLiteral("UNIQUE")));
    EXPECT_TRUE(msg.endsWith(QStringLiteral(", TDbError"))) << msg.toStdString();
    // The first insert is gone too, because the script runs as a single transaction.
    EXPECT_EQ(count(db, "SELECT count(*) AS n FROM t"), 0) << "the whole script is rolled back";

    // One entry: the error line, then the stack where the engine error was raised.
    const QStringList all = inst.SqlLogLines();
    QStringList lines, stack;
    // Lines indented by four spaces are stack frames; every other line is a log entry.
    for (const QString& l : all)
        (l.startsWith(QStringLiteral("    ")) ? stack : lines) << l;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(stack.filter(QStringLiteral("TSqlDataModule::zapisDoDB")).size() >= 1)
        << all.join('\n').toStdString();
    EXPECT_TRUE(stack.filter(QStringLiteral("(db/Sqlite.cpp:")).size() >= 1) << "raised inside the wrapper";
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Chyba při ukládání dat. (TDbError)")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[FDCode=")));
    // Both literals in the failing statement are masked the same way MaskSqlForLog does.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("SQL: INSERT INTO t VALUES ('…');")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("tajné"))) << "literals never reach the log";
    EXPECT_TRUE(lines[0].contains(QStringLiteral("TID [")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[SQL]")));
}

TEST(SqlDataModule, ScriptsMayEndWithAComment)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // Four shapes of trailing or embedded comments: on the same line, on a line of their own
    // followed by an empty line, as block comments, and between two statements.
    const QStringList cases[] = {
        {"UPDATE nastaveni SET aktualizace = 0; -- done"},
        {"UPDATE nastaveni SET aktualizace = 0;", "-- done", ""},
        {"/* first */ UPDATE nastaveni SET aktualizace = 0; /* done */"},
        {"UPDATE nastaveni SET aktualizace = 2;", "-- then", "UPDATE nastaveni SET aktualizace = 0; -- done"},
    };
    for (const QStringList& lines : cases) {
        for (const bool asText : {false, true}) {
            // Reset to 1 before each run, so reading 0 afterwards proves the script's last
            // statement ran.
            ASSERT_EQ(db.zapisDoDB(QStringLiteral("UPDATE nastaveni SET aktualizace = 1")), 0);
            // asText joins the lines into one string for the overload that takes a connection;
            // otherwise the list overload runs.
            EXPECT_EQ(asText ? db.zapisDoDB(db.FDCon(), lines.join(u'\n')) : db.zapisDoDB(lines), 0)
                << lines.join(u'|').toStdString();
            EXPECT_EQ(db.vratHodnotuZDB("SELECT aktualizace FROM nastaveni", "aktualizace"),
                      QStringLiteral("0"));
        }
    }
    // None of the comment shapes may be logged as an error.
    EXPECT_TRUE(inst.SqlLogLines().isEmpty());
}

TEST(SqlDataModule, WriteHelpersJoinACallersTransaction)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("CREATE TABLE t (a TEXT UNIQUE)")), 0);
    // A second connection opened by pripojDB; each test below runs on both the module's connection
    // and this one.
    TDbConnection own;
    db.pripojDB(&own);
    const auto rows = [&] {
        return db.vratHodnotuZDB("SELECT group_concat(a, ',') AS v FROM (SELECT a FROM t ORDER BY rowid)",
                                 "v");
    };
    for (TDbConnection* c : {&db.FDCon(), &own}) {
        for (const bool batchCommits : {true, false}) {
            SCOPED_TRACE(batchCommits ? "batch commits" : "batch rolls back");
            ASSERT_EQ(db.zapisDoDB(QStringLiteral("DELETE FROM t")), 0);
            {
                // Leaving the scope without Commit rolls the batch back, as the empty result of
                // the rolling-back pass shows.
                TDbTransaction batch(*c);
                ASSERT_EQ(db.zapisDoDB(*c, QStringLiteral("INSERT INTO t VALUES ('a')")), 0);
                // The script fails on the duplicate 'a' and undoes its own 'b', while the caller's
                // transaction stays open with the first 'a' kept.
                EXPECT_EQ(db.zapisDoDB(
                              *c, QStringList{"INSERT INTO t VALUES ('b');", "INSERT INTO t VALUES ('a');"}),
                          -1)
                    << "the failing helper undoes its own part";
                EXPECT_TRUE(c->InTransaction());
                // The parameter map binds :v by name.
                ASSERT_EQ(db.zapisDoDB(*c, QStringLiteral("INSERT INTO t VALUES (:v)"), {{"v", "c"}}), 0);
                if (batchCommits)
                    batch.Commit();
            }
            // Committed, the batch keeps a and c; the failed script's b never appears.
            EXPECT_EQ(rows(), batchCommits ? QStringLiteral("a,c") : QString());
        }
    }

    // A batch the engine threw away takes every later helper of it along.
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("CREATE TRIGGER zahod BEFORE INSERT ON t WHEN new.a = 'x' "
                                          "BEGIN SELECT RAISE(ROLLBACK, 'pryč'); END;")),
              0);
    {
        // The trigger's RAISE(ROLLBACK) makes the engine itself end the whole transaction from
        // inside an insert.
        TDbTransaction batch(own);
        ASSERT_EQ(db.zapisDoDB(own, QStringLiteral("INSERT INTO t VALUES ('d')")), 0);
        EXPECT_EQ(db.zapisDoDB(own, QStringLiteral("INSERT INTO t VALUES ('x')")), -1);
        // After the engine's rollback, later helpers in the same batch fail as well, and the
        // commit throws.
        EXPECT_EQ(db.zapisDoDB(own, QStringLiteral("INSERT INTO t VALUES ('e')")), -1);
        EXPECT_THROW(batch.Commit(), TDbError);
    }
    // The d written before the trigger fired is gone too.
    EXPECT_EQ(rows(), QString());
    // Outside the batch, the same connection accepts writes again.
    EXPECT_EQ(db.zapisDoDB(own, QStringLiteral("INSERT INTO t VALUES ('f')")), 0);
    EXPECT_EQ(rows(), QStringLiteral("f"));
}

TEST(SqlDataModule, LostConnectionIsOpenedAgainThreeTimesAtMost)
{
    kres::test::TFaultVfs vfs; // outlives every connection below
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    ASSERT_EQ(db.zapisDoDB(QStringLiteral("CREATE TABLE t (a TEXT)")), 0);
    const auto rows = [&] { return db.vratHodnotuZDB("SELECT group_concat(a, ',') AS v FROM t", "v"); };

    // The drive came back: one new connection, and the write goes through.
    int opens = vfs.MainOpens();
    vfs.Detach();
    // Exactly one new open, and the write succeeds on the fresh connection.
    EXPECT_EQ(db.zapisDoDB(QStringLiteral("INSERT INTO t VALUES ('a')")), 0);
    EXPECT_EQ(vfs.MainOpens() - opens, 1);
    // Detached again, so the read below has to reconnect on its own.
    vfs.Detach();
    EXPECT_EQ(rows(), QStringLiteral("a")) << "reads recover as well";

    // It stays away: three attempts, then the write fails; once it is back the next one reconnects.
    vfs.Detach();
    // Detached and refused: every reopen fails, so the write gives up after three opens and
    // returns -1.
    vfs.Refuse(true);
    opens = vfs.MainOpens();
    EXPECT_EQ(db.zapisDoDB(QStringLiteral("INSERT INTO t VALUES ('b')")), -1);
    EXPECT_EQ(vfs.MainOpens() - opens, 3);
    vfs.Refuse(false);
    // Refusal lifted: the next write reconnects and succeeds, while b was never written.
    EXPECT_EQ(db.zapisDoDB(QStringLiteral("INSERT INTO t VALUES ('c')")), 0);

    // Worker threads' connections follow the same rule.
    std::atomic<int> fromThread{1};
    // The thread takes its connection first and detaches afterwards, so that connection has to be
    // reopened as well.
    QThread* worker = QThread::create([&] {
        TDbConnection& c = db.GetThreadConnection();
        vfs.Detach();
        fromThread = db.zapisDoDB(c, QStringLiteral("INSERT INTO t VALUES ('d')"));
        // Released on the same thread that acquired it.
        db.ReleaseThreadConnection();
    });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    // fromThread starts at 1, so only a returned 0 passes.
    EXPECT_EQ(fromThread.load(), 0);
    EXPECT_EQ(rows(), QStringLiteral("a,c,d"));

    // Never repeated: part of a caller's transaction, which a new connection would not hold ...
    {
        // Inside a caller's batch the failed write is not retried, so MainOpens stays unchanged;
        // the batch then ends without Commit.
        TDbTransaction batch(db.FDCon(), false);
        vfs.Detach();
        opens = vfs.MainOpens();
        EXPECT_EQ(db.zapisDoDB(QStringLiteral("INSERT INTO t VALUES ('e')")), -1);
        EXPECT_EQ(vfs.MainOpens(), opens);
    }
    // The e attempted inside the batch was not stored.
    EXPECT_EQ(rows(), QStringLiteral("a,c,d"));
    // ... and a commit, which may have reached the file.
    vfs.FailWrites(true);
    opens = vfs.MainOpens();
    EXPECT_EQ(db.zapisDoDB(QStringLiteral("INSERT INTO t VALUES ('f')")), -1);
    EXPECT_EQ(vfs.MainOpens(), opens);
    vfs.FailWrites(false);
    // f was not stored.
    EXPECT_EQ(rows(), QStringLiteral("a,c,d"));
}

TEST(SqlDataModule, LogMaskingOfLiterals)
{
    struct Case
    {
        QString in, out;
    };
    const QString longSql = QStringLiteral("SELECT ") + QString(400, u'x');
    // The long case is 407 characters; the mask cuts it to its first 300 and appends '…'. The
    // other cases show trimming, each literal becoming '…' with a doubled quote kept inside one
    // literal, and line breaks inside or between lines collapsing to single spaces.
    const Case cases[] = {
        {"  UPDATE t SET a = 'secret' WHERE b = 'x'  ", "UPDATE t SET a = '…' WHERE b = '…'"},
        {"INSERT INTO t VALUES ('it''s mine', 5)", "INSERT INTO t VALUES ('…', 5)"},
        {"SELECT ''", "SELECT '…'"},
        {"SELECT 1", "SELECT 1"},
        {"UPDATE t\n  SET a = 'x\ny'\r\n WHERE 1\n", "UPDATE t SET a = '…' WHERE 1"},
        {longSql, longSql.left(300) + QStringLiteral("…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSqlDataModule::MaskSqlForLog(c.in), c.out) << c.in.toStdString();
}

TEST(SqlDataModule, BoundHelpersKeepHostileTextExact)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // A quote, a parenthesis, a semicolon, a comment marker, double quotes and accented letters
    // must all be stored exactly.
    const QString hostile = QStringLiteral("Dvořák'); DELETE FROM adresati; -- \"ěščřžýáíé\" ;");
    ASSERT_EQ(db.zapisDoDB("INSERT INTO adresati (firma, obec) VALUES (:f, :o)",
                           QVariantMap{{"f", hostile}, {"o", QStringLiteral("Brno")}}),
              0);
    ASSERT_EQ(db.zapisDoDB("INSERT INTO adresati (firma, obec) VALUES (:f, :o)",
                           QVariantMap{{"f", QStringLiteral("Druhá")}, {"o", QStringLiteral("Ostrava")}}),
              0);
    // Exactly two rows, so the DELETE embedded in the text never ran.
    EXPECT_EQ(count(db, "SELECT count(*) AS n FROM adresati"), 2);
    EXPECT_EQ(db.vratHodnotuZDB("SELECT obec FROM adresati WHERE firma = :f", "obec", {{"f", hostile}}),
              QStringLiteral("Brno"));

    TDbConnection own;
    db.pripojDB(&own);
    // A user name made of quotes and a comment marker is stored and found again through bound
    // parameters.
    ASSERT_TRUE(db.insertLogin(own, QStringLiteral("o'neil\";--"), "123456", "654321",
                               QStringLiteral("Nováková"), QStringLiteral("Jana"), "1", "11111101",
                               QString(40, u'a')));
    TDataApl apl;
    ASSERT_TRUE(db.loadLogin(own, QStringLiteral("o'neil\";--"), apl));
    EXPECT_EQ(apl.JmenoZak.str(), QStringLiteral("Jana Nováková"));
    // A user name shaped like an always-true condition matches nothing.
    EXPECT_FALSE(db.loadLogin(own, QStringLiteral("x' OR '1'='1"), apl));
}

TEST(SqlDataModule, LoginRowsInsertUpdateLoadAndLastUser)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    TDbConnection conn;
    db.pripojDB(&conn);
    // Connecting a null pointer throws invalid_argument.
    db.pripojDB(&conn); // an open connection is left alone
    EXPECT_THROW(db.pripojDB(nullptr), std::invalid_argument);

    ASSERT_TRUE(
        db.insertLogin(conn, "novak", "002327", "4711", "Novák", "Petr", "1", "11111101", QString(40, u'1')));
    EXPECT_FALSE(
        db.insertLogin(conn, "novak", "002327", "4711", "Novák", "Petr", "1", "11111101", QString(40, u'1')))
        << "a second insert of the same user fails without throwing";
    // The pause of over a second separates the timestamps of the rows written before and after it;
    // the user updated last is then reported as the last user.
    QThread::msleep(1100);
    ASSERT_TRUE(db.insertLogin(conn, "svoboda", "1", "2", "Svoboda", "Jan", "0", "1", QString(40, u'2')));
    ASSERT_TRUE(db.updateLogin(conn, "novak", "0", "10000001", QString(40, u'3')));
    EXPECT_EQ(db.vratHodnotuZDB("SELECT heslo FROM prihlasovani WHERE uzivatel = 'novak'", "heslo"),
              QString(40, u'3'));
    // The stored code has its leading zeros removed.
    EXPECT_EQ(db.vratHodnotuZDB("SELECT kodzak FROM prihlasovani WHERE uzivatel = 'novak'", "kodzak"),
              QStringLiteral("2327"));
    EXPECT_EQ(db.GetAutoUserNameValue(), QStringLiteral("novak"));

    TDataApl apl;
    ASSERT_TRUE(db.loadLogin(conn, "novak", apl));
    EXPECT_EQ(apl.User.str(), QStringLiteral("novak"));
    EXPECT_EQ(apl.JmenoZak.str(), QStringLiteral("Petr Novák"));
    EXPECT_EQ(apl.Opravneni.str(), QStringLiteral("10000001"));
    EXPECT_EQ(apl.Kodzak.str(), QStringLiteral("2327"));
    EXPECT_EQ(apl.Idregistrace.str(), QStringLiteral("4711"));
    // The loaded login leaves KvarnOpravneni empty.
    EXPECT_TRUE(apl.KvarnOpravneni.isEmpty());
}

TEST(SqlDataModule, ThreadConnectionsAreIndependent)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    std::atomic<bool> firstReleased{false};
    std::atomic<bool> secondStillWorks{false};
    std::atomic<TDbConnection*> a{nullptr}, b{nullptr};
    // t1 releases its connection only after t2 holds one, and t2 uses its connection only after
    // that release, which shows that releasing one thread's connection leaves the other working.
    QThread* t1 = QThread::create([&] {
        TDbConnection& c = db.GetThreadConnection();
        a = &c;
        EXPECT_EQ(&db.GetThreadConnection(), &c) << "same thread, same connection";
        // Thread connections carry a busy timeout of 15000 ms.
        EXPECT_EQ(c.Params().busyTimeoutMs, 15000);
        while (!b)
            QThread::msleep(1);
        db.ReleaseThreadConnection();
        EXPECT_FALSE(db.HasThreadConnection());
        firstReleased = true;
    });
    QThread* t2 = QThread::create([&] {
        TDbConnection& c = db.GetThreadConnection();
        b = &c;
        while (!firstReleased)
            QThread::msleep(1);
        try {
            TDbTransaction tx(c);
            TDbStatement st(c, "UPDATE nastaveni SET aktualizace = 0");
            st.Execute();
            tx.Commit();
            // Set only when no exception occurred; the empty catch lets the check after the join
            // report the failure.
            secondStillWorks = c.IsOpen();
        } catch (...) {
        }
        db.ReleaseThreadConnection();
    });
    t1->start();
    t2->start();
    ASSERT_TRUE(t1->wait(10000));
    ASSERT_TRUE(t2->wait(10000));
    delete t1;
    delete t2;
    // Each thread received a distinct connection.
    EXPECT_NE(a.load(), b.load());
    EXPECT_TRUE(secondStillWorks);
    EXPECT_FALSE(db.HasThreadConnection()) << "the main thread never had one";
    EXPECT_EQ(db.vratHodnotuZDB("SELECT aktualizace FROM nastaveni", "aktualizace"), QStringLiteral("0"));
}

TEST(SqlDataModule, ScanRowUpsertUpdatesInsteadOfFailing)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    TDbConnection& c = db.FDCon();
    // A fixed conversion time, whose text form is checked below.
    const QDateTime konv(QDate(2026, 3, 4), QTime(10, 11, 12));
    ASSERT_TRUE(db.insertKVARNSken(c, "DM1", 123456789012LL, konv, "K1", "", "a.pdf", "/skeny/1/"));
    // The same dmID and CRC update the existing row's box, folder and clause number instead of
    // failing.
    ASSERT_TRUE(db.insertKVARNSken(c, "DM1", 123456789012LL, konv, "K2", "D-7", "a.pdf", "/skeny/2/"));
    // A different CRC adds a second row, so the table holds two.
    ASSERT_TRUE(db.insertKVARNSken(c, "DM1", 5, konv, "K3", "", "a.pdf", "/skeny/3/"));
    EXPECT_EQ(count(db, "SELECT count(*) AS n FROM kvarn_sken"), 2);
    QStringList row;
    db.vratHodnotuZDB(
        "SELECT cislo_krabice, cesta_adresar, poradove_cislo_dolozky, datum_konverze FROM kvarn_sken "
        "WHERE souborCRC = 123456789012",
        4, row);
    EXPECT_EQ(row, (QStringList{"K2", "/skeny/2/", "D-7", "2026-03-04 10:11:12"}));
}

TEST(SqlDataModule, SynchronisationCandidateQueries)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    // Status codes and timestamps are chosen so that each query takes or skips particular rows, as
    // the trailing notes say.
    const QStringList rows{
        // xmlsoubor, dmID, barcode, status, zmeneno, last sync
        "('a.xml','DM-A','RR1','10',datetime('now'),NULL)",
        "('b.xml','','RR2','20',datetime('now'),datetime('now','localtime','-3 hours'))",
        "('c.xml','DM-C','RR3','2000',datetime('now'),NULL)", // final
        "('d.xml','DM-D','RR4','8000',datetime('now'),NULL)", // final but still synchronised
        "('e.xml','DM-E','RR5','-1',datetime('now'),NULL)",   // excluded
        "('f.xml','DM-F','RR6','30',datetime('now'),datetime('now','localtime'))", // checked just now
        "('g.xml','DM-G','RR7','30',datetime('now','-3 months'),NULL)",            // too old for query 1
        "('h.xml','DM-H','RR8','0091',datetime('now'),NULL)", // skipped by the range query
        "('xmlsoubor','DM-X','RR9','10',datetime('now'),NULL)",
    };
    for (const QString& r : rows)
        ASSERT_EQ(db.zapisDoDB("INSERT INTO kvarn_zasilky (xmlsoubor,dmID,adr_carovy_kod,status_code,zmeneno,"
                               "datum_synchronizace) VALUES " +
                               r),
                  0);
    // Runs the given query number and returns the file names (P3) sorted, together with the raw
    // rows.
    auto files = [&](int query, const QStringList& params) {
        QList<TSyncTaskData> data;
        db.GetSynchData(data, query, params);
        QStringList out;
        for (const auto& d : data)
            out << d.P3;
        out.sort();
        return std::make_pair(out, data);
    };
    // Query 1 leaves out c (final), e (status -1), f (checked just now) and g (changed three
    // months ago).
    EXPECT_EQ(files(1, {}).first, (QStringList{"a.xml", "b.xml", "d.xml", "h.xml", "xmlsoubor"}));
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // Query 2 with today as both bounds returns f but leaves out c, e, g and h.
    EXPECT_EQ(files(2, {today, today}).first, (QStringList{"a.xml", "b.xml", "d.xml", "f.xml", "xmlsoubor"}));
    EXPECT_EQ(files(3, {"b.xml"}).first, QStringList{"b.xml"});
    EXPECT_TRUE(files(3, {"e.xml"}).first.isEmpty()) << "status -1 never comes back";
    EXPECT_EQ(files(3, {"xmlsoubor"}).first, QStringList{"xmlsoubor"})
        << "a name equal to a column is a value";
    // An unknown query number returns nothing.
    EXPECT_TRUE(files(7, {}).first.isEmpty());

    const auto [names, data] = files(3, {"b.xml"});
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data[0].TaskId, 1);
    EXPECT_EQ(data[0].IType, 1) << "no dmID yet";
    EXPECT_EQ(data[0].P2, QStringLiteral("RR2"));
    EXPECT_EQ(data[0].P4, QStringLiteral("20"));
    // The row that has a dmID gets IType 2, against 1 for b.xml, which has none.
    EXPECT_EQ(files(3, {"a.xml"}).second[0].IType, 2);
}

TEST(SqlDataModule, PostageTypesByVersion)
{
    struct Case
    {
        const char* version;
        bool readsActive;
    };
    for (const Case c : {Case{"1_31", false}, Case{"1_90", true}}) {
        SCOPED_TRACE(c.version);
        TempInstall inst(QString::fromLatin1(c.version));
        TSqlDataModule& db = inst.Open();
        // Only the 1_90 layout has the active and kvarn columns.
        const bool v170 = c.readsActive;
        auto add = [&](int typ, const QString& popis, int druh, const QString& sluzby, int prevod,
                       int aktivni, int kvarn) {
            // The older layout lacks the three extra columns, so its insert names only the five
            // shared ones.
            QString sql =
                v170 ? QStringLiteral(
                           "INSERT INTO typvyplatneho (typ,popis,druh_zasilky,sluzby,prevod,"
                           "aktivni,kvarn_aktivni,kvarn_pocet_listu) VALUES (:t,:p,:d,:s,:pr,:a,:k,5)")
                     : QStringLiteral("INSERT INTO typvyplatneho (typ,popis,druh_zasilky,sluzby,prevod) "
                                      "VALUES (:t,:p,:d,:s,:pr)");
            QVariantMap p{{"t", typ}, {"p", popis}, {"d", druh}, {"s", sluzby}, {"pr", prevod}};
            if (v170) {
                p.insert("a", aktivni);
                p.insert("k", kvarn);
            }
            ASSERT_EQ(db.zapisDoDB(sql, p), 0);
        };
        // Spaces around the description are trimmed on load.
        add(10, "  Obyčejné  ", 0, "", 0, 1, 1);
        add(11, "Doporučené", 1, "O", 0, 1, 1);
        add(12, "Zahraničí s 8", 3, "8", 0, 1, 1);
        add(13, "Převod", 0, "", 1, 1, 1);
        add(14, "Neaktivní", 4, "", 0, 0, 0);
        db.naplnVyplatne();
        const auto& list = db.TypVyplatneho();
        // Type 13 (prevod = 1) is dropped, and vId numbers the remaining four by their position, 0
        // to 3.
        ASSERT_EQ(list.size(), 4) << "conversion-only types are never listed";
        for (int i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].vId, i);
        const auto find = [&](int typ) {
            return *std::find_if(list.begin(), list.end(),
                                 [&](const TTypVyplatneho& t) { return t.vTyp == typ; });
        };
        EXPECT_EQ(find(10).vPopis.str(), QStringLiteral("Obyčejné"));
        EXPECT_EQ(find(12).kCZ, 0);
        EXPECT_EQ(find(12).kDoporucene, 1);
        EXPECT_EQ(find(14).kDodejka, 1);
        // The older layout, having no aktivni column, loads vAktivni as 0.
        EXPECT_EQ(find(10).vAktivni, v170 ? 1 : 0);

        if (!v170)
            continue;
        // Selection rules for letter-online (1) and conversion (2).
        struct Sel
        {
            int druh, typ, kind, flag;
            QStringList expected;
        };
        // Each entry passes druh, typ, kind and flag to vratVyplatne; druh -1 lists every
        // non-conversion type.
        const Sel sels[] = {
            {-1, 1, 0, 0, {"Obyčejné", "Doporučené", "Zahraničí s 8", "Neaktivní"}},
            {0, 1, 0, 0, {"Obyčejné"}},
            {3, 1, 0, 0, {}},
            {3, 1, 1, 0, {"Zahraničí s 8"}},
            {3, 1, 2, 1, {"Zahraničí s 8"}},
            {3, 1, 2, 0, {}},
            {1, 2, 0, 0, {}}, // domestic conversion without the service "O"
            {4, 1, 0, 0, {}}, // inactive
        };
        for (const Sel& s : sels) {
            TItemList items;
            db.vratVyplatne(s.druh, items, s.typ, s.kind, s.flag);
            QStringList texts;
            for (const auto& i : items)
                texts << i.text;
            EXPECT_EQ(texts, s.expected) << s.druh << "/" << s.typ << "/" << s.kind << "/" << s.flag;
        }
    }
}

TEST(SqlDataModule, CategoriesForDestination)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    TItemList domestic;
    // The domestic call yields three items, the first with value 0, and the returned text joins
    // them with CRLF.
    const QString text = db.vratVyplatneKategorie(domestic, 1, 0, 0, false);
    ASSERT_EQ(domestic.size(), 3);
    EXPECT_EQ(domestic[0], (TListItem{QStringLiteral("Obyčejné psaní"), 0}));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Obyčejné psaní\r\n")));
    TItemList withOfficial;
    // Setting the last argument adds one category.
    db.vratVyplatneKategorie(withOfficial, 1, 0, 0, true);
    EXPECT_EQ(withOfficial.size(), 4);
    TItemList world;
    db.vratVyplatneKategorie(world, 0, 0, 1, false);
    ASSERT_EQ(world.size(), 3);
    EXPECT_EQ(world[0].value, 7);
    TItemList all;
    // The default arguments return all nine categories.
    db.vratVyplatneKategorie(all);
    EXPECT_EQ(all.size(), 9);
}
