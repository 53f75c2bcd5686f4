/*
 * Tests the process helpers. PlanLaunch decides whether a launch needs elevation, StartDetached
 * starts a program and reports its pid or an error, and WaitForProcessEnd polls a pid with a
 * timeout. A planned command either runs the program directly or runs pkexec with the program
 * placed before the unchanged arguments.
 */
#include "platform/Process.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kres::platform;

namespace {

TEST(Process, ElevationOnlyWhenTheTargetFolderCannotBeWritten)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Tests run as root, so permission bits cannot make a folder read-only;
    // a "folder" below a regular file can never be written by anyone.
    ASSERT_TRUE(kres::test::WriteFile(tmp.path() + "/plain", "x"));
    // A path below a regular file can never be created, so this target counts as unwritable.
    const QString unwritable = tmp.path() + "/plain/target";
    // Arguments containing shell syntax and spaces must pass through unchanged in both plans.
    const QStringList args{"list file;prog dir;backup;logs", "$(rm -rf /)", "a b"};

    // No target, a writable folder, and a folder that does not exist yet but can be created need
    // no elevation; the unwritable path does.
    struct Case
    {
        QString target;
        bool elevated;
    } cases[] = {
        {QString(), false}, {tmp.path(), false}, {unwritable, true}, {tmp.path() + "/new/sub", false}};
    for (const Case& c : cases) {
        const TCommand cmd = PlanLaunch({"/opt/kres/update", args, {}, c.target});
        EXPECT_EQ(cmd.elevated, c.elevated) << c.target.toStdString();
        if (c.elevated) {
            EXPECT_EQ(cmd.program, "pkexec");
            EXPECT_EQ(cmd.arguments, QStringList{"/opt/kres/update"} + args);
        } else {
            EXPECT_EQ(cmd.program, "/opt/kres/update");
            EXPECT_EQ(cmd.arguments, args);
        }
    }
    // The elevation tool needs an absolute program path.
    const TCommand bare = PlanLaunch({"touch", {}, {}, unwritable});
    EXPECT_TRUE(QDir::isAbsolutePath(bare.arguments.value(0))) << bare.arguments.value(0).toStdString();
    // The resolved path keeps the program's own name.
    EXPECT_TRUE(bare.arguments.value(0).endsWith("/touch"));
}

TEST(Process, StartsDetachedWithVerbatimArgumentsAndWaits)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Shell syntax in an argument must reach the program untouched.
    const QString name = "a b;$(echo x)'\"`.txt";
    qint64 pid = 0;
    QString error;
    // The relative name is created inside tmp. One file with exactly this name shows that touch
    // received the argument verbatim.
    ASSERT_TRUE(StartDetached({"touch", {name}, tmp.path(), tmp.path()}, &pid, &error))
        << error.toStdString();
    EXPECT_GT(pid, 0);
    // Waits up to 10000 ms for touch to finish before the file is checked.
    EXPECT_TRUE(WaitForProcessEnd(pid, 10000));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/" + name));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
}

TEST(Process, WaitTimesOutWhileTheProcessRuns)
{
    qint64 pid = 0;
    ASSERT_TRUE(StartDetached({"sleep", {"0.5"}}, &pid));
    QElapsedTimer t;
    t.start();
    // sleep 0.5 is still running after 100 ms, so the wait times out; the 90 ms floor allows a
    // little timer slack.
    EXPECT_FALSE(WaitForProcessEnd(pid, 100));
    EXPECT_GE(t.elapsed(), 90);
    // A long wait then sees it end.
    EXPECT_TRUE(WaitForProcessEnd(pid, 10000));
    // The test's own process cannot end while it waits, so this times out.
    EXPECT_FALSE(WaitForProcessEnd(QCoreApplication::applicationPid(), 50));
}

TEST(Process, StartFailureIsReported)
{
    qint64 pid = -7;
    QString error;
    EXPECT_FALSE(StartDetached({"/nonexistent/program", {}}, &pid, &error));
    // On failure, pid keeps the value it had before the call.
    EXPECT_EQ(pid, -7);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
