/*
 * Checks a chosen logo image, copies it into the logo folder under a fresh name and records it as
 * a row of the loga table. PridejLogo runs these steps in that order, so a rejected image leaves
 * no file and a failed insert removes the copy it made. For the sender book, NactiNahledLoga
 * resolves a stored name through CestaLoga, decodes it near thumbnail size and hands the result to
 * NahledLoga for the final fit.
 */
#include "addresses/LogoFiles.h"

#include "db/Sqlite.h"
#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

TLogoKontrola KontrolaLoga(const QString& path)
{
    QImageReader reader(path);
    // Content decides the format, so a PNG renamed to .jpg is rejected and a JPEG with any
    // extension passes.
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "jpeg")
        return TLogoKontrola::NeniJpeg;
    // A file whose header reads as JPEG can still fail to decode; that case gets the same NeniJpeg
    // answer.
    const QImage img = reader.read();
    if (img.isNull())
        return TLogoKontrola::NeniJpeg;
    // Both bounds are inclusive: 472 x 236 and 1181 x 709 pass, while 1182 pixels wide fails with
    // Velikost.
    const bool sirkaOk = img.width() >= kLogoMinSirka && img.width() <= kLogoMaxSirka;
    const bool vyskaOk = img.height() >= kLogoMinVyska && img.height() <= kLogoMaxVyska;
    return sirkaOk && vyskaOk ? TLogoKontrola::Ok : TLogoKontrola::Velikost;
}

QString ZpravaKontrolyLoga(TLogoKontrola k)
{
    switch (k) {
    case TLogoKontrola::Ok:
        return {};
    case TLogoKontrola::NeniJpeg:
        return QStringLiteral("Logo je buď poškozené, nebo není ve formátu JPEG.");
    case TLogoKontrola::Velikost:
        return QStringLiteral("Logo nesplňuje povolenou velikost.");
    }
    return {};
}

QString JmenoSouboruLoga(const QDateTime& kdy, int nahodne, const QString& puvodniSoubor)
{
    const QString ext = QFileInfo(puvodniSoubor).suffix();
    // The random part is not padded: nahodne 7 with extension "jpg" gives twelve digits followed
    // by "7.jpg", and nahodne 123 gives "123.jpg" after them.
    QString jmeno = kdy.toString(QStringLiteral("yyMMddHHmmss")) + QString::number(nahodne);
    if (!ext.isEmpty())
        jmeno += QLatin1Char('.') + ext;
    return jmeno;
}

QString ZkopirujLogo(const QString& zdroj, const QString& logoDir, const QDateTime& kdy)
{
    QDir().mkpath(logoDir);
    // A name taken in the same second gets another random number.
    for (int pokus = 0; pokus < 20; ++pokus) {
        // bounded(500) yields 0 to 499, and after 20 taken names the copy gives up with an empty
        // result.
        const QString jmeno = JmenoSouboruLoga(kdy, int(QRandomGenerator::global()->bounded(500)), zdroj);
        const QString cil = CestaLoga(logoDir, jmeno);
        // An empty path means CestaLoga rejected the name or logoDir is empty, so another random
        // number cannot help.
        if (cil.isEmpty())
            return {};
        if (QFile::exists(cil))
            continue;
        if (QFile::copy(zdroj, cil))
            return jmeno;
        // A failed copy with nothing at the target is a real error; if the target appeared
        // meanwhile, another name is tried.
        if (!QFile::exists(cil))
            return {};
    }
    return {};
}

QImage NahledLoga(const QImage& img)
{
    // Example: 1000 x 500 becomes 200 x 100, 150 x 300 becomes 100 x 200, and 180 x 120 is
    // returned as it is.
    if (img.isNull() || (img.width() <= kLogoNahled && img.height() <= kLogoNahled))
        return img;
    return img.scaled(kLogoNahled, kLogoNahled, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage NactiNahledLoga(const QString& logoDir, const QString& soubor)
{
    const QString cesta = CestaLoga(logoDir, soubor);
    if (cesta.isEmpty())
        return {};
    QImageReader reader(cesta);
    reader.setDecideFormatFromContent(true);
    const QSize s = reader.size();
    // Decode straight at thumbnail size where the reader can.
    if (s.isValid() && (s.width() > kLogoNahled || s.height() > kLogoNahled))
        reader.setScaledSize(s.scaled(kLogoNahled, kLogoNahled, Qt::KeepAspectRatio));
    // NahledLoga still shrinks the result when the reader ignored the scaled size or could not
    // report a size.
    return NahledLoga(reader.read());
}

namespace kres::addr {

TVysledekLoga PridejLogo(TDbConnection& conn, const QString& logoDir, qint64 odesilatelId,
                         const QString& soubor, const QDateTime& kdy)
{
    TVysledekLoga r;
    const TLogoKontrola k = KontrolaLoga(soubor);
    if (k != TLogoKontrola::Ok) {
        r.chyba = ZpravaKontrolyLoga(k);
        return r;
    }
    const QString jmeno = ZkopirujLogo(soubor, logoDir, kdy);
    if (jmeno.isEmpty()) {
        r.chyba = QStringLiteral("Logo se nepodařilo zkopírovat do složky log.");
        return r;
    }
    try {
        TDbTransaction tr(conn);
        // MAX over an empty table is NULL, so the first logo gets id 1; otherwise it gets one
        // above the highest id.
        qint64 id = 1;
        {
            TDbStatement max(conn, QStringLiteral("SELECT MAX(logo_id) AS pocet FROM loga"));
            if (max.Step() && !max.IsNull(0))
                id = max.Int(0) + 1;
        }
        TDbStatement st(conn, QStringLiteral("INSERT INTO loga (logo_id,odesilatele_id,soubor,datum) VALUES "
                                             "(:idlogo,:idods,:soubor,:datum)"));
        st.Bind(QStringLiteral(":idlogo"), id);
        st.Bind(QStringLiteral(":idods"), odesilatelId);
        st.Bind(QStringLiteral(":soubor"), jmeno);
        st.Bind(QStringLiteral(":datum"), kres::db::DateTimeText(kdy));
        st.Execute();
        // The result's logo fields are filled only after the commit, so on an exception r.logo
        // stays default and only chyba is set.
        tr.Commit();
        r.logo.Odesilatele_id = int(odesilatelId);
        r.logo.Logo_id = int(id);
        r.logo.Logo_soubor = jmeno;
    } catch (const TDbError& e) {
        // No row, no file: the folder never holds an unrecorded copy.
        QFile::remove(CestaLoga(logoDir, jmeno));
        r.chyba = e.Message();
    }
    return r;
}

} // namespace kres::addr
