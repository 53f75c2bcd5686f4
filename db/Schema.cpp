/*
 * Turns the versioned layout and row scripts into databases. Scripts are cut to a version range by
 * "@since" markers, statements are compared by a normalized text, and upgrade scripts are ordered
 * by the number in their file name. CreateDatabase builds a new file: layout and rows up to
 * kBaseLayoutVersion, one settings row, then each upgrade script above that base up to the target.
 * CatchUpToBaseLayout instead brings an older database to the base layout in one transaction, so
 * the upgrade scripts can follow.
 */
#include "db/Schema.h"

#include "db/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <set>
#include <stdexcept>

namespace kres::db {

// A line's version is the highest of its own "-- @since N" tail and the versions of the open
// blocks around it; unmarked lines outside blocks count as 0. A line is kept when after < version
// <= upTo, and block marker lines are always dropped. Example with after 131, upTo 176: a line
// marked 150 is kept, one marked 120 and an unmarked one are dropped.
QString FilterForVersions(const QString& sql, int after, int upTo)
{
    static const QRegularExpression lineSince(QStringLiteral("--\\s*@since\\s+(\\d+)\\s*$"));
    static const QRegularExpression blockBegin(QStringLiteral("^\\s*--\\s*@begin-since\\s+(\\d+)\\s*$"));
    static const QRegularExpression blockEnd(QStringLiteral("^\\s*--\\s*@end-since\\s*$"));
    QStringList out;
    QList<int> blocks; // versions of the open blocks, innermost last
    for (const QString& line : sql.split(u'\n')) {
        if (const auto m = blockBegin.match(line); m.hasMatch()) {
            // A nested block never lowers the version: "@begin-since 120" inside a block of 150
            // still counts as 150.
            blocks << std::max(blocks.isEmpty() ? 0 : blocks.last(), m.captured(1).toInt());
            continue;
        }
        if (blockEnd.match(line).hasMatch()) {
            if (!blocks.isEmpty())
                blocks.removeLast();
            continue;
        }
        int since = blocks.isEmpty() ? 0 : blocks.last();
        if (const auto m = lineSince.match(line); m.hasMatch())
            since = std::max(since, m.captured(1).toInt());
        if (since > after && since <= upTo)
            out << line;
    }
    QString text = out.join(u'\n');
    // A dropped last column leaves a dangling comma before the closing parenthesis.
    static const QRegularExpression dangling(QStringLiteral(",(\\s*(--[^\\n]*)?\\n\\s*\\))"));
    // Only the comma goes; the captured group keeps any end-of-line comment, the line break and
    // the parenthesis, so "a INT,\n)" becomes "a INT\n)".
    text.replace(dangling, QStringLiteral("\\1"));
    return text;
}

QString FilterForVersion(const QString& sql, int version)
{
    // after = -1 lets unmarked lines (version 0) through, which FilterForVersions with after >= 0
    // would drop.
    return FilterForVersions(sql, -1, version);
}

int ScriptVersion(const QString& fileName)
{
    // Only the part before the first dot counts and underscores are dropped: "1_90.sql" gives 190,
    // and a name like "readme.sql" gives 0.
    const QString base = QFileInfo(fileName).fileName().section(u'.', 0, 0);
    QString digits = base;
    digits.remove(u'_');
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : 0;
}

namespace {
QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return QString::fromUtf8(f.readAll());
}
} // namespace

TDatabaseSources LoadSources(const QString& schemaDir, const QString& upgradeDir, const QString& urlList)
{
    TDatabaseSources s;
    s.layoutSql = readText(QDir(schemaDir).filePath(QStringLiteral("layout.sql")));
    s.rowsSql = readText(QDir(schemaDir).filePath(QStringLiteral("rows.sql")));
    // scriptNames and scriptTexts stay paired by index; CreateDatabase orders them by
    // ScriptVersion, not by this listing.
    const QStringList names = QDir(upgradeDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& n : names) {
        s.scriptNames << n;
        s.scriptTexts << readText(QDir(upgradeDir).filePath(n));
    }
    s.urlList = urlList;
    return s;
}

// Uses one pending-space flag: comments and whitespace only set it, and one blank is written only
// between two word characters. Quoted text ('', "", `` or []) is copied untouched and letter case
// is kept. Example: "CREATE TABLE t ( a INT , b TEXT ) ;" becomes "CREATE TABLE t(a INT,b TEXT)".
QString NormalizedSql(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    bool space = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            // A doubled quote closes and reopens the literal, so 'it''s' is copied as written.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'-' && i + 1 < sql.size() && sql.at(i + 1) == u'-') {
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
            space = true;
            continue;
        }
        if (c == u'/' && i + 1 < sql.size() && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            space = true;
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        const bool punct = c == u'(' || c == u')' || c == u',' || c == u';';
        if (space && !out.isEmpty() && !punct && !out.endsWith(u'(') && !out.endsWith(u','))
            out += u' ';
        space = false;
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[')
            quote = c == u'[' ? QChar(u']') : c;
        out += c;
    }
    while (out.endsWith(u';'))
        out.chop(1);
    return out;
}

namespace {

struct TLayoutObject
{
    QString sql;   // as written in the layout, so the stored text matches a new database's
    QString name;  // table or index
    QString table; // the index's table
};

// The tables and indexes of a layout script, in order.
void parseLayout(const QString& layoutSql, QList<TLayoutObject>& tables, QList<TLayoutObject>& indexes)
{
    // Matched against normalized text, so comments and blanks in the layout do not matter; a
    // statement that is neither CREATE TABLE nor CREATE INDEX throws.
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (?:IF NOT EXISTS )?(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createIndex(
        QStringLiteral("^CREATE (?:UNIQUE )?INDEX (?:IF NOT EXISTS )?(\\w+) ON (\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : SplitStatements(layoutSql)) {
        const QString text = NormalizedSql(statement);
        if (const auto m = createTable.match(text); m.hasMatch())
            tables.append({statement, m.captured(1), m.captured(1)});
        else if (const auto i = createIndex.match(text); i.hasMatch())
            indexes.append({statement, i.captured(1), i.captured(2)});
        else if (!text.isEmpty())
            throw std::runtime_error(("unexpected layout statement: " + text.left(80)).toStdString());
    }
}

// Empty when the database has no object of that type and name.
QString storedSql(TDbConnection& conn, const QString& type, const QString& name)
{
    TDbStatement st(conn, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = :t AND name = :n"));
    st.Bind(QStringLiteral("t"), type).Bind(QStringLiteral("n"), name);
    return st.Step() ? st.Text(0) : QString();
}

// Replaces a table by one of the layout's definition and copies the columns
// both have; the AUTOINCREMENT counter keeps its place so ids are not reused.
void rebuildTable(TDbConnection& conn, const TLayoutObject& table)
{
    const QString old = QStringLiteral("kres_old_") + table.name;
    const QStringList oldColumns = conn.TableColumns(table.name);
    // Renamed rather than dropped so its rows can be copied into the new definition.
    conn.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2;").arg(table.name, old));
    conn.Exec(table.sql);
    QStringList common;
    // Columns keep the new table's order and spelling and match old ones in any case; new-only
    // columns get their defaults, old-only columns are lost.
    for (const QString& c : conn.TableColumns(table.name))
        if (oldColumns.contains(c, Qt::CaseInsensitive))
            common << c;
    if (!common.isEmpty()) {
        const QString list = common.join(u',');
        conn.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3;").arg(table.name, list, old));
    }
    // sqlite_sequence exists only once some table uses AUTOINCREMENT, so it is checked before
    // being queried.
    if (!storedSql(conn, QStringLiteral("table"), QStringLiteral("sqlite_sequence")).isEmpty()) {
        TDbStatement seq(conn, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :n"));
        seq.Bind(QStringLiteral("n"), old);
        if (seq.Step()) {
            const qint64 last = seq.Int(0);
            // The new counter is raised to the old one, never lowered; the insert covers a new
            // table without a counter row.
            TDbStatement up(
                conn, QStringLiteral("UPDATE sqlite_sequence SET seq = :s WHERE name = :n AND seq < :s"));
            up.Bind(QStringLiteral("s"), last).Bind(QStringLiteral("n"), table.name).Execute();
            TDbStatement ins(
                conn, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :n, :s "
                                     "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :n)"));
            ins.Bind(QStringLiteral("n"), table.name).Bind(QStringLiteral("s"), last).Execute();
        }
    }
    // The old counter was read under the old name before this drop.
    conn.Exec(QStringLiteral("DROP TABLE %1;").arg(old));
}

} // namespace

// Tables are compared through NormalizedSql, so one differing only in blanks or comments is left
// alone; a missing table is created, a differing one rebuilt, and both count as replaced for their
// indexes.
void CatchUpToBaseLayout(TDbConnection& conn, int fromVersion, const TDatabaseSources& sources)
{
    if (fromVersion >= kBaseLayoutVersion)
        return;
    QList<TLayoutObject> tables, indexes;
    parseLayout(FilterForVersion(sources.layoutSql, kBaseLayoutVersion), tables, indexes);

    TDbTransaction tx(conn);
    std::set<QString> replaced;
    for (const TLayoutObject& t : tables) {
        const QString current = storedSql(conn, QStringLiteral("table"), t.name);
        if (current.isEmpty()) {
            conn.Exec(t.sql);
            replaced.insert(t.name);
        } else if (NormalizedSql(current) != NormalizedSql(t.sql)) {
            rebuildTable(conn, t);
            replaced.insert(t.name);
        }
    }
    // A replaced table lost its indexes with the old one.
    for (const TLayoutObject& i : indexes)
        if (replaced.count(i.table) || storedSql(conn, QStringLiteral("index"), i.name).isEmpty())
            conn.Exec(i.sql);
    // Shipped rows that came with the layouts in between.
    const TScriptResult rows =
        RunScript(conn, FilterForVersions(sources.rowsSql, fromVersion, kBaseLayoutVersion), false);
    // Only rows marked after fromVersion up to the base run, as the database's own rows exist:
    // fromVersion 131 runs rows marked 132 to 176 and skips unmarked ones.
    if (rows.failed)
        throw std::runtime_error(("rows: " + rows.errors.join(QStringLiteral("; "))).toStdString());
    TDbStatement version(conn, QStringLiteral("UPDATE nastaveni SET verzeDB = :v"));
    // 176 / 100 = 1 and 176 % 100 = 76 give "1_76".
    version
        .Bind(QStringLiteral("v"),
              QStringLiteral("%1_%2").arg(kBaseLayoutVersion / 100).arg(kBaseLayoutVersion % 100))
        .Execute();
    tx.Commit();
}

void CreateDatabase(const QString& path, const QByteArray& key, const QString& version,
                    const TDatabaseSources& sources)
{
    // "1_90" gives 190; text that is not a number gives 0 and throws.
    const int target = ScriptVersion(version);
    if (target <= 0)
        throw std::runtime_error(("bad version " + version).toStdString());
    // The WAL and shared-memory side files are removed too, so none left by an earlier database at
    // this path meets the new file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);

    TConnectionParams p;
    p.database = path;
    p.key = key;
    p.create = true;
    TDbConnection conn;
    conn.Open(p);

    // Layout and rows never pass the base: "1_31" cuts both at 131, "1_90" at 176 and leaves the
    // rest to upgrade scripts.
    const int layoutVersion = std::min(target, kBaseLayoutVersion);
    auto run = [&](const QString& script, const QString& what) {
        const TScriptResult r = RunScript(conn, script);
        if (r.failed)
            throw std::runtime_error((what + ": " + r.errors.join(QStringLiteral("; "))).toStdString());
    };
    run(FilterForVersion(sources.layoutSql, layoutVersion), QStringLiteral("layout"));
    run(FilterForVersion(sources.rowsSql, layoutVersion), QStringLiteral("rows"));

    // verzeDB names the layout just built, which above the base is "1_76".
    const QString baseVersion =
        target <= kBaseLayoutVersion
            ? version
            : QStringLiteral("%1_%2").arg(kBaseLayoutVersion / 100).arg(kBaseLayoutVersion % 100);
    {
        TDbStatement st(conn,
                        QStringLiteral("INSERT INTO nastaveni (proxy,proxy_ie,aktualizace,urlseznam,verzeDB) "
                                       "VALUES (0,0,1,:url,:ver)"));
        st.Bind(QStringLiteral("url"), sources.urlList).Bind(QStringLiteral("ver"), baseVersion).Execute();
    }

    // The map orders scripts by version whatever their listing; two names of one version keep the
    // later text, and names mapping to 0 never run.
    std::map<int, QString> scripts;
    for (int i = 0; i < sources.scriptNames.size(); ++i)
        scripts[ScriptVersion(sources.scriptNames[i])] = sources.scriptTexts[i];
    for (const auto& [v, text] : scripts)
        if (v > kBaseLayoutVersion && v <= target)
            run(text, QStringLiteral("upgrade %1").arg(v));
    if (target > kBaseLayoutVersion) {
        // Scripts carry the installation's address; a caller-chosen one wins.
        TDbStatement st(conn, QStringLiteral("UPDATE nastaveni SET urlseznam = :url"));
        st.Bind(QStringLiteral("url"), sources.urlList).Execute();
    }
    // Moves the write-ahead log into the database file and empties it, so the result is complete
    // in one file.
    conn.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    conn.Close();
}

} // namespace kres::db
