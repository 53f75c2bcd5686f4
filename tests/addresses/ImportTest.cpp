// Reading address files and the import worker against a real database.
#include "addresses/ImportDB.h"
#include "addresses/ImportFile.h"
#include "tests/addresses/AddrTestDb.h"
#include "tests/support/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace kres::addr;
using kres::test::addr::TTestDb;

namespace {

// Builds Windows-1250 bytes by searching, for each non-ASCII character, the byte from 0x80 to 0xFF
// that the production decoder DekodujWindows1250 turns into that character, so the fixtures always
// agree with the decoder. ASCII characters below 0x80 are copied unchanged.
QByteArray cp1250(const QString& s)
{
    // Inverse of the decoder for the characters the fixtures use.
    QByteArray out;
    for (QChar c : s) {
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        bool found = false;
        // The !found condition ends the search at the first matching byte, so each character costs
        // at most 128 single-byte decodes.
        for (int b = 0x80; b < 0x100 && !found; ++b) {
            if (DekodujWindows1250(QByteArray(1, char(b))) == QString(c)) {
                out += char(b);
                found = true;
            }
        }
        // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in
        // functions returning void. A character with no byte is reported as a failure and left
        // out, so the returned bytes are shorter than the text.
        EXPECT_TRUE(found) << "no Windows-1250 byte for U+" << std::hex << int(c.unicode());
    }
    return out;
}

// Encodes each UTF-16 code unit as two bytes, low byte first when le is set, optionally preceded
// by a byte order mark. For example, 'a' (U+0061) with le becomes 61 00 and without le becomes 00
// 61. With bom false, a little-endian file of ASCII text has a zero byte on every second position.
QByteArray utf16(const QString& s, bool le, bool bom)
{
    QByteArray out;
    if (bom)
        out += le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : s) {
        const ushort u = c.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        // Each byte becomes a one-byte QByteArray built from its address and length, so a zero
        // high byte is kept rather than ending the string.
        out += le ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out;
}

// ---------------------------------------------------------------- decoding

const QString kCesky = QStringLiteral("Žluťoučký kůň;Příliš úžasný ďábel;Ňůť");

// name becomes the test name suffix, data is the raw file, kodovani is the expected encoding name,
// radku is the expected line count and prvni is the expected first line.
struct DecodeCase
{
    const char* name;
    QByteArray data;
    const char* kodovani;
    int radku;
    QString prvni;
};

class Dekodovani : public ::testing::TestWithParam<DecodeCase>
{
};

// Every case must decode without a file error or any per-line error, report the expected encoding,
// and yield the expected number of lines and first line.
TEST_P(Dekodovani, FindsEncodingAndLines)
{
    const DecodeCase& c = GetParam();
    const TImportniText t = DekodujImportniSoubor(c.data);
    EXPECT_TRUE(t.chyba.isEmpty()) << t.chyba.toStdString();
    EXPECT_EQ(t.kodovani, QString::fromUtf8(c.kodovani));
    // ASSERT stops the test here, so first() below is never called on an empty list.
    ASSERT_EQ(t.radky.size(), c.radku);
    EXPECT_EQ(t.radky.first().text, c.prvni);
    for (const TImportniRadek& r : t.radky)
        EXPECT_TRUE(r.chyba.isEmpty()) << r.chyba.toStdString();
}

// The cases fix the line rules. A final line break adds no empty line ("\r\nx\r\n" gives 2 lines).
// A lone CR also ends a line ("\r\nx\rY" gives 3). An empty line in the middle is kept ("a;b\n\nc"
// gives 3). UTF-8 is reported with or without a BOM.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dekodovani,
    ::testing::Values(DecodeCase{"Utf8Bom", "\xEF\xBB\xBF" + kCesky.toUtf8() + "\r\nx\r\n", "UTF-8", 2,
                                 kCesky},
                      DecodeCase{"Utf8Plain", kCesky.toUtf8() + "\nx", "UTF-8", 2, kCesky},
                      DecodeCase{"Utf16LeBom", utf16(kCesky + "\r\nx", true, true), "UTF-16LE", 2, kCesky},
                      DecodeCase{"Utf16BeBom", utf16(kCesky + "\nx\n", false, true), "UTF-16BE", 2, kCesky},
                      DecodeCase{"Windows1250", cp1250(kCesky) + "\r\nx\rY", "Windows-1250", 3, kCesky},
                      DecodeCase{"AsciiOnly", "a;b\n\nc", "UTF-8", 3, "a;b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file's encoding is chosen by most lines. A single line in the other encoding gets an error
// naming its 1-based number instead of being decoded wrongly, and the other lines still decode
// normally.
TEST(Dekodovani, LineInAnotherEncodingIsNamedNotGarbled)
{
    const QByteArray mixed = "Řádek;jedna\n" + cp1250("Šárka;dvě") + "\nTřetí;ř\nČtvrtý;č\n";
    const TImportniText t = DekodujImportniSoubor(mixed);
    ASSERT_EQ(t.radky.size(), 4);
    EXPECT_EQ(t.kodovani, "UTF-8");
    EXPECT_TRUE(t.radky[1].chyba.startsWith("Řádek 2:")) << t.radky[1].chyba.toStdString();
    EXPECT_TRUE(t.radky[0].chyba.isEmpty());
    EXPECT_EQ(t.radky[2].text, "Třetí;ř");

    // Mostly Windows-1250 with one UTF-8 line: that line is the odd one.
    const QByteArray mostly = cp1250("Šárka;a\nŽofie;b\n") + QByteArray("Čeněk;c\n");
    const TImportniText u = DekodujImportniSoubor(mostly);
    EXPECT_EQ(u.kodovani, "Windows-1250");
    EXPECT_EQ(u.radky[1].text, "Žofie;b");
    EXPECT_TRUE(u.radky[2].chyba.startsWith("Řádek 3:")) << u.radky[2].chyba.toStdString();
}

// Each case must fail as a whole, with the error naming the 1-based line that holds binary bytes,
// and must return no lines. The case holding UTF-16 without a BOM counts as binary because of its
// zero bytes.
TEST(Dekodovani, BinaryDataIsRefusedNamingTheLine)
{
    const struct
    {
        QByteArray data;
        int radek;
    } cases[] = {
        {QByteArray("a;b\nc;d\n\x89PNG\x00\x01\x02", 15), 3},
        {utf16("a;b;c", true, false), 1},
        {QByteArray("ok\n\x01\x02\x03\n", 7), 2},
        {QByteArray("\xEF\xBB\xBFok\nok\nx\x00y", 12), 3},
    };
    for (const auto& c : cases) {
        const TImportniText t = DekodujImportniSoubor(c.data);
        EXPECT_TRUE(t.chyba.contains(QStringLiteral("řádek %1 ").arg(c.radek))) << t.chyba.toStdString();
        EXPECT_TRUE(t.radky.isEmpty());
    }
    // An empty file and a file holding only a UTF-8 BOM both yield no lines.
    EXPECT_TRUE(DekodujImportniSoubor({}).radky.isEmpty());
    EXPECT_TRUE(DekodujImportniSoubor("\xEF\xBB\xBF").radky.isEmpty());
}

// ---------------------------------------------------------------- fields and line checks

TEST(RozdelRadek, QuotesAndSeparators)
{
    // Each case gives a raw line, the fields expected from RozdelRadek and whether an opening
    // quote was left unclosed.
    const struct
    {
        const char* radek;
        QStringList pole;
        bool neukoncene;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}, false},
        {"\"a;b\";c", {"a;b", "c"}, false},
        {"\"say \"\"hi\"\"\";x", {"say \"hi\"", "x"}, false},
        {"O'Brien;x", {"O'Brien", "x"}, false},
        {"a \"mid\" b;x", {"a \"mid\" b", "x"}, false},
        {"\"q\"tail;x", {"qtail", "x"}, false},
        {";;", {"", "", ""}, false},
        {"\"\"", {""}, false},
        {"\"open;x", {"open;x"}, true},
    };
    // Taken together, the cases show the splitting rules. A quoted field may hold ';'. A doubled
    // quote inside quotes is one quote. Quotes in the middle of an unquoted field stay literal.
    // Text after a closing quote is appended ("\"q\"tail" gives "qtail"). ";;" gives three empty
    // fields. An unclosed quote takes the rest of the line and sets neukonceneUvozovky.
    for (const auto& c : cases) {
        const TRozdelenyRadek r = RozdelRadek(QString::fromUtf8(c.radek));
        EXPECT_EQ(r.pole, c.pole) << c.radek;
        EXPECT_EQ(r.neukonceneUvozovky, c.neukoncene) << c.radek;
    }
}

// zprava is looked for in the message joined with the warnings. pole, the expected stored fields,
// is compared only when the expected kind is Ok.
struct LineCase
{
    const char* name;
    const char* radek;
    TAdresar adresar;
    TKontrolaRadku::Druh druh;
    const char* zprava; // a part of the message
    TAdresaPole pole;
};

class KontrolaRadkuTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(KontrolaRadkuTest, Classifies)
{
    const LineCase& c = GetParam();
    TImportniRadek r;
    // Line number 7 is what the expected messages, such as "řádek 7 má 8 polí", refer to.
    r.cislo = 7;
    r.text = QString::fromUtf8(c.radek);
    const TKontrolaRadku k = KontrolaRadku(r, c.adresar);
    EXPECT_EQ(k.druh, c.druh) << k.zprava.toStdString();
    EXPECT_TRUE((k.zprava + k.varovani.join('|')).contains(QString::fromUtf8(c.zprava)))
        << (k.zprava + k.varovani.join('|')).toStdString();
    if (c.druh == TKontrolaRadku::Ok) {
        EXPECT_EQ(k.pole, c.pole);
    }
    // The quick structural pass before writing must agree with the full check.
    EXPECT_EQ(ChybaStruktury(r).isEmpty(), c.druh != TKontrolaRadku::Struktura);
}

// 120 characters is over the 100-character firm limit that the OverlongFirm case expects: the line
// stays Ok with a warning and the first 100 characters are kept.
const QString k120 = QString(120, u'F');
// A full nine-field recipient line whose only oddity is the overlong firm. It is used here and in
// the worker test.
const QByteArray kDlouhaFirma = ("Pan;" + k120 + ";;Ulice;1;;Brno;60200;").toUtf8();

// Too few fields (8) is a structural error that stops a whole import, while too many (10) is an
// error for that line only. One extra empty trailing field is tolerated. A one-letter town, a
// missing firm and person, and a blank postcode are line errors. For senders, the salutation and
// country are cleared instead of checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, KontrolaRadkuTest,
    ::testing::Values(
        LineCase{"ExampleCzech",
                 "Vážená paní;Novák a syn s.r.o.;Jana Nováková;Dlouhá;12;3a;Praha 1;11000;",
                 TAdresar::Adresati,
                 TKontrolaRadku::Ok,
                 "",
                 {"Vážená paní", "Novák a syn s.r.o.", "Jana Nováková", "Dlouhá", "12", "3a", "Praha 1",
                  "11000", ""}},
        LineCase{"ExampleForeign",
                 "Sehr geehrter Herr;Müller GmbH;Hans Müller;Hauptstraße;5;;Berlin;10115;DE",
                 TAdresar::Adresati,
                 TKontrolaRadku::Ok,
                 "",
                 {"Sehr geehrter Herr", "Müller GmbH", "Hans Müller", "Hauptstraße", "5", "", "Berlin",
                  "10115", "DE"}},
        LineCase{"EightFields",
                 "a;b;c;d;e;f;Praha;11000",
                 TAdresar::Adresati,
                 TKontrolaRadku::Struktura,
                 "Špatná struktura importovaného souboru (řádek 7 má 8 polí",
                 {}},
        LineCase{"QuotedSeparatorCountsOnce",
                 "\"a;b\";x;;;;;Brno;60200",
                 TAdresar::Adresati,
                 TKontrolaRadku::Struktura,
                 "má 8 polí",
                 {}},
        LineCase{"AllEmpty", ";;;;;;;;", TAdresar::Adresati, TKontrolaRadku::Prazdny, "", {}},
        LineCase{"Blank", "   ", TAdresar::Adresati, TKontrolaRadku::Prazdny, "", {}},
        LineCase{"OneLetterTown",
                 ";Alfa;;;;;P;11000;",
                 TAdresar::Adresati,
                 TKontrolaRadku::Chyba,
                 "Řádek 7: musí být zadaná obec",
                 {}},
        LineCase{"NoFirmNoPerson",
                 "Pan;;;Ulice;1;;Brno;60200;",
                 TAdresar::Adresati,
                 TKontrolaRadku::Chyba,
                 "firma, nebo osoba",
                 {}},
        LineCase{"NoPostcode", ";Alfa;;;;;Brno; ;", TAdresar::Adresati, TKontrolaRadku::Chyba, "PSČ", {}},
        LineCase{"TooManyFields",
                 ";Alfa;;;;;Brno;60200;CZ;navic",
                 TAdresar::Adresati,
                 TKontrolaRadku::Chyba,
                 "Řádek 7: má 10 polí, očekává se 9",
                 {}},
        LineCase{"TrailingSeparator",
                 ";Alfa;;;;;Brno;60200;;",
                 TAdresar::Adresati,
                 TKontrolaRadku::Ok,
                 "",
                 {"", "Alfa", "", "", "", "", "Brno", "60200", ""}},
        LineCase{"UnterminatedQuote",
                 ";\"Alfa;;;;;Brno;60200;",
                 TAdresar::Adresati,
                 TKontrolaRadku::Chyba,
                 "uvozovky",
                 {}},
        LineCase{"OverlongFirm",
                 kDlouhaFirma.constData(),
                 TAdresar::Adresati,
                 TKontrolaRadku::Ok,
                 "Řádek 7: položka firma má 120 znaků, uloží se prvních 100",
                 {"Pan", QString(100, u'F'), "", "Ulice", "1", "", "Brno", "60200", ""}},
        LineCase{"SenderDropsSalutationAndCountry",
                 "Velmi dlouhé oslovení přes limit;Alfa;;Ulice;1;;Brno;60200;DE",
                 TAdresar::Odesilatele,
                 TKontrolaRadku::Ok,
                 "",
                 {"", "Alfa", "", "Ulice", "1", "", "Brno", "60200", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the worker

struct Beh
{
    // These are the counts read from the owner after the thread finished.
    TImportSouhrn souhrn;
    QMap<int, QString> stav; // last text per status kind
    // Each siChyba text is appended here, so tests can count file-level errors, while stav keeps
    // only the latest one.
    QStringList chyby;       // kind 0
    QStringList zpravy;
    QList<TDotazDuplicity> dotazy;
    // This starts as dtsWaiting so that a run that never finishes is visible as a wrong final
    // state.
    TThreadState konec = dtsWaiting;
};

using Odpovidac = std::function<TOdpovedDuplicity(const TDotazDuplicity&, TImportOwner&)>;

// Writes obsah to import.csv in the test database folder, unless zapsat is false as in the
// missing-file case. It then configures an owner for the given table and duplicate check and
// starts it. It waits up to 60 s for ThreadFinished before collecting the summary and state. The
// signal lambdas capture b and owner by reference, which is only valid because Spust waits for the
// thread before returning.
Beh Spust(TTestDb& db, const QByteArray& obsah, bool duplicita, Odpovidac odpovidac = {},
          const QString& tabulka = QStringLiteral("adresati"), bool zapsat = true, int davka = 0)
{
    const QString soubor = db.dir.filePath(QStringLiteral("import.csv"));
    if (zapsat) {
        EXPECT_TRUE(kres::test::WriteFile(soubor, obsah));
    }
    Beh b;
    TImportOwner owner;
    TImportParametry p;
    p.soubor = soubor;
    p.tabulka = tabulka;
    p.db = db.params;
    p.duplicita = duplicita;
    // A davka of 0 leaves the batch size at the default of TImportParametry.
    if (davka)
        p.davka = davka;
    owner.SetParametry(p);
    owner.SetResitel([&](const TDotazDuplicity& d) {
        b.dotazy << d;
        // Every duplicate question is recorded. Without a responder the answer is Ne, so the
        // stored row stays unchanged.
        return odpovidac ? odpovidac(d, owner) : TOdpovedDuplicity::Ne;
    });
    QObject::connect(&owner, &TImportOwner::SetStav, [&](int typ, const QString& text) {
        b.stav[typ] = text;
        if (typ == siChyba)
            b.chyby << text;
    });
    QObject::connect(&owner, &TImportOwner::Zprava, [&](int, const QString& t) { b.zpravy << t; });
    bool hotovo = false;
    QObject::connect(&owner, &TImportOwner::ThreadFinished, [&] { hotovo = true; });
    owner.Start();
    EXPECT_TRUE(kres::test::WaitFor([&] { return hotovo; }, 60000));
    b.souhrn = owner.Souhrn();
    b.konec = owner.State();
    return b;
}

// Returns pocet recipient lines numbered from od, each with CRLF. radky(3, 1) gives "Pan;Firma
// 3;Osoba 3;Ulice 3;3;;Praha;11000;\r\n". The house number equals the index, which the cancel test
// relies on.
QByteArray radky(int od, int pocet, const char* obec = "Praha")
{
    QByteArray out;
    for (int i = od; i < od + pocet; ++i)
        out += QStringLiteral("Pan;Firma %1;Osoba %1;Ulice %1;%1;;%2;11000;\r\n").arg(i).arg(obec).toUtf8();
    return out;
}

// Both example lines go into an empty table with the duplicate check on, so no questions are
// asked.
TEST(Import, ExampleLinesBecomeRecipients)
{
    TTestDb db;
    const Beh b = Spust(db,
                        "Vážená paní;Novák a syn s.r.o.;Jana Nováková;Dlouhá;12;3a;Praha 1;11000;\r\n"
                        "Sehr geehrter Herr;Müller GmbH;Hans Müller;Hauptstraße;5;;Berlin;10115;DE\r\n",
                        true);
    EXPECT_EQ(b.konec, dtsFinished);
    EXPECT_EQ(b.souhrn.vlozeno, 2);
    EXPECT_EQ(b.stav[siPocetZaznamu], "2");
    EXPECT_EQ(b.stav[siNaimportovano], "2");
    EXPECT_EQ(b.stav[siPocetDuplicit], "0");
    // SQLite's || yields NULL if any operand is NULL, so this expected text also shows the empty
    // country is stored as empty text.
    EXPECT_EQ(
        db.Value("SELECT osloveni||'|'||firma||'|'||osoba||'|'||ulice||'|'||cp||'|'||co||'|'||obec||'|'||psc"
                 "||'|'||iso FROM adresati WHERE firma LIKE 'Novák%'"),
        "Vážená paní|Novák a syn s.r.o.|Jana Nováková|Dlouhá|12|3a|Praha 1|11000|");
    EXPECT_EQ(db.Value("SELECT iso FROM adresati WHERE firma = 'Müller GmbH'"), "DE");
}

TEST(Import, StructuralErrorWritesNothing)
{
    TTestDb db;
    const Beh b = Spust(db, radky(1, 2) + "a;b;c;d;e;f;Praha;11000\r\n" + radky(3, 1), false);
    EXPECT_EQ(b.konec, dtsFailed);
    ASSERT_EQ(b.chyby.size(), 1);
    EXPECT_TRUE(b.chyby[0].startsWith("Špatná struktura importovaného souboru")) << b.chyby[0].toStdString();
    EXPECT_TRUE(b.chyby[0].contains("řádek 3"));
    EXPECT_EQ(db.Count("adresati"), 0);
}

TEST(Import, BadLinesAreNamedAndTheOthersImported)
{
    TTestDb db;
    const QByteArray f = radky(1, 1) +                                  // 1 ok
                         ";Navíc;;;;;Brno;60200;CZ;x\n" +               // 2 too many fields
                         ";Alfa;;;;;P;11000;\n" +                       // 3 one-letter town
                         ";;;;;;;;\n" +                                 // 4 skipped
                         kDlouhaFirma + "\n" +                          // 5 cut, imported
                         cp1250("Pan;Šťastný;;;;;Brno;60200;") + "\n" + // 6 other encoding
                         radky(7, 1);                                   // 7 ok
    const Beh b = Spust(db, f, false);
    EXPECT_EQ(b.konec, dtsFinished);
    EXPECT_EQ(b.souhrn.vlozeno, 3);
    EXPECT_EQ(b.souhrn.chyb, 3);
    EXPECT_EQ(b.stav[siPocetChyb], "3");
    EXPECT_EQ(b.stav[siPocetZaznamu], "7");
    for (const char* r : {"Řádek 2:", "Řádek 3:", "Řádek 5:", "Řádek 6:"})
        EXPECT_TRUE(
            std::any_of(b.zpravy.begin(), b.zpravy.end(), [&](const QString& z) { return z.startsWith(r); }))
            << r << " in " << b.zpravy.join('\n').toStdString();
    EXPECT_FALSE(b.zpravy.join('\n').contains("Řádek 4"));
    // Ordering by id and taking 8 characters shows the stored order: Firma 1, the truncated firm
    // (FFFFFFFF), then Firma 7.
    EXPECT_EQ(
        db.Value("SELECT group_concat(f, ',') FROM (SELECT substr(firma, 1, 8) AS f FROM adresati ORDER BY "
                 "adresati_id)"),
        "Firma 1,FFFFFFFF,Firma 7");
    EXPECT_EQ(db.Value("SELECT length(firma) FROM adresati WHERE firma LIKE 'FFF%'"), "100");
}

TEST(Import, UnusableFilesStopWithAClearMessage)
{
    const struct
    {
        const char* name;
        QByteArray data;
        bool zapsat;
        const char* zprava;
    } cases[] = {
        {"empty", "", true, "Soubor je prázdný"},
        {"missing", "", false, "Nepodařilo se otevřít soubor"},
        {"binary", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12) + radky(1, 2), true,
         "Soubor není textový: řádek 1 obsahuje binární data"},
        {"utf16NoBom", utf16(QString::fromUtf8(radky(1, 2)), true, false), true,
         "řádek 1 obsahuje binární data"},
    };
    // Each case uses a fresh database and must fail with exactly one error containing the expected
    // text, and must write nothing.
    for (const auto& c : cases) {
        TTestDb db;
        const Beh b = Spust(db, c.data, true, {}, "adresati", c.zapsat);
        EXPECT_EQ(b.konec, dtsFailed) << c.name;
        ASSERT_EQ(b.chyby.size(), 1) << c.name;
        EXPECT_TRUE(b.chyby[0].contains(QString::fromUtf8(c.zprava)))
            << c.name << ": " << b.chyby[0].toStdString();
        EXPECT_EQ(db.Count("adresati"), 0) << c.name;
    }
}

TEST(Import, QuotesSemicolonsAndForeignEncodingsAreStoredExactly)
{
    TTestDb db;
    // A quoted firm with doubled quotes and a semicolon, an apostrophe in a name and a quoted
    // street containing ';'.
    const QString radek1 =
        QStringLiteral("Vážený pane;\"Kovo \"\"U Lípy\"\"; s.r.o.\";O'Neil;\"Ulice; 2\";1;2;Brno;"
                       "60200;");
    const QString radek2 = QStringLiteral("Paní;Žluťoučký kůň d'Arc;;Ďáblova;3;;Ústí nad Labem;40001;SK");
    // Each encoding gets its own TTestDb, so the lookups by adresati_id 1 and 2 see a fresh table
    // every time.
    for (const QByteArray& data : {radek1.toUtf8() + "\n" + radek2.toUtf8(), cp1250(radek1 + "\r\n" + radek2),
                                   utf16(radek1 + "\r\n" + radek2, true, true)}) {
        TTestDb d;
        const Beh b = Spust(d, data, false);
        ASSERT_EQ(b.souhrn.vlozeno, 2) << b.chyby.join('|').toStdString();
        EXPECT_EQ(d.Value("SELECT firma||'|'||osoba||'|'||ulice FROM adresati WHERE adresati_id = 1"),
                  "Kovo \"U Lípy\"; s.r.o.|O'Neil|Ulice; 2");
        EXPECT_EQ(
            d.Value("SELECT firma||'|'||ulice||'|'||obec||'|'||iso FROM adresati WHERE adresati_id = 2"),
            "Žluťoučký kůň d'Arc|Ďáblova|Ústí nad Labem|SK");
    }
}

TEST(Import, AQuotedFieldMayHoldALineBreak)
{
    // As a spreadsheet saves cells with line breaks: lines 1 to 4 are one
    // address. A stray quote (line 6) still spoils only its own line.
    const QString text =
        QStringLiteral("Pan;\"Alfa s.r.o.\r\nodbor účtárny\";\"Jan\nNovák\n\";Dlouhá;1;;Brno;60200;\r\n") +
        QString::fromUtf8(radky(5, 1)) + QStringLiteral(";\"Beta;;;;;Brno;60200;\r\n") +
        QString::fromUtf8(radky(7, 1));
    for (const QByteArray& data : {text.toUtf8(), cp1250(text), utf16(text, true, true)}) {
        TTestDb db;
        const Beh b = Spust(db, data, false);
        EXPECT_EQ(b.konec, dtsFinished) << b.chyby.join('|').toStdString();
        EXPECT_EQ(b.souhrn.vlozeno, 3);
        EXPECT_EQ(b.souhrn.chyb, 1);
        EXPECT_EQ(b.stav[siPocetZaznamu], "4");
        EXPECT_TRUE(b.zpravy.join('\n').contains("Řádek 6: uvozovky nejsou ukončeny"))
            << b.zpravy.join('\n').toStdString();
        EXPECT_EQ(db.Value("SELECT firma||'|'||osoba||'|'||ulice FROM adresati WHERE adresati_id = 1"),
                  "Alfa s.r.o. odbor účtárny|Jan Novák|Dlouhá");
        EXPECT_EQ(db.Value("SELECT group_concat(firma, ',') FROM adresati WHERE adresati_id > 1"),
                  "Firma 5,Firma 7");
    }
}

// The fourth line has no firm, so the person identifies the duplicate.
TEST(Import, SameFileTwiceOffersEveryFirmAndNoLeavesTheBookAlone)
{
    TTestDb db;
    const QByteArray f = radky(1, 3) + ";;Jen Osoba;Ulice;1;;Brno;60200;\n";
    // The first run fills the table. The second run with the same file must ask once per line, and
    // the default Ne leaves every row as it was.
    ASSERT_EQ(Spust(db, f, true).souhrn.vlozeno, 4);
    const QString pred = db.Value(
        "SELECT group_concat(r, ',') FROM (SELECT adresati_id||firma||osoba||obec AS r FROM adresati "
        "ORDER BY adresati_id)");

    const Beh b = Spust(db, f, true);
    EXPECT_EQ(b.dotazy.size(), 4);
    EXPECT_EQ(b.souhrn.duplicit, 4);
    EXPECT_EQ(b.stav[siPocetDuplicit], "4");
    EXPECT_EQ(b.souhrn.Naimportovano(), 0);
    EXPECT_EQ(
        db.Value(
            "SELECT group_concat(r, ',') FROM (SELECT adresati_id||firma||osoba||obec AS r FROM adresati "
            "ORDER BY adresati_id)"),
        pred);
    ASSERT_FALSE(b.dotazy.isEmpty());
    // radek is the 1-based file line, importovany holds the values from the file and aktualni
    // holds the stored row.
    EXPECT_EQ(b.dotazy[0].radek, 1);
    EXPECT_EQ(b.dotazy[0].importovany.firma, "Firma 1");
    EXPECT_EQ(b.dotazy[0].aktualni.ulice, "Ulice 1");
    // Without a firm the person is the key.
    EXPECT_EQ(b.dotazy[3].aktualni.osoba, "Jen Osoba");
}

// The answers are used in question order, and value(n++, O::Ne) gives Ne after the list runs out.
// AnoVsem or NeVsem ends the questions and applies that answer to the remaining duplicates, so
// only dotazu questions are asked. The count stays 4 because Ano updates the row.
TEST(Import, DuplicateAnswers)
{
    using O = TOdpovedDuplicity;
    const struct
    {
        const char* name;
        QList<O> odpovedi;
        int dotazu;
        const char* obce; // town of Firma 1..4 afterwards
    } cases[] = {
        {"YesNoYesNo", {O::Ano, O::Ne, O::Ano, O::Ne}, 4, "Nová,Praha,Nová,Praha"},
        {"YesToAll", {O::AnoVsem}, 1, "Nová,Nová,Nová,Nová"},
        {"NoThenNoToAll", {O::Ne, O::NeVsem}, 2, "Praha,Praha,Praha,Praha"},
        {"YesThenYesToAll", {O::Ano, O::AnoVsem}, 2, "Nová,Nová,Nová,Nová"},
    };
    for (const auto& c : cases) {
        TTestDb db;
        Spust(db, radky(1, 4), false);
        int n = 0;
        const Beh b = Spust(db, radky(1, 4, "Nová"), true, [&](const TDotazDuplicity&, TImportOwner&) {
            return c.odpovedi.value(n++, O::Ne);
        });
        EXPECT_EQ(b.dotazy.size(), c.dotazu) << c.name;
        EXPECT_EQ(b.souhrn.duplicit, 4) << c.name;
        EXPECT_EQ(db.Count("adresati"), 4) << c.name;
        EXPECT_EQ(
            db.Value("SELECT group_concat(obec, ',') FROM (SELECT obec FROM adresati ORDER BY adresati_id)"),
            c.obce)
            << c.name;
    }
}

// With the check off, the second import of the same lines inserts new rows instead of asking.
TEST(Import, WithoutTheCheckDuplicatesAreInserted)
{
    TTestDb db;
    Spust(db, radky(1, 2), false);
    const Beh b = Spust(db, radky(1, 2), false);
    EXPECT_TRUE(b.dotazy.isEmpty());
    EXPECT_EQ(db.Count("adresati"), 4);
}

TEST(Import, CancelKeepsCommittedLinesAndNoHalfLine)
{
    TTestDb db;
    db.AddRecipient("Firma 1500", "", "Stará");
    const Beh b = Spust(db, radky(1, 3000), true, [](const TDotazDuplicity&, TImportOwner& owner) {
        owner.Stop();
        return TOdpovedDuplicity::Ano;
    });
    EXPECT_EQ(b.konec, dtsAborted);
    EXPECT_TRUE(b.souhrn.preruseno);
    EXPECT_EQ(b.souhrn.posledniRadek, 1500);
    EXPECT_EQ(b.souhrn.vlozeno, 1499);
    EXPECT_EQ(b.souhrn.aktualizovano, 1);
    EXPECT_EQ(b.stav[siNaimportovano], "1500");
    EXPECT_EQ(db.Count("adresati"), 1500);
    EXPECT_EQ(db.Value("SELECT obec FROM adresati WHERE firma = 'Firma 1500'"), "Praha");
    // Every stored row is one whole line of the file.
    EXPECT_EQ(
        db.Count(
            "adresati WHERE firma <> 'Firma ' || cp OR osoba <> 'Osoba ' || cp OR ulice <> 'Ulice ' || cp "
            "OR obec <> 'Praha' OR psc <> '11000'"),
        0);
    EXPECT_EQ(db.Count("adresati WHERE CAST(cp AS INTEGER) > 1500"), 0);
    EXPECT_TRUE(b.zpravy.join('\n').contains("přerušen po řádku 1500"));
}

TEST(Import, AFailingStatementDoesNotStopTheOthers)
{
    TTestDb db;
    db.conn.Exec("CREATE TRIGGER zakaz BEFORE INSERT ON adresati WHEN new.firma = 'Firma 2' "
                 "BEGIN SELECT RAISE(ABORT, 'zakázaná firma'); END;");
    const Beh b = Spust(db, radky(1, 3), false);
    EXPECT_EQ(b.konec, dtsFinished);
    EXPECT_EQ(b.souhrn.vlozeno, 2);
    EXPECT_EQ(b.souhrn.chyb, 1);
    ASSERT_EQ(b.zpravy.size(), 1);
    EXPECT_TRUE(b.zpravy[0].startsWith("Řádek 2: Chyba při importu. Překontrolujte si strukturu souboru."))
        << b.zpravy[0].toStdString();
    EXPECT_EQ(
        db.Value("SELECT group_concat(firma, ',') FROM (SELECT firma FROM adresati ORDER BY adresati_id)"),
        "Firma 1,Firma 3");
}

TEST(Import, ATransactionTheEngineDropsIsReportedNotCounted)
{
    TTestDb db;
    db.conn.Exec("CREATE TRIGGER zahod BEFORE INSERT ON adresati WHEN new.firma = 'Firma 4' "
                 "BEGIN SELECT RAISE(ROLLBACK, 'transakce zrušena'); END;");
    const Beh b = Spust(db, radky(1, 5), false, {}, "adresati", true, 2);
    EXPECT_EQ(b.konec, dtsFailed);
    ASSERT_EQ(b.chyby.size(), 1);
    EXPECT_TRUE(b.chyby[0].contains("Řádky 3–4 nebyly zapsány")) << b.chyby[0].toStdString();
    EXPECT_EQ(b.souhrn.vlozeno, 2);
    EXPECT_EQ(
        db.Value("SELECT group_concat(firma, ',') FROM (SELECT firma FROM adresati ORDER BY adresati_id)"),
        "Firma 1,Firma 2");
}

// The sender with id 41 is the duplicate and is updated after Ano, while the new sender takes id
// 42. The salutation is not stored (NULL is shown as '-'), and the over-long postcode is expected
// to keep only its first five characters.
TEST(Import, SendersSkipSalutationAndCountry)
{
    TTestDb db;
    db.AddSender(41, "Stará firma");
    const QByteArray f = "Pane;Nový odesílatel;Jan;Dlouhá;1;2;Brno;60200;DE\n"
                         "Pane;Stará firma;Eva;Krátká;3;;Ostrava;7020012345;DE\n";
    const Beh b = Spust(
        db, f, true,
        [](const TDotazDuplicity& d, TImportOwner&) {
            EXPECT_EQ(d.adresar, TAdresar::Odesilatele);
            EXPECT_EQ(d.aktualni.firma, "Stará firma");
            return TOdpovedDuplicity::Ano;
        },
        "odesilatele");
    EXPECT_EQ(b.souhrn.vlozeno, 1);
    EXPECT_EQ(b.souhrn.aktualizovano, 1);
    EXPECT_EQ(
        db.Value("SELECT odesilatele_id||'|'||ifnull(osloveni,'-')||'|'||firma||'|'||psc FROM odesilatele "
                 "WHERE firma = 'Nový odesílatel'"),
        "42|-|Nový odesílatel|60200");
    EXPECT_EQ(db.Value("SELECT osoba||'|'||obec||'|'||psc FROM odesilatele WHERE odesilatele_id = 41"),
              "Eva|Ostrava|70200");
}

} // namespace
