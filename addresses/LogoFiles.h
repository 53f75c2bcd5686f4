#pragma once
// Logo images of the sender book: the checks a new logo must pass, its file
// name in the logo folder, the thumbnail shown in the book, and adding a logo.
// Apart from the books' rows, which programs without images use too.
#include "addresses/AddressRecords.h"

#include "platform/FileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

enum class TLogoKontrola
{
    Ok,
    NeniJpeg,
    Velikost
};

inline constexpr int kLogoMinSirka = 472;
inline constexpr int kLogoMaxSirka = 1181;
inline constexpr int kLogoMinVyska = 236;
inline constexpr int kLogoMaxVyska = 709;
inline constexpr int kLogoNahled = 200;

// Decides by content, never by the file's extension.
TLogoKontrola KontrolaLoga(const QString& path);
QString ZpravaKontrolyLoga(TLogoKontrola k);

// "yymmddhhnnss" + random number + the chosen file's extension.
QString JmenoSouboruLoga(const QDateTime& kdy, int nahodne, const QString& puvodniSoubor);

// Copies `zdroj` into `logoDir` under a new name without overwriting anything;
// the new file name, or empty when no copy was made.
QString ZkopirujLogo(const QString& zdroj, const QString& logoDir, const QDateTime& kdy);

// The full path of a logo file, or empty when `soubor` is not a plain file
// name inside `logoDir` (a stored name must never reach outside the folder).
// Inline: the books remove logo files without reading any image.
inline QString CestaLoga(const QString& logoDir, const QString& soubor)
{
    if (logoDir.isEmpty())
        return {};
    return kres::platform::FileInFolder(QDir::cleanPath(QFileInfo(logoDir).absoluteFilePath()), soubor);
}

// Fits within 200 x 200 keeping the aspect ratio; smaller images stay as they are.
QImage NahledLoga(const QImage& img);
// Loads and shrinks a stored logo; a null image when it cannot be read.
QImage NactiNahledLoga(const QString& logoDir, const QString& soubor);

class TDbConnection;

namespace kres::addr {

struct TVysledekLoga
{
    QString chyba; // empty on success
    TODSData logo; // the new logo row
};
// Checks the image, copies it into the logo folder and records it.
TVysledekLoga PridejLogo(TDbConnection& conn, const QString& logoDir, qint64 odesilatelId,
                         const QString& soubor, const QDateTime& kdy = QDateTime::currentDateTime());

} // namespace kres::addr
