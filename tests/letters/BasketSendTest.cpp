// Pricing and sending against the stand-in: the request as sent, the answers
// as stored, the failure rows, pause, resume and stop, and a sending process
// killed in the middle of its run.
#include "letters/BrelkSend.h"
#include "letters/KosikPolozky.h"
#include "letters/PriceBasket.h"
#include "server/CommonHttp.h"
#include "tests/letters/BasketFixture.h"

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

class Basket : public TBasketFixture
{
};

TEST_F(Basket, PricingSendsTheItemsInOrderAndStoresEachPriceExactly)
{
    TPolozka tri{QStringLiteral("B-tri.xml"), 102, {2, 5, 1}, {1, 0, 2}};
    tri.poukazka = true;
    Pridej({QStringLiteral("A-jeden.xml"), 101});
    Pridej(tri);
    Pridej({QStringLiteral("C-chybna.xml"), 101, {1}, {0}, 10});
    Pridej({QStringLiteral("D-cizi.xml"), 101, {1}, {0}, 0, QStringLiteral("jiny")});
    Pridej({QStringLiteral("0-posledni.xml"), 104, {3}});

    TPriceBasket price(dm(), inst->Sql());
    QStringList data;
    QObject::connect(&price, &TPriceBasket::DataJSON, [&](const QString& s) { data << s; });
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

    EXPECT_EQ(Cena(QStringLiteral("A-jeden.xml")), QStringLiteral("25.0000"));
    EXPECT_EQ(Cena(QStringLiteral("B-tri.xml")), QStringLiteral("87.0000"));
    EXPECT_EQ(Cena(QStringLiteral("0-posledni.xml")), QStringLiteral("74.0000"));
    EXPECT_EQ(Cena(QStringLiteral("C-chybna.xml")), QStringLiteral("0.0000"));
    data.sort(); // in the answer's order
    EXPECT_EQ(data, (QStringList{"0-posledni.xml;74,00", "A-jeden.xml;25,00", "B-tri.xml;87,00"}));
}

TEST_F(Basket, PricesOfTheAnswerAreStoredWithoutBinaryFloatingPoint)
{
    const QStringList keys = {"P1.xml", "P2.xml", "P3.xml", "P4.xml", "P5.xml", "P6.xml", "P7.xml", "P8.xml"};
    for (const QString& k : keys)
        Pridej({k});
    struct TPripad
    {
        const char* cena; // as JSON
        const char* ulozeno;
    };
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
    inst->Conn().Exec(QStringLiteral("UPDATE velmora SET cena_celkem = 5"));
    QByteArray body = "{";
    for (int i = 0; i < keys.size(); ++i)
        body += (i ? "," : "") + ("\"" + keys[i].toUtf8() + "\":{\"cena\":" + pripady[i].cena + "}");
    body += ",\"P9.xml\":{\"cena\":\"1\"},\"\":{\"cena\":\"2\"},\"P1x\":7}";
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"),
                                {{"body", QString::fromUtf8(body)}, {"content_type", "application/json"}}));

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
    QLocale::setDefault(QLocale::c());

    // Not an object: the pricing fails and the prices stay.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"), {{"body", "[1,2]"}}));
    TPriceBasket price(dm(), inst->Sql());
    QSignalSpy chyba(&price, &TWorkerOwner::ErrorReported);
    Dobehni(price, [&] { price.Start(); });
    EXPECT_EQ(price.State(), dtsFailed);
    EXPECT_EQ(chyba.count(), 1);
    EXPECT_EQ(Cena(QStringLiteral("P3.xml")), QStringLiteral("12345.6789"));

    // A transport failure fails it the same way.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("pricing"), {{"status", 500}}));
    TPriceBasket price2(dm(), inst->Sql());
    Dobehni(price2, [&] { price2.Start(); });
    EXPECT_EQ(price2.State(), dtsFailed);
}

TEST_F(Basket, SendingRecordsEachOutcomeAndGoesOn)
{
    Pridej({QStringLiteral("S1.xml"), 102, {1, 2}});
    Pridej({QStringLiteral("S2-smazany.xml")}, false);
    Pridej({QStringLiteral("S3-bez-obce.xml"), 101, {1}, {0}, 0, QStringLiteral("velmora"), QString()});
    Pridej({QStringLiteral("S4.xml"), 101});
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
    EXPECT_EQ(pole.value(QStringLiteral("aplikace")).toString(), QStringLiteral("13"));
    EXPECT_FALSE(pole.contains(QStringLiteral("duplicita")));

    const QJsonArray dopisy = Dopisy();
    ASSERT_EQ(dopisy.size(), 2);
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
    const QString kosik =
        Hodnota(QStringLiteral("SELECT id_kosik v FROM velmora WHERE xmlsoubor = :k"), "S1.xml");
    EXPECT_EQ(kosik,
              Hodnota(QStringLiteral("SELECT id_kosik v FROM velmora WHERE xmlsoubor = :k"), "S4.xml"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{13,14}$")).match(kosik).hasMatch())
        << kosik.toStdString();

    const QVariantMap smazany =
        inst->Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", "S2-smazany.xml"}});
    EXPECT_EQ(smazany.value("zpracovani").toInt(), 40);
    EXPECT_EQ(smazany.value("kodchyby").toInt(), 10);
    EXPECT_EQ(smazany.value("strchyby").toString(), kSouborNeexistuje);
    const QVariantMap odmitnuty =
        inst->Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", "S3-bez-obce.xml"}});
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
    beh = Odesli({"R2.xml"});
    EXPECT_EQ(beh.chyby.value("R2.xml"), QString(300, u'x'));
    EXPECT_EQ(Hodnota(QStringLiteral(
                          "SELECT kodchyby || '|' || length(strchyby) || '|' || zpracovani v FROM velmora "
                          "WHERE xmlsoubor = :k"),
                      "R2.xml"),
              QStringLiteral("33|254|40"));

    // Unreadable, and a transport failure: the row stays as it was.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"times", 1}, {"malformed", true}}));
    beh = Odesli({"R3.xml"});
    EXPECT_EQ(beh.chyby.value("R3.xml"), kNecitelnaOdpoved);
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"times", 1}, {"status", 503}}));
    beh = Odesli({"R4.xml"});
    EXPECT_EQ(beh.chyby.value("R4.xml"), QStringLiteral("Service Unavailable"));
    for (const char* k : {"R3.xml", "R4.xml"}) {
        EXPECT_EQ(Hodnota(QStringLiteral(
                              "SELECT zpracovani || '|' || kodchyby v FROM velmora WHERE xmlsoubor = :k"),
                          k),
                  QStringLiteral("40|0"));
        EXPECT_TRUE(QFile::exists(Dokument(QString::fromLatin1(k))));
    }

    // Both were accepted by the server before their answers went astray (the
    // rules change answers after the handler ran); sent again, each gets its
    // first acceptance and no second letter is made.
    ASSERT_EQ(Dopisy().size(), 4);
    beh = Odesli({"R3.xml", "R4.xml"});
    EXPECT_EQ(beh.hotove, (QStringList{"R3.xml", "R4.xml"}));
    const QJsonArray dopisy = Dopisy();
    ASSERT_EQ(dopisy.size(), 4);
    int opakovane = 0;
    for (const QJsonValue& d : dopisy) {
        const QString soubor = d[QStringLiteral("file_name")].toString();
        if (soubor != QLatin1String("R3.xml") && soubor != QLatin1String("R4.xml"))
            continue;
        ++opakovane;
        EXPECT_EQ(d[QStringLiteral("data")][QStringLiteral("opakovano")].toInt(), 1);
        EXPECT_EQ(Hodnota(QStringLiteral("SELECT kodpodzak v FROM velmora WHERE xmlsoubor = :k"), soubor),
                  d[QStringLiteral("id")].toString());
    }
    EXPECT_EQ(opakovane, 2);
}

TEST_F(Basket, PauseHoldsBetweenItemsAndStopWhilePausedEndsTheItemInHand)
{
    QStringList keys;
    for (int i = 0; i < 6; ++i) {
        keys << QStringLiteral("Z%1.xml").arg(i);
        Pridej({keys.last()});
    }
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
    ASSERT_TRUE(WaitFor([&] { return hotove.size() == 1; }));
    QThread::msleep(700);
    QCoreApplication::processEvents();
    EXPECT_EQ(standin.Requests(QStringLiteral("letter-send")).size(), 1);
    EXPECT_EQ(inst->Stav(keys[1]), 40);

    // A second start on the running owner resumes it; no second run begins.
    send.Start();
    EXPECT_FALSE(send.GetPaused());
    ASSERT_TRUE(WaitFor([&] { return standin.Requests(QStringLiteral("letter-send")).size() == 3; }));

    // Paused with the third item in hand, then stopped: that item ends, no other starts.
    send.Pause(true);
    send.Stop();
    ASSERT_TRUE(WaitFor([&] { return konec.count() == 1; }));
    EXPECT_EQ(send.State(), dtsAborted);
    EXPECT_EQ(hotove.size(), 3);
    EXPECT_EQ(hotove.mid(0, 2), keys.mid(0, 2));
    EXPECT_EQ(standin.Requests(QStringLiteral("letter-send")).size(), 3);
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
    TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
    TBrelkSend send(d, sql);
    for (const TKosikData& k : NactiKosik(sql.FDCon(), QStringLiteral("velmora")))
        send.AddItem(k.pFileName);
    QSignalSpy konec(&send, &TWorkerOwner::ThreadFinished);
    send.Start();
    EXPECT_TRUE(WaitFor([&] { return konec.count() > 0; }, 120000));
}

TEST_F(Basket, KilledSendingProcessLosesNoItemAndTheNextRunSendsNoneTwice)
{
    QStringList keys;
    for (int i = 0; i < 12; ++i) {
        keys << QStringLiteral("K%1.xml").arg(i, 2, 10, QLatin1Char('0'));
        Pridej({keys.last()});
    }
    // Slow enough that the kill lands inside a run.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"delay_ms", 40}}));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KRES_SEND_ROOT"), inst->dir.path());
    env.insert(QStringLiteral("KRES_SEND_WEB"), standin.HttpsBase());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BasketKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return Dopisy().size() >= 5; }, 30000));
    QThread::msleep(25); // somewhere inside the next item
    child.kill();        // SIGKILL
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    const int prijato = int(Dopisy().size());
    ASSERT_LT(prijato, keys.size()) << "the run ended before the kill";
    // Right after the kill no item is 40 without its document; a document
    // beside a row in 50 is what the next run clears away first.
    int odeslane = 0;
    for (const QString& k : keys) {
        const int stav = inst->Stav(k);
        ASSERT_TRUE(stav == 40 || stav == 50) << k.toStdString();
        if (stav == 40) {
            EXPECT_TRUE(QFile::exists(Dokument(k))) << k.toStdString();
        }
        odeslane += stav == 50;
    }
    EXPECT_GE(odeslane, prijato - 1); // at most the item in hand was accepted unrecorded
    UklidOdeslanych(conn(), dm().DataDir());
    for (const QString& k : keys)
        EXPECT_EQ(inst->Stav(k) == 50, !QFile::exists(Dokument(k))) << k.toStdString();

    // The next run sends what is left; the server makes no second letter.
    QStringList zbyva;
    for (const TKosikData& k : NactiKosik(conn(), QStringLiteral("velmora")))
        zbyva << k.pFileName;
    const auto beh = Odesli(zbyva);
    EXPECT_EQ(beh.chyby.size(), 0);
    const QJsonArray dopisy = Dopisy();
    EXPECT_EQ(dopisy.size(), keys.size());
    QSet<QString> soubory;
    int opakovano = 0;
    for (const QJsonValue& d : dopisy) {
        soubory.insert(d[QStringLiteral("file_name")].toString());
        opakovano += d[QStringLiteral("data")][QStringLiteral("opakovano")].toInt();
        EXPECT_EQ(Hodnota(QStringLiteral("SELECT kodpodzak v FROM velmora WHERE xmlsoubor = :k"),
                          d[QStringLiteral("file_name")].toString()),
                  d[QStringLiteral("id")].toString());
    }
    EXPECT_EQ(soubory.size(), keys.size());
    EXPECT_LE(opakovano, 1);
    for (const QString& k : keys) {
        EXPECT_EQ(inst->Stav(k), 50);
        EXPECT_FALSE(QFile::exists(Dokument(k)));
    }
}

} // namespace
