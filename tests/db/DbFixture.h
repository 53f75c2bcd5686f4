#pragma once
// A portable installation in a temporary folder holding a database of a
// chosen layout, with the application and database modules on it.
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kres::test {

inline QString LayoutFile(const QString& version)
{
    return TestDataDir() + QStringLiteral("/db/Kresvolin_%1.sdb").arg(version);
}

class TempInstall
{
public:
    explicit TempInstall(const QString& version = QStringLiteral("1_90"))
    {
        const QString app = dir.filePath(QStringLiteral("app")) + u'/';
        QDir().mkpath(app);
        if (!version.isEmpty())
            QFile::copy(LayoutFile(version), app + QStringLiteral("Kresvolin.sdb"));
        QFile::setPermissions(app + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);
        // A stand-in for the program file that the upgrade backs up.
        WriteFile(app + QStringLiteral("Kresvolin"), QByteArrayLiteral("\x7f"
                                                                       "ELF program"));
        TPlatformFolders f;
        f.appDir = app;
        f.exeName = QStringLiteral("Kresvolin");
        f.roamingAppData = dir.filePath(QStringLiteral("roaming")) + u'/';
        f.localAppData = dir.filePath(QStringLiteral("local")) + u'/';
        f.commonAppData = dir.filePath(QStringLiteral("common")) + u'/';
        dm = std::make_unique<TDatModule>(f);
        ShutdownLogging();
        SetLogsFolder(dm->LogsDir());
        InitLogging();
    }
    ~TempInstall()
    {
        db.reset();
        dm.reset();
        ShutdownLogging();
    }
    TSqlDataModule& Open()
    {
        db = std::make_unique<TSqlDataModule>(*dm);
        return *db;
    }
    // Every line written to the SQL log so far.
    QStringList SqlLogLines()
    {
        GetLog().Flush();
        QStringList lines;
        for (const QString& f : QDir(dm->LogsDir()).entryList({QStringLiteral("*.SQL.log")}, QDir::Files))
            lines << QString::fromUtf8(ReadFile(dm->LogsDir() + f)).split(u'\n', Qt::SkipEmptyParts);
        return lines;
    }

    QTemporaryDir dir;
    std::unique_ptr<TDatModule> dm;
    std::unique_ptr<TSqlDataModule> db;
};

} // namespace kres::test
