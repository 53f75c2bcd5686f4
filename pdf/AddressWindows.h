#pragma once
// The two envelope windows on page 1 of a letter: the sender window and the
// address window, in whole millimetres from the page's top-left corner.
#include "core/AppTypes.h"

#include <QRect>
#include <QString>

// Which window (also the `typ_adresy` of brelk_sablona).
enum TTypOkna
{
    okOdesilatel = 1,
    okAdresat = 2
};

namespace kres::pdf {

// The dialog renders pages at this resolution; its pixel limits assume it.
inline constexpr int kPoziceDpi = 150;

// Largest windows the envelopes have, in millimetres.
inline constexpr int kOdsMaxWidthMm = 80;
inline constexpr int kAdrMaxWidthMm = 90;
inline constexpr int kMaxHeightMm = 50;
// The same at 150 dpi.
inline constexpr double kOdsMaxWidthPx = 472.44;
inline constexpr double kAdrMaxWidthPx = 531.50;
inline constexpr double kMaxHeightPx = 295.28;
// A drawn rectangle is cut to whole pixels within the limits.
inline constexpr int kOdsDragMaxWidthPx = 472;
inline constexpr int kAdrDragMaxWidthPx = 531;
inline constexpr int kDragMaxHeightPx = 295;

// Standard windows of the window envelope (left, top, width, height in mm).
inline constexpr QRect kStandardAdrWindowMm{117, 50, 71, 27};
inline constexpr QRect kStandardOdsWindowMm{7, 2, 72, 37};

// Round half to even, as the stored positions have always been rounded.
int RoundHalfEven(double v);
int MmToPx(int mm, int dpi = kPoziceDpi);
int PxToMm(int px, int dpi = kPoziceDpi);
// A rectangle in millimetres to pixels at `dpi` (each edge converted).
QRect MmRectToPx(const QRect& mm, int dpi);

// Four position texts of one window as the user typed them.
struct TWindowFields
{
    QString x;
    QString y;
    QString width;
    QString height;

    QRect toMmRect() const; // (0,0,0,0) parts for texts that are no numbers
    static TWindowFields fromMm(int x, int y, int width, int height);
    bool operator==(const TWindowFields&) const = default;
};

// A position text read as a whole number (leading zeros allowed); -1 when it is none.
int FieldValue(const QString& text);

} // namespace kres::pdf

// All four texts are whole numbers greater than 0.
bool PositionsEntered(const QString& x, const QString& y, const QString& width, const QString& height);
// 1 not entered; 3 too high; 2 too wide; 0 fine (type 1 sender, 2 address).
int CheckWindowMm(const QString& x, const QString& y, const QString& width, const QString& height, int type);
// As CheckWindowMm, but the size is judged on the rectangle in pixels at 150 dpi.
int CheckWindowPx(const QString& x, const QString& y, const QString& width, const QString& height, int type,
                  double rectHeightPx, double rectWidthPx);

// The windows of a TBrelkPozice as field texts and back.
kres::pdf::TWindowFields OdsFields(const TBrelkPozice& p);
kres::pdf::TWindowFields AdrFields(const TBrelkPozice& p);
