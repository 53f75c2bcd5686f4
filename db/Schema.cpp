#include "db/Schema.h"

#include "db/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <stdexcept>

namespace kres::db {

QString FilterForVersion(const QString& sql, int version)
{
    static const QRegularExpression lineSince(QStringLiteral("--\\s*@since\\s+(\\d+)\\s*$"));
    static const QRegularExpression blockBegin(QStringLiteral("^\\s*--\\s*@begin-since\\s+(\\d+)\\s*$"));
    static const QRegularExpression blockEnd(QStringLiteral("^\\s*--\\s*@end-since\\s*$"));
    QStringList out;
    int skipDepth = 0;
    for (const QString& line : sql.split(u'\n')) {
        if (const auto m = blockBegin.match(line); m.hasMatch()) {
            if (skipDepth > 0 || m.captured(1).toInt() > version)
                ++skipDepth;
            continue;
        }
        if (blockEnd.match(line).hasMatch()) {
            if (skipDepth > 0)
                --skipDepth;
            continue;
        }
        if (skipDepth > 0)
            continue;
        if (const auto m = lineSince.match(line); m.hasMatch() && m.captured(1).toInt() > version)
            continue;
        out << line;
    }
    QString text = out.join(u'\n');
    // A dropped last column leaves a dangling comma before the closing parenthesis.
    static const QRegularExpression dangling(QStringLiteral(",(\\s*(--[^\\n]*)?\\n\\s*\\))"));
    text.replace(dangling, QStringLiteral("\\1"));
    return text;
}

int ScriptVersion(const QString& fileName)
{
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
    const QStringList names = QDir(upgradeDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& n : names) {
        s.scriptNames << n;
        s.scriptTexts << readText(QDir(upgradeDir).filePath(n));
    }
    s.urlList = urlList;
    return s;
}

void CreateDatabase(const QString& path, const QByteArray& key, const QString& version,
                    const TDatabaseSources& sources)
{
    const int target = ScriptVersion(version);
    if (target <= 0)
        throw std::runtime_error(("bad version " + version).toStdString());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);

    TConnectionParams p;
    p.database = path;
    p.key = key;
    p.create = true;
    TDbConnection conn;
    conn.Open(p);

    const int layoutVersion = std::min(target, kBaseLayoutVersion);
    auto run = [&](const QString& script, const QString& what) {
        const TScriptResult r = RunScript(conn, script);
        if (r.failed)
            throw std::runtime_error((what + ": " + r.errors.join(QStringLiteral("; "))).toStdString());
    };
    run(FilterForVersion(sources.layoutSql, layoutVersion), QStringLiteral("layout"));
    run(FilterForVersion(sources.rowsSql, layoutVersion), QStringLiteral("rows"));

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
    conn.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    conn.Close();
}

} // namespace kres::db
