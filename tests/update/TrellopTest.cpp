// The rename helper run as a real process, as the updater starts it.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kres::test::ReadFile;
using kres::test::WriteFile;

namespace {

// exitCode keeps -1 when runTrellop returns {}, which sets a timed-out or crashed run apart from
// any real exit code.
struct TrellopRun
{
    int exitCode = -1;
    qint64 ms = 0;
};

// Starts the helper at its build path and waits up to timeoutMs. On a timeout or a crash, it gives
// the default result. The measured time includes process start-up.
TrellopRun runTrellop(const QStringList& args, int timeoutMs = 20000)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(KRES_TRELLOP_PATH), args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), clock.elapsed()};
}

struct Folder
{
    // The target and source hold different text, so reading either file afterwards shows whether
    // the replacement happened.
    Folder()
    {
        target = dir.filePath("update");
        source = dir.filePath("update.exe.new");
        EXPECT_TRUE(WriteFile(target, "old updater"));
        EXPECT_TRUE(WriteFile(source, "new updater"));
    }
    QTemporaryDir dir;
    QString target, source;
};

} // namespace

TEST(Trellop, ArgumentsThatAreNotAProcessIdEndWithOneAndTouchNothing)
{
    // Each set is rejected as a process id or an argument list: two arguments, an empty target,
    // source or id, a minus or plus sign, spaces, trailing letters, or 4294967296, one past the
    // 32-bit range.
    const QList<QStringList> cases = {
        {"T", "S"},       {"", "S", "1"},   {"T", "", "1"},    {"T", "S", ""},           {"T", "S", "-1"},
        {"T", "S", " 1"}, {"T", "S", "1 "}, {"T", "S", "12a"}, {"T", "S", "4294967296"}, {"T", "S", "+1"},
    };
    for (const QStringList& c : cases) {
        Folder f;
        QStringList args = c;
        // The placeholders T and S become the real paths; empty strings stay empty, so the helper
        // sees exactly the faulty argument.
        if (args.value(0) == "T")
            args[0] = f.target;
        if (args.value(1) == "S")
            args[1] = f.source;
        EXPECT_EQ(runTrellop(args).exitCode, 1) << c.join('|').toStdString();
        EXPECT_EQ(ReadFile(f.target), "old updater");
        EXPECT_EQ(ReadFile(f.source), "new updater");
    }
}

TEST(Trellop, AnEndedOrUnknownProcessDoesNotDelayTheReplacement)
{
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForFinished());
    for (const QString& pid : {QString("0"), QString::number(ended.processId()), QString("4294967295")}) {
        Folder f;
        const TrellopRun r = runTrellop({f.target, f.source, pid});
        EXPECT_EQ(r.exitCode, 0) << pid.toStdString();
        // Pid 0, the pid of a process that has already ended and 4294967295 must each be handled
        // within 3 seconds, without waiting for a process that is not there.
        EXPECT_LT(r.ms, 3000) << pid.toStdString();
        EXPECT_EQ(ReadFile(f.target), "new updater");
        EXPECT_FALSE(QFileInfo::exists(f.source));
        // No target.old is left behind after a successful replacement.
        EXPECT_FALSE(QFileInfo::exists(f.target + ".old"));
    }
}

TEST(Trellop, WaitsForTheUpdaterToEndBeforeReplacingIt)
{
    Folder f;
    QProcess updater;
    // A 1.5-second sleep stands in for the updater, which must end before its file may be
    // replaced.
    updater.start("sleep", {"1.5"});
    ASSERT_TRUE(updater.waitForStarted());
    QProcess trellop;
    trellop.start(QStringLiteral(KRES_TRELLOP_PATH),
                  {f.target, f.source, QString::number(updater.processId())});
    ASSERT_TRUE(trellop.waitForStarted());
    // After 700 ms, the helper is still waiting and the target is unchanged.
    EXPECT_FALSE(trellop.waitForFinished(700));
    EXPECT_EQ(ReadFile(f.target), "old updater") << "untouched while the updater runs";
    ASSERT_TRUE(updater.waitForFinished());
    ASSERT_TRUE(trellop.waitForFinished(5000));
    EXPECT_EQ(trellop.exitCode(), 0);
    EXPECT_EQ(ReadFile(f.target), "new updater");
}

TEST(Trellop, ATargetThatCannotBeMovedAsideForTwoSecondsIsReplacedOnALaterAttempt)
{
    Folder f;
    // The name the old file must move to is held by a folder for 2 s.
    ASSERT_TRUE(WriteFile(f.target + ".old/held", "x"));
    QProcess trellop;
    QElapsedTimer clock;
    clock.start();
    trellop.start(QStringLiteral(KRES_TRELLOP_PATH), {f.target, f.source, "0"});
    ASSERT_TRUE(trellop.waitForStarted());
    // After 2 seconds, the helper is still retrying and the old file is still in place.
    EXPECT_FALSE(trellop.waitForFinished(2000));
    EXPECT_EQ(ReadFile(f.target), "old updater");
    // Once the folder is removed, a later attempt succeeds; the elapsed time then shows that the
    // retries went on for at least 2 seconds.
    ASSERT_TRUE(QDir(f.target + ".old").removeRecursively());
    ASSERT_TRUE(trellop.waitForFinished(5000));
    EXPECT_EQ(trellop.exitCode(), 0);
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_EQ(ReadFile(f.target), "new updater");
    EXPECT_FALSE(QFileInfo::exists(f.source));
}

TEST(Trellop, AMissingSourceFailsAndLeavesTheTargetUnderItsOwnName)
{
    Folder f;
    ASSERT_TRUE(QFile::remove(f.source));
    // Exit code 3 with the target left under its own name and no target.old.
    EXPECT_EQ(runTrellop({f.target, f.source, "0"}).exitCode, 3);
    EXPECT_EQ(ReadFile(f.target), "old updater");
    EXPECT_FALSE(QFileInfo::exists(f.target + ".old"));
}
