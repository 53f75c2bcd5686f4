#include "addresses/LogoFiles.h"

#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

TLogoKontrola KontrolaLoga(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "jpeg")
        return TLogoKontrola::NeniJpeg;
    const QImage img = reader.read();
    if (img.isNull())
        return TLogoKontrola::NeniJpeg;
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
        const QString jmeno = JmenoSouboruLoga(kdy, int(QRandomGenerator::global()->bounded(500)), zdroj);
        const QString cil = CestaLoga(logoDir, jmeno);
        if (cil.isEmpty())
            return {};
        if (QFile::exists(cil))
            continue;
        if (QFile::copy(zdroj, cil))
            return jmeno;
        if (!QFile::exists(cil))
            return {};
    }
    return {};
}

QString CestaLoga(const QString& logoDir, const QString& soubor)
{
    if (logoDir.isEmpty())
        return {};
    return kres::platform::FileInFolder(QDir::cleanPath(QFileInfo(logoDir).absoluteFilePath()), soubor);
}

QImage NahledLoga(const QImage& img)
{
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
    return NahledLoga(reader.read());
}
