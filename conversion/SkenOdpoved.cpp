// The reading half of KVARNSken.h: the scan answer apart from its download
// and from the files it becomes.
#include "conversion/KVARNSken.h"

#include "server/XmlAnswerReader.h"

namespace kres::kvarn::sken {

namespace {

QString PrvniAtribut(const QXmlStreamReader& x)
{
    const QXmlStreamAttributes a = x.attributes();
    return a.isEmpty() ? QString() : a.first().value().toString();
}

// One "soubor" element; the reader stands on its start.
bool NactiSoubor(kres::server::TXmlAnswerReader& r, TSoubor& s)
{
    s.FName = PrvniAtribut(r.Xml());
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement && r.Xml().name() == QLatin1String("soubor"))
            return true;
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QString name = r.Xml().name().toString();
        const QString text = r.readElementText();
        // readElementText moves the reader to the child's end element, so the next readNext
        // continues with the following sibling. Unknown children are read and ignored.
        if (name == QLatin1String("poradove_cislo_dolozky"))
            s.FPoradoveCisloDolozky = text.trimmed();
        else if (name == QLatin1String("datum_konverze"))
            s.FDatumKonverze = DatumKonverze(text.trimmed());
        else if (name == QLatin1String("cislo_krabice"))
            s.FCisloKrabice = text.trimmed();
        else if (name == QLatin1String("dataSoubor"))
            s.FDataSoubor = text.toLatin1();
    }
    // Without a closing "soubor", the result tells only whether the reader ended without an error.
    return !r.hasError();
}

} // namespace

// Reads fixed positions: a four-digit year at 0, the month at 5 and the day at 8. The characters
// between them are not checked. Any non-number, or a combination such as month 13, gives a null
// QDate.
QDate DatumKonverze(const QString& text)
{
    bool okY = false, okM = false, okD = false;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(5, 2).toInt(&okM);
    const int d = text.mid(8, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return {};
    const QDate date(y, m, d);
    return date.isValid() ? date : QDate();
}

bool NactiOdpoved(const QByteArray& answer, TDatovaZprava& zprava, TVysledek& v)
{
    // Only `zprava` is reset here. `v` keeps any field this call does not set.
    zprava = {};
    kres::server::TXmlAnswerReader r(answer);
    bool chyba = false;
    bool prvni = true;
    QString popis;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = r.Xml().name().toString();
        // The first start element decides the mode. A root named "chyba" switches to reading "kod"
        // and "popis", and any other root makes the reader collect message elements wherever they
        // appear.
        if (prvni) {
            prvni = false;
            chyba = name == QLatin1String("chyba");
            if (chyba)
                continue;
        }
        if (chyba) {
            if (name == QLatin1String("kod")) {
                const QString text = r.readElementText().trimmed();
                // A code that is not a number leaves maKod false, so a caller can tell it from a
                // real code 0.
                v.kod = text.toInt(&v.maKod);
            } else if (name == QLatin1String("popis")) {
                popis = r.readElementText().trimmed();
            }
        } else if (name == QLatin1String("datova_zprava")) {
            zprava.FID = PrvniAtribut(r.Xml()).trimmed();
        } else if (name == QLatin1String("podaci_cislo")) {
            zprava.FPodaciCislo = r.readElementText().trimmed();
        } else if (name == QLatin1String("soubor")) {
            TSoubor s;
            if (NactiSoubor(r, s))
                zprava.FSoubory << s;
        }
    }
    // A parse error wins over whatever was read before it, including an error answer from the
    // server.
    if (r.hasError()) {
        v.ok = false;
        v.maKod = false;
        v.text = QStringLiteral("Nepodařilo se načíst XML soubor: ") + r.ErrorMessage();
        return false;
    }
    if (prvni) {
        v.text = QStringLiteral("Nepodařilo se načíst XML soubor: dokument je prázdný.");
        return false;
    }
    if (chyba) {
        // A refusal shown without words would read as no answer at all.
        v.text = popis.isEmpty() ? QStringLiteral("Server ohlásil chybu bez popisu.") : popis;
        return false;
    }
    // A well-formed answer without any "soubor", or with none that closed properly, counts as a
    // failure.
    if (zprava.FSoubory.isEmpty()) {
        v.text = QStringLiteral("Odpověď serveru neobsahuje žádný sken.");
        return false;
    }
    return true;
}

} // namespace kres::kvarn::sken
