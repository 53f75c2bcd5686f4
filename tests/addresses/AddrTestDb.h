/*
 * Gives address tests a fresh database per TTestDb, kept in a temporary folder that also holds the
 * logo directory. The constructor opens it with the fixed key, makes sure the four tables exist
 * whether the file was copied or new, empties the copied address tables and refills staty with
 * five countries. The member helpers then insert rows with fixed defaults and read counts or
 * single values, while WriteLogo draws picture files for the logo tests. The PrintTo overloads let
 * googletest print Qt strings and lists in failure messages.
 */
#pragma once
// A temporary encrypted database with the address tables, a logo folder and
// helpers to fill them. Copies the installation database when the build has
// made one; creates the tables itself otherwise.
#include "db/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <ostream>

// Readable failure output for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Items are joined by a bar, so a list of a and b prints as [a|b].
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace kres::test::addr {

// Key of every test database, passed through Params into each connection.
inline const char* const kKlic = "RotorBlueCastle8#";

// IF NOT EXISTS lets the same script run both on a copied installation database, whose tables are
// kept, and on a new file.
inline const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS adresati (adresati_id INTEGER PRIMARY KEY, osloveni VARCHAR(25), firma VARCHAR(100),
    osoba VARCHAR(100), ulice VARCHAR(100), obec VARCHAR(100), cp VARCHAR(6), co VARCHAR(6), psc VARCHAR(10),
    iso VARCHAR(2));
CREATE TABLE IF NOT EXISTS odesilatele (odesilatele_id INTEGER PRIMARY KEY, osloveni VARCHAR(25),
    firma VARCHAR(100), osoba VARCHAR(100), ulice VARCHAR(100), obec VARCHAR(100), cp VARCHAR(6), co VARCHAR(6),
    psc VARCHAR(10), logo_id INTEGER);
CREATE TABLE IF NOT EXISTS loga (logo_id INTEGER PRIMARY KEY, odesilatele_id INTEGER, soubor VARCHAR(100),
    datum DATETIME);
CREATE TABLE IF NOT EXISTS staty (iso VARCHAR(2) PRIMARY KEY, iso3 VARCHAR(3), nazev_statu VARCHAR(100),
    nazev_statu_2 VARCHAR(100), dodejka INTEGER, do_vl_rukou INTEGER, doporucene INTEGER, eu INTEGER,
    svet INTEGER);
)";

// Deleted first so each database holds exactly these five countries, copied or not.
inline const char* const kStaty = R"(
DELETE FROM staty;
INSERT INTO staty VALUES ('DE','DEU','Německo','Německo',1,1,1,1,0);
INSERT INTO staty VALUES ('SK','SVK','Slovensko','Slovensko',1,1,1,1,0);
INSERT INTO staty VALUES ('AT','AUT','Rakousko','Rakousko',1,0,1,1,0);
INSERT INTO staty VALUES ('GB','GBR','Velká Británie','Velká Británie',1,0,1,0,1);
INSERT INTO staty VALUES ('US','USA','Spojené státy americké','USA',1,0,1,0,1);
)";

// Empty when the build gives no KRES_BUILD_DIR; TTestDb then builds the tables itself.
inline QString InstallationDb()
{
#ifdef KRES_BUILD_DIR
    return QStringLiteral(KRES_BUILD_DIR "/data/Kresvolin.sdb");
#else
    return {};
#endif
}

inline TConnectionParams Params(const QString& path)
{
    TConnectionParams p;
    p.database = path;
    p.key = kKlic;
    p.create = true;
    return p;
}

struct TTestDb
{
    QTemporaryDir dir;
    TConnectionParams params;
    TDbConnection conn;
    QString logoDir;

    // index adds an index on adresati.firma for tests that need the table indexed.
    explicit TTestDb(bool index = false)
    {
        params = Params(dir.filePath(QStringLiteral("Kresvolin.sdb")));
        const QString inst = InstallationDb();
        // A missing source or a failed copy falls back to a new file.
        const bool kopie = !inst.isEmpty() && QFile::exists(inst) && QFile::copy(inst, params.database);
        // Owner read and write are set so the copied file can be written even if the source was
        // read-only.
        if (kopie)
            QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.Open(params);
        conn.Exec(QString::fromUtf8(kSchema));
        // Installation rows are removed so tests count only what they add; staty is reset by
        // kStaty either way.
        if (kopie)
            conn.Exec(QStringLiteral("DELETE FROM adresati; DELETE FROM odesilatele; DELETE FROM loga;"));
        conn.Exec(QString::fromUtf8(kStaty));
        if (index)
            conn.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS adresati_firma ON adresati (firma);"));
        // Ends with a slash so a file name can be appended directly.
        logoDir = dir.filePath(QStringLiteral("logo")) + QLatin1Char('/');
        QDir().mkpath(logoDir);
    }

    qint64 Count(const QString& table)
    {
        // The table name is concatenated, not bound, so only known table names may be passed.
        TDbStatement st(conn, QStringLiteral("SELECT count(*) FROM ") + table);
        st.Step();
        return st.Int(0);
    }

    QString Value(const QString& sql)
    {
        TDbStatement st(conn, sql);
        // An empty string when the query returns no row.
        return st.Step() ? st.Text(0) : QString();
    }

    qint64 AddRecipient(const QString& firma, const QString& osoba,
                        const QString& obec = QStringLiteral("Praha"),
                        const QString& psc = QStringLiteral("11000"), const QString& iso = QString(),
                        const QString& ulice = QStringLiteral("Dlouhá"))
    {
        // cp is always 12 and osloveni and co are empty; the result is the new row's rowid.
        TDbStatement st(conn,
                        QStringLiteral("INSERT INTO adresati (osloveni, firma, osoba, ulice, cp, co, obec, "
                                       "psc, iso) VALUES ('', ?, ?, ?, '12', '', ?, ?, ?)"));
        st.Bind(1, firma).Bind(2, osoba).Bind(3, ulice).Bind(4, obec).Bind(5, psc).Bind(6, iso);
        st.Execute();
        return conn.LastInsertRowId();
    }

    qint64 AddSender(qint64 id, const QString& firma, const QString& osoba = QStringLiteral("Jan Novák"),
                     const QString& ulice = QStringLiteral("Nádražní"),
                     const QString& cp = QStringLiteral("5"), const QString& obec = QStringLiteral("Brno"),
                     const QString& psc = QStringLiteral("60200"))
    {
        // The id is given rather than generated, so tests can refer to senders by a known number;
        // logo_id stays null.
        TDbStatement st(conn,
                        QStringLiteral("INSERT INTO odesilatele (odesilatele_id, osloveni, firma, osoba, "
                                       "ulice, cp, co, obec, psc) VALUES (?, '', ?, ?, ?, ?, '', ?, ?)"));
        st.Bind(1, id).Bind(2, firma).Bind(3, osoba).Bind(4, ulice).Bind(5, cp).Bind(6, obec).Bind(7, psc);
        st.Execute();
        return id;
    }

    void AddLogoRow(qint64 logoId, qint64 senderId, const QString& soubor)
    {
        // Every logo row gets the same fixed datum.
        TDbStatement st(conn,
                        QStringLiteral("INSERT INTO loga (logo_id, odesilatele_id, soubor, datum) VALUES "
                                       "(?, ?, ?, '2024-01-01 10:00:00')"));
        st.Bind(1, logoId).Bind(2, senderId).Bind(3, soubor);
        st.Execute();
    }
};

// A logo picture with a little drawing on it, saved in the given format.
inline bool WriteLogo(const QString& path, int w, int h, const char* format = "JPEG",
                      const QColor& barva = QColor(0x1f, 0x5f, 0xa8),
                      const QString& text = QStringLiteral("LOGO"))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(barva);
    p.setPen(Qt::NoPen);
    // Shapes scale with the size. Example: w=200, h=80 gives a circle 56 across at (10,12) and
    // text in a box from x=68, 128 wide, in a 20 px bold font (h/4, at least 12).
    p.drawEllipse(QRectF(w * 0.05, h * 0.15, h * 0.7, h * 0.7));
    p.setPen(barva);
    QFont f = p.font();
    f.setPixelSize(std::max(12, h / 4));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(h * 0.85, 0, w - h * 0.9, h), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.end();
    // The folder is created first; the result says whether saving in the given format succeeded.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return img.save(path, format);
}

} // namespace kres::test::addr
