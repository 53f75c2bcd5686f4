#pragma once
// Builds databases from the layout and row files in data/: the installation
// database at build time, and older layouts for tests of the upgrade.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TDbConnection;

namespace kres::db {

// The layout version the upgrade scripts start from.
inline constexpr int kBaseLayoutVersion = 176;

// Drops the lines (and blocks) of `sql` marked as introduced after `version`.
QString FilterForVersion(const QString& sql, int version);
// Keeps only the lines introduced after version `after` up to `upTo`.
QString FilterForVersions(const QString& sql, int after, int upTo);

// Statement text without comments and with blanks only where they separate
// words, for telling whether two definitions are the same.
QString NormalizedSql(const QString& sql);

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

// Brings a database of a layout older than kBaseLayoutVersion to exactly that
// layout (and version), keeping its rows: missing tables are created, tables
// that differ are rebuilt, and the shipped rows of the layouts in between are
// added. The upgrade scripts assume that layout. Throws TDbError or
// std::runtime_error; nothing is changed then.
void CatchUpToBaseLayout(TDbConnection& conn, int fromVersion, const TDatabaseSources& sources);

} // namespace kres::db
