#include "db/Sqlite.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TConnectionParams params(const QString& path, const QByteArray& key = "RotorBlueCastle8#")
{
    TConnectionParams p;
    p.database = path;
    p.key = key;
    p.create = true;
    return p;
}

} // namespace

TEST(Sqlite, EncryptedFileHasNoPlainHeaderAndRefusesWrongKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.sdb");
    {
        TDbConnection c;
        c.Open(params(path));
        c.Exec("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x');");
    }
    EXPECT_FALSE(kres::db::IsPlainSqliteFile(path));
    const QByteArray before = kres::test::ReadFile(path);

    TDbConnection wrong;
    auto p = params(path, "wrong key");
    p.create = false;
    try {
        wrong.Open(p);
        FAIL() << "opened with a wrong key";
    } catch (const TDbError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("chybný klíč"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(wrong.IsOpen());
    EXPECT_EQ(kres::test::ReadFile(path), before);
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST(Sqlite, MissingFileIsNotCreatedWithoutCreateFlag)
{
    QTemporaryDir dir;
    auto p = params(dir.filePath("none.sdb"));
    p.create = false;
    TDbConnection c;
    EXPECT_THROW(c.Open(p), TDbError);
    EXPECT_FALSE(QFile::exists(p.database));
}

TEST(Sqlite, BindingKeepsHostileTextIntact)
{
    QTemporaryDir dir;
    TDbConnection c;
    c.Open(params(dir.filePath("b.sdb")));
    c.Exec("CREATE TABLE t (a TEXT)");
    const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE t; -- Žluťoučký kůň");
    TDbStatement ins(c, "INSERT INTO t (a) VALUES (:a)");
    ins.Bind("a", hostile).Execute();
    TDbStatement sel(c, "SELECT a FROM t");
    ASSERT_TRUE(sel.Step());
    EXPECT_EQ(sel.Text(0), hostile);
}

TEST(Sqlite, QuoteProducesLiteralsThatRoundTrip)
{
    QTemporaryDir dir;
    TDbConnection c;
    c.Open(params(dir.filePath("q.sdb")));
    const QStringList cases = {QStringLiteral("plain"),
                               QStringLiteral("it's"),
                               QStringLiteral("''"),
                               QStringLiteral("back\\slash"),
                               QStringLiteral("příliš žluťoučký"),
                               QStringLiteral("semi;colon"),
                               QString()};
    for (const QString& v : cases) {
        TDbStatement st(c, "SELECT " + kres::db::Quote(v));
        ASSERT_TRUE(st.Step());
        if (v.isNull())
            EXPECT_TRUE(st.IsNull(0));
        else
            EXPECT_EQ(st.Text(0), v);
    }
    QString withNul = QStringLiteral("a");
    withNul += QChar(0);
    withNul += QStringLiteral("b'");
    TDbStatement st(c, "SELECT " + kres::db::Quote(withNul));
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), QStringLiteral("ab'"));
    EXPECT_EQ(kres::db::QuoteOrNull(QString("")), QStringLiteral("NULL"));
}

TEST(Sqlite, ScriptRunnerCountsFailuresAndRollsBack)
{
    QTemporaryDir dir;
    TDbConnection c;
    c.Open(params(dir.filePath("s.sdb")));
    c.Exec("CREATE TABLE t (a TEXT UNIQUE)");
    const QString script = "-- comment only\n"
                           "INSERT INTO t VALUES ('a;b');\n"
                           "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2; END;\n"
                           "INSERT INTO t VALUES ('a;b');\n"
                           "INSERT INTO nope VALUES (1);\n"
                           "INSERT INTO t VALUES ('c')";
    EXPECT_EQ(kres::db::SplitStatements(script).size(), 5);
    const TScriptResult r = kres::db::RunScript(c, script);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.executed, 3);
    TDbStatement st(c, "SELECT count(*) FROM t");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 0) << "a failed script must leave nothing behind";

    const TScriptResult ok =
        kres::db::RunScript(c, "INSERT INTO t VALUES ('x'); INSERT INTO t VALUES ('y');");
    EXPECT_EQ(ok.failed, 0);
    TDbStatement st2(c, "SELECT count(*) FROM t");
    ASSERT_TRUE(st2.Step());
    EXPECT_EQ(st2.Int(0), 2);
}

TEST(Sqlite, OnlineBackupProducesAnEncryptedCopy)
{
    QTemporaryDir dir;
    TDbConnection c;
    c.Open(params(dir.filePath("src.sdb")));
    c.Exec("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('kept');");
    const QString copy = dir.filePath("copy.sdb");
    kres::db::OnlineBackup(c, copy, "RotorBlueCastle8#");
    EXPECT_FALSE(kres::db::IsPlainSqliteFile(copy));
    TDbConnection b;
    auto p = params(copy);
    p.create = false;
    b.Open(p);
    TDbStatement st(b, "SELECT a FROM t");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), QStringLiteral("kept"));
}
