/*
 * Exercises the encrypted SQLite wrapper end to end on files in temporary directories: opening
 * with and without the create flag, bound and quoted values, splitting and running scripts, online
 * backup, nested transactions and file locks. Each test builds its connection through params().
 * TTable pairs a fresh connection with a one-column UNIQUE table, so inserting a duplicate fails
 * on demand, and Rows() reads back what survived in insertion order. lockedForOthers asks a forked
 * child because F_GETLK never reports the calling process's own locks as conflicting.
 */
#include "db/Sqlite.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Defaults create to true so a test's first Open makes the file. Tests that reopen an existing
// file, or expect a missing one to stay missing, clear the flag themselves. OnlineBackup below
// passes this same default key so its copy opens through params(copy).
TConnectionParams params(const QString& path, const QByteArray& key = "RotorBlueCastle8#")
{
    TConnectionParams p;
    p.database = path;
    p.key = key;
    p.create = true;
    return p;
}

// Whether another process would find `len` bytes at `start` of the file
// locked: asked from a child, which sees this process's locks as others do.
bool lockedForOthers(const QString& path, off_t start, off_t len)
{
    const QByteArray file = QFile::encodeName(path);
    int pipefd[2];
    // Without a pipe the answer is "not locked", so the locked assertions fail rather than pass by
    // accident.
    if (::pipe(pipefd) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 'e' when open or fcntl fails, which the parent counts as not locked.
        char answer = 'e';
        const int fd = ::open(file.constData(), O_RDWR);
        struct flock l = {};
        // A write lock conflicts with any read or write lock another process holds, so the query
        // detects either kind.
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = len;
        if (fd >= 0 && ::fcntl(fd, F_GETLK, &l) == 0)
            answer = l.l_type == F_UNLCK ? 'u' : 'l';
        [[maybe_unused]] const ssize_t n = ::write(pipefd[1], &answer, 1);
        ::_exit(0);
    }
    ::close(pipefd[1]);
    char answer = 'e';
    // Blocks until the child writes its byte; if the child ends without writing, read returns 0
    // and the answer stays 'e'.
    [[maybe_unused]] const ssize_t n = ::read(pipefd[0], &answer, 1);
    ::close(pipefd[0]);
    ::waitpid(pid, nullptr, 0);
    return answer == 'l';
}

} // namespace

// The inner scope destroys the connection, so the file is closed before its header and bytes are
// inspected.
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
    // Snapshot taken before the wrong-key attempt, to prove that attempt writes nothing to the
    // file.
    const QByteArray before = kres::test::ReadFile(path);

    TDbConnection wrong;
    auto p = params(path, "wrong key");
    // With create off, a failed open cannot be mistaken for the making of a new database.
    p.create = false;
    try {
        wrong.Open(p);
        FAIL() << "opened with a wrong key";
    } catch (const TDbError& e) {
        // The message must contain the wrong-key text; streaming it shows the actual message when
        // it does not.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("chybný klíč"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(wrong.IsOpen());
    EXPECT_EQ(kres::test::ReadFile(path), before);
    // The failed open must not have started a write-ahead log either.
    EXPECT_FALSE(QFile::exists(path + "-wal"));
}

TEST(Sqlite, MissingFileIsNotCreatedWithoutCreateFlag)
{
    QTemporaryDir dir;
    auto p = params(dir.filePath("none.sdb"));
    p.create = false;
    TDbConnection c;
    EXPECT_THROW(c.Open(p), TDbError);
    // The failed open must leave no file behind.
    EXPECT_FALSE(QFile::exists(p.database));
}

TEST(Sqlite, BindingKeepsHostileTextIntact)
{
    QTemporaryDir dir;
    TDbConnection c;
    c.Open(params(dir.filePath("b.sdb")));
    c.Exec("CREATE TABLE t (a TEXT)");
    // Combines quotes, a statement terminator, a comment marker and non-ASCII letters.
    const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE t; -- Žluťoučký kůň");
    TDbStatement ins(c, "INSERT INTO t (a) VALUES (:a)");
    // The named parameter ":a" is bound by its name without the colon.
    ins.Bind("a", hostile).Execute();
    TDbStatement sel(c, "SELECT a FROM t");
    ASSERT_TRUE(sel.Step());
    // The value comes back unchanged, and the table still exists to be read.
    EXPECT_EQ(sel.Text(0), hostile);
}

// Each case is quoted into a SELECT literal and read back; the null QString has to come back as
// SQL NULL.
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
    // QuoteOrNull turns an empty, non-null string into NULL as well.
    EXPECT_EQ(kres::db::QuoteOrNull(QString("")), QStringLiteral("NULL"));
}

TEST(Sqlite, ScriptRunnerCountsFailuresAndRollsBack)
{
    QTemporaryDir dir;
    TDbConnection c;
    c.Open(params(dir.filePath("s.sdb")));
    c.Exec("CREATE TABLE t (a TEXT UNIQUE)");
    // Semicolons also appear inside a string literal and inside a trigger body, and the last
    // statement has no terminator.
    const QString script = "-- comment only\n"
                           "INSERT INTO t VALUES ('a;b');\n"
                           "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2; END;\n"
                           "INSERT INTO t VALUES ('a;b');\n"
                           "INSERT INTO nope VALUES (1);\n"
                           "INSERT INTO t VALUES ('c')";
    // Five statements: the comment line does not count on its own, 'a;b' is not split, and
    // BEGIN…END keeps the trigger whole.
    EXPECT_EQ(kres::db::SplitStatements(script).size(), 5);
    const TScriptResult r = kres::db::RunScript(c, script);
    // The duplicate 'a;b' breaks UNIQUE and table nope does not exist, giving 2 failures. The
    // first insert, the trigger and 'c' make the 3 executed.
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.executed, 3);
    TDbStatement st(c, "SELECT count(*) FROM t");
    ASSERT_TRUE(st.Step());
    // RunScript keeps going past failures, but any failure rolls back every statement of the
    // script.
    EXPECT_EQ(st.Int(0), 0) << "a failed script must leave nothing behind";

    // With no failure the script's work is kept: 2 rows.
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
    // Uses the same key as the params() default, so the copy can be reopened with params(copy).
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

namespace {

// Members are destroyed in reverse order, so c closes before dir removes the temporary directory.
struct TTable
{
    QTemporaryDir dir;
    TDbConnection c;
    TTable()
    {
        c.Open(params(dir.filePath("t.sdb")));
        c.Exec("CREATE TABLE t (a TEXT UNIQUE)");
    }
    void Insert(const char* v)
    {
        // A value already in t makes Execute throw TDbError, which the transaction tests use to
        // provoke failures.
        TDbStatement st(c, "INSERT INTO t VALUES (?)");
        st.Bind(1, QString::fromUtf8(v));
        st.Execute();
    }
    QString Rows()
    {
        // An empty table makes group_concat return NULL, which the tests compare against
        // QString().
        TDbStatement st(c, "SELECT group_concat(a, ',') FROM (SELECT a FROM t ORDER BY rowid)");
        return st.Step() ? st.Text(0) : QString();
    }
};

} // namespace

TEST(Sqlite, TransactionInsideAnOpenOneIsASavepointOfIt)
{
    // Runs the same nesting once with the outer transaction committed and once with it left to
    // roll back.
    for (const bool outerCommits : {true, false}) {
        SCOPED_TRACE(outerCommits ? "outer commits" : "outer rolls back");
        TTable t;
        {
            TDbTransaction outer(t.c);
            EXPECT_FALSE(outer.Nested());
            t.Insert("a");
            {
                TDbTransaction kept(t.c);
                EXPECT_TRUE(kept.Nested());
                t.Insert("b");
                // Committing a nested transaction only hands its rows to the enclosing one, so "b"
                // lasts only if outer commits.
                kept.Commit();
            }
            {
                // Left without Commit, dropped rolls back "c" and also "d", which inner had
                // committed into it.
                TDbTransaction dropped(t.c);
                t.Insert("c");
                TDbTransaction inner(t.c);
                t.Insert("d");
                inner.Commit();
            } // goes back with its own inner part
            {
                // The duplicate "a" throws, and failing's destructor then rolls back "e".
                TDbTransaction failing(t.c);
                t.Insert("e");
                EXPECT_THROW(t.Insert("a"), TDbError);
            }
            EXPECT_TRUE(t.c.InTransaction()) << "the enclosing transaction goes on";
            t.Insert("f");
            if (outerCommits)
                outer.Commit();
        }
        EXPECT_FALSE(t.c.InTransaction());
        EXPECT_FALSE(t.c.HasOpenGuard());
        // Committed gives a,b,f. Otherwise outer's destructor rolls everything back and Rows()
        // finds nothing.
        EXPECT_EQ(t.Rows(), outerCommits ? QStringLiteral("a,b,f") : QString());
    }
}

TEST(Sqlite, NothingRunsAloneAfterTheEngineDroppedTheEnclosingTransaction)
{
    TTable t;
    // RAISE(ROLLBACK) makes the engine abort the whole transaction, not just the failing
    // statement.
    t.c.Exec("CREATE TRIGGER zahod BEFORE INSERT ON t WHEN new.a = 'x' BEGIN SELECT RAISE(ROLLBACK, 'pryč'); "
             "END;");
    {
        TDbTransaction batch(t.c);
        t.Insert("a");
        {
            TDbTransaction part(t.c);
            EXPECT_THROW(t.Insert("x"), TDbError);
            // The savepoint behind part went with the engine's rollback, so committing it throws.
            EXPECT_THROW(part.Commit(), TDbError);
        }
        // The engine has left the transaction even though the batch and part guards are still
        // alive.
        EXPECT_FALSE(t.c.InTransaction());
        EXPECT_THROW({ TDbTransaction late(t.c); }, TDbError) << "would write outside the batch";
        EXPECT_THROW(batch.Commit(), TDbError);
    }
    EXPECT_EQ(t.Rows(), QString());
    // Once every guard has been destroyed, the connection accepts a new top-level transaction.
    TDbTransaction fresh(t.c);
    t.Insert("b");
    fresh.Commit();
    EXPECT_EQ(t.Rows(), QStringLiteral("b"));
}

TEST(Sqlite, ScriptRunsEveryStatementWhateverTheCommentsAround)
{
    const struct
    {
        const char* script;
        const char* rows;
    } cases[] = {
        {"INSERT INTO t VALUES ('a'); -- hotovo", "a"},
        {"INSERT INTO t VALUES ('a');\n-- konec\n", "a"},
        {"/* začátek */ INSERT INTO t VALUES ('a'); /* konec */", "a"},
        {"INSERT INTO t VALUES ('a;--b') -- bez středníku", "a;--b"},
        {"INSERT INTO t VALUES ('a');;\n; INSERT INTO t VALUES ('b');", "a,b"},
        {"CREATE TRIGGER dvakrat AFTER INSERT ON t WHEN new.a = 'a' BEGIN INSERT INTO t VALUES ('a2'); "
         "SELECT 1; END; -- spoušť\nINSERT INTO t VALUES ('a');",
         "a,a2"},
        {"-- jen komentář", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A fresh table for each case, so rows never carry over.
        TTable t;
        EXPECT_NO_THROW(kres::db::ExecScript(t.c, QString::fromUtf8(c.script))) << c.script;
        EXPECT_EQ(t.Rows(), QString::fromUtf8(c.rows)) << c.script;
    }

    // One table serves both failure scripts, so their rows add up.
    TTable t;
    const struct
    {
        const char* script;
        const char* failing;
    } failures[] = {
        {"INSERT INTO t VALUES ('a'); INSERT INTO nope VALUES (1); INSERT INTO t VALUES ('c');",
         "INSERT INTO nope VALUES (1);"},
        {"INSERT INTO t VALUES ('b'); -- x\nINSERT INTO t VALUES ('a'); INSERT INTO t VALUES ('c');",
         "-- x\nINSERT INTO t VALUES ('a');"},
    };
    for (const auto& f : failures) {
        try {
            kres::db::ExecScript(t.c, QString::fromUtf8(f.script));
            ADD_FAILURE() << f.script;
        } catch (const TDbError& e) {
            EXPECT_EQ(e.Sql(), QString::fromUtf8(f.failing));
        }
    }
    // 'a' comes from the first script and 'b' from the second; neither 'c' runs, because each
    // script stops at its failure.
    EXPECT_EQ(t.Rows(), QStringLiteral("a,b")) << "stops at the failure; the caller owns the transaction";
}

TEST(Sqlite, LocksOfAnOpenDatabaseSurviveItsFilesBeingReadElsewhereInTheProcess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.sdb");
    // Held by every connection in WAL mode, they tell other processes the
    // database is in use: the one that closes last deletes the log.
    const off_t sharedFirst = 0x40000000 + 2; // the engine's shared lock range of the database file
    const off_t shmDeadMansSwitch = 128;      // its byte in the log's index file
    TDbConnection c;
    c.Open(params(path));
    c.Exec("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x');");
    // Confirms the locks exist after opening and writing, so the checks after the reads mean
    // something.
    ASSERT_TRUE(lockedForOthers(path, sharedFirst, 510));
    ASSERT_TRUE(lockedForOthers(path + "-shm", shmDeadMansSwitch, 1));

    // What a file dialog, a copy or a checksum does.
    for (const QString& f : {path, path + "-wal", path + "-shm"}) {
        QFile other(f);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly)) << f.toStdString();
        other.read(64);
    }
    EXPECT_TRUE(lockedForOthers(path, sharedFirst, 510));
    EXPECT_TRUE(lockedForOthers(path + "-shm", shmDeadMansSwitch, 1));
    // The connection must still be able to write after the reads.
    c.Exec("INSERT INTO t VALUES ('y');");

    c.Close();
    // Closing the connection has to release its locks.
    EXPECT_FALSE(lockedForOthers(path, sharedFirst, 510)) << "a closed database stays locked";
}
