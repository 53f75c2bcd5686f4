#pragma once
// How large a page may be rendered. A PDF of a few hundred bytes can declare
// a page kilometres wide; rendered at screen or print resolution that is a
// bitmap of hundreds of gigabytes.
#include <QSizeF>
#include <QString>

namespace kres::pdf {

// The most pixels one rendered page may have: an A2 sheet at 150 dpi still
// fits; about 30 MB as a 24-bit bitmap.
inline constexpr qint64 kMaxRenderPixels = 10'000'000;

// The size in points at which the interpreter lays out page 1 of `pdf`: its
// media box (A4 when the box cannot be read) times its user unit, sides
// swapped for a quarter turn. False when the file or its first page cannot
// be read.
bool FirstPageSizePt(const QString& pdf, QSizeF& size);

// Pixels of a page of `sizePt` at `dpi`; saturates instead of overflowing.
qint64 RenderPixels(const QSizeF& sizePt, int dpi);

} // namespace kres::pdf
