/*
 * Turns the server's XML answer to a sent letter document into a TOdpovedOdeslani. An answer that
 * cannot be parsed, or that lacks the first chyby element, becomes Necitelna with a reason. If
 * that element's stav is "0", the order code, posting number, posting office, price and date are
 * read. Any other stav gives a refusal built from the chyba elements.
 */
#include "letters/OdpovedOdeslani.h"

#include "server/XmlAnswerReader.h"

#include <QDomDocument>
#include <QDomElement>

namespace kres::letters {
namespace {

// A missing element gives an empty string, because the null node has no text.
QString PrvniText(const QDomDocument& doc, const QString& nazev)
{
    return doc.elementsByTagName(nazev).item(0).toElement().text();
}

TOdpovedOdeslani Necitelna(const QString& proc)
{
    TOdpovedOdeslani o;
    o.vysledek = TOdpovedOdeslani::Necitelna;
    o.text = proc;
    return o;
}

} // namespace

TOdpovedOdeslani CtiOdpovedOdeslani(const QByteArray& answer)
{
    QDomDocument doc;
    QString chyba;
    if (!kres::server::ParseXmlAnswer(answer, doc, &chyba))
        return Necitelna(chyba);
    const QDomElement chyby = doc.elementsByTagName(QStringLiteral("chyby")).item(0).toElement();
    if (chyby.isNull())
        return Necitelna(QStringLiteral("Odpověď nemá prvek chyby."));

    TOdpovedOdeslani o;
    // Only the exact text "0" means accepted. A missing attribute or any other value takes the
    // refusal path.
    if (chyby.attribute(QStringLiteral("stav")) == QLatin1String("0")) {
        o.vysledek = TOdpovedOdeslani::Prijato;
        o.kodObjednavky = PrvniText(doc, QStringLiteral("kod_objednavky"));
        o.podaciCislo = PrvniText(doc, QStringLiteral("podaci_cislo"));
        o.podaciPosta = PrvniText(doc, QStringLiteral("podaci_posta"));
        const QString cena = PrvniText(doc, QStringLiteral("cena"));
        // An accepted answer whose price or date cannot be read is still reported as Necitelna.
        const std::optional<TCena> c = TCena::ZTextuSMenou(cena);
        if (!c)
            return Necitelna(QStringLiteral("Neplatná cena „%1“.").arg(cena));
        o.cena = *c;
        const QString datum = PrvniText(doc, QStringLiteral("datum_podani")).trimmed();
        o.datumPodani = QDate::fromString(datum, QStringLiteral("yyyy-MM-dd"));
        if (!o.datumPodani.isValid())
            return Necitelna(QStringLiteral("Neplatné datum podání „%1“.").arg(datum));
        return o;
    }

    o.vysledek = TOdpovedOdeslani::Odmitnuto;
    bool nalezena = false;
    // Each child with stav "1" and a chyba element overwrites kod and text, so the last such child
    // wins. Other children are ignored.
    for (QDomNode n = chyby.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        if (e.isNull() || e.attribute(QStringLiteral("stav")) != QLatin1String("1"))
            continue;
        const QDomElement ch = e.firstChildElement(QStringLiteral("chyba"));
        if (ch.isNull())
            continue;
        // The text comes from the second child node of chyba; the first child is skipped. If there
        // is no second node, the text is empty.
        const QDomNode druhy = ch.firstChild().nextSibling();
        o.text = (druhy.isElement() ? druhy.toElement().text() : druhy.nodeValue()).trimmed();
        bool ok = false;
        o.kod = ch.attribute(QStringLiteral("kod")).trimmed().toInt(&ok);
        // A code that is not an integer makes the whole answer unreadable.
        if (!ok)
            return Necitelna(
                QStringLiteral("Neplatný kód chyby „%1“.").arg(ch.attribute(QStringLiteral("kod"))));
        nalezena = true;
    }
    if (!nalezena)
        return Necitelna(QStringLiteral("Server zásilku nepřijal a neuvedl chybu."));
    return o;
}

} // namespace kres::letters
