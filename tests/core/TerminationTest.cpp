#include "core/Termination.h"
#include "core/Logging.h"

#include "tests/support/TestSupport.h"

#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kres::test::ReadFile;

namespace {

// The messages of the SQL log of `folder`, in order.
QStringList Messages(const QString& folder)
{
    const QString file =
        folder + u'/' + LogFileName(QDate::currentDate().toString(QStringLiteral("yy-MM-dd")), 0, "SQL");
    QStringList out;
    for (const QString& line : QString::fromUtf8(ReadFile(file)).split(u'\n', Qt::SkipEmptyParts))
        out << line.section(QStringLiteral("] "), 2).chopped(6); // between the level and " [SQL]"
    return out;
}

} // namespace

TEST(Termination, SigtermEndsInOrderOrAfterTheGraceTime)
{
    struct Case
    {
        const char* name;
        QString mode;
        int graceMs;
        bool repeat; // SIGTERM until it ends (two sent at once would merge into one)
        QProcess::ExitStatus status;
        QStringList messages;
        QString stderrHas;
        int atLeastMs, atMostMs;
    } cases[] = {
        // The event loop runs the request and the program goes on to its end.
        {"in the event loop",
         "loop",
         10000,
         false,
         QProcess::NormalExit,
         {"běží", "ukončuji", "konec"},
         "",
         0,
         5000},
        // The main thread never gets back to a loop: the watch ends it.
        {"main thread busy",
         "busy",
         300,
         false,
         QProcess::NormalExit,
         {"běží"},
         "did not end in time",
         300,
         5000},
        {"asked twice", "busy", 60000, true, QProcess::NormalExit, {"běží"}, "a second signal", 0, 5000},
        // Once the watch is gone SIGTERM kills as it always did.
        {"after the watch", "after", 0, false, QProcess::CrashExit, {"bez hlídky"}, "", 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir logs;
        QProcess child;
        child.start(QStringLiteral(KRES_ENDING_PROGRAM), {c.mode, logs.path(), QString::number(c.graceMs)});
        ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.readAllStandardOutput(), "ready\n");
        QElapsedTimer clock;
        clock.start();
        child.terminate();
        if (c.repeat)
            while (child.state() != QProcess::NotRunning && clock.elapsed() < 20000 &&
                   !child.waitForFinished(200))
                child.terminate();
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(20000));
        const qint64 took = clock.elapsed();

        EXPECT_EQ(child.exitStatus(), c.status);
        EXPECT_EQ(child.exitCode(), c.status == QProcess::NormalExit ? kTerminatedExitCode : SIGTERM);
        EXPECT_EQ(Messages(logs.path()), c.messages);
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        EXPECT_TRUE(err.contains(c.stderrHas)) << err.toStdString();
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LE(took, c.atMostMs);
    }
}
