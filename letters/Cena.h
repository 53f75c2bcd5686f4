#pragma once
// Money as the server writes it and the database keeps it: whole
// ten-thousandths of a crown in an integer, read straight from the text, so
// no amount is ever rounded through binary floating point.
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

class TDbStatement;

namespace kres::letters {

class TCena
{
public:
    constexpr TCena() = default;
    static constexpr TCena ZDesetitisicin(qint64 v)
    {
        TCena c;
        c.m_v = v;
        return c;
    }

    // Reads a price whatever the locale: the last "," or "." is the decimal
    // separator, any earlier one and spaces group thousands; a sign and an
    // exponent ("1e-4") are allowed. Rounded to four decimals, halves to even.
    // Empty when the text is no number or does not fit.
    static std::optional<TCena> ZTextu(const QString& text);
    // The number in front of the currency word of a text such as "150,00 Kč";
    // a text without one is read whole.
    static std::optional<TCena> ZTextuSMenou(const QString& text);

    qint64 Desetitisiciny() const { return m_v; }
    // "150.0000": the exact literal handed to the database.
    QString Text4() const;
    // "150.5": Text4 without the zeros after the first decimal, as the
    // database's own text of an amount reads.
    QString TextKratky() const;
    // Two decimals, rounded half away from zero, with the locale's separators
    // ("1 234,57"); `skupiny` false leaves out the thousands separators.
    QString Zobraz(const QLocale& locale = QLocale(), bool skupiny = true) const;

    TCena& operator+=(TCena o)
    {
        m_v += o.m_v;
        return *this;
    }
    friend TCena operator+(TCena a, TCena b) { return a += b; }
    bool operator==(const TCena&) const = default;

private:
    qint64 m_v = 0;
};

// A money column of the current row. SQLite keeps a DECIMAL column as a
// binary floating-point number: it is rounded straight to the four decimals
// it stands for (half away from zero), not through the engine's 15-digit
// text. Zero for NULL or a text that is no amount.
TCena CenaZDb(const TDbStatement& st, int column);

// A price text as the basket shows it: "." and "," become the locale's
// decimal separator.
QString CenaProZobrazeni(const QString& text, const QLocale& locale = QLocale());

} // namespace kres::letters
