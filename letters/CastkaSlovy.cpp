/*
 * Spells whole crowns in Czech words run together. Millions and thousands are split off first; a
 * count of twenty or more is spelled by a recursive call placed in front of its order word.
 * Hundreds, tens and units follow. Word picks the form of one count at one order, and the text
 * overload reduces an amount text to its crowns before spelling.
 */
#include "letters/CastkaSlovy.h"

#include <QRegularExpression>

namespace kres::letters {

namespace {

// Indexed by n − 5, for five to nineteen; one to four have their own forms for each order in Word.
const char* const kJednotky[] = {"pět",     "šest",     "sedm",     "osm",     "devět",
                                 "deset",   "jedenáct", "dvanáct",  "třináct", "čtrnáct",
                                 "patnáct", "šestnáct", "sedmnáct", "osmnáct", "devatenáct"};
const char* const kDesitky[] = {"dvacet",  "třicet",    "čtyřicet", "padesát",
                                "šedesát", "sedmdesát", "osmdesát", "devadesát"};

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

QString Word(qint64 order, qint64 n, bool masculine)
{
    QString r;
    if (n >= 5 && n <= 19)
        r = U(kJednotky[n - 5]);
    // One to four take the order's own form, and five to nineteen are r plus the order's plural.
    // Any other n, which only a count of twenty or more brings, gives the plural alone, with its
    // count spelled in front by CastkaSlovy.
    auto pick = [&](const char* const four[4], const char* suffix) {
        if (n >= 1 && n <= 4)
            return U(four[n - 1]);
        return r + U(suffix);
    };
    switch (order) {
    case 1000000000: {
        static const char* const f[] = {"jednamiliarda", "dvěmiliardy", "třimiliardy", "čtyřimiliardy"};
        return pick(f, "miliard");
    }
    case 1000000: {
        static const char* const f[] = {"jedenmilion", "dvamiliony", "třimiliony", "čtyřimiliony"};
        return pick(f, "milionů");
    }
    case 1000: {
        static const char* const f[] = {"jedentisíc", "dvatisíce", "třitisíce", "čtyřitisíce"};
        return pick(f, "tisíc");
    }
    case 100: {
        static const char* const f[] = {"jednosto", "dvěstě", "třista", "čtyřista"};
        return pick(f, "set");
    }
    default:
        switch (n) {
        case 1:
            return masculine ? U("jeden") : U("jedna");
        case 2:
            return U("dvě");
        case 3:
            return U("tři");
        case 4:
            return U("čtyři");
        default:
            return r;
        }
    }
}

} // namespace

QString CastkaSlovy(qint64 v, bool masculine)
{
    if (v <= 0)
        return {};
    QString out;
    // Example 25 000: m = 25, so CastkaSlovy(25, true) gives "dvacetpět" and Word adds "tisíc".
    for (qint64 order : {qint64(1000000), qint64(1000)}) {
        const qint64 m = v / order;
        if (m > 0) {
            v %= order;
            if (m < 20)
                out += Word(order, m, masculine);
            else
                out += CastkaSlovy(m, true) + Word(order, m, masculine);
        }
    }
    const qint64 h = v / 100;
    if (h > 0) {
        v %= 100;
        out += Word(100, h, masculine);
    }
    const qint64 d = v / 10;
    // Ten to nineteen stay whole for the teen table: 15 gives d = 1, so v remains 15 and becomes
    // "patnáct".
    if (d > 1) {
        out += U(kDesitky[d - 2]);
        v %= 10;
    }
    if (v > 0)
        out += Word(1, v, masculine);
    return out;
}

QString CastkaSlovy(const QString& castka)
{
    QString t = castka.trimmed();
    // Everything from the first comma or point is dropped, then ASCII spaces: "1 250,50" becomes
    // 1250.
    const qsizetype sep = t.indexOf(QRegularExpression(QStringLiteral("[,.]")));
    if (sep >= 0)
        t.truncate(sep);
    t.remove(u' ');
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? CastkaSlovy(v) : QString();
}

QPair<QString, QString> RozdelSlova(const QString& slova, int prvniRadek)
{
    // A text no longer than the first line stays whole. The split is by character count, not at a
    // word boundary.
    if (slova.size() <= prvniRadek)
        return {slova, QString()};
    return {slova.left(prvniRadek), slova.mid(prvniRadek)};
}

} // namespace kres::letters
