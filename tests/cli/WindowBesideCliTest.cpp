// The window and kresvolin-cli on one installation. The window has shown a
// file dialog on the program folder, where the database lives, or has read
// the database's files the way a copy does; the command line then opens and
// closes the database between the window's writes, and the window is killed.
// Every row the window committed must be in the file, and the file must be
// sound: a process whose locks on the database were dropped has its
// write-ahead log deleted under it by the next one to close the database.
#include "cli/CliSession.h"
#include "db/SqlDataModule.h"
#include "tests/db/DbFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace kres::test;

namespace {

struct TBeh
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int kod = -1;
    QString out;
};

class TOkno
{
public:
    explicit TOkno(const QProcessEnvironment& env)
    {
        m_p.setProcessEnvironment(env);
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~TOkno()
    {
        m_p.kill();
        m_p.waitForFinished();
    }
    bool Start(const QString& app, const QString& what)
    {
        m_p.start(QStringLiteral(KRES_WINDOW_WRITER_PATH), {app, what});
        return m_p.waitForStarted();
    }
    // The next line the window writes; empty when it ended first.
    QString Line()
    {
        while (!m_p.canReadLine())
            if (!m_p.waitForReadyRead(60000))
                return {};
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QString Write(int n)
    {
        m_p.write(QByteArray("write ") + QByteArray::number(n) + '\n');
        return Line();
    }
    void Kill()
    {
        m_p.kill(); // SIGKILL: nothing of the window's own shutdown runs
        m_p.waitForFinished();
    }

private:
    QProcess m_p;
};

// The window does `what` (see WindowWriter.cpp), then writes with runs of
// the command line between its writes, and is killed.
void SideBySide(const QString& what)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(app);
    ASSERT_TRUE(QFile::copy(LayoutFile(QStringLiteral("1_90")), app + QStringLiteral("Kresvolin.sdb")));
    QFile::setPermissions(app + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray key = TSqlDataModule::DefaultKey();
    {
        // No server answers (nothing listens on port 1): the command line
        // opens the database, finds the server away and gives up, which is
        // all this needs of it.
        TDbConnection conn;
        conn.Open({app + QStringLiteral("Kresvolin.sdb"), key});
        conn.Exec(QStringLiteral("UPDATE nastaveni SET urlseznam = 'http://127.0.0.1:1/seznam';"));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(kres::cli::kPasswordEnv), QStringLiteral("heslo"));

    auto cli = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KRES_CLI_PATH), {QStringLiteral("login"), QStringLiteral("--app-dir"), app,
                                                QStringLiteral("--user"), QStringLiteral("okno")});
        TBeh b;
        if (!p.waitForStarted() || !p.waitForFinished(120000))
            return b;
        b.status = p.exitStatus();
        b.kod = p.exitCode();
        b.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return b;
    };

    TOkno okno(env);
    ASSERT_TRUE(okno.Start(app, what));
    ASSERT_EQ(okno.Line(), QStringLiteral("ready"));

    const int zapisu = 4;
    for (int n = 1; n <= zapisu; ++n) {
        ASSERT_EQ(okno.Write(n), QStringLiteral("ok %1").arg(n));
        if (n == zapisu)
            break;
        const TBeh b = cli();
        ASSERT_EQ(b.status, QProcess::NormalExit) << b.out.toStdString();
        // It reaches the server: the database opened and was read.
        EXPECT_EQ(b.kod, int(kres::cli::kServer)) << b.out.toStdString();
        EXPECT_FALSE(b.out.contains(QStringLiteral("disk I/O error"))) << b.out.toStdString();
    }
    okno.Kill();

    TDbConnection conn;
    conn.Open({app + QStringLiteral("Kresvolin.sdb"), key});
    TDbStatement integrity(conn, QStringLiteral("PRAGMA integrity_check;"));
    ASSERT_TRUE(integrity.Step());
    EXPECT_EQ(integrity.Text(0).toStdString(), "ok");
    QStringList radky;
    TDbStatement st(conn,
                    QStringLiteral("SELECT firma FROM adresati WHERE firma LIKE 'okno-%' ORDER BY firma;"));
    while (st.Step())
        radky << st.Text(0);
    QStringList ocekavane;
    for (int n = 1; n <= zapisu; ++n)
        ocekavane << QStringLiteral("okno-%1").arg(n);
    EXPECT_EQ(radky.join(u' ').toStdString(), ocekavane.join(u' ').toStdString());
}

} // namespace

TEST(WindowBesideCli, RowsSurviveAFileDialogOnTheProgramFolder)
{
    SideBySide(QStringLiteral("dialog"));
}

TEST(WindowBesideCli, RowsSurviveTheDatabaseFilesReadWithOrdinaryFileCalls)
{
    SideBySide(QStringLiteral("copy"));
}
