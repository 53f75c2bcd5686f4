#pragma once
// Builds databases from the layout and row files in data/: the installation
// database at build time, and older layouts for tests of the upgrade.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kres::db {

// The layout version the upgrade scripts start from.
inline constexpr int kBaseLayoutVersion = 176;

// Drops the lines (and blocks) of `sql` marked as introduced after `version`.
QString FilterForVersion(const QString& sql, int version);

// Version number of an upgrade script name: "1_90.sql" -> 190; 0 when none.
int ScriptVersion(const QString& fileName);

struct TDatabaseSources
{
    QString layoutSql;       // layout.sql text
    QString rowsSql;         // rows.sql text
    QStringList scriptNames; // "1_77.sql", ... (any order)
    QStringList scriptTexts; // matching texts
    QString urlList;         // nastaveni.urlseznam of a new database
};

// Loads the sources from a schema folder (layout.sql, rows.sql) and a folder of
// configured upgrade scripts.
TDatabaseSources LoadSources(const QString& schemaDir, const QString& upgradeDir, const QString& urlList);

// Creates an encrypted database of layout `version` ("1_31", "1_90", ...) at
// `path` (replacing a file there). Throws TDbError or std::runtime_error.
void CreateDatabase(const QString& path, const QByteArray& key, const QString& version,
                    const TDatabaseSources& sources);

} // namespace kres::db
