#pragma once
// Logo images of the sender book: the checks a new logo must pass, its file
// name in the logo folder, and the thumbnail shown in the book.
#include <QDateTime>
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
QString CestaLoga(const QString& logoDir, const QString& soubor);

// Fits within 200 x 200 keeping the aspect ratio; smaller images stay as they are.
QImage NahledLoga(const QImage& img);
// Loads and shrinks a stored logo; a null image when it cannot be read.
QImage NactiNahledLoga(const QString& logoDir, const QString& soubor);
