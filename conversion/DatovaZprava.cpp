/*
 * Parses the server's JSON status document into TDatovaZprava and reads its ISO 8601 dates.
 * LoadJson checks the root and takes "datove_zpravy" either as an object holding "zasilky" or as
 * the list itself. ParseZasilky fills one TZasilka per item and hands its "soubory" and "stavy"
 * lists to ParseSoubory and ParseStavy. Every helper reports bad input by throwing TJsonError,
 * which only LoadJson catches, turning it into false plus the error text.
 */
#include "conversion/DatovaZprava.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace kres::kvarn {

namespace {

// Thrown by every helper below; LoadJson catches it as std::exception and returns its text as the
// reason.
struct TJsonError : std::runtime_error
{
    explicit TJsonError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString Klic(const char* key)
{
    return QString::fromLatin1(key);
}

// Numbers are accepted where text is expected: servers write some of these
// members either way.
QString TextOf(const QJsonValue& v, const QString& key)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 9e15 in magnitude are held exactly by a double, so they print
        // without fraction or exponent: 12345.0 gives "12345". Others print with 15 significant
        // digits: 1.5 gives "1.5".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A null reads as empty text, so a required member set to null still passes.
    case QJsonValue::Null:
        return {};
    // Arrays, objects and undefined values throw.
    default:
        throw TJsonError(QStringLiteral("value of \"%1\" is not text").arg(key));
    }
}

// Throws only when the key is absent; its value still goes through TextOf and may throw there.
QString Required(const QJsonObject& o, const char* key)
{
    const QString k = Klic(key);
    const auto it = o.constFind(k);
    if (it == o.constEnd())
        throw TJsonError(QStringLiteral("missing key \"%1\"").arg(k));
    return TextOf(*it, k);
}

// An absent key gives empty text instead of throwing.
QString Optional(const QJsonObject& o, const char* key)
{
    const QString k = Klic(key);
    const auto it = o.constFind(k);
    return it == o.constEnd() ? QString() : TextOf(*it, k);
}

// Any text that is not an int after trimming, the empty text included, gives 0: " 7 " gives 7, "x"
// gives 0.
int IntegerOrZero(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Empty text is accepted and gives an invalid date through ReadIsoDate; only non-ISO text throws,
// quoting at most 64 characters of it.
QDateTime Date(const QString& text, const char* key)
{
    QDateTime d;
    if (!ReadIsoDate(text, d))
        throw TJsonError(QStringLiteral("\"%1\" is not an ISO 8601 date: %2").arg(Klic(key), text.left(64)));
    return d;
}

QJsonArray ArrayOf(const QJsonValue& v, const QString& what)
{
    if (!v.isArray())
        throw TJsonError(QStringLiteral("%1 is not an array").arg(what));
    return v.toArray();
}

QJsonObject ObjectOf(const QJsonValue& v, const QString& what)
{
    if (!v.isObject())
        throw TJsonError(QStringLiteral("%1 is not an object").arg(what));
    return v.toObject();
}

// An array of arrays of objects, the shape of every list of the document.
template <class F> void ForEachObject(const QJsonValue& v, const QString& what, F&& f)
{
    // Each level must have the right kind or it throws naming `what`; an empty outer or inner
    // array calls `f` for nothing.
    for (const QJsonValue& inner : ArrayOf(v, what))
        for (const QJsonValue& o : ArrayOf(inner, what))
            f(ObjectOf(o, what));
}

void ParseSoubory(const QJsonValue& v, TZasilka& z)
{
    ForEachObject(v, QStringLiteral("\"soubory\""), [&z](const QJsonObject& o) {
        // An empty object gives no file.
        if (o.isEmpty())
            return;
        // Several members give one file, from the last one.
        const QString name = o.keys().constLast();
        // QJsonObject keeps its keys sorted, so the last key is the greatest name and the other
        // members are dropped; its value must be an object.
        const QJsonObject f = ObjectOf(o.value(name), QStringLiteral("file \"%1\"").arg(name.left(64)));
        TSoubor s;
        s.FJmenoSouboru = name;
        // The cast keeps only the low 8 bits, so 300 becomes 44; a non-integer becomes 0.
        s.FKonverze = static_cast<quint8>(IntegerOrZero(Required(f, "konverze")));
        s.FDatumKonverze = Date(Required(f, "datum_konverze"), "datum_konverze");
        s.FPoradoveCisloDolozky = Required(f, "poradove_cislo_dolozky");
        z.FSoubory << s;
    });
}

void ParseStavy(const QJsonValue& v, TZasilka& z)
{
    ForEachObject(v, QStringLiteral("\"stavy\""), [&z](const QJsonObject& o) {
        TStav s;
        // Each state object needs all four members, and its date must be empty or ISO 8601.
        s.FDatum = Date(Required(o, "stav_datum"), "stav_datum");
        s.FKvarnStav = Required(o, "kvarn_stav");
        s.FStavDetail = Required(o, "stav_detail");
        s.FStavPopis = Required(o, "stav_popis");
        z.FStavy << s;
    });
}

void ParseZasilky(const QJsonValue& v, TDatovaZprava& doc)
{
    // The member names of the item objects carry nothing.
    ForEachObject(v, QStringLiteral("\"zasilky\""), [&doc](const QJsonObject& holder) {
        // Every member of the holder is one item, whatever its name.
        for (auto it = holder.constBegin(); it != holder.constEnd(); ++it) {
            const QJsonObject o = ObjectOf(it.value(), QStringLiteral("item"));
            TZasilka z;
            z.FType = IntegerOrZero(Required(o, "type"));
            z.FDmID = Required(o, "dmID");
            z.FAdrcar = Required(o, "adrcar");
            // The posting number is trimmed; the other text members keep their spaces.
            z.FPodCislo = Required(o, "podaci_cislo").trimmed();
            z.FStavKod = Required(o, "stav_kod");
            z.FStavPopis = Required(o, "stav_popis");
            z.FStavDetail = Required(o, "stav_detail");
            z.FCenaPostovne = Required(o, "cena_postovne");
            z.FCenaSluzby = Required(o, "cena_sluzby");
            z.FStavDatum = Date(Required(o, "stav_datum"), "stav_datum");
            z.FOdeslano = Date(Required(o, "odeslano"), "odeslano");
            // An item whose state code is "-1" may lack pxmlsoubor; every other item must have it.
            z.FXmlName = z.FStavKod.trimmed() == QLatin1String("-1") ? Optional(o, "pxmlsoubor")
                                                                     : Required(o, "pxmlsoubor");
            // Both lists are optional, but when present they must have the array-of-arrays shape
            // or the whole load fails.
            if (o.contains(QLatin1String("soubory")))
                ParseSoubory(o.value(QLatin1String("soubory")), z);
            if (o.contains(QLatin1String("stavy")))
                ParseStavy(o.value(QLatin1String("stavy")), z);
            doc.FZasilky << z;
        }
    });
}

} // namespace

bool ReadIsoDate(const QString& text, QDateTime& out)
{
    const QString t = text.trimmed();
    // Empty or blank text succeeds with an invalid date.
    if (t.isEmpty()) {
        out = {};
        return true;
    }
    // Without an offset the value stands as written: read it as UTC so that no
    // local-time rule (a skipped hour) moves it.
    static const QRegularExpression zone(QStringLiteral("[T ]\\d{2}(:?\\d{2})?.*(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    // A time part is recognised by a 'T' or a space, and an offset only counts when a time is
    // there.
    const bool hasTime = t.contains(u'T') || t.contains(u' ');
    const bool hasZone = hasTime && zone.match(t).hasMatch();
    QString iso = t;
    // A date alone gets midnight UTC appended, and a time without an offset gets "Z".
    if (!hasZone)
        iso += hasTime ? QStringLiteral("Z") : QStringLiteral("T00:00:00Z");
    QDateTime d = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!d.isValid())
        return false;
    // Every result is UTC: a time of 10:00 with offset +02:00 becomes 08:00.
    out = d.toUTC();
    return true;
}

bool LoadJson(QIODevice& stream, TDatovaZprava& doc, QString& error)
{
    // Cleared first so that after any failure `doc` holds nothing.
    doc = {};
    try {
        // Reads the whole stream; surrounding whitespace is dropped before parsing.
        const QByteArray data = stream.readAll().trimmed();
        QJsonParseError pe{};
        const QJsonDocument json = QJsonDocument::fromJson(data, &pe);
        // A syntax error reports Qt's message and the byte offset where it was found.
        if (pe.error != QJsonParseError::NoError)
            throw TJsonError(QStringLiteral("%1 at offset %2").arg(pe.errorString()).arg(pe.offset));
        if (!json.isObject())
            throw TJsonError(QStringLiteral("the document is not an object"));
        const QJsonObject root = json.object();
        if (!root.contains(QLatin1String("datove_zpravy")))
            throw TJsonError(QStringLiteral("missing key \"datove_zpravy\""));
        const QJsonValue dz = root.value(QLatin1String("datove_zpravy"));
        // Items go into a local document, so `doc` is set only once the whole parse has succeeded.
        TDatovaZprava out;
        if (dz.isObject()) {
            const QJsonObject o = dz.toObject();
            // A state of "-1", given as text or as the number -1 through TextOf, means there are
            // no items: success with an empty document, and "zasilky" is not needed.
            if (o.contains(QLatin1String("state")) &&
                TextOf(o.value(QLatin1String("state")), QStringLiteral("state")) == QLatin1String("-1")) {
                doc = out;
                return true;
            }
            if (!o.contains(QLatin1String("zasilky")))
                throw TJsonError(QStringLiteral("missing key \"zasilky\""));
            ParseZasilky(o.value(QLatin1String("zasilky")), out);
        } else {
            // Otherwise "datove_zpravy" is itself the item list.
            ParseZasilky(dz, out);
        }
        doc = std::move(out);
        return true;
    } catch (const std::exception& e) {
        // The reason is the message of whichever helper threw.
        error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace kres::kvarn
