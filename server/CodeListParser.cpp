/*
 * Reads the server's XML answers for code lists and turns them into settings, or into SQL
 * statements for the local database. Each reader parses the whole answer before handing anything
 * over. URL settings are collected in a copy. Table readers build a DELETE followed by one INSERT
 * per entry. A malformed value throws TAnswerError, which the reader turns into the error text
 * while leaving its outputs unchanged. Parsing goes through ParseXmlAnswer or TXmlAnswerReader,
 * both of which also take the cancel check.
 */
#include "server/CodeListParser.h"

#include "core/AppTypes.h"
#include "db/Sqlite.h"

#include <QDomDocument>
#include <QRegularExpression>

#include <stdexcept>

namespace kres::server {

namespace {

// An answer the client cannot use; nothing of it is written.
class TAnswerError : public std::runtime_error
{
public:
    // message keeps the original QString, so the readers return the text without passing it
    // through the std::string given to the base class.
    explicit TAnswerError(const QString& m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

// The caller owns doc, which holds the tree the returned root element belongs to.
QDomElement ParseRoot(const QByteArray& data, QDomDocument& doc, const TCancelled& cancelled)
{
    QString message;
    if (!ParseXmlAnswer(data, doc, &message, cancelled))
        throw TAnswerError(message);
    return doc.documentElement();
}

// Text of the first child element `name`; `present` tells whether it exists.
QString ChildText(const QDomElement& parent, const QString& name, bool* present = nullptr)
{
    // Only the first element of that name counts; later ones are ignored.
    const QDomElement e = parent.firstChildElement(name);
    if (present)
        *present = !e.isNull();
    // A missing element yields a null string, which the integer readers reject.
    return e.isNull() ? QString() : e.text();
}

qint64 ToInteger(const QString& text, const QString& what)
{
    bool ok = false;
    // Leading and trailing spaces are trimmed, so " 42 " gives 42. Empty text, "4.5" or "abc" fail
    // and throw with the element name.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw TAnswerError(QStringLiteral("Hodnota „%1“ prvku %2 není celé číslo").arg(text, what));
    return v;
}

// A missing element counts as 0; a present one must hold an integer.
qint64 OptionalInteger(const QDomElement& parent, const QString& name, bool emptyIsZero = false)
{
    bool present = false;
    const QString text = ChildText(parent, name, &present);
    // With emptyIsZero, a blank element counts as 0 like a missing one; without it, a blank
    // element throws.
    if (!present || (emptyIsZero && text.trimmed().isEmpty()))
        return 0;
    return ToInteger(text, name);
}

// "yyyy-mm-dd" with an optional "Thh:nn:ss[.fff]" and zone, as the
// database's "yyyy-mm-dd hh:nn:ss"; a missing value stays NULL.
QVariant XmlDateTime(const QString& text, const QString& what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    // The fraction and the zone are matched but not captured, so they are dropped. The time is
    // kept as written, without any zone conversion.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?)?(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(t);
    const QDate date =
        m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    // A seventh capture group exists only when the time part matched; a date alone gives midnight.
    const QTime time = m.hasMatch() && m.lastCapturedIndex() >= 6
                           ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt())
                           : QTime(0, 0);
    // Both text that does not match and matched numbers that give no real day or time (month 13,
    // hour 25) throw.
    if (!date.isValid() || !time.isValid())
        throw TAnswerError(QStringLiteral("Hodnota „%1“ prvku %2 není datum").arg(text, what));
    return kres::db::DateTimeText(QDateTime(date, time));
}

} // namespace

// Reads only url elements at depth 2. Unknown keys are ignored, keys absent from the answer keep
// their current value, and a repeated key takes the last value. n is changed only when the whole
// stream was read without error.
bool CtiUrlSeznam(const QByteArray& data, TDataNastaveni& n, QString& error, const TCancelled& cancelled)
{
    // Maps each key to the member of TDataNastaveni it fills.
    const QList<QPair<const char*, QString TDataNastaveni::*>> keys = {
        {"web", &TDataNastaveni::Url_web},
        {"api", &TDataNastaveni::Url_api},
        {"ciselnik", &TDataNastaveni::Url_cisl},
        {"prehled", &TDataNastaveni::Url_prehled},
        {"podlistek", &TDataNastaveni::Url_podlistek},
        {"storno", &TDataNastaveni::Url_storno},
        {"verze", &TDataNastaveni::Url_verze},
        {"cena", &TDataNastaveni::Url_cena},
        {"api_hybrid", &TDataNastaveni::Url_api_hybrid},
        {"ciselnik_staty", &TDataNastaveni::Url_cisl_staty},
        {"aktuality", &TDataNastaveni::Url_aktuality},
        {"kvarn_web", &TDataNastaveni::Url_kvarn},
        {"kvarn_api", &TDataNastaveni::Url_kvarn_api},
        {"kvarn_prehled", &TDataNastaveni::Url_kvarn_prehled},
        {"kvarn_scan", &TDataNastaveni::Url_kvarn_scan},
        {"diagnostika", &TDataNastaveni::Url_diagnostika},
    };
    TDataNastaveni read = n;
    // The key is the value of an element's first attribute, in document order.
    TXmlAnswerReader xml(data, cancelled);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.Depth() == 2 &&
            xml.Xml().name() == QLatin1String("url")) {
            const QXmlStreamAttributes attrs = xml.Xml().attributes();
            const QString key = attrs.isEmpty() ? QString() : attrs.first().value().toString();
            // readElementText consumes everything up to the url's end tag, so the loop continues
            // after that tag.
            const QString text = xml.readElementText().trimmed();
            for (const auto& [name, field] : keys)
                if (key == QLatin1String(name))
                    read.*field = text;
        }
    }
    if (xml.hasError()) {
        error = xml.ErrorMessage();
        return false;
    }
    // n is assigned only here, after a read without errors.
    n = read;
    return true;
}

// The statements start with a DELETE, so running them replaces the whole table. statements is
// replaced only on success.
bool CtiPostovne(const QByteArray& data, int versionDb, QList<TBoundSql>& statements, QString& error,
                 const TCancelled& cancelled)
{
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, cancelled);
        QList<TBoundSql> list{{QStringLiteral("DELETE FROM typvyplatneho;"), {}}};
        for (QDomElement p = root.firstChildElement(QStringLiteral("post")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("post"))) {
            // Code and kind are numbers in the table; the server's text is cut to its width first.
            const qint64 code =
                ToInteger(ChildText(p, QStringLiteral("code")).left(7), QStringLiteral("code"));
            const qint64 kind =
                ToInteger(ChildText(p, QStringLiteral("type")).left(2), QStringLiteral("type"));
            QVariantList values{code, ChildText(p, QStringLiteral("description_1")).left(200),
                                ChildText(p, QStringLiteral("description_2")).left(100), kind,
                                ChildText(p, QStringLiteral("service")).left(30)};
            QString columns = QStringLiteral("typ,popis,popis_zkrac,druh_zasilky,sluzby");
            // These are read whatever the database version is, so a non-numeric value throws even
            // when its column is not written.
            const qint64 prevod = OptionalInteger(p, QStringLiteral("interpretation"));
            // The cast keeps the low 8 bits, so 257 becomes 1.
            const auto aktivni = quint8(OptionalInteger(p, QStringLiteral("active")));
            const auto kvarn = quint8(OptionalInteger(p, QStringLiteral("kvarn")));
            const qint64 listu = OptionalInteger(p, QStringLiteral("kvarn_count_page"), true);
            // Columns and values are appended in the same order, so the placeholders bind one to
            // one.
            if (versionDb >= 120) {
                columns += QStringLiteral(",prevod");
                values << prevod;
            }
            if (versionDb >= 164) {
                columns += QStringLiteral(",aktivni,kvarn_aktivni,kvarn_pocet_listu");
                values << aktivni << kvarn << listu;
            }
            // One placeholder per value: 5 below version 120, 6 from 120 and 9 from 164.
            const QString marks = QStringList(values.size(), QStringLiteral("?")).join(u',');
            list.append(
                {QStringLiteral("INSERT INTO typvyplatneho (%1) VALUES (%2);").arg(columns, marks), values});
        }
        statements = list;
        return true;
    } catch (const TAnswerError& e) {
        error = e.message;
        return false;
    }
}

bool CtiStaty(const QByteArray& data, QList<TBoundSql>& statements, QString& error,
              const TCancelled& cancelled)
{
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, cancelled);
        QList<TBoundSql> list{{QStringLiteral("DELETE FROM staty;"), {}}};
        for (QDomElement c = root.firstChildElement(QStringLiteral("ciselnik")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("ciselnik"))) {
            // Service flags that are not numbers are ignored (0).
            const QDomElement services = c.firstChildElement(QStringLiteral("zahranicni_sluzby"));
            // A missing zahranicni_sluzby element reads as empty text, so each flag becomes 0.
            auto flag = [&](const QString& name) {
                bool ok = false;
                const int v = ChildText(services, name).trimmed().toInt(&ok);
                return ok ? v : 0;
            };
            list.append(
                {QStringLiteral("INSERT INTO staty (iso,nazev_statu,dodejka,do_vl_rukou,doporucene,"
                                "nazev_statu_2,eu,svet) VALUES (?,?,?,?,?,?,?,?);"),
                 {ChildText(c, QStringLiteral("kod")).left(2),
                  ChildText(c, QStringLiteral("popis")).left(100), flag(QStringLiteral("dodejka")),
                  flag(QStringLiteral("do_vl_rukou")), flag(QStringLiteral("doporucene")),
                  ChildText(c, QStringLiteral("popis2")).left(100), OptionalInteger(c, QStringLiteral("eu")),
                  OptionalInteger(c, QStringLiteral("svet"))}});
        }
        statements = list;
        return true;
    } catch (const TAnswerError& e) {
        error = e.message;
        return false;
    }
}

// Walks the root's children in order. A stav that is not "ok" ends the walk, but what was gathered
// up to then is still returned as success. storedHash is called only for each hash element.
bool CtiAktuality(const QByteArray& data, const std::function<QString()>& storedHash,
                  QList<TBoundSql>& statements, QString& error, const TCancelled& cancelled)
{
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, cancelled);
        QList<TBoundSql> list{{QStringLiteral("DELETE FROM aktuality;"), {}}};
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QLatin1String("stav")) {
                if (e.text() != QLatin1String("ok"))
                    break;
            } else if (tag == QLatin1String("hash")) {
                const QString stored = storedHash();
                list.append({QStringLiteral("UPDATE nastaveni SET aktuality_hash = ?, aktuality_zmena = ?;"),
                             {e.text(), e.text() == stored ? 0 : 1}});
            } else if (tag == QLatin1String("aktualita")) {
                // A missing id attribute reads as empty and throws.
                const qint64 id =
                    ToInteger(e.attribute(QStringLiteral("id")), QStringLiteral("aktualita/@id"));
                const QString text = ChildText(e, QStringLiteral("text"));
                // Entries without text produce no statement.
                if (text.isEmpty())
                    continue;
                bool hasTyp = false;
                const QString typText = ChildText(e, QStringLiteral("typ"), &hasTyp);
                // A missing typ gives 0, while a present but blank typ throws.
                const qint64 typ = hasTyp ? ToInteger(typText, QStringLiteral("typ")) : 0;
                const QVariant datum = XmlDateTime(ChildText(e, QStringLiteral("datum_vlozeni")),
                                                   QStringLiteral("datum_vlozeni"));
                const QString hash = ChildText(e, QStringLiteral("hash")).left(32);
                const QDomElement outage = e.firstChildElement(QStringLiteral("odstavka"));
                // A missing odstavka element yields an empty attribute, so the shorter INSERT
                // without outage columns is used.
                const QString service = outage.attribute(QStringLiteral("sluzby")).left(20);
                if (!service.isEmpty()) {
                    list.append(
                        {QStringLiteral("INSERT INTO aktuality (aktualita_id,typ,hash,datum,text,"
                                        "odstavka_sluzby,odstavka_od,odstavka_do) VALUES (?,?,?,?,?,?,?,?);"),
                         {id, typ, hash, datum, text, service,
                          XmlDateTime(ChildText(outage, QStringLiteral("od")), QStringLiteral("od")),
                          XmlDateTime(ChildText(outage, QStringLiteral("do")), QStringLiteral("do"))}});
                } else {
                    list.append({QStringLiteral("INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) "
                                                "VALUES (?,?,?,?,?);"),
                                 {id, typ, hash, datum, text}});
                }
            }
        }
        statements = list;
        return true;
    } catch (const TAnswerError& e) {
        error = e.message;
        return false;
    }
}

// Collects the text of each standzak element, untrimmed and in document order.
bool CtiStandZak(const QByteArray& data, QStringList& codes, QString& error, const TCancelled& cancelled)
{
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, cancelled);
        QStringList read;
        for (QDomElement e = root.firstChildElement(QStringLiteral("standzak")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("standzak")))
            read << e.text();
        // Appends to codes instead of replacing them, and only after the whole answer parsed.
        codes << read;
        return true;
    } catch (const TAnswerError& e) {
        error = e.message;
        return false;
    }
}

} // namespace kres::server
