// Rules of the letter items that need no files or database: sheets, names,
// barcode, addresses, the amount in words and the money-order boxes.
#include "letters/CastkaSlovy.h"
#include "letters/Kontroly.h"
#include "letters/PdfPrilohy.h"
#include "letters/PoukazkaPole.h"
#include "letters/Zasilka.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <ostream>

// Gives googletest a readable form of QString values in failure messages, converted with
// toStdString and put in double quotes so leading or trailing spaces stay visible.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kres::letters;

// The cases pin how Sheets counts: side 0 and side 2 give one sheet per page, and side 1 gives
// (pages + 1) / 2, e.g. 55 pages give 28 and 111 give 56. With side 1, zero pages still give one
// sheet, while side 0 gives none.
TEST(LettersRules, SheetsForPagesAndSide)
{
    const struct
    {
        int pages, side, sheets;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {56, 0, 56}, {0, 1, 1},   {1, 1, 1},    {2, 1, 1},
                 {3, 1, 2}, {4, 1, 2}, {55, 1, 28}, {56, 1, 28}, {111, 1, 56}, {7, 2, 7}};
    // Each failure names the page count and side of the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(Sheets(c.pages, c.side), c.sheets) << c.pages << " pages, side " << c.side;
}

TEST(LettersRules, CleanedFileNames)
{
    const struct
    {
        const char* in;
        // The greatest length the cleaned name may have.
        int limit;
        const char* out;
    } cases[] = {
        {"dopis.pdf", 98, "dopis.pdf"},
        {"  faktura  2024 .pdf", 98, "faktura 2024 .pdf"},
        {"a:b*c?d.pdf", 98, "a b c d.pdf"},
        {"a :* /b.pdf", 98, "a b.pdf"},
        {"\"smlouva\" <nová>|verze\\2.pdf", 98, "smlouva nová verze 2.pdf"},
        {"tab\tnew\nline\r.pdf", 98, "tab new line .pdf"},
        {"***", 98, ""},
        {"Řízení; výpověď & spol.pdf", 98, "Řízení; výpověď & spol.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CistyNazev(QString::fromUtf8(c.in), c.limit), QString::fromUtf8(c.out)) << c.in;
}

// The stem alone is over 120 characters, so with ".pdf" it is longer than both kLimitSoubor and
// kLimitSouborDodzak. Each limit must cut the middle of the name while keeping its start and its
// extension.
TEST(LettersRules, LongNamesAreShortenedKeepingTheExtension)
{
    const QString stem = QStringLiteral("Vyúčtování služeb za rok 2024 ") + QString(120, u'x');
    for (int limit : {kLimitSoubor, kLimitSouborDodzak}) {
        const QString n = CistyNazev(stem + QStringLiteral(".pdf"), limit);
        EXPECT_LE(n.size(), limit);
        EXPECT_TRUE(n.endsWith(QStringLiteral(".pdf"))) << n.toStdString();
        EXPECT_TRUE(n.startsWith(QStringLiteral("Vyúčtování služeb")));
    }
    // A name that only just fits is left alone.
    const QString fits = QString(96, u'a') + QStringLiteral(".pdf");
    // 96 letters plus ".pdf" is exactly 100, so the limit 100 leaves the name whole. The limit 98
    // must take two letters off the stem instead of cutting into ".pdf".
    EXPECT_EQ(CistyNazev(fits, 100), fits);
    EXPECT_EQ(CistyNazev(fits, 98).size(), 98);
    EXPECT_TRUE(CistyNazev(fits, 98).endsWith(QStringLiteral(".pdf")));
    // No extension: plainly cut.
    EXPECT_EQ(CistyNazev(QString(150, u'b'), 98), QString(98, u'b'));
    // A letter outside the basic plane is not split.
    const QString emoji = QString(97, u'c') + QString::fromUtf8("\xF0\x9F\x93\xA8") + QStringLiteral(".pdf");
    // 97 letters, a two-unit surrogate pair and ".pdf" make 103 UTF-16 units, over the limit of
    // 100. The unit just before ".pdf" must not be a high surrogate left without its low half.
    const QString cut = CistyNazev(emoji, 100);
    EXPECT_FALSE(cut[cut.size() - 5].isHighSurrogate());
}

// The cases pin KontrolaCarovehoKodu. Empty or blank text passes, as do printable ASCII including
// '&', '<', '>' and '"', and spaces at either end. Non-ASCII letters, a tab and the DEL character
// fail.
TEST(LettersRules, Barcode)
{
    const struct
    {
        const char* text;
        bool ok;
    } cases[] = {{"", true},
                 {"     ", true},
                 {"ABC-123/45", true},
                 {"  RR123456789CZ  ", true},
                 {"a&b <c> \"d\"", true},
                 {"Čárový kód", false},
                 {"tab\tinside", false},
                 {"\x7f", false}};
    for (const auto& c : cases)
        EXPECT_EQ(KontrolaCarovehoKodu(QString::fromUtf8(c.text)), c.ok) << c.text;

    // The message has a heading line and a second line listing the allowed characters. The space
    // is shown as " (mezera)", and the list runs from '!' to '~' with '&' not among them.
    const QStringList lines = MsgCarovyKod().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Čárový kód musí obsahovat pouze tisknutelné znaky:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" (mezera)!\"#$%'()")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("xyz{|}~")));
    EXPECT_FALSE(lines[1].contains(u'&'));
}

TEST(LettersRules, SenderAndRecipientChecks)
{
    const QString firma = QStringLiteral("Alfa s.r.o.");
    // One address check. odesilatel picks the sender check over the recipient check, statVybran is
    // passed only to the recipient check, and cervena lists the fields the result marks red.
    struct Case
    {
        bool odesilatel;
        QString firma, osoba, obec, psc;
        bool statVybran;
        QString zprava;
        QList<TPoleAdresy> cervena;
    };
    const QString nikdo = QStringLiteral("Musí být zadaná firma, nebo osoba");
    const QString obec = QStringLiteral("Musí být zadaná obec");
    const QString pet = QStringLiteral("PSČ musí mít pět znaků");
    const QString zadne = QStringLiteral("Musí být zadané PSČ");
    // The cases pin these rules. Firm and person both blank, or spaces only, fails and marks both
    // fields. A municipality that trims to a single letter (" B ") counts as missing. A sender's
    // PSČ must be five characters after trimming, so "602" fails and " 60200 " passes. A recipient
    // with a country selected fails only on a blank PSČ, so "101" passes.
    const Case cases[] = {
        {true, firma, {}, QStringLiteral("Brno"), QStringLiteral("60200"), true, {}, {}},
        {true,
         QStringLiteral("  "),
         QStringLiteral(" "),
         QStringLiteral("Brno"),
         QStringLiteral("60200"),
         true,
         nikdo,
         {paFirma, paOsoba}},
        {true,
         {},
         QStringLiteral("Jan"),
         QStringLiteral(" B "),
         QStringLiteral("60200"),
         true,
         obec,
         {paObec}},
        {true, firma, {}, QStringLiteral("Brno"), QStringLiteral("602"), true, pet, {paPsc}},
        {true, firma, {}, QStringLiteral("Brno"), QStringLiteral(" 60200 "), true, {}, {}},
        // A recipient's postcode only has to be there once a country is selected.
        {false, firma, {}, QStringLiteral("Wien"), QStringLiteral("101"), true, {}, {}},
        {false, firma, {}, QStringLiteral("Wien"), QStringLiteral("   "), true, zadne, {paPsc}},
        {false, firma, {}, QStringLiteral("Praha"), QStringLiteral("110"), false, pet, {paPsc}},
        {false, firma, {}, QStringLiteral("Praha"), QStringLiteral("11000"), false, {}, {}},
    };
    for (const Case& c : cases) {
        const TKontrolaAdresy k = c.odesilatel
                                      ? KontrolaOdesilatele(c.firma, c.osoba, c.obec, c.psc)
                                      : KontrolaAdresata(c.firma, c.osoba, c.obec, c.psc, c.statVybran);
        // ok must be false exactly when a message is expected. The PSČ is printed to tell the
        // cases apart.
        EXPECT_EQ(k.ok, c.zprava.isEmpty()) << c.psc.toStdString();
        EXPECT_EQ(k.zprava, c.zprava);
        EXPECT_EQ(k.cervena, c.cervena);
    }
    // KontrolaZahranici is false only when both arguments are false, as far as these three
    // combinations show.
    EXPECT_FALSE(KontrolaZahranici(false, false));
    EXPECT_TRUE(KontrolaZahranici(false, true));
    EXPECT_TRUE(KontrolaZahranici(true, false));
}

// VytvorKlic writes the time as two-digit year, month, day, hour, minute and second, then five
// letters, then ".xml". 2024-03-07 09:05:02 gives "240307090502" followed by the letters.
TEST(LettersRules, ItemKey)
{
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 2));
    const QString k = VytvorKlic(t);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^240307090502[a-zA-Z]{5}\\.xml$")).match(k).hasMatch())
        << k.toStdString();
    // Keys of the same second still differ.
    QSet<QString> keys;
    // The time is fixed, so only the five letters can tell these 200 keys apart.
    for (int i = 0; i < 200; ++i)
        keys.insert(VytvorKlic(t));
    EXPECT_EQ(keys.size(), 200);
}

// The cases pin CastkaSlovy. Words are joined without spaces. 1 reads "jedna" alone but "jeden"
// before tisíc and "jedno" before sto. Thousands take "tisíce" after 2 and "tisíc" after 5, 15, 21
// or 45. Millions go milion, miliony, milionů for 1, 3 and 25. Zero, empty and non-numeric text
// give an empty string.
TEST(LettersRules, AmountInWords)
{
    const struct
    {
        const char* castka;
        const char* slova;
    } cases[] = {
        {"0", ""},
        {"", ""},
        {"1", "jedna"},
        {"2", "dvě"},
        {"5", "pět"},
        {"11", "jedenáct"},
        {"21", "dvacetjedna"},
        {"100", "jednosto"},
        {"125", "jednostodvacetpět"},
        {"500", "pětset"},
        {"1000", "jedentisíc"},
        {"2001", "dvatisícejedna"},
        {"15000", "patnácttisíc"},
        {"21000", "dvacetjedentisíc"},
        {"45000", "čtyřicetpěttisíc"},
        {"1000000", "jedenmilion"},
        {"3000000", "třimiliony"},
        {"25000000", "dvacetpětmilionů"},
        {"99999999", "devadesátdevětmilionůdevětsetdevadesátdevěttisícdevětsetdevadesátdevět"},
        // Haléře are not spelled; the crowns are, whichever separator is used.
        {"125,50", "jednostodvacetpět"},
        {"1000.99", "jedentisíc"},
        {"0,50", ""},
        {"abc", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CastkaSlovy(QString::fromUtf8(c.castka)), QString::fromUtf8(c.slova)) << c.castka;

    // The words for 77777777 are longer than 35 characters, so RozdelSlova must split them. The
    // first part takes exactly the first 35 characters and the second part takes the rest, so
    // together they rebuild the text.
    const QString dlouha = CastkaSlovy(QStringLiteral("77777777"));
    ASSERT_GT(dlouha.size(), 35);
    const auto [prvni, druhy] = RozdelSlova(dlouha);
    EXPECT_EQ(prvni.size(), 35);
    EXPECT_EQ(prvni + druhy, dlouha);
    const QString presne = QString(35, u'a');
    // A text of exactly 35 characters stays whole, and the second part is empty.
    EXPECT_EQ(RozdelSlova(presne), qMakePair(presne, QString()));
}

TEST(LettersRules, MoneyOrderBoxes)
{
    // QStringList(count) starts the boxes with count empty strings. right = true aligns the value
    // to the last box.
    auto spread = [](int count, const QString& value, bool right) {
        QStringList boxes(count);
        rozlozEdtPole(boxes, value, right);
        return boxes;
    };
    // 500 in the amount's 8 boxes fills boxes 5, 6 and 7.
    QStringList castka = spread(8, QStringLiteral("500"), true);
    EXPECT_EQ(castka, (QStringList{{}, {}, {}, {}, {}, "5", "0", "0"}));
    // With false, SpojPole joins the filled boxes and ignores the empty ones.
    EXPECT_EQ(SpojPole(castka, false), QStringLiteral("500"));
    // A longer value than the boxes keeps its last characters.
    EXPECT_EQ(SpojPole(spread(4, QStringLiteral("123456"), true), false), QStringLiteral("3456"));

    // Aligned left, the characters 'q' are not written into the boxes, so all ten stay empty.
    // SpojPole with true reads each empty box back as 'q', which restores the value.
    QStringList vs = spread(10, QStringLiteral("qqqqqqqqqq"), false);
    EXPECT_EQ(vs, QStringList(10));
    EXPECT_EQ(SpojPole(vs, true), QStringLiteral("qqqqqqqqqq"));
    vs = spread(10, QStringLiteral("123"), false);
    EXPECT_EQ(SpojPole(vs, true), QStringLiteral("123qqqqqqq"));
    EXPECT_EQ(SymbolNahled(vs), QStringLiteral("123"));
    // The middle 'q' leaves box 1 empty, and it reads back as 'q' among the digits.
    vs = spread(10, QStringLiteral("1q3"), false);
    EXPECT_EQ(SpojPole(vs, true), QStringLiteral("1q3qqqqqqq"));
    EXPECT_EQ(SpojPole(spread(4, QStringLiteral("0308"), false), false), QStringLiteral("0308"));
    // Boxes the value does not reach keep what they had.
    QStringList kept{"9", "9", "9", "9"};
    rozlozEdtPole(kept, QStringLiteral("12"), false);
    EXPECT_EQ(kept, (QStringList{"1", "2", "9", "9"}));

    // UcetRadek joins prefix-number/bank code. An empty prefix drops the '-', and an empty bank
    // code drops the '/'.
    EXPECT_EQ(UcetRadek(QStringLiteral("19"), QStringLiteral("2000145399"), QStringLiteral("0800")),
              QStringLiteral("19-2000145399/0800"));
    EXPECT_EQ(UcetRadek({}, QStringLiteral("2000145399"), QStringLiteral("0800")),
              QStringLiteral("2000145399/0800"));
    EXPECT_EQ(UcetRadek({}, QStringLiteral("123"), {}), QStringLiteral("123"));

    TPoukazka pk;
    pk.PK_varsymbol = QStringLiteral("42");
    // DoplnSymboly leaves the given variable symbol as it is. It fills the empty specific symbol
    // with ten 'q' and the constant symbol with four 'q'.
    pk.DoplnSymboly();
    EXPECT_EQ(pk.PK_varsymbol.str(), QStringLiteral("42"));
    EXPECT_EQ(pk.PK_specsymbol.str(), QStringLiteral("qqqqqqqqqq"));
    EXPECT_EQ(pk.PK_konstsymbol.str(), QStringLiteral("qqqq"));
    // Assigning 40 characters to the purpose field keeps only 25.
    pk.PK_ucelplatby = QString(40, u'u');
    EXPECT_EQ(pk.PK_ucelplatby.str().size(), 25);
    // Hodnoty gives one value for each column that PoukazkaSloupce names.
    EXPECT_EQ(pk.Hodnoty().size(), PoukazkaSloupce().size());
}
