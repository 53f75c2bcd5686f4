/*
 * Turns the raw bytes of an import file into numbered text lines and checks and splits each line
 * into address fields. DekodujImportniSoubor picks the encoding: a leading mark selects UTF-8 or
 * UTF-16; otherwise a file free of binary bytes is tried as UTF-8 whole, and failing that its
 * lines vote between UTF-8 and Windows-1250. Quoted fields spread over several lines are joined
 * afterwards. A problem on one line goes into that line's chyba and decoding goes on; binary data
 * fills the text's chyba and leaves no lines. TUvozovky, RozdelRadek and ChybaStruktury share the
 * quoting rules that KontrolaRadku relies on when it classifies a line and produces field values.
 */
#include "addresses/ImportFile.h"

#include <QStringDecoder>

namespace kres::addr {

namespace {

// Windows-1250 for 0x80..0xFF; 0 marks the five undefined bytes.
constexpr char16_t kCp1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Indexed like the fields of a line and used only in width warnings, so the order must match
// kSirkyPoli.
const char* const kNazvyPoli[kPocetPoli] = {"oslovení", "firma",         "osoba",
                                            "ulice",    "číslo popisné", "číslo orientační",
                                            "obec",     "psč",           "ISO kód státu"};

// Tab, line breaks, form feed and the old end-of-file mark occur in text files.
bool jeBinarni(char16_t c)
{
    // Only code points below 0x20 can count as binary. Example: a NUL or an escape character
    // counts as binary, a tab does not.
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != 0x1A;
}

QString zpravaBinarni(int radek)
{
    return QStringLiteral("Soubor není textový: řádek %1 obsahuje binární data (nulové nebo řídicí znaky). "
                          "Očekává se text v kódování UTF-8, UTF-16 s BOM nebo Windows-1250.")
        .arg(radek);
}

// Splits raw bytes into lines at CR LF, LF or CR.
QList<QByteArray> radkyBajtu(const QByteArray& data)
{
    // Example: "a\r\nb\rc\n" gives "a", "b", "c". A final break adds no empty line, and an empty
    // input gives no lines.
    QList<QByteArray> out;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            out.append(data.mid(start, i - start));
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        out.append(data.mid(start));
    return out;
}

QStringList radkyTextu(const QString& text)
{
    // The same splitting as radkyBajtu, on decoded text.
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            out.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        out.append(text.mid(start));
    return out;
}

// 1-based line of the first byte that has no place in a text file; 0 when none.
int radekBinarnihoBajtu(const QByteArray& data)
{
    // Only bytes below 0x20 are looked at, so no multibyte UTF-8 or Windows-1250 byte triggers it.
    // A CR followed by LF counts one line break, at the LF. Example: "a\r\nb" followed by a NUL
    // gives 2.
    int radek = 1;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(data[i]);
        if (c >= 0x20)
            continue;
        if (c == '\n' || (c == '\r' && (i + 1 >= n || data[i + 1] != '\n'))) {
            ++radek;
            continue;
        }
        if (jeBinarni(char16_t(c)))
            return radek;
    }
    return 0;
}

QList<TImportniRadek> radkyZTextu(const QString& text)
{
    const QStringList radky = radkyTextu(text);
    QList<TImportniRadek> out;
    out.reserve(radky.size());
    for (int i = 0; i < radky.size(); ++i) {
        TImportniRadek r;
        r.cislo = i + 1;
        r.text = radky[i];
        out.append(r);
    }
    return out;
}

bool jenAscii(const QByteArray& b)
{
    // An empty line counts as ASCII.
    for (char c : b)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

bool dekodujUtf8(const QByteArray& b, QString* out)
{
    // Each call starts fresh. Invalid sequences come out as replacement characters even when false
    // is returned, and the voting path keeps that text for a flagged line.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    *out = dec.decode(b);
    return !dec.hasError();
}

TImportniText dekodujUtf16(const QByteArray& body, QStringConverter::Encoding enc, const QString& nazev)
{
    // The binary check runs on decoded characters, because UTF-16 bytes are full of zeros. One
    // binary character rejects the whole file. A decoding error marks only lines holding a
    // replacement character.
    TImportniText r;
    r.kodovani = nazev;
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    const QString text = dec.decode(body);
    const bool chybaKodovani = dec.hasError();
    const QStringList radky = radkyTextu(text);
    for (int i = 0; i < radky.size(); ++i) {
        for (QChar c : radky[i]) {
            if (jeBinarni(c.unicode())) {
                r.chyba = zpravaBinarni(i + 1);
                r.radky.clear();
                return r;
            }
        }
        TImportniRadek radek;
        radek.cislo = i + 1;
        radek.text = radky[i];
        if (chybaKodovani && radek.text.contains(QChar::ReplacementCharacter))
            radek.chyba = QStringLiteral("Řádek %1: text není platný v kódování %2.").arg(i + 1).arg(nazev);
        r.radky.append(radek);
    }
    return r;
}

} // namespace

QString DekodujWindows1250(const QByteArray& bytes, bool* ok)
{
    // Bytes below 0x80 map to the same code point, others through kCp1250. An undefined byte
    // becomes a replacement character and sets *ok to false; ok may be null. The result has one
    // character per byte.
    QString s;
    s.reserve(bytes.size());
    bool vse = true;
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        if (c < 0x80) {
            s += QChar(c);
        } else {
            const char16_t u = kCp1250[c - 0x80];
            if (!u)
                vse = false;
            s += u ? QChar(u) : QChar(QChar::ReplacementCharacter);
        }
    }
    if (ok)
        *ok = vse;
    return s;
}

namespace {

TImportniText dekodujRadky(const QByteArray& data)
{
    // Marked UTF-8: the mark is dropped, binary bytes reject the file, and a body that fails to
    // decode whole is decoded line by line so only the bad lines are flagged.
    if (data.startsWith("\xEF\xBB\xBF")) {
        TImportniText r;
        r.kodovani = QStringLiteral("UTF-8");
        const QByteArray body = data.mid(3);
        const int binarni = radekBinarnihoBajtu(body);
        if (binarni) {
            r.chyba = zpravaBinarni(binarni);
            return r;
        }
        QString cely;
        if (dekodujUtf8(body, &cely)) {
            r.radky = radkyZTextu(cely);
            return r;
        }
        const QList<QByteArray> radky = radkyBajtu(body);
        for (int i = 0; i < radky.size(); ++i) {
            TImportniRadek radek;
            radek.cislo = i + 1;
            if (!dekodujUtf8(radky[i], &radek.text))
                radek.chyba =
                    QStringLiteral("Řádek %1: text není v kódování UTF-8, ve kterém je zbytek souboru.")
                        .arg(i + 1);
            r.radky.append(radek);
        }
        return r;
    }
    // UTF-16 with a mark in either byte order; without a mark UTF-16 is not detected.
    if (data.startsWith("\xFF\xFE"))
        return dekodujUtf16(data.mid(2), QStringConverter::Utf16LE, QStringLiteral("UTF-16LE"));
    if (data.startsWith("\xFE\xFF"))
        return dekodujUtf16(data.mid(2), QStringConverter::Utf16BE, QStringLiteral("UTF-16BE"));

    TImportniText r;
    // Binary bytes reject the file before any decoding is tried.
    const int binarni = radekBinarnihoBajtu(data);
    if (binarni) {
        r.chyba = zpravaBinarni(binarni);
        return r;
    }
    // The usual case, a clean UTF-8 file, is decoded in one pass.
    {
        QString cely;
        if (dekodujUtf8(data, &cely)) {
            r.kodovani = QStringLiteral("UTF-8");
            r.radky = radkyZTextu(cely);
            return r;
        }
    }
    const QList<QByteArray> radky = radkyBajtu(data);

    // Without a mark the lines vote: text that decodes as UTF-8 beyond ASCII
    // is UTF-8, anything else came from a Windows-1250 system.
    QList<QString> utf8(radky.size());
    QList<char> platne(radky.size(), 0);
    int platnychNeAscii = 0;
    int neplatnych = 0;
    for (int i = 0; i < radky.size(); ++i) {
        platne[i] = dekodujUtf8(radky[i], &utf8[i]) ? 1 : 0;
        if (!platne[i])
            ++neplatnych;
        else if (!jenAscii(radky[i]))
            ++platnychNeAscii;
    }
    // Example: three lines valid with accents and one invalid line give UTF-8, with the invalid
    // line flagged. One valid accented line against two invalid ones gives Windows-1250.
    const bool jeUtf8 = neplatnych == 0 || platnychNeAscii >= neplatnych;
    r.kodovani = jeUtf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1250");
    for (int i = 0; i < radky.size(); ++i) {
        TImportniRadek radek;
        radek.cislo = i + 1;
        if (jeUtf8) {
            radek.text = utf8[i];
            if (!platne[i])
                radek.chyba =
                    QStringLiteral("Řádek %1: text není v kódování UTF-8, ve kterém je zbytek souboru.")
                        .arg(i + 1);
        } else {
            bool ok = true;
            radek.text = DekodujWindows1250(radky[i], &ok);
            if (!ok)
                radek.chyba =
                    QStringLiteral("Řádek %1: obsahuje znak, který v kódování Windows-1250 neexistuje.")
                        .arg(i + 1);
            else if (platne[i] && !jenAscii(radky[i]))
                radek.chyba =
                    QStringLiteral("Řádek %1: text je v kódování UTF-8, zbytek souboru ve Windows-1250.")
                        .arg(i + 1);
        }
        r.radky.append(radek);
    }
    return r;
}

// Where a line leaves its quotes, by the rules of RozdelRadek: a quote opens
// a field only at its start, "" inside stands for one.
struct TUvozovky
{
    bool uvnitr = false;
    bool zacatekPole = true;
    // The state persists between calls, so successive lines can be fed in. Example: a;"x leaves
    // uvnitr true, and a following y";b closes it.
    void Projdi(QStringView t)
    {
        const qsizetype n = t.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = t[i];
            if (uvnitr) {
                if (c == u'"') {
                    if (i + 1 < n && t[i + 1] == u'"')
                        ++i;
                    else
                        uvnitr = false;
                }
                continue;
            }
            if (zacatekPole && c == u'"') {
                uvnitr = true;
                zacatekPole = false;
                continue;
            }
            // Any character other than ';' ends the field start, so a quote after a space or
            // inside a field is plain text.
            zacatekPole = c == u';';
        }
    }
};

// A spreadsheet writes a cell with a line break as a quoted field over
// several lines; they are one address, numbered by its first line. Lines are
// joined only when the quote closes within a few lines, so a stray quote
// still spoils no more than its own line.
constexpr int kRadkuPole = 20;

QList<TImportniRadek> spojPoleSeZalomenim(const QList<TImportniRadek>& radky)
{
    QList<TImportniRadek> out;
    out.reserve(radky.size());
    for (qsizetype i = 0; i < radky.size(); ++i) {
        TImportniRadek r = radky[i];
        TUvozovky u;
        u.Projdi(r.text);
        if (r.chyba.isEmpty() && u.uvnitr) {
            QString text = r.text;
            qsizetype j = i + 1;
            for (; j < radky.size() && j - i < kRadkuPole && radky[j].chyba.isEmpty() && u.uvnitr; ++j) {
                text += u'\n';
                text += radky[j].text;
                u.Projdi(radky[j].text);
            }
            if (!u.uvnitr) {
                r.text = text;
                // The loop's ++i then moves past the consumed lines.
                i = j - 1;
            }
        }
        out.append(r);
    }
    return out;
}

} // namespace

TImportniText DekodujImportniSoubor(const QByteArray& data)
{
    // Joining runs after decoding so it sees each line's chyba.
    TImportniText r = dekodujRadky(data);
    r.radky = spojPoleSeZalomenim(r.radky);
    return r;
}

TRozdelenyRadek RozdelRadek(const QString& radek)
{
    // Example: "a""b"c;d gives a"bc and d. "a;" gives "a" and an empty field, and an empty line
    // gives one empty field.
    TRozdelenyRadek r;
    r.pole.reserve(kPocetPoli);
    const qsizetype n = radek.size();
    qsizetype i = 0;
    while (true) {
        if (i < n && radek[i] == u'"') {
            QString pole;
            ++i;
            bool uzavreno = false;
            while (i < n) {
                const qsizetype uvoz = radek.indexOf(u'"', i);
                if (uvoz < 0) {
                    pole += QStringView(radek).mid(i);
                    i = n;
                    break;
                }
                pole += QStringView(radek).mid(i, uvoz - i);
                i = uvoz + 1;
                if (i < n && radek[i] == u'"') {
                    pole += u'"';
                    ++i;
                    continue;
                }
                uzavreno = true;
                break;
            }
            // An unclosed quote keeps the rest of the line as the field.
            if (!uzavreno)
                r.neukonceneUvozovky = true;
            // Text after the closing quote belongs to the field as written.
            qsizetype konec = radek.indexOf(u';', i);
            if (konec < 0)
                konec = n;
            pole += QStringView(radek).mid(i, konec - i);
            i = konec;
            r.pole.append(pole);
        } else {
            qsizetype konec = radek.indexOf(u';', i);
            if (konec < 0)
                konec = n;
            r.pole.append(radek.mid(i, konec - i));
            i = konec;
        }
        if (i >= n)
            break;
        ++i; // the separator
    }
    return r;
}

namespace {

QString zpravaStruktury(int cislo, qsizetype poli)
{
    return QStringLiteral("Špatná struktura importovaného souboru (řádek %1 má %2 polí, očekává se %3).")
        .arg(cislo)
        .arg(poli)
        .arg(kPocetPoli);
}

} // namespace

// Lines already carrying chyba are left to KontrolaRadku. Separators inside quotes do not count.
// Only too few fields give a message; blank lines, open quotes and extra fields return empty.
// Example: a;b;"c;d" counts 3 fields.
QString ChybaStruktury(const TImportniRadek& radek)
{
    if (!radek.chyba.isEmpty())
        return {};
    const QString& t = radek.text;
    const qsizetype n = t.size();
    qsizetype poli = 1;
    bool zacatekPole = true;
    bool vUvozovkach = false;
    bool prazdny = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (prazdny && !c.isSpace())
            prazdny = false;
        if (vUvozovkach) {
            if (c == u'"') {
                if (i + 1 < n && t[i + 1] == u'"')
                    ++i;
                else
                    vUvozovkach = false;
            }
            continue;
        }
        if (zacatekPole && c == u'"') {
            vUvozovkach = true;
            zacatekPole = false;
            continue;
        }
        zacatekPole = c == u';';
        if (zacatekPole)
            ++poli;
    }
    if (prazdny || vUvozovkach || poli >= kPocetPoli)
        return {};
    return zpravaStruktury(radek.cislo, poli);
}

TKontrolaRadku KontrolaRadku(const TImportniRadek& radek, TAdresar adresar)
{
    // Checks run in order and the first hit decides: encoding error, blank line, open quote, too
    // few fields, non-blank extra fields, all fields empty, missing required values.
    TKontrolaRadku k;
    const int c = radek.cislo;
    if (!radek.chyba.isEmpty()) {
        k.druh = TKontrolaRadku::Chyba;
        k.zprava = radek.chyba;
        return k;
    }
    // A blank line (often the editor's last one) holds no address.
    if (radek.text.trimmed().isEmpty()) {
        k.druh = TKontrolaRadku::Prazdny;
        return k;
    }
    const TRozdelenyRadek r = RozdelRadek(radek.text);
    if (r.neukonceneUvozovky) {
        k.druh = TKontrolaRadku::Chyba;
        k.zprava = QStringLiteral("Řádek %1: uvozovky nejsou ukončeny.").arg(c);
        return k;
    }
    if (r.pole.size() < kPocetPoli) {
        k.druh = TKontrolaRadku::Struktura;
        k.zprava = zpravaStruktury(c, r.pole.size());
        return k;
    }
    // Extra fields are accepted only when blank, as after a trailing ';'.
    for (qsizetype i = kPocetPoli; i < r.pole.size(); ++i) {
        if (!r.pole[i].trimmed().isEmpty()) {
            k.druh = TKontrolaRadku::Chyba;
            k.zprava = QStringLiteral("Řádek %1: má %2 polí, očekává se %3 (počet oddělovačů musí být 8).")
                           .arg(c)
                           .arg(r.pole.size())
                           .arg(kPocetPoli);
            return k;
        }
    }
    bool vsePrazdne = true;
    // Tested without trimming: ";;;;;;;;" is empty, while fields holding spaces go on and fail the
    // required checks.
    for (int i = 0; i < kPocetPoli; ++i)
        vsePrazdne = vsePrazdne && r.pole[i].isEmpty();
    if (vsePrazdne) {
        k.druh = TKontrolaRadku::Prazdny;
        return k;
    }

    // The address book holds one line per field: a break inside a quoted
    // field is the spreadsheet's wrapping, a space between words.
    QStringList f = r.pole;
    // Example: "\nPraha\n1\n" becomes "Praha 1".
    for (QString& p : f) {
        while (p.endsWith(u'\n'))
            p.chop(1);
        while (p.startsWith(u'\n'))
            p.remove(0, 1);
        p.replace(u'\n', u' ');
    }
    QStringList duvody;
    if (f[1].trimmed().isEmpty() && f[2].trimmed().isEmpty())
        duvody << QStringLiteral("musí být zadaná firma, nebo osoba");
    if (f[6].trimmed().size() < 2)
        duvody << QStringLiteral("musí být zadaná obec (alespoň 2 znaky)");
    if (f[7].trimmed().isEmpty())
        duvody << QStringLiteral("musí být zadané PSČ");
    if (!duvody.isEmpty()) {
        k.druh = TKontrolaRadku::Chyba;
        k.zprava = QStringLiteral("Řádek %1: ").arg(c) + duvody.join(QStringLiteral(", ")) + QLatin1Char('.');
        return k;
    }

    const bool odesilatel = adresar == TAdresar::Odesilatele;
    QString hodnoty[kPocetPoli];
    for (int i = 0; i < kPocetPoli; ++i) {
        // Widths and warnings apply to the value after line breaks were replaced.
        hodnoty[i] = f[i].left(kSirkyPoli[i]);
        // The sender book takes neither oslovení nor the state code: no width warning for them,
        // and both values are cleared below.
        const bool importuje = !(odesilatel && (i == 0 || i == 8));
        if (importuje && f[i].size() > kSirkyPoli[i])
            k.varovani << QStringLiteral("Řádek %1: položka %2 má %3 znaků, uloží se prvních %4.")
                              .arg(c)
                              .arg(QString::fromUtf8(kNazvyPoli[i]))
                              .arg(f[i].size())
                              .arg(kSirkyPoli[i]);
    }
    if (odesilatel) {
        hodnoty[0].clear();
        hodnoty[8].clear();
    }
    k.pole = {hodnoty[0], hodnoty[1], hodnoty[2], hodnoty[3], hodnoty[4],
              hodnoty[5], hodnoty[6], hodnoty[7], hodnoty[8]};
    return k;
}

TKlicDuplicity KlicDuplicity(const QString& firma, const QString& osoba)
{
    // The firm decides when it is non-blank after trimming, otherwise the trimmed person. Example:
    // firma "  " and osoba " Jan " give a person key "Jan".
    const QString f = firma.trimmed();
    if (f.isEmpty())
        return {false, osoba.trimmed()};
    return {true, f};
}

} // namespace kres::addr
