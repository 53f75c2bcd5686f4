/*
 * Reads, writes and displays amounts held as whole ten-thousandths of a crown in a qint64. ZTextu
 * collects the mantissa digits into a decimal string and shifts it by the exponent and the decimal
 * count. It rounds the cut-off digits as text, so no floating-point value is involved;
 * ZTextuSMenou only cuts a currency word off first. CenaZDb is where a stored double becomes
 * ten-thousandths, and Zobraz rounds to hundredths for display.
 */
#include "letters/Cena.h"

#include "db/Sqlite.h"

#include <cmath>

#include <limits>

namespace kres::letters {
namespace {

bool Mezera(QChar c)
{
    // Characters accepted as thousands separators besides "," and ".": space, no-break space,
    // narrow no-break space and apostrophe.
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\'';
}

} // namespace

std::optional<TCena> TCena::ZTextu(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int i = 0;
    bool zaporna = false;
    if (t[0] == u'-' || t[0] == u'+') {
        zaporna = t[0] == u'-';
        ++i;
    }
    // Mantissa up to an exponent mark.
    int konec = t.size();
    for (int j = i; j < t.size(); ++j)
        if (t[j] == u'e' || t[j] == u'E') {
            konec = j;
            break;
        }
    // The last comma or point of the mantissa is the decimal separator: in "1.234,5" it is the
    // comma.
    int oddelovac = -1;
    for (int j = konec - 1; j >= i; --j)
        if (t[j] == u',' || t[j] == u'.') {
            oddelovac = j;
            break;
        }
    QString cislice; // every digit of the mantissa
    int desetinnych = 0;
    for (int j = i; j < konec; ++j) {
        const QChar c = t[j];
        // Only ASCII digits count; any other digit falls through to the last branch and rejects
        // the text.
        if (c.isDigit() && c.unicode() < 128) {
            cislice += c;
            if (oddelovac >= 0 && j > oddelovac)
                ++desetinnych;
        } else if (j == oddelovac) {
            continue;
        } else if (c == u',' || c == u'.' || Mezera(c)) {
            // Thousands separator: before the decimal one, after a digit and
            // followed by a group of exactly three.
            if ((oddelovac >= 0 && j > oddelovac) || j == i || !t[j - 1].isDigit() || j + 3 >= konec)
                return std::nullopt;
            for (int g = j + 1; g <= j + 3; ++g)
                if (g >= konec || !t[g].isDigit())
                    return std::nullopt;
            // Example "1 234,5": the space at index 1 follows a digit and has "234" and then the
            // comma after it, so it passes. In "12 34" the group is short and the text is
            // rejected.
            if (j + 4 < konec && t[j + 4].isDigit())
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (cislice.isEmpty())
        return std::nullopt;
    int exponent = 0;
    if (konec < t.size()) {
        const QString e = t.mid(konec + 1);
        bool ok = false;
        if (e.isEmpty() || !(e[0].isDigit() || ((e[0] == u'-' || e[0] == u'+') && e.size() > 1)))
            return std::nullopt;
        for (int j = 1; j < e.size(); ++j)
            if (!e[j].isDigit())
                return std::nullopt;
        exponent = e.toInt(&ok);
        if (!ok || exponent > 40 || exponent < -40)
            return std::nullopt;
    }
    // value = cislice * 10^(exponent - desetinnych); wanted in ten-thousandths.
    const int posun = exponent - desetinnych + 4;
    while (cislice.size() > 1 && cislice[0] == u'0')
        cislice.remove(0, 1);
    QString cela;
    bool nahoru = false;
    if (posun >= 0) {
        cela = cislice + QString(posun, u'0');
    } else {
        const int odriznout = -posun;
        const QString zbytek = cislice.size() >= odriznout
                                   ? cislice.right(odriznout)
                                   : QString(odriznout - cislice.size(), u'0') + cislice;
        cela = cislice.size() > odriznout ? cislice.left(cislice.size() - odriznout) : QStringLiteral("0");
        const QChar prvni = zbytek[0];
        // The first cut digit decides. For 0.00015, "1" is kept and "5" is cut, so the odd 1
        // rounds up to 2; 0.00005 stays 0.
        if (prvni > u'5') {
            nahoru = true;
        } else if (prvni == u'5') {
            bool dalsi = false;
            for (int j = 1; j < zbytek.size(); ++j)
                if (zbytek[j] != u'0')
                    dalsi = true;
            // Exactly half: to the even neighbour.
            nahoru = dalsi || (cela.back().digitValue() % 2 == 1);
        }
    }
    while (cela.size() > 1 && cela[0] == u'0')
        cela.remove(0, 1);
    bool ok = false;
    // More than 19 digits cannot fit a qint64, toLongLong fails above its maximum, and rounding up
    // at the maximum would overflow; all three give an empty result.
    qint64 v = cela.size() > 19 ? 0 : cela.toLongLong(&ok);
    if (!ok || (nahoru && v == std::numeric_limits<qint64>::max()))
        return std::nullopt;
    if (nahoru)
        ++v;
    return ZDesetitisicin(zaporna ? -v : v);
}

std::optional<TCena> TCena::ZTextuSMenou(const QString& text)
{
    const QString t = text.trimmed();
    // The number ends at the first space that no digit follows: "1 234,50 Kč".
    int konec = t.size();
    for (int j = 0; j < t.size(); ++j)
        if (Mezera(t[j]) && !(j + 1 < t.size() && t[j + 1].isDigit() && j > 0 && t[j - 1].isDigit())) {
            konec = j;
            break;
        }
    return ZTextu(t.left(konec));
}

QString TCena::Text4() const
{
    // Example: 12345670 gives "1234.5670"; −5 gives "-0.0005".
    const qint64 a = m_v < 0 ? -m_v : m_v;
    return (m_v < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10000) + u'.' +
           QStringLiteral("%1").arg(a % 10000, 4, 10, QLatin1Char('0'));
}

QString TCena::TextKratky() const
{
    QString s = Text4();
    // Stops at one decimal: "150.0000" becomes "150.0" and "1234.5670" becomes "1234.567".
    while (s.endsWith(u'0') && s[s.size() - 2] != u'.')
        s.chop(1);
    return s;
}

TCena CenaZDb(const TDbStatement& st, int column)
{
    const QVariant v = st.Value(column);
    switch (v.typeId()) {
    case QMetaType::Double: {
        // std::round takes halves away from zero. A result that is not finite or lies beyond ±9e18
        // would not convert to qint64, so it gives zero.
        const double d = std::round(v.toDouble() * 10000.0);
        if (!std::isfinite(d) || std::fabs(d) > 9e18)
            return {};
        return TCena::ZDesetitisicin(qint64(d));
    }
    case QMetaType::LongLong:
        // An integer column is taken as whole crowns.
        return TCena::ZDesetitisicin(v.toLongLong() * 10000);
    case QMetaType::QString:
        return TCena::ZTextu(v.toString()).value_or(TCena());
    default:
        return {};
    }
}

QString TCena::Zobraz(const QLocale& locale, bool skupiny) const
{
    const qint64 a = m_v < 0 ? -m_v : m_v;
    // Adding 50 before dividing rounds the absolute value half up, that is, away from zero:
    // 12345670 gives 123457 hundredths, shown as "1 234,57" in a Czech locale.
    const qint64 setiny = (a + 50) / 100;
    QLocale l = locale;
    l.setNumberOptions(skupiny ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString s = l.toString(setiny / 100) + l.decimalPoint() +
                QStringLiteral("%1").arg(setiny % 100, 2, 10, QLatin1Char('0'));
    // No sign when the amount rounds to zero, so −0.0040 shows as "0,00".
    if (m_v < 0 && setiny != 0)
        s.prepend(l.negativeSign());
    return s;
}

QString CenaProZobrazeni(const QString& text, const QLocale& locale)
{
    QString s = text;
    const QString d = locale.decimalPoint();
    // Every point and comma is replaced, so "150.00" reads "150,00" in a Czech locale.
    s.replace(u'.', d);
    s.replace(u',', d);
    return s;
}

} // namespace kres::letters
