// Prices read from the server's texts, the pricing answer and the sending
// answer, without a server.
#include "letters/BrelkSend.h"
#include "letters/Cena.h"
#include "letters/KosikPolozky.h"
#include "letters/PriceBasket.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kres::letters;

namespace {

// Sets the process-wide default QLocale for the object's lifetime and restores the earlier default
// when it is destroyed, so each pass of a locale loop leaves the next test untouched.
struct TLocaleScope
{
    // m_old is initialised before the body runs, so it holds the default that was in force before
    // setDefault replaces it.
    explicit TLocaleScope(QLocale::Language l, QLocale::Territory t) : m_old(QLocale())
    {
        QLocale::setDefault(QLocale(l, t));
    }
    // The scope is a local object, so this destructor runs at the end of each loop pass, even when
    // a failing ASSERT returns early from the test.
    ~TLocaleScope() { QLocale::setDefault(m_old); }
    QLocale m_old;
};

} // namespace

TEST(Cena, TextsAreReadExactlyWhateverTheLocale)
{
    // Expected value in ten-thousandths of the unit; nullopt means the text must be rejected.
    struct TPripad
    {
        const char* text;
        std::optional<qint64> desetitisiciny;
    };
    // The cases cover both decimal separators, grouping by comma, dot, space and no-break space,
    // exponents, the qint64 limit and malformed texts. Worked: "12,345.6789" is 12345.6789, which
    // is 123456789 ten-thousandths. "0.00015" is 1.5 ten-thousandths and rounds half to even, to
    // 2. "922337203685477.5807" times 10000 is exactly the qint64 maximum, and the next case
    // exceeds it.
    const TPripad pripady[] = {
        {"150,00", 1500000},
        {"150.00", 1500000},
        {"12,345.6789", 123456789},
        {"12.345,6789", 123456789},
        {"1 234,5", 12345000},
        {"1\u00a0234,5", 12345000},
        {"0.1", 1000},
        {"0,2", 2000},
        {"1e-4", 1},
        {"1E-4", 1},
        {"2.5e3", 25000000},
        {"0.00005", 0},  // half: to the even neighbour
        {"0.00015", 2},  // half: to the even neighbour
        {"0.000051", 1}, // above half
        {"-3,14159", -31416},
        {"+7", 70000},
        {".5", 5000},
        {"922337203685477.5807", 9223372036854775807LL},
        {"9223372036854775.9", std::nullopt}, // does not fit
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,", std::nullopt},
        {"1.2,3", std::nullopt}, // a group of one digit
        {"12 Kč", std::nullopt},
        {"1e", std::nullopt},
        {"--1", std::nullopt},
    };
    // The same table runs under three default locales with different separators, and each must
    // give the same results, so the parser's output must not depend on QLocale().
    for (auto [jazyk, uzemi] : {std::pair{QLocale::Czech, QLocale::CzechRepublic},
                                std::pair{QLocale::English, QLocale::UnitedStates},
                                std::pair{QLocale::German, QLocale::Switzerland}}) {
        const TLocaleScope scope(jazyk, uzemi);
        for (const TPripad& p : pripady) {
            const std::optional<TCena> c = TCena::ZTextu(QString::fromUtf8(p.text));
            // ASSERT stops the test before an empty optional could be dereferenced; the streamed
            // text names the failing case.
            ASSERT_EQ(c.has_value(), p.desetitisiciny.has_value()) << p.text;
            if (c) {
                // The locale name is streamed too, so a failure shows which of the three locales
                // produced it.
                EXPECT_EQ(c->Desetitisiciny(), *p.desetitisiciny)
                    << p.text << " " << QLocale().name().toStdString();
            }
        }
    }
}

TEST(Cena, SumsAndTextsStayExact)
{
    // 0.1 + 0.2 is 0.30000000000000004 in binary floating point.
    EXPECT_EQ(SoucetCen({QStringLiteral("0.1"), QStringLiteral("0,2")}), TCena::ZDesetitisicin(3000));
    // Empty and unparseable texts add nothing to the sum, so only 0.1 and 0.2 count.
    EXPECT_EQ(
        SoucetCen({QStringLiteral("0.1"), QString(), QStringLiteral("x"), QStringLiteral("0.2")}).Text4(),
        QStringLiteral("0.3000"));
    // Text4 writes a dot decimal with exactly four places and no grouping, whatever separators or
    // exponent the input used.
    EXPECT_EQ(TCena::ZTextu(QStringLiteral("12,345.6789"))->Text4(), QStringLiteral("12345.6789"));
    EXPECT_EQ(TCena::ZTextu(QStringLiteral("1e-4"))->Text4(), QStringLiteral("0.0001"));
    EXPECT_EQ(TCena::ZTextu(QStringLiteral("-0,5"))->Text4(), QStringLiteral("-0.5000"));

    const QLocale cs(QLocale::Czech, QLocale::CzechRepublic);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // 12345678900 ten-thousandths is 1234567.89. The Czech locale groups with no-break spaces and
    // uses a decimal comma, and the currency word follows the number.
    EXPECT_EQ(CelkovaCenaText(TCena::ZDesetitisicin(12345678900), cs),
              QStringLiteral("1\u00a0234\u00a0567,89 Kč"));
    // 12345678950 ten-thousandths is 1234567.895, shown with two decimals as .90 and with comma
    // grouping under the English locale.
    EXPECT_EQ(CelkovaCenaText(TCena::ZDesetitisicin(12345678950), en), QStringLiteral("1,234,567.90 Kč"));
    EXPECT_EQ(CelkovaCenaText(TCena(), cs), QStringLiteral("0,00 Kč"));
    // The digits are kept as given, one decimal in this case, and only the separator follows the
    // locale.
    EXPECT_EQ(CenaProZobrazeni(QStringLiteral("150.5"), cs), QStringLiteral("150,5"));

    // The currency word after the number; a space between digits groups them.
    EXPECT_EQ(TCena::ZTextuSMenou(QStringLiteral("150,00 Kč"))->Text4(), QStringLiteral("150.0000"));
    EXPECT_EQ(TCena::ZTextuSMenou(QStringLiteral("1 234,50 Kč"))->Text4(), QStringLiteral("1234.5000"));
    EXPECT_EQ(TCena::ZTextuSMenou(QStringLiteral("99.9"))->Text4(), QStringLiteral("99.9000"));
    // A currency word before the number is rejected.
    EXPECT_FALSE(TCena::ZTextuSMenou(QStringLiteral("Kč 150")));
}

TEST(PricingAnswer, MembersWithAPriceAreTakenAsWritten)
{
    QList<QPair<QString, QString>> ceny;
    QString chyba;
    // Kept: members whose value is an object with a "cena" that is a non-empty string or a number,
    // in document order. A number keeps its JSON text ("0.1", "1e-4"). Dropped: the empty name,
    // null and empty prices, non-object values, and "cena" nested inside arrays. JSON escapes are
    // resolved, as the expected F.xml text shows.
    ASSERT_TRUE(CtiCeny(R"({"A.xml": {"cena": "150,00"}, "B.xml": {"cena": ""}, "C.xml": "12",
        "": {"cena": "1"}, "D.xml": {"x": [1, {"cena": "9"}], "cena": 0.1}, "E.xml": {"cena": 1e-4},
        "F.xml": {"cena": "\u0031\u0032,5"}, "G.xml": {"cena": null}, "H.xml": []})",
                        ceny, chyba))
        << chyba.toStdString();
    const QList<QPair<QString, QString>> cekane = {
        {"A.xml", "150,00"}, {"D.xml", "0.1"}, {"E.xml", "1e-4"}, {"F.xml", "12,5"}};
    EXPECT_EQ(ceny, cekane);

    // A body that is an array, a string, truncated, followed by trailing text or empty must fail
    // and leave a message in chyba.
    for (const char* spatna : {"[]", "\"x\"", "{\"A\": {\"cena\": \"1\"}", "{} x", ""}) {
        ceny.clear();
        chyba.clear();
        EXPECT_FALSE(CtiCeny(spatna, ceny, chyba)) << spatna;
        EXPECT_FALSE(chyba.isEmpty()) << spatna;
    }
    // Hostile nesting is refused, not recursed into.
    EXPECT_FALSE(CtiCeny(QByteArray(100000, '[') + QByteArray(100000, ']'), ceny, chyba));
}

TEST(SendingAnswer, AcceptanceRefusalAndUnreadableAnswers)
{
    const QByteArray prijato = R"(<?xml version="1.0" encoding="UTF-8"?>
<odpoved>
  <chyby stav="0"/>
  <zasilka>
    <kod_objednavky>VM00000007</kod_objednavky>
    <podaci_cislo>RR00000007CZ</podaci_cislo>
    <podaci_posta>Praha 1</podaci_posta>
    <cena>150,00 Kč</cena>
    <datum_podani>2024-05-13</datum_podani>
  </zasilka>
</odpoved>)";
    TOdpovedOdeslani o = CtiOdpovedOdeslani(prijato);
    ASSERT_EQ(o.vysledek, TOdpovedOdeslani::Prijato);
    EXPECT_EQ(o.kodObjednavky, QStringLiteral("VM00000007"));
    EXPECT_EQ(o.podaciCislo, QStringLiteral("RR00000007CZ"));
    EXPECT_EQ(o.podaciPosta, QStringLiteral("Praha 1"));
    EXPECT_EQ(o.cena.Text4(), QStringLiteral("150.0000"));
    EXPECT_EQ(o.datumPodani, QDate(2024, 5, 13));

    // Two errors: the last one counts; the text is the second child, indented or not.
    for (const char* odmitnuto :
         {"<odpoved><chyby stav=\"1\"><zasilka stav=\"1\"><chyba kod=\"12\"><kod>12</kod><popis>Chybí "
          "obec.</popis>"
          "</chyba></zasilka><zasilka stav=\"0\"><chyba "
          "kod=\"99\"><kod>99</kod><popis>Nic</popis></chyba></zasilka>"
          "<zasilka stav=\"1\"><chyba kod=\"21\"><kod>21</kod><popis>  Neznámý druh.  "
          "</popis></chyba></zasilka>"
          "</chyby></odpoved>",
          "<odpoved>\n <chyby stav=\"1\">\n  <zasilka stav=\"1\">\n   <chyba kod=\"12\">\n    <kod>12</kod>\n"
          "    <popis>Chybí obec.</popis>\n   </chyba>\n  </zasilka>\n  text\n  <zasilka stav=\"1\">\n"
          "   <chyba kod=\" 21 \">\n    <kod>21</kod>\n    <popis>  Neznámý druh.  </popis>\n   </chyba>\n"
          "  </zasilka>\n </chyby>\n</odpoved>\n"}) {
        // Refusals are read from each zasilka with stav 1; the middle one with stav 0 is skipped,
        // and the last refusal gives code 21. Its popis is trimmed. The second layout shows that
        // spaces inside the kod attribute and stray text between elements are tolerated.
        o = CtiOdpovedOdeslani(odmitnuto);
        ASSERT_EQ(o.vysledek, TOdpovedOdeslani::Odmitnuto) << odmitnuto;
        EXPECT_EQ(o.kod, 21);
        EXPECT_EQ(o.text, QStringLiteral("Neznámý druh."));
    }

    // Each body must come back Necitelna with an explanatory text. The cases are empty, truncated,
    // lacking chyby, a price that is not a number, a date not in ISO form, stav 1 with no error
    // listed, and a code that is not numeric.
    for (const char* necitelna :
         {"", "<odpoved><chyby stav=\"0\"", "<odpoved/>",
          "<odpoved><chyby stav=\"0\"/><cena>zdarma</cena></odpoved>",
          "<odpoved><chyby stav=\"0\"/><cena>1 Kč</cena><datum_podani>13.5.2024"
          "</datum_podani></odpoved>",
          "<odpoved><chyby stav=\"1\"/></odpoved>",
          "<odpoved><chyby stav=\"1\"><z stav=\"1\"><chyba kod=\"x\"><a/><b>t</b></chyba>"
          "</z></chyby></odpoved>"}) {
        o = CtiOdpovedOdeslani(necitelna);
        EXPECT_EQ(o.vysledek, TOdpovedOdeslani::Necitelna) << necitelna;
        EXPECT_FALSE(o.text.isEmpty()) << necitelna;
    }
}

TEST(SendingAnswer, BasketIdIsTheSecondAndTheRandomDigits)
{
    const QDateTime t(QDate(2024, 5, 13), QTime(8, 7, 6));
    // The id is the timestamp as yyMMddhhmmss followed by the random number in decimal.
    // 240513080706 with 0 gives 13 digits, and with 98 gives 14.
    EXPECT_EQ(IdKosiku(t, 0), QStringLiteral("2405130807060"));
    EXPECT_EQ(IdKosiku(t, 98), QStringLiteral("24051308070698"));
    // Different random values must give different ids within the same second, and equal inputs
    // must give equal ids.
    EXPECT_NE(IdKosiku(t, 7), IdKosiku(t, 8));
    EXPECT_EQ(IdKosiku(t, 7), IdKosiku(t, 7));
}
