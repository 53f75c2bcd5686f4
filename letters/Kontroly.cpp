/*
 * Provides the field checks and messages shared by the item pages, together with file-name
 * cleaning and new item keys. The barcode, sender and recipient checks each test one field group.
 * The two address checks first run the common company/person and town rules, then their own
 * postcode rule, and fill a `TKontrolaAdresy` with the first failing message and the fields to
 * mark red. `CistyNazev` and `VytvorKlic` do not depend on the checks.
 */
#include "letters/Kontroly.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace kres::letters {

namespace {

// Trims characters up to and including the space at both ends.
QString TrimCtl(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

} // namespace

bool KontrolaCarovehoKodu(const QString& text)
{
    const QString t = TrimCtl(text);
    // An empty or blank barcode is accepted. Otherwise spaces inside it are allowed, because only
    // characters below 0x20 or above 0x7E fail.
    if (t.isEmpty())
        return true;
    for (QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

QString MsgCarovyKod()
{
    QString znaky;
    // Lists the characters 0x21 to 0x7E except '&'. The space is named in words in front of them.
    for (char16_t c = 0x21; c <= 0x7E; ++c)
        if (c != u'&')
            znaky += QChar(c);
    return QStringLiteral("Čárový kód musí obsahovat pouze tisknutelné znaky:\n (mezera)") + znaky;
}

QString HintCarovyKod()
{
    return QStringLiteral("Údaj, který se převede na čárový kód, který se vytiskne nad adresu příjemce.");
}

bool ZakladniKontrolaAdresy(const QString& firma, const QString& osoba, const QString& obec,
                            TKontrolaAdresy& k)
{
    const bool bezFirmy = firma.trimmed().isEmpty();
    const bool bezOsoby = osoba.trimmed().isEmpty();
    if (bezFirmy && bezOsoby) {
        k.ok = false;
        k.zprava = QStringLiteral("Musí být zadaná firma, nebo osoba");
        k.cervena = {paFirma, paOsoba};
        return false;
    }
    // The town needs at least two characters after trimming.
    if (obec.trimmed().size() < 2) {
        k.ok = false;
        k.zprava = QStringLiteral("Musí být zadaná obec");
        k.cervena = {paObec};
        return false;
    }
    return true;
}

TKontrolaAdresy KontrolaOdesilatele(const QString& firma, const QString& osoba, const QString& obec,
                                    const QString& psc)
{
    TKontrolaAdresy k;
    if (!ZakladniKontrolaAdresy(firma, osoba, obec, k))
        return k;
    if (psc.trimmed().size() != 5) {
        k.ok = false;
        k.zprava = QStringLiteral("PSČ musí mít pět znaků");
        k.cervena = {paPsc};
    }
    return k;
}

TKontrolaAdresy KontrolaAdresata(const QString& firma, const QString& osoba, const QString& obec,
                                 const QString& psc, bool statVybran)
{
    TKontrolaAdresy k;
    if (!ZakladniKontrolaAdresy(firma, osoba, obec, k))
        return k;
    const QString p = psc.trimmed();
    // Without a chosen country the postcode must have exactly five characters; with one, any
    // non-empty postcode passes.
    if (!statVybran && p.size() != 5) {
        k.ok = false;
        k.zprava = QStringLiteral("PSČ musí mít pět znaků");
        k.cervena = {paPsc};
    } else if (statVybran && p.isEmpty()) {
        k.ok = false;
        k.zprava = QStringLiteral("Musí být zadané PSČ");
        k.cervena = {paPsc};
    }
    return k;
}

bool KontrolaZahranici(bool domaciKategorie, bool statVybran)
{
    return domaciKategorie || statVybran;
}

QString MsgZahranici()
{
    return QStringLiteral("U zahraničního podání musí být vybrán ISO kód státu!");
}

QString CistyNazev(const QString& fileName, int limit)
{
    static const QString kNahrazovane = QStringLiteral("\t\n\r \"*/:<>?\\|");
    QString s;
    s.reserve(fileName.size());
    for (QChar c : fileName) {
        if (kNahrazovane.contains(c)) {
            // Runs of replaced characters end up as one space.
            const bool poMezere = !s.isEmpty() && (s.back() == u' ' || s.back() == u'*');
            s += poMezere ? u'*' : u' ';
        } else {
            s += c;
        }
    }
    s.remove(u'*');
    s = TrimCtl(s);
    if (s.size() <= limit)
        return s;

    // Shortened: the stem is cut, the extension kept.
    const QString suffix = QFileInfo(s).suffix();
    const qsizetype extLen = suffix.isEmpty() ? 0 : suffix.size() + 1;
    // The extension is kept only when it and its dot take less than half the limit. Example:
    // "report final.pdf" with limit 10 keeps ".pdf" (4 < 5) and cuts the stem to "report", giving
    // "report.pdf".
    if (extLen == 0 || extLen >= limit / 2) {
        QString r = s.left(limit);
        // A cut that ends on a high surrogate would leave half a character, so that unit is
        // dropped.
        if (!r.isEmpty() && r.back().isHighSurrogate())
            r.chop(1);
        return r;
    }
    QString stem = s.left(s.size() - extLen).left(limit - extLen);
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    stem = TrimCtl(stem);
    return stem + s.right(extLen);
}

QString VytvorKlic(const QDateTime& now)
{
    static const char kPismena[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Twelve digits of time plus five random letters and ".xml" give a 21-character key.
    QString key = now.toString(QStringLiteral("yyMMddHHmmss"));
    for (int i = 0; i < 5; ++i)
        key += QChar::fromLatin1(kPismena[QRandomGenerator::global()->bounded(52)]);
    return key + QStringLiteral(".xml");
}

} // namespace kres::letters
