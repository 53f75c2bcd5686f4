/*
 * Tests TPlatformFolders::FromSystem. It takes the per-user config and data folders from
 * XDG_CONFIG_HOME and XDG_DATA_HOME when these are absolute, or from the home defaults otherwise,
 * and ends each folder in '/'. It also sets the shared folder and reports the running program's
 * folder and file name.
 */
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv
{
public:
    // A null value unsets the variable, while an empty but non-null value sets it to empty.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name)
    {
        // Whether the variable was set is kept apart from its value, so an empty variable is
        // restored as empty rather than removed.
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    QByteArray m_old;
};

TEST(SpecialFolders, XdgVariablesWhenAbsoluteElseHomeDefaults)
{
    const QString home = QDir::homePath();
    // Unset, empty and relative values all fall back to home, and an absolute value ends with
    // exactly one slash.
    struct Case
    {
        QByteArray config, data;
        QString roaming, local;
    } cases[] = {
        {"/srv/cfg", "/srv/data/", "/srv/cfg/", "/srv/data/"},
        {QByteArray(), QByteArray(), home + "/.config/", home + "/.local/share/"},
        {"", "", home + "/.config/", home + "/.local/share/"},
        // Relative values are not allowed by the XDG rules.
        {"rel/cfg", "rel/data", home + "/.config/", home + "/.local/share/"},
    };
    for (const Case& c : cases) {
        // Created inside the loop, so the destructors restore the environment before the next
        // case.
        ScopedEnv cfg("XDG_CONFIG_HOME", c.config);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        const TPlatformFolders f = TPlatformFolders::FromSystem();
        EXPECT_EQ(f.roamingAppData, c.roaming) << c.config.constData();
        EXPECT_EQ(f.localAppData, c.local) << c.data.constData();
        EXPECT_EQ(f.commonAppData, "/var/lib/");
    }
}

TEST(SpecialFolders, ApplicationFolderAndName)
{
    const TPlatformFolders f = TPlatformFolders::FromSystem();
    // appDir ends in '/', so appDir + exeName is the program's own path.
    EXPECT_EQ(f.appDir, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(f.exeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(QFileInfo::exists(f.appDir + f.exeName));
}

} // namespace
