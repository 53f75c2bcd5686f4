/*
 * Converts envelope window positions between millimetres and pixels with half-to-even rounding,
 * parses the typed position texts, and checks them against the envelope limits.
 */
#include "pdf/AddressWindows.h"

#include <cmath>

namespace kres::pdf {

int RoundHalfEven(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode is to nearest even
}

namespace {

// num / den rounded half to even, in integers: 25.4 has no exact binary
// form, and a half must stay a half.
int RoundDiv(qint64 num, qint64 den)
{
    if (den <= 0)
        return 0;
    const bool negative = num < 0;
    if (negative)
        num = -num;
    qint64 q = num / den;
    const qint64 r2 = 2 * (num % den);
    // Rounds up when the remainder is over half, or exactly half with an odd quotient: 5/2 stays
    // 2, 7/2 becomes 4, and the sign is put back afterwards, so -5/2 gives -2.
    if (r2 > den || (r2 == den && (q % 2) == 1))
        ++q;
    return int(negative ? -q : q);
}

} // namespace

// 25.4 mm to the inch = 127 / 5.
int MmToPx(int mm, int dpi)
{
    // Example: 10 mm at 150 dpi is 7500/127 = 59.06, so 59 px; back again, PxToMm(59) is 7493/750
    // = 9.99, so 10 mm.
    return RoundDiv(qint64(mm) * dpi * 5, 127);
}

int PxToMm(int px, int dpi)
{
    return RoundDiv(qint64(px) * 127, qint64(dpi) * 5);
}

QRect MmRectToPx(const QRect& mm, int dpi)
{
    return QRect(MmToPx(mm.x(), dpi), MmToPx(mm.y(), dpi), MmToPx(mm.width(), dpi), MmToPx(mm.height(), dpi));
}

int FieldValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    // isDigit also accepts digits of other scripts, which the check against '9' excludes; signs,
    // inner spaces and decimal points give -1, and numbers beyond int make toInt fail, also giving
    // -1.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return ok ? v : -1;
}

QRect TWindowFields::toMmRect() const
{
    // Texts that are not numbers read as -1 and are clamped to 0.
    return QRect(qMax(0, FieldValue(x)), qMax(0, FieldValue(y)), qMax(0, FieldValue(width)),
                 qMax(0, FieldValue(height)));
}

TWindowFields TWindowFields::fromMm(int x, int y, int width, int height)
{
    return {QString::number(x), QString::number(y), QString::number(width), QString::number(height)};
}

} // namespace kres::pdf

using kres::pdf::FieldValue;

bool PositionsEntered(const QString& x, const QString& y, const QString& width, const QString& height)
{
    return FieldValue(x) > 0 && FieldValue(y) > 0 && FieldValue(width) > 0 && FieldValue(height) > 0;
}

int CheckWindowMm(const QString& x, const QString& y, const QString& width, const QString& height, int type)
{
    if (!PositionsEntered(x, y, width, height))
        return 1;
    // Height is checked before width, so a window both too high and too wide reports 3; x and y
    // only need to be positive.
    if (FieldValue(height) > kres::pdf::kMaxHeightMm)
        return 3;
    const int maxWidth = type == okOdesilatel ? kres::pdf::kOdsMaxWidthMm : kres::pdf::kAdrMaxWidthMm;
    if (FieldValue(width) > maxWidth)
        return 2;
    return 0;
}

int CheckWindowPx(const QString& x, const QString& y, const QString& width, const QString& height, int type,
                  double rectHeightPx, double rectWidthPx)
{
    if (!PositionsEntered(x, y, width, height))
        return 1;
    if (rectHeightPx > kres::pdf::kMaxHeightPx)
        return 3;
    const double maxWidth = type == okOdesilatel ? kres::pdf::kOdsMaxWidthPx : kres::pdf::kAdrMaxWidthPx;
    if (rectWidthPx > maxWidth)
        return 2;
    return 0;
}

kres::pdf::TWindowFields OdsFields(const TBrelkPozice& p)
{
    return kres::pdf::TWindowFields::fromMm(p.ODS_x, p.ODS_y, p.ODS_width, p.ODS_height);
}

kres::pdf::TWindowFields AdrFields(const TBrelkPozice& p)
{
    return kres::pdf::TWindowFields::fromMm(p.ADR_x, p.ADR_y, p.ADR_width, p.ADR_height);
}
