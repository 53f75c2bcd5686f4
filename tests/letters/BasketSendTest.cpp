// Pricing and sending against the stand-in: the request as sent, the answers
// as stored, the failure rows, pause, resume and stop, and a sending process
// killed in the middle of its run.
#include "letters/BrelkSend.h"
#include "letters/KosikPolozky.h"
#include "letters/PriceBasket.h"
#include "letters/VelmoraZapis.h"
#include "letters/XMLAllProcess.h"
#include "server/CommonHttp.h"
#include "tests/letters/BasketFixture.h"
#include "tests/letters/LettersFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QThread>

#include <type_traits>

#include <gtest/gtest.h>

using namespace kres::letters;
using kres::test::ReadFile;
using kres::test::TStandinProcess;
using kres::test::WaitFor;
using kres::test::WriteFile;
using kres::test::letters::TBasketFixture;
using kres::test::letters::TLettersInstall;
using kres::test::letters::TPolozka;

namespace {

// An empty subclass that gives these tests their suite name; TBasketFixture provides inst, standin
// and the helpers such as Pridej, Dobehni and Odesli.
class Basket : public TBasketFixture
{
};

TEST_F(Basket, PricingSendsTheItemsInOrderAndStoresEachPriceExactly)
{
    // Three files with 2, 5 and 1 pages and print types 1, 0 and 2, as the pdf array in the
    // expected request shows. The item's typtisku and druh_zasilky come from its first file.
    TPolozka tri{QStringLiteral("B-tri.xml"), 102, {2, 5, 1}, {1, 0, 2}};
    tri.poukazka = true;
    Pridej({QStringLiteral("A-jeden.xml"), 101});
    Pridej(tri);
    // C-chybna has a nonzero fifth value and D-cizi belongs to user "jiny". Neither appears in the
    // request below, so pricing takes only this user's items without an error code.
    Pridej({QStringLiteral("C-chybna.xml"), 101, {1}, {0}, 10});
    Pridej({QStringLiteral("D-cizi.xml"), 101, {1}, {0}, 0, QStringLiteral("jiny")});
    // Added last although its name sorts first, and sent last, so the request follows the order in
    // which items were added, not the order of the keys.
    Pridej({QStringLiteral("0-posledni.xml"), 104, {3}});

    TPriceBasket price(dm(), inst->Sql());
    QStringList data;
    QObject::connect(&price, &TPriceBasket::DataJSON, [&](const QString& s) { data << s; });
    // Dobehni runs the owner to its end and returns the run record; stavy is expected to hold only
    // processing and then finished.
    const auto beh = Dobehni(price, [&] { price.Start(); });
    EXPECT_EQ(price.State(), dtsFinished);
    EXPECT_EQ(beh.stavy, (QList<int>{dtsProcess, dtsFinished}));

    const QJsonArray req = standin.Requests(QStringLiteral("pricing"));
    ASSERT_EQ(req.size(), 1);
    EXPECT_EQ(req[0][QStringLiteral("refused")].toString(), QString());
    EXPECT_EQ(req[0][QStringLiteral("fields")][QStringLiteral("kodzak")].toString(),
              QStringLiteral("482910"));
    // Basket order, members in their fixed order, the files in row order; the
    // item's side is its first file's.
    EXPECT_EQ(req[0][QStringLiteral("fields")][QStringLiteral("data")].toString(),
              QStringLiteral(
                  R"({"A-jeden.xml":[{"poukazka":"0","obalkac4":"0","typtisku":"0","typvyplatneho":"101",)"
                  R"("sluzby":"","druh_zasilky":"0","adriso":"CZ","pdf":[{"stran":"1","typtisku":"0"}]}],)"
                  R"("B-tri.xml":[{"poukazka":"1","obalkac4":"0","typtisku":"1","typvyplatneho":"102",)"
                  R"("sluzby":"","druh_zasilky":"1","adriso":"CZ","pdf":[{"stran":"2","typtisku":"1"},)"
                  R"({"stran":"5","typtisku":"0"},{"stran":"1","typtisku":"2"}]}],)"
                  R"("0-posledni.xml":[{"poukazka":"0","obalkac4":"0","typtisku":"0",)"
                  R"("typvyplatneho":"104","sluzby":"","druh_zasilky":"4","adriso":"CZ",)"
                  R"("pdf":[{"stran":"3","typtisku":"0"}]}]})"));

    // Each stored price is the answer's value as four-place text. C-chybna was never sent, so it
    // keeps 0.0000.
    EXPECT_EQ(Cena(QStringLiteral("A-jeden.xml")), QStringLiteral("25.0000"));
    EXPECT_EQ(Cena(QStringLiteral("B-tri.xml")), QStringLiteral("87.0000"));
    EXPECT_EQ(Cena(QStringLiteral("0-posledni.xml")), QStringLiteral("74.0000"));
    EXPECT_EQ(Cena(QStringLiteral("C-chybna.xml")), QStringLiteral("0.0000"));
    // DataJSON emits "key;price" with a decimal comma and two places, in the answer's order, so
    // the list is sorted before it is compared.
    data.sort(); // in the answer's order
    EXPECT_EQ(data, (QStringList{"0-posledni.xml;74,00", "A-jeden.xml;25,00", "B-tri.xml;87,00"}));
}

TEST_F(Basket, PricesOfTheAnswerAreStoredWithoutBinaryFloatingPoint)
{
    // Eight items, one for each price case below, matched by index.
    const QStringList keys = {"P1.xml", "P2.xml", "P3.xml", "P4.xml", "P5.xml", "P6.xml", "P7.xml", "P8.xml"};
    for (const QString& k : keys)
        Pridej({k});
    struct TPripad
    {
        const char* cena; // as JSON
        const char* ulozeno;
    };
    // Pairs the JSON value sent for one key with the text expected in the database. A bare JSON
    // number 0.30000000000000004 is stored as 0.3000. An empty string leaves the earlier price of
    // 5. "7,00005" sits exactly at half and rounds to the even 7.0000, while "99999999999,99994"
    // rounds down.
    const TPripad pripady[] = {
        {"\"0,1\"", "0.1000"},
        {"\"0.2\"", "0.2000"},
        {"\"12,345.6789\"", "12345.6789"},
        {"\"1e-4\"", "0.0001"},
        {"0.30000000000000004", "0.3000"},
        {"\"99999999999,99994\"", "99999999999.9999"},
        {"\"\"", "5.0000"},
        {"\"7,00005\"", "7.0000"},
    };
    // Every row starts at price 5, so the empty-price case shows that an unusable value leaves the
    // stored price alone.
    inst->Conn().Exec(QStringLiteral("UPDATE velmora SET cena_celkem = 5"));
    QByteArray body = "{";
    for (int i = 0; i < keys.size(); ++i)
        body += (i ? "," : "") + ("\"" + keys[i].toUtf8() + "\":{\"cena\":" + pripady[i].cena + "}");
    // Appends a key outside the basket, an empty name and a non-object value; each must leave the
    // stored prices unchanged.
    body += ",\"P9.xml\":{\"cena\":\"1\"},\"\":{\"cena\":\"2\"},\"P1x\":7}";
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"),
                                {{"body", QString::fromUtf8(body)}, {"content_type", "application/json"}}));

    // Runs twice, under an English and then a Czech default locale, and expects the same stored
    // texts both times.
    for (auto loc : {QLocale(QLocale::English, QLocale::UnitedStates),
                     QLocale(QLocale::Czech, QLocale::CzechRepublic)}) {
        QLocale::setDefault(loc);
        TPriceBasket price(dm(), inst->Sql());
        Dobehni(price, [&] { price.Start(); });
        EXPECT_EQ(price.State(), dtsFinished);
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(Cena(keys[i]), QString::fromLatin1(pripady[i].ulozeno)) << pripady[i].cena;
        // What the database holds reads back as the same decimal text.
        EXPECT_EQ(
            Hodnota(QStringLiteral("SELECT CAST(cena_celkem AS TEXT) v FROM velmora WHERE xmlsoubor = :k"),
                    QStringLiteral("P3.xml")),
            QStringLiteral("12345.6789"));
    }
    // setDefault changes the whole process, so the C locale is restored before the remaining
    // steps.
    QLocale::setDefault(QLocale::c());

    // Not an object: the pricing fails and the prices stay.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"), {{"body", "[1,2]"}}));
    TPriceBasket price(dm(), inst->Sql());
    // Counts ErrorReported emissions; exactly one is expected for the failed run.
    QSignalSpy chyba(&price, &TWorkerOwner::ErrorReported);
    Dobehni(price, [&] { price.Start(); });
    EXPECT_EQ(price.State(), dtsFailed);
    EXPECT_EQ(chyba.count(), 1);
    // The failed run leaves the price stored by the earlier run untouched.
    EXPECT_EQ(Cena(QStringLiteral("P3.xml")), QStringLiteral("12345.6789"));

    // A transport failure fails it the same way.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"), {{"status", 500}}));
    // A fresh owner for the 500 case; the same failed state is expected.
    TPriceBasket price2(dm(), inst->Sql());
    Dobehni(price2, [&] { price2.Start(); });
    EXPECT_EQ(price2.State(), dtsFailed);
}

// The answer may name any item: only the basket's own rows in hand take a price.
TEST_F(Basket, APriceAnswerChangesOnlyTheRowsBeingPriced)
{
    Pridej({QStringLiteral("V-kosik.xml")});
    Pridej({QStringLiteral("V-odeslana.xml")});
    Pridej({QStringLiteral("V-chybna.xml"), 101, {1}, {0}, 12});
    Pridej({QStringLiteral("V-cizi.xml"), 101, {1}, {0}, 0, QStringLiteral("jiny")});
    // Every row starts at 65.5 so that any change made by the answer shows. V-odeslana is then
    // moved to state 50.
    inst->Conn().Exec(QStringLiteral("UPDATE velmora SET cena_celkem = 65.5"));
    inst->Conn().Exec(
        QStringLiteral("UPDATE velmora SET zpracovani = 50 WHERE xmlsoubor = 'V-odeslana.xml'"));
    const QString vsem =
        QStringLiteral(R"({"V-kosik.xml":{"cena":"99,00"},"V-odeslana.xml":{"cena":"99,00"},)"
                       R"("V-chybna.xml":{"cena":"99,00"},"V-cizi.xml":{"cena":"99,00"}})");
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"),
                                {{"times", 1}, {"body", vsem}, {"content_type", "application/json"}}));
    TPriceBasket price(dm(), inst->Sql());
    QStringList data;
    QObject::connect(&price, &TPriceBasket::DataJSON, [&](const QString& s) { data << s; });
    Dobehni(price, [&] { price.Start(); });
    EXPECT_EQ(price.State(), dtsFinished);
    // The answer prices all four keys, yet only V-kosik is reported and stored. The sent, failed
    // and foreign rows keep 65.5.
    EXPECT_EQ(data, QStringList{"V-kosik.xml;99,00"});
    EXPECT_EQ(Cena(QStringLiteral("V-kosik.xml")), QStringLiteral("99.0000"));
    for (const char* k : {"V-odeslana.xml", "V-chybna.xml", "V-cizi.xml"})
        EXPECT_EQ(Cena(QString::fromLatin1(k)), QStringLiteral("65.5000")) << k;

    // A negative or non-numeric price is refused and names its item.
    for (const char* cena : {"-5,00", "zdarma"}) {
        SCOPED_TRACE(cena);
        ASSERT_TRUE(standin.SetRule(
            QStringLiteral("pricing"),
            {{"times", 1},
             {"body", QStringLiteral(R"({"V-kosik.xml":{"cena":"%1"}})").arg(QLatin1String(cena))},
             {"content_type", "application/json"}}));
        TPriceBasket zaporna(dm(), inst->Sql());
        QSignalSpy chyba(&zaporna, &TWorkerOwner::ErrorReported);
        Dobehni(zaporna, [&] { zaporna.Start(); });
        EXPECT_EQ(zaporna.State(), dtsFailed);
        ASSERT_EQ(chyba.count(), 1);
        // The first argument of the error signal must name the item.
        EXPECT_TRUE(chyba[0][0].toString().contains(QStringLiteral("V-kosik.xml")));
        // The refused answer leaves the earlier 99.0000 in place.
        EXPECT_EQ(Cena(QStringLiteral("V-kosik.xml")), QStringLiteral("99.0000"));
    }
}

// Letters as the forms store them and the batch writes them, in every address
// mode, go through: the window and position modes carry no address text.
TEST_F(Basket, LettersTheBatchWroteAreSentInEveryAddressMode)
{
    QTemporaryDir pdfs;
    struct TRezim
    {
        int typadr;
        int typods;
    };
    // Each pair is typadr and typods. A value of 1 makes the item carry that address text
    // (sAdresatem, sOdesilatelem). Only typadr 3 also fills the file's adr and ods arrays below.
    const TRezim rezimy[] = {{1, 1}, {2, 2}, {2, 1}, {3, 4}, {1, 2}};
    QStringList keys;
    for (const TRezim& r : rezimy) {
        TVelmoraPolozka p;
        p.xmlsoubor = NovyKlic(conn());
        p.uzivatel = QStringLiteral("velmora");
        p.typvyplatneho = 101;
        p.pstran = p.plistu = 1;
        p.adresat_iso = QStringLiteral("CZ");
        p.typadr = r.typadr;
        p.typods = r.typods;
        p.sAdresatem = r.typadr == 1;
        p.sOdesilatelem = r.typods == 1;
        if (p.sAdresatem)
            p.adresat = {QString(),
                         QStringLiteral("Beta a.s."),
                         QString(),
                         QStringLiteral("Dlouhá"),
                         QStringLiteral("12"),
                         QString(),
                         QStringLiteral("Praha"),
                         QStringLiteral("11000")};
        if (p.sOdesilatelem)
            p.odesilatel = {QStringLiteral("Alfa s.r.o."), QString(), QStringLiteral("Nová"),
                            QStringLiteral("3"),           QString(), QStringLiteral("Brno"),
                            QStringLiteral("60200")};
        TSouborPolozky f;
        f.nazev = QStringLiteral("dopis%1%2.pdf").arg(r.typadr).arg(r.typods);
        f.cesta = kres::test::letters::WritePdf(pdfs.filePath(f.nazev), {});
        f.pocet_stran = 1;
        // In mode 3 the file gets two four-value arrays, adr and ods, copied into its fixed-size
        // fields.
        if (r.typadr == 3) {
            const int adr[4] = {120, 45, 80, 30};
            const int ods[4] = {20, 15, 70, 25};
            std::copy(adr, adr + 4, f.adr);
            std::copy(ods, ods + 4, f.ods);
        }
        QString chyba;
        // Stores the item as the bulk form would; 0 means success, and chyba is printed otherwise.
        ASSERT_EQ(ZapisPrikazy(conn(), PrikazyPolozky(p, {f}, TFormular::Hromadny, QString()), chyba), 0)
            << chyba.toStdString();
        keys << p.xmlsoubor;
    }
    // Runs the batch over exactly these keys with the template, data and logo folders, so the
    // letters exist as the batch writes them before anything is sent.
    TXMLAllProcess davka(
        inst->Sql(), {QStringLiteral(KRES_TEMPLATE_DIR "/VelmoraNew.xml"), dm().DataDir(), dm().LogoDir()});
    davka.ListXML() = keys;
    Dobehni(davka, [&] { davka.Start(); });
    ASSERT_EQ(davka.State(), dtsFinished) << davka.ErrorMessage().toStdString();

    // Every item must be done without errors: one letter each on the server and state 50.
    const TBeh beh = Odesli(keys);
    EXPECT_TRUE(beh.chyby.isEmpty()) << beh.chyby.values().join(u'\n').toStdString();
    EXPECT_EQ(beh.hotove, keys);
    EXPECT_EQ(Dopisy().size(), keys.size());
    for (const QString& k : keys)
        EXPECT_EQ(inst->Stav(k), 50) << k.toStdString();
}

TEST_F(Basket, SendingRecordsEachOutcomeAndGoesOn)
{
    Pridej({QStringLiteral("S1.xml"), 102, {1, 2}});
    // The false argument leaves S2 without its document, as the kSouborNeexistuje outcome below
    // shows.
    Pridej({QStringLiteral("S2-smazany.xml")}, false);
    // S3 gets an empty seventh value; the server refuses it with code 12 and the missing-town
    // message.
    Pridej({QStringLiteral("S3-bez-obce.xml"), 101, {1}, {0}, 0, QStringLiteral("velmora"), QString()});
    Pridej({QStringLiteral("S4.xml"), 101});
    // Fixes the server's clock so the stored submission date is known in advance: 2024-05-13.
    ASSERT_TRUE(standin.Control(QStringLiteral("clock"), {{"set", "2024-05-13T08:00:00Z"}}).size() > 0);

    const auto beh = Odesli({"S1.xml", "S2-smazany.xml", "S3-bez-obce.xml", "S4.xml"});
    EXPECT_EQ(beh.hotove, (QStringList{"S1.xml", "S4.xml"}));
    EXPECT_EQ(beh.chyby.value("S2-smazany.xml"), kSouborNeexistuje);
    EXPECT_EQ(beh.chyby.value("S3-bez-obce.xml"), QStringLiteral("Chybí obec adresáta."));
    EXPECT_EQ(beh.stavy.first(), dtsPreparing);
    EXPECT_EQ(beh.stavy.last(), dtsFinished);
    EXPECT_EQ(beh.stavy.count(dtsItemFinished), 2);
    EXPECT_EQ(beh.stavy.count(dtsItemFailed), 2);

    // The missing document was not sent; the others were, once each.
    EXPECT_EQ(KlicePosilani(), (QStringList{"S1.xml", "S3-bez-obce.xml", "S4.xml"}));
    const QJsonObject pole =
        standin.Requests(QStringLiteral("letter-send"))[0][QStringLiteral("fields")].toObject();
    // Each send carries aplikace 13, and this plain run sends no duplicita field.
    EXPECT_EQ(pole.value(QStringLiteral("aplikace")).toString(), QStringLiteral("13"));
    EXPECT_FALSE(pole.contains(QStringLiteral("duplicita")));

    const QJsonArray dopisy = Dopisy();
    ASSERT_EQ(dopisy.size(), 2);
    // An accepted row gets state 50, the server's date, an order code, a submission number, a post
    // office and a sent time, and its document is deleted.
    for (const QString& k : {QStringLiteral("S1.xml"), QStringLiteral("S4.xml")}) {
        const QVariantMap r =
            inst->Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", k}});
        EXPECT_EQ(r.value("zpracovani").toInt(), 50) << k.toStdString();
        EXPECT_EQ(r.value("datum_podani").toString(), QStringLiteral("2024-05-13"));
        EXPECT_FALSE(QFile::exists(Dokument(k)));
        EXPECT_TRUE(r.value("kodpodzak").toString().startsWith(QStringLiteral("VM")));
        EXPECT_TRUE(r.value("podcislo").toString().startsWith(QStringLiteral("RR")));
        EXPECT_EQ(r.value("podaci_posta").toString(), QStringLiteral("Praha 1"));
        EXPECT_FALSE(r.value("odeslano").toString().isEmpty());
    }
    EXPECT_EQ(Cena(QStringLiteral("S1.xml")), QStringLiteral("65.5000"));
    // Both accepted items share one basket id of 13 or 14 digits, the form IdKosiku produces.
    const QString kosik =
        Hodnota(QStringLiteral("SELECT id_kosik v FROM velmora WHERE xmlsoubor = :k"), "S1.xml");
    EXPECT_EQ(kosik,
              Hodnota(QStringLiteral("SELECT id_kosik v FROM velmora WHERE xmlsoubor = :k"), "S4.xml"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{13,14}$")).match(kosik).hasMatch())
        << kosik.toStdString();

    const QVariantMap smazany =
        inst->Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", "S2-smazany.xml"}});
    // A missing document is recorded locally as state 40 with code 10 and the same message the run
    // reported.
    EXPECT_EQ(smazany.value("zpracovani").toInt(), 40);
    EXPECT_EQ(smazany.value("kodchyby").toInt(), 10);
    EXPECT_EQ(smazany.value("strchyby").toString(), kSouborNeexistuje);
    const QVariantMap odmitnuty =
        inst->Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", "S3-bez-obce.xml"}});
    // The server's refusal is stored as state 40 with its code 12; the document stays so the item
    // can be sent again.
    EXPECT_EQ(odmitnuty.value("zpracovani").toInt(), 40);
    EXPECT_EQ(odmitnuty.value("kodchyby").toInt(), 12);
    EXPECT_TRUE(QFile::exists(Dokument(QStringLiteral("S3-bez-obce.xml"))));

    // Erroneous items are neither priced nor listed as sendable by the basket's rules.
    const QList<TKosikData> kosikData = NactiKosik(conn(), QStringLiteral("velmora"));
    ASSERT_EQ(kosikData.size(), 2);
    for (const TKosikData& d : kosikData)
        EXPECT_TRUE(d.Chybna());
    EXPECT_EQ(CenaJson(conn(), QStringLiteral("velmora")), QByteArray("{}"));
}

TEST_F(Basket, ServerAnswersAreStoredByTheirRules)
{
    Pridej({QStringLiteral("R1.xml")});
    Pridej({QStringLiteral("R2.xml")});
    Pridej({QStringLiteral("R3.xml")});
    Pridej({QStringLiteral("R4.xml")});
    // One hundred and fifty crowns with a decimal comma and the currency word.
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("letter-send"),
        {{"times", 1},
         {"body",
          QStringLiteral(
              "<odpoved><chyby stav=\"0\"/><zasilka><kod_objednavky>K77</kod_objednavky>"
              "<podaci_cislo>RR123456785CZ</podaci_cislo><podaci_posta>Brno 2</podaci_posta>"
              "<cena>150,00 Kč</cena><datum_podani>2024-06-03</datum_podani></zasilka></odpoved>")}}));
    auto beh = Odesli({"R1.xml"});
    EXPECT_EQ(beh.hotove, QStringList{"R1.xml"});
    // The price comes from the answer's "150,00 Kč", and the date and order code come from the
    // same answer.
    EXPECT_EQ(Cena(QStringLiteral("R1.xml")), QStringLiteral("150.0000"));
    EXPECT_EQ(
        Hodnota(QStringLiteral("SELECT datum_podani || '|' || zpracovani || '|' || kodpodzak v FROM velmora "
                               "WHERE xmlsoubor = :k"),
                "R1.xml"),
        QStringLiteral("2024-06-03|50|K77"));
    EXPECT_FALSE(QFile::exists(Dokument(QStringLiteral("R1.xml"))));

    // Two refusals: the last one is stored.
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("letter-send"),
        {{"times", 1},
         {"body",
          QStringLiteral("<odpoved><chyby stav=\"1\"><zasilka stav=\"1\"><chyba kod=\"12\"><kod>12</kod>"
                         "<popis>Chybí obec adresáta.</popis></chyba></zasilka><zasilka stav=\"1\">"
                         "<chyba kod=\"33\"><kod>33</kod><popis>%1</popis></chyba></zasilka></chyby>"
                         "</odpoved>")
              .arg(QString(300, u'x'))}}));
    // The run reports the whole 300-character text, but strchyby is stored cut to 254 characters.
    // The code stored is 33, the last refusal's.
    beh = Odesli({"R2.xml"});
    EXPECT_EQ(beh.chyby.value("R2.xml"), QString(300, u'x'));
    EXPECT_EQ(Hodnota(QStringLiteral(
                          "SELECT kodchyby || '|' || length(strchyby) || '|' || zpracovani v FROM velmora "
                          "WHERE xmlsoubor = :k"),
                      "R2.xml"),
              QStringLiteral("33|254|40"));

    // Unreadable, and a server failure: the server may have acted, so the row
    // says that the outcome is unknown.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"times", 1}, {"malformed", true}}));
    beh = Odesli({"R3.xml"});
    EXPECT_EQ(beh.chyby.value("R3.xml"), kNecitelnaOdpoved);
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"times", 1}, {"status", 503}}));
    beh = Odesli({"R4.xml"});
    EXPECT_EQ(beh.chyby.value("R4.xml"), QStringLiteral("Service Unavailable"));
    for (const char* k : {"R3.xml", "R4.xml"}) {
        // Both rows are state 40 with code -1, the unknown-outcome code the basket reads as
        // kKodNeznamyVysledek, and both keep their documents.
        EXPECT_EQ(Hodnota(QStringLiteral(
                              "SELECT zpracovani || '|' || kodchyby v FROM velmora WHERE xmlsoubor = :k"),
                          k),
                  QStringLiteral("40|-1"));
        EXPECT_TRUE(QFile::exists(Dokument(QString::fromLatin1(k))));
    }

    // Both were accepted by the server before their answers went astray (the
    // rules change answers after the handler ran). Verified, the server
    // refuses them as duplicates and no second letter is made.
    ASSERT_EQ(Dopisy().size(), 4);
    // Over sends with the duplicate check; the server's duplicate refusal is taken as acceptance.
    // The row then stores state 50, code 0 and kPrijatoDrive, and the server still holds four
    // letters.
    beh = Over({"R3.xml", "R4.xml"});
    EXPECT_EQ(beh.hotove, (QStringList{"R3.xml", "R4.xml"}));
    const QJsonArray dopisy = Dopisy();
    ASSERT_EQ(dopisy.size(), 4);
    int opakovane = 0;
    for (const QJsonValue& d : dopisy) {
        const QString soubor = d[QStringLiteral("file_name")].toString();
        if (soubor != QLatin1String("R3.xml") && soubor != QLatin1String("R4.xml"))
            continue;
        ++opakovane;
        // opakovano 1 marks a letter that the server received again and refused as a duplicate.
        EXPECT_EQ(d[QStringLiteral("data")][QStringLiteral("opakovano")].toInt(), 1);
        EXPECT_EQ(Hodnota(QStringLiteral("SELECT zpracovani || '|' || kodchyby || '|' || strchyby v FROM "
                                         "velmora WHERE xmlsoubor = :k"),
                          soubor),
                  QStringLiteral("50|0|") + kPrijatoDrive);
        EXPECT_FALSE(QFile::exists(Dokument(soubor)));
    }
    EXPECT_EQ(opakovane, 2);
}

// An answer lost after the server took the letter, with and without the
// duplicate check of the settings: the server holds the letter once and the
// row tells the truth at every step.
TEST_F(Basket, ALostAnswerNeverSendsTheLetterTwice)
{
    struct TPripad
    {
        const char* nazev;
        QVariantMap pravidlo;
    };
    // Four ways an answer is lost after the server acted: no reply, an unreadable reply, a reply
    // held 5000 ms after handling, and status 502. In each the run must fail with an unknown
    // outcome.
    const TPripad pripady[] = {
        {"dropped", {{"drop", true}}},
        {"garbage", {{"malformed", true}}},
        {"stalled", {{"delay_after_ms", 5000}}},
        {"proxy error", {{"status", 502}}},
    };
    int n = 0;
    for (const TPripad& p : pripady) {
        // Each case runs with the Duplicita setting off and on, each time on a fresh key L1 to L8.
        for (const bool duplicita : {false, true}) {
            SCOPED_TRACE(std::string(p.nazev) + (duplicita ? " with" : " without") + " the duplicate check");
            dm().dataNastaveni.Duplicita = duplicita;
            const QString key = QStringLiteral("L%1.xml").arg(++n);
            Pridej({key});
            QVariantMap pravidlo = p.pravidlo;
            pravidlo.insert(QStringLiteral("times"), 1);
            ASSERT_TRUE(
                standin.SetRule(QStringLiteral("letter-send"), QJsonObject::fromVariantMap(pravidlo)));
            TBeh beh = Odesli({key});
            EXPECT_TRUE(beh.hotove.isEmpty());
            // Only the first eight characters are compared: state 40, code -1 and the start of the
            // message.
            EXPECT_EQ(Hodnota(QStringLiteral("SELECT zpracovani || '|' || kodchyby || '|' || strchyby v FROM "
                                             "velmora WHERE xmlsoubor = :k"),
                              key)
                          .left(8),
                      QStringLiteral("40|-1|Ne"));
            // The basket shows it as such.
            bool vKosiku = false;
            for (const TKosikData& d : NactiKosik(conn(), QStringLiteral("velmora"))) {
                if (d.pFileName != key)
                    continue;
                vKosiku = true;
                EXPECT_EQ(d.pCodeError, kKodNeznamyVysledek);
                // Only the first 40 characters of kNeznamyVysledek are compared, so the stored
                // text may go on after them.
                EXPECT_TRUE(d.pError.startsWith(kNeznamyVysledek.left(40))) << d.pError.toStdString();
            }
            EXPECT_TRUE(vKosiku);

            // A plain run does not send it again, even when asked to.
            const qsizetype pred = KlicePosilani().size();
            beh = Odesli({key});
            // The item is refused locally with kOdesilaJinde and never reaches the server.
            EXPECT_EQ(beh.chyby.value(key), kOdesilaJinde);
            EXPECT_EQ(KlicePosilani().size(), pred);

            // Verifying asks for the duplicate check whatever the settings say.
            beh = Over({key});
            EXPECT_EQ(beh.hotove, QStringList{key});
            const QJsonArray req = standin.Requests(QStringLiteral("letter-send"));
            EXPECT_EQ(req.last()[QStringLiteral("fields")][QStringLiteral("duplicita")].toString(),
                      QStringLiteral("1"));
            // The server must hold exactly one letter for the key after verifying.
            int drzi = 0;
            for (const QJsonValue& d : Dopisy())
                drzi += d[QStringLiteral("file_name")].toString() == key;
            EXPECT_EQ(drzi, 1);
            EXPECT_EQ(inst->Stav(key), 50);
            EXPECT_FALSE(QFile::exists(Dokument(key)));
        }
    }
}

// A request that never reached the server leaves the item as it was.
TEST_F(Basket, ARequestThatNeverLeftIsSentByTheNextPlainRun)
{
    Pridej({QStringLiteral("N1.xml")});
    // Keeps the real server address so it can be restored after the refused connection.
    const QString web = dm().dataNastaveni.Url_web;
    // A port where nobody listens: the connection is refused.
    dm().dataNastaveni.Url_web = QStringLiteral("https://127.0.0.1:1/");
    TBeh beh = Odesli({"N1.xml"});
    EXPECT_FALSE(beh.chyby.value("N1.xml").isEmpty());
    // A request that never reached the server stores state 40 with code 0 and no message. Unlike
    // the -1 of an unknown outcome, this lets the next plain run send the item again.
    EXPECT_EQ(Hodnota(QStringLiteral("SELECT zpracovani || '|' || kodchyby || '|' || ifnull(strchyby, '') v "
                                     "FROM velmora WHERE xmlsoubor = :k"),
                      QStringLiteral("N1.xml")),
              QStringLiteral("40|0|"));
    dm().dataNastaveni.Url_web = web;
    beh = Odesli({"N1.xml"});
    EXPECT_EQ(beh.hotove, QStringList{"N1.xml"});
    EXPECT_EQ(Dopisy().size(), 1);
}

TEST_F(Basket, PauseHoldsBetweenItemsAndStopWhilePausedEndsTheItemInHand)
{
    QStringList keys;
    for (int i = 0; i < 6; ++i) {
        keys << QStringLiteral("Z%1.xml").arg(i);
        Pridej({keys.last()});
    }
    // Each send request is held 300 ms, so Pause and Stop arrive while an upload is in progress.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"delay_ms", 300}}));
    TBrelkSend send(dm(), inst->Sql());
    for (const QString& k : keys)
        send.AddItem(k);
    QStringList hotove;
    QObject::connect(&send, &TBrelkSend::ItemDone,
                     [&](const QString& k, bool, const QString&) { hotove << k; });
    QSignalSpy konec(&send, &TWorkerOwner::ThreadFinished);
    send.Start();

    // Paused during the first upload: that item is finished, then nothing more goes.
    ASSERT_TRUE(WaitFor([&] { return standin.Requests(QStringLiteral("letter-send")).size() == 1; }));
    send.Pause(true);
    EXPECT_TRUE(send.GetPaused());
    // The item in hand still finishes after the pause.
    ASSERT_TRUE(WaitFor([&] { return hotove.size() == 1; }));
    // Waits 700 ms, more than two upload delays, then handles queued signals; still only one
    // request may have been made.
    QThread::msleep(700);
    QCoreApplication::processEvents();
    EXPECT_EQ(standin.Requests(QStringLiteral("letter-send")).size(), 1);
    EXPECT_EQ(inst->Stav(keys[1]), 40);

    // A second start on the running owner resumes it; no second run begins.
    send.Start();
    EXPECT_FALSE(send.GetPaused());
    // After resuming, items 1 and 2 go out, which makes three requests in all.
    ASSERT_TRUE(WaitFor([&] { return standin.Requests(QStringLiteral("letter-send")).size() == 3; }));

    // Paused with the third item in hand, then stopped: that item ends, no other starts.
    send.Pause(true);
    send.Stop();
    // ThreadFinished must fire once, and a stop requested while paused ends the run as dtsAborted.
    ASSERT_TRUE(WaitFor([&] { return konec.count() == 1; }));
    EXPECT_EQ(send.State(), dtsAborted);
    EXPECT_EQ(hotove.size(), 3);
    // The first two items are done in key order; the third entry is the item that was in hand at
    // the stop.
    EXPECT_EQ(hotove.mid(0, 2), keys.mid(0, 2));
    EXPECT_EQ(standin.Requests(QStringLiteral("letter-send")).size(), 3);
    // Items 3 to 5 were never sent, so each stays at 40 with its document.
    for (int i = 3; i < keys.size(); ++i) {
        EXPECT_EQ(inst->Stav(keys[i]), 40);
        EXPECT_TRUE(QFile::exists(Dokument(keys[i])));
    }
    // Each item is 50 without its document or 40 with it.
    for (const QString& k : keys)
        EXPECT_EQ(inst->Stav(k) == 50, !QFile::exists(Dokument(k))) << k.toStdString();
}

// The sending process of the kill test: runs the basket of the installation
// under KRES_SEND_ROOT to its end.
TEST(BasketKillChild, SendTheBasket)
{
    const QString root = qEnvironmentVariable("KRES_SEND_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "only as the child of the kill test";
    // The child builds its own modules from folders under KRES_SEND_ROOT, the parent's
    // installation directory, and sends to the server address given in KRES_SEND_WEB.
    TPlatformFolders f;
    f.appDir = root + QStringLiteral("/app/");
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = root + QStringLiteral("/roaming/");
    f.localAppData = root + QStringLiteral("/local/");
    f.commonAppData = root + QStringLiteral("/common/");
    TDatModule d(f);
    TSqlDataModule sql(d);
    d.dataApl.User = QStringLiteral("velmora");
    d.dataApl.Passwd = QStringLiteral("velmora");
    d.dataNastaveni.Url_web = qEnvironmentVariable("KRES_SEND_WEB");
    d.dataNastaveni.Url_api = QStringLiteral("api/velmora");
    // Uses the CA file of TStandinProcess, so the child accepts the HTTPS certificate of the
    // server the parent started.
    TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
    TBrelkSend send(d, sql);
    // Queues every basket item of user velmora, in the order NactiKosik returns them.
    for (const TKosikData& k : NactiKosik(sql.FDCon(), QStringLiteral("velmora")))
        send.AddItem(k.pFileName);
    QSignalSpy konec(&send, &TWorkerOwner::ThreadFinished);
    send.Start();
    // Waits up to 120 s for the run to end; the parent kills this process long before that.
    EXPECT_TRUE(WaitFor([&] { return konec.count() > 0; }, 120000));
}

TEST_F(Basket, KilledSendingProcessLosesNoItemAndTheNextRunSendsNoneTwice)
{
    QStringList keys;
    // Twelve items, K00 to K11, zero-padded to two digits.
    for (int i = 0; i < 12; ++i) {
        keys << QStringLiteral("K%1.xml").arg(i, 2, 10, QLatin1Char('0'));
        Pridej({keys.last()});
    }
    // Slow enough that the kill lands inside a run.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"delay_ms", 40}}));

    // The child is this same test binary, run with a filter that selects only BasketKillChild. It
    // reaches the installation and the server through the environment.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KRES_SEND_ROOT"), inst->dir.path());
    env.insert(QStringLiteral("KRES_SEND_WEB"), standin.HttpsBase());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BasketKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // Waits up to 30 s for five accepted letters, then 25 ms more so the kill most likely falls
    // inside the next item.
    ASSERT_TRUE(WaitFor([&] { return Dopisy().size() >= 5; }, 30000));
    QThread::msleep(25); // somewhere inside the next item
    child.kill();        // SIGKILL
    ASSERT_TRUE(child.waitForFinished());
    // A kill gives CrashExit; nothing in the child gets to clean up.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    const int prijato = int(Dopisy().size());
    // If every letter was already accepted, the kill came after the run and recovery cannot be
    // checked.
    ASSERT_LT(prijato, keys.size()) << "the run ended before the kill";
    // Right after the kill no item is 40 without its document; a document
    // beside a row in 50 is what the next run clears away first.
    int odeslane = 0;
    // Every item must be in state 40 or 50, and each item still at 40 must have its document.
    for (const QString& k : keys) {
        const int stav = inst->Stav(k);
        ASSERT_TRUE(stav == 40 || stav == 50) << k.toStdString();
        if (stav == 40) {
            EXPECT_TRUE(QFile::exists(Dokument(k))) << k.toStdString();
        }
        odeslane += stav == 50;
    }
    // The server may accept the item in hand before its row reaches 50, so recorded sends may
    // trail accepted letters by one.
    EXPECT_GE(odeslane, prijato - 1); // at most the item in hand was accepted unrecorded
    // UklidOdeslanych removes documents left beside rows already at 50. After it, an item is at 50
    // exactly when its document is gone.
    UklidOdeslanych(conn(), dm().DataDir());
    for (const QString& k : keys)
        EXPECT_EQ(inst->Stav(k) == 50, !QFile::exists(Dokument(k))) << k.toStdString();

    // The next run sends what is left and a verifying run settles the item in
    // hand; the server makes no second letter.
    QStringList zbyva;
    QStringList nezname;
    // Items with the unknown-outcome code are verified with Over; all others go through a plain
    // Odesli. At most one item can be unknown.
    for (const TKosikData& k : NactiKosik(conn(), QStringLiteral("velmora")))
        (k.pCodeError == kKodNeznamyVysledek ? nezname : zbyva) << k.pFileName;
    EXPECT_LE(nezname.size(), 1);
    auto beh = Odesli(zbyva);
    EXPECT_EQ(beh.chyby.size(), 0);
    beh = Over(nezname);
    EXPECT_EQ(beh.chyby.size(), 0);
    // The server must end with one letter per key, and at most one of them marked as seen again.
    const QJsonArray dopisy = Dopisy();
    EXPECT_EQ(dopisy.size(), keys.size());
    QSet<QString> soubory;
    int opakovano = 0;
    for (const QJsonValue& d : dopisy) {
        const QString soubor = d[QStringLiteral("file_name")].toString();
        soubory.insert(soubor);
        opakovano += d[QStringLiteral("data")][QStringLiteral("opakovano")].toInt();
        // An item settled by the duplicate refusal has no order code here.
        if (!d[QStringLiteral("data")][QStringLiteral("opakovano")].toInt()) {
            EXPECT_EQ(Hodnota(QStringLiteral("SELECT kodpodzak v FROM velmora WHERE xmlsoubor = :k"), soubor),
                      d[QStringLiteral("id")].toString());
        }
    }
    EXPECT_EQ(soubory.size(), keys.size());
    EXPECT_LE(opakovano, 1);
    for (const QString& k : keys) {
        EXPECT_EQ(inst->Stav(k), 50);
        EXPECT_FALSE(QFile::exists(Dokument(k)));
    }
}

} // namespace
