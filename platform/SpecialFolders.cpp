/*
 * Fills TPlatformFolders from the environment and the running executable. Every folder text ends
 * in a slash except an empty one, which stays empty to mean unknown.
 */
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString withSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// An XDG variable counts only when it holds an absolute path; otherwise the
// documented default below the home folder applies.
QString xdgFolder(const char* variable, const QString& homeRelativeDefault)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withSlash(QDir::cleanPath(value));
    const QString home = QDir::homePath();
    if (home.isEmpty())
        return {};
    return withSlash(QDir::cleanPath(home + QLatin1Char('/') + homeRelativeDefault));
}

QString executablePath()
{
    // Without an application object, the path comes from resolving the /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

TPlatformFolders TPlatformFolders::FromSystem()
{
    TPlatformFolders f;
    const QFileInfo exe(executablePath());
    f.appDir = withSlash(exe.absolutePath());
    f.exeName = exe.fileName();
    f.roamingAppData = xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    f.localAppData = xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    // The machine-wide folder is fixed and not taken from the environment.
    f.commonAppData = QStringLiteral("/var/lib/");
    return f;
}
