// Build and maintenance tool for the program's databases:
//   create  --out FILE --version 1_90 --schema-dir DIR --upgrade-dir DIR --url URL [--key KEY]
//   pack    --out ZIP FILE...              (the upgrade scripts archive)
//   set-url --db FILE --url URL [--key KEY] (point a database at another server)
//   version --db FILE [--key KEY]
//   query   --db FILE --sql SELECT [--key KEY]   (rows as tab-separated text, for scripted checks)
#include "db/Schema.h"
#include "db/Sqlite.h"
#include "kres_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: kres-dbtool create|pack|set-url|version|query ...\n", stderr);
    return 2;
}

// Returns the argument that follows the first occurrence of name, or def when name is missing or
// is the last argument. For {"create", "--out", "a.db"} and "--out" it gives "a.db"; for
// {"create", "--out"} it gives def.
QString option(const QStringList& args, const QString& name, const QString& def = {})
{
    const int i = args.indexOf(name);
    return (i >= 0 && i + 1 < args.size()) ? args[i + 1] : def;
}

QByteArray keyOption(const QStringList& args)
{
    const QString k = option(args, QStringLiteral("--key"));
    // An absent or empty --key falls back to the build-time default from kres_config.h, so every
    // subcommand uses the same key unless told otherwise.
    return k.isEmpty() ? QByteArrayLiteral(KRES_DB_KEY_DEFAULT) : k.toUtf8();
}

int pack(const QString& out, const QStringList& files)
{
    // Any older archive is deleted first, so the result holds only the files given now.
    QFile::remove(out);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(out).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return 1;
    for (const QString& f : files) {
        // Start 0 and length -1 take the whole file; libzip reads it only when zip_close writes
        // the archive, so a read failure shows up there as exit code 1.
        zip_source_t* src = zip_source_file(z, QFile::encodeName(f).constData(), 0, -1);
        if (!src ||
            zip_file_add(z, QFileInfo(f).fileName().toUtf8().constData(), src, ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add did not accept still belongs to the caller and is freed
            // here; zip_discard then drops the archive without writing it.
            zip_source_free(src);
            zip_discard(z);
            return 1;
        }
    }
    return zip_close(z) == 0 ? 0 : 1;
}

TConnectionParams openParams(const QStringList& args)
{
    TConnectionParams p;
    p.database = option(args, QStringLiteral("--db"));
    p.key = keyOption(args);
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name; the first remaining argument is the subcommand, and option()
    // searches the whole list including it.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.first();
    try {
        if (cmd == QLatin1String("create")) {
            const auto sources = kres::db::LoadSources(option(args, QStringLiteral("--schema-dir")),
                                                       option(args, QStringLiteral("--upgrade-dir")),
                                                       option(args, QStringLiteral("--url")));
            kres::db::CreateDatabase(option(args, QStringLiteral("--out")), keyOption(args),
                                     option(args, QStringLiteral("--version"), QStringLiteral("1_90")),
                                     sources);
            return 0;
        }
        if (cmd == QLatin1String("pack")) {
            // For pack --out a.zip x.sql y.sql this removes "--out" and "a.zip", leaving {x.sql,
            // y.sql}; removeAll also drops any input equal to the output path.
            QStringList files = args.mid(1);
            const QString out = option(files, QStringLiteral("--out"));
            files.removeAll(QStringLiteral("--out"));
            files.removeAll(out);
            return pack(out, files);
        }
        if (cmd == QLatin1String("set-url")) {
            TDbConnection c;
            c.Open(openParams(args));
            // No WHERE clause: every row of nastaveni gets the new URL.
            TDbStatement st(c, QStringLiteral("UPDATE nastaveni SET urlseznam = :url"));
            st.Bind(QStringLiteral("url"), option(args, QStringLiteral("--url"))).Execute();
            return 0;
        }
        if (cmd == QLatin1String("query")) {
            TDbConnection c;
            c.Open(openParams(args));
            TDbStatement st(c, option(args, QStringLiteral("--sql")));
            while (st.Step()) {
                QStringList row;
                // Tabs and newlines inside values become spaces, so each row prints as one line
                // and tabs only separate columns.
                for (int i = 0; i < st.ColumnCount(); ++i)
                    row << st.Text(i)
                               .replace(QLatin1Char('\t'), QLatin1Char(' '))
                               .replace(QLatin1Char('\n'), QLatin1Char(' '));
                std::printf("%s\n", row.join(QLatin1Char('\t')).toUtf8().constData());
            }
            return 0;
        }
        if (cmd == QLatin1String("version")) {
            TDbConnection c;
            c.Open(openParams(args));
            TDbStatement st(c, QStringLiteral("SELECT verzeDB FROM nastaveni"));
            // Only the first row is printed; an empty table prints nothing and still exits 0.
            if (st.Step())
                std::printf("%s\n", st.Text(0).toUtf8().constData());
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kres-dbtool: %s\n", e.what());
        return 1;
    }
    return usage();
}
