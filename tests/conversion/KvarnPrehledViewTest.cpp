// The conversion overview tab, the item detail and the scan view on the
// installation database, against the stand-in where they talk to the server.
#include "conversion/SynchDataModule.h"
#include "conversion/views/KVARNDetailZas.h"
#include "conversion/views/KVARNPrehled.h"
#include "conversion/views/KVARNScanView.h"
#include "core/Options.h"
#include "reports/views/ReportPreview.h"
#include "reports/views/TiskReport.h"
#include "server/CommonHttp.h"
#include "tests/conversion/KvarnDb.h"
#include "tests/server/support/StandinProcess.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace kres::kvarn;
using kres::test::TStandinProcess;
using kres::test::WaitFor;
using kres::test::kvarn::TKvarnInstall;

namespace {

// One item for the view fixture, filled positionally as identifier, state, message, archive type,
// posting number, postage and number of files. The price binds cena_postovne, and cena_sluzby is 0
// in this insert.
struct TRadek
{
    QString dm;
    QString stav;
    QString zprava;
    int archivace = 0;
    QString podcislo;
    double cena = 19.5;
    int souboru = 1;
};

class KvarnPrehledView : public kres::test::StandinTest
{
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 3, 1});
        in.dm->SetIsOfflineMode(false);
        in.dm->dataNastaveni.Url_kvarn = standin.HttpsBase();
        in.dm->dataNastaveni.Url_web = standin.HttpsBase();
        in.dm->dataNastaveni.Url_kvarn_prehled = QStringLiteral("kvarn/prehled");
        in.dm->dataNastaveni.Url_kvarn_scan = QStringLiteral("kvarn/scan");
        skeny = in.dir.filePath(QStringLiteral("skeny"));
        QDir().mkpath(skeny);
        in.dm->xmloptions().SetKVARNXmlSken(skeny);
        in.Conn().Exec(QStringLiteral("DELETE FROM typvyplatneho; INSERT INTO typvyplatneho "
                                      "(typ,popis,popis_zkrac,druh_zasilky,sluzby) "
                                      "VALUES (104,'Doporučené psaní s dodejkou','Dodejka',4,''), "
                                      "(101,'Obyčejné psaní','Obyč.',0,'')"));
    }
    // Resets the process-wide HTTP defaults so later tests start from the built-in ones.
    void TearDown() override
    {
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }
    // The local row (changed `minut` minutes ago) and, when `naServeru`, the
    // server's item at the same state.
    void Vloz(const TRadek& r, int minut = 10, bool naServeru = false)
    {
        // The file name is always the identifier plus ".xml", which later tests rely on.
        const QString xml = r.dm + QStringLiteral(".xml");
        TDbStatement st(
            in.Conn(),
            QStringLiteral(
                "INSERT INTO kvarn_zasilky (xmlsoubor, dmID, adr_carovy_kod, podaci_kod, pocet_listu, "
                "pocet_stran, odeslano, zmeneno, status_code, status_message, cena_postovne, cena_sluzby, "
                "typ_archivace, typvyplatneho, druh_zasilky, sluzba_apost, odsfirma, odscp, odsco, "
                "adrosoba, typtisku, obalka_c4, kodzak, uzivatel) VALUES (?, ?, ?, ?, 2, 4, "
                "DATETIME('now', ?), DATETIME('now', ?), ?, ?, ?, 0, ?, 104, 4, '', 'Dravena s.r.o.', "
                "'12', '3a', 'Jan Novák', 1, 1, '102030', 'demo')"));
        // The text is a SQLite DATETIME modifier, so a row's age is relative to the database clock
        // and falls inside the view's default last-seven-days range.
        const QString kdy = QStringLiteral("-%1 minutes").arg(minut);
        st.Bind(1, xml)
            .Bind(2, r.dm)
            .Bind(3, QStringLiteral("BC") + r.dm)
            .Bind(4, r.podcislo)
            .Bind(5, kdy)
            .Bind(6, kdy)
            .Bind(7, r.stav)
            .Bind(8, r.zprava)
            .Bind(9, r.cena)
            .Bind(10, r.archivace);
        st.Execute();
        // File i is named "Smlouva i.pdf" and has clause number "identifier/i".
        for (int i = 1; i <= r.souboru; ++i) {
            TDbStatement f(in.Conn(),
                           QStringLiteral("INSERT INTO kvarn_soubory (soubor, xmlsoubor, poradi, "
                                          "pocet_stran, typtisku, konverze, poradove_cislo_dolozky) "
                                          "VALUES (?, ?, ?, 2, 1, 1, ?)"));
            f.Bind(1, QStringLiteral("Smlouva %1.pdf").arg(i))
                .Bind(2, xml)
                .Bind(3, i)
                .Bind(4, QStringLiteral("%1/%2").arg(r.dm).arg(i));
            f.Execute();
        }
        // The server copy uses the same state and a fixed posting number. An ASSERT failure
        // returns from Vloz before the test goes on.
        if (naServeru) {
            QJsonArray soubory;
            for (int i = 1; i <= r.souboru; ++i)
                soubory.append(
                    QJsonObject{{"name", QStringLiteral("Smlouva %1.pdf").arg(i)}, {"konverze", 1}});
            const QJsonObject item{
                {"kind", "conversion"},   {"id", r.dm},
                {"user", "demo"},         {"file_name", xml},
                {"barcode", "BC" + r.dm}, {"posting_number", "RR000000017CZ"},
                {"state", r.stav},        {"data", QJsonObject{{"pocet_listu", "2"}, {"soubory", soubory}}}};
            ASSERT_FALSE(standin.Control(QStringLiteral("items"), {{"items", QJsonArray{item}}}).isEmpty());
        }
    }
    std::unique_ptr<TKVARNPrehled> Prehled(TSynchDataModule* synch = nullptr)
    {
        // The message hook records title and text joined with nothing between them, which explains
        // the "Varování" prefix checked later.
        auto v = std::make_unique<TKVARNPrehled>(*in.dm, in.Sql(), synch);
        v->SetMessageHook([this](const QString& title, const QString& text) { zpravy << title + text; });
        v->resize(1200, 500);
        return v;
    }
    // Finds a row by identifier with a linear search and returns -1 when it is absent.
    int Radek(TKVARNPrehled& v, const QString& dm)
    {
        for (int i = 0; i < v.Model()->rowCount(); ++i)
            if (v.Model()->Polozka(i).pDmID.str() == dm)
                return i;
        return -1;
    }

    TKvarnInstall in;
    QString skeny;
    QStringList zpravy;
};

} // namespace

TEST_F(KvarnPrehledView, ListsThePeriodWithCountSumAndColours)
{
    // The first three rows are 30, 20 and 10 minutes old. Their prices sum to 19.5 + 19.5 + 20.25
    // = 59.25.
    Vloz({"DM00000001", "0091", "Předáno k doručení"}, 30);
    Vloz({"DM00000002", "9999", "Chyba zpracování"}, 20);
    Vloz({"DM00000003", "8000", "Vráceno", 0, {}, 20.25}, 10);
    // Nine days old, so the default seven-day range leaves it out.
    Vloz({"DM00000004", "0010", "Čeká na tisk"}, 60 * 24 * 9); // before the period
    auto v = Prehled();
    EXPECT_EQ(v->DatumOd()->date(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(v->DatumDo()->date(), QDate::currentDate());
    v->ZobrazPrehled();
    ASSERT_EQ(v->Model()->rowCount(), 3);
    EXPECT_EQ(v->StavovyRadek()->text(), "Počet zásilek: 3    Cena: 59,25 Kč");
    // Newest first, the states are "8000", "9999" and "0091", giving white, red and green in the
    // state column 7.
    const QColor barvy[] = {QColor(Qt::white), kSvetleCervena, kSvetleZelena}; // newest first
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v->Model()->index(i, 7).data(Qt::BackgroundRole).value<QColor>(), barvy[i]) << i;

    // The printed overview: the rows shown, the period and the sums.
    kres::reports::TReportDocument tisk;
    int nahledu = 0;
    // The hook keeps a copy of the printed document, counts previews and closes each preview so
    // the click returns.
    TTiskReport::Of(v->window()).SetPreviewHook([&](TReportPreview& p) {
        tisk = p.Document();
        ++nahledu;
        p.close();
    });
    ASSERT_TRUE(v->TiskButton()->isEnabled());
    v->TiskButton()->click();
    ASSERT_EQ(nahledu, 1);
    const QString format = QStringLiteral("dd.MM.yyyy");
    EXPECT_EQ(tisk.title, "Přehled za období " + QDate::currentDate().addDays(-7).toString(format) + " - " +
                              QDate::currentDate().toString(format));
    EXPECT_EQ(tisk.pdfTitle, "KVARN - prehled");
    ASSERT_EQ(tisk.groups.size(), 1);
    ASSERT_EQ(tisk.groups[0].rows.size(), 3);
    // The first printed row is the newest item. Its posting number is empty, and its price is
    // 20.25 + 0.
    EXPECT_EQ(tisk.groups[0].rows[0].cells,
              (QStringList{"DM00000003", "BCDM00000003", "", "20,25 Kč", "Dodejka", "Vráceno"}));
    ASSERT_EQ(tisk.summary.size(), 2);
    EXPECT_EQ(tisk.summary[0].label + ' ' + tisk.summary[0].value, "Počet zásilek: 3");
    EXPECT_EQ(tisk.summary[1].label + ' ' + tisk.summary[1].value, "Cena celkem: 59,25 Kč");

    // Clearing both dates with no other filter queries nothing.
    v->DatumOdZapnuto()->setChecked(false);
    v->DatumDoZapnuto()->setChecked(false);
    v->ZobrazPrehled();
    EXPECT_EQ(v->Model()->rowCount(), 0);
    EXPECT_EQ(v->StavovyRadek()->text(), "Počet zásilek: 0    Cena: 0,00 Kč");
    EXPECT_FALSE(v->TiskButton()->isEnabled());
    // An identifier alone is a filter and finds the nine-day-old row.
    v->PoleDmID()->setText(QStringLiteral("DM00000004"));
    v->ZobrazPrehled();
    EXPECT_EQ(v->Model()->rowCount(), 1);
}

TEST_F(KvarnPrehledView, MenuFollowsTheSelectedItem)
{
    // DM1 and DM2 are converted states, one without and one with an archive type. DM3 waits for
    // print and can be cancelled.
    Vloz({"DM00000001", "0100", "Zkonvertováno", 0});
    Vloz({"DM00000002", "0101", "Zkonvertováno", 3});
    Vloz({"DM00000003", "0010", "Čeká na tisk", 3});
    auto v = Prehled();
    v->ZobrazPrehled();
    struct TStav
    {
        bool detail, sken, storno;
    };
    // PovolMenu must run before reading the actions, since they are refreshed only on that call.
    auto stav = [&] {
        v->PovolMenu();
        return TStav{v->AkceDetail()->isEnabled(), v->AkceSken()->isEnabled(), v->AkceStorno()->isEnabled()};
    };
    TStav s = stav();
    EXPECT_FALSE(s.detail || s.sken || s.storno || v->AkceInformace()->isEnabled() ||
                 v->AkceSynchronizace()->isEnabled());
    EXPECT_EQ(v->AkceSynchronizace()->text(), "Synchronizace zásilky");

    v->VyberRadek(Radek(*v, "DM00000001"));
    s = stav();
    EXPECT_TRUE(s.detail && v->AkceInformace()->isEnabled());
    EXPECT_FALSE(s.sken); // no archive type, state or not
    EXPECT_FALSE(s.storno);
    EXPECT_EQ(v->AkceSynchronizace()->text(), "Synchronizace zásilky DM00000001");
    // Prehled() was built without a synchronisation module, so the action is disabled even with an
    // item selected.
    EXPECT_FALSE(v->AkceSynchronizace()->isEnabled()); // no synchronisation in this run

    v->VyberRadek(Radek(*v, "DM00000002"));
    s = stav();
    EXPECT_TRUE(s.sken);
    EXPECT_FALSE(s.storno);

    // A file row stands for its item.
    const QModelIndex polozka = v->Model()->index(Radek(*v, "DM00000003"), 0);
    // The tree must be shown and events handled before expand fetches the item's files.
    v->show();
    v->Strom()->expand(polozka);
    QApplication::processEvents();
    ASSERT_EQ(v->Model()->rowCount(polozka), 1);
    v->Strom()->setCurrentIndex(v->Model()->index(0, 0, polozka));
    s = stav();
    EXPECT_TRUE(s.storno);
    EXPECT_FALSE(s.sken);
    EXPECT_EQ(v->AkceSynchronizace()->text(), "Synchronizace zásilky DM00000003");

    QString detail;
    v->SetDetailOpener([&](const QString& xml, const QString& dm) { detail = xml + "|" + dm; });
    v->DetailZasilky();
    EXPECT_EQ(detail, "DM00000003.xml|DM00000003");

    // Headers clicked with the mouse: the price does not sort and keeps no
    // indicator, the others flip on each click.
    QHeaderView* h = v->Strom()->header();
    // The default newest-first order stays, and no sort indicator is shown.
    kres::test::ClickHeader(h, TKVARNPrehledModel::kCena);
    EXPECT_EQ(v->Model()->Polozka(0).pDmID.str(), "DM00000003");
    EXPECT_EQ(h->sortIndicatorSection(), -1);
    // Each click on the identifier column flips the direction, starting from ascending.
    const struct
    {
        Qt::SortOrder smer;
        const char* prvni;
    } kroky[] = {{Qt::AscendingOrder, "DM00000001"},
                 {Qt::DescendingOrder, "DM00000003"},
                 {Qt::AscendingOrder, "DM00000001"}};
    for (const auto& k : kroky) {
        kres::test::ClickHeader(h, 1);
        EXPECT_EQ(v->Model()->Polozka(0).pDmID.str(), k.prvni);
        EXPECT_EQ(h->sortIndicatorSection(), 1);
        EXPECT_EQ(h->sortIndicatorOrder(), k.smer);
    }
}

TEST_F(KvarnPrehledView, CancellingShowsTheOutcomeAndTheNewState)
{
    Vloz({"DM00000001", "0010", "Čeká na tisk"}, 10, true);
    Vloz({"DM00000002", "0000", "Přijato"}, 20, true);
    auto v = Prehled();
    v->ZobrazPrehled();
    QSignalSpy konec(v.get(), &TKVARNPrehled::StornoSkoncilo);

    v->VyberRadek(Radek(*v, "DM00000001"));
    v->StornoZasilky();
    // StornoSkoncilo carries whether the cancel succeeded. The wait bounds the asynchronous
    // request.
    ASSERT_TRUE(WaitFor([&] { return konec.size() == 1; }, 20000));
    EXPECT_TRUE(konec.at(0).at(0).toBool());
    EXPECT_EQ(zpravy, QStringList{"Zásilka byla stornována"});
    const int r = Radek(*v, "DM00000001");
    // After success the row is updated in place to state "1010" with its message, and turns red.
    EXPECT_EQ(v->Model()->Polozka(r).pStatus_code.str(), "1010");
    EXPECT_EQ(v->Model()->index(r, 7).data().toString(), "Storno zásilky");
    EXPECT_EQ(v->Model()->index(r, 7).data(Qt::BackgroundRole).value<QColor>(), kSvetleCervena);

    // The server refuses: its text is shown and the row stays.
    ASSERT_TRUE(standin.SetRule(
        "conversion-cancel",
        {{"body", R"({"datove_zpravy":{"state":"0","text":"Zásilka je již v tisku."}})"}, {"times", 1}}));
    v->VyberRadek(Radek(*v, "DM00000002"));
    v->StornoZasilky();
    ASSERT_TRUE(WaitFor([&] { return konec.size() == 2; }, 20000));
    EXPECT_EQ(zpravy.last(), "Zásilka je již v tisku.");
    // After the refusal, DM2 keeps its state "0000".
    EXPECT_EQ(v->Model()->Polozka(Radek(*v, "DM00000002")).pStatus_code.str(), "0000");

    // Offline: nothing is sent.
    in.dm->SetIsOfflineMode(true);
    v->StornoZasilky();
    EXPECT_EQ(zpravy.last(), "VarováníNelze se připojit do Internetu.");
    EXPECT_EQ(standin.Requests(QStringLiteral("conversion-cancel")).size(), 2);
}

TEST_F(KvarnPrehledView, SynchronisingOneItemAsksTheServerAndShowsItsAnswer)
{
    Vloz({"DM00000001", "0000", "Přijato"}, 10, true);
    ASSERT_TRUE(standin.Control(QStringLiteral("clock"), {{"advance", 7200}}).size() > 0); // now "0010"
    TSynchDataModule::TOptions o;
    // The module is made without its feed, so the only call is the one triggered below.
    o.feed = false;
    TSynchDataModule synch(*in.dm, in.Sql(), o);
    auto v = Prehled(&synch);
    v->ZobrazPrehled();
    v->VyberRadek(0);
    v->PovolMenu();
    ASSERT_TRUE(v->AkceSynchronizace()->isEnabled());
    v->AkceSynchronizace()->trigger();
    // Waits until the asynchronous answer has rewritten the single row's state.
    ASSERT_TRUE(WaitFor(
        [&] { return v->Model()->rowCount() == 1 && v->Model()->Polozka(0).pStatus_code.str() == "0010"; },
        20000));
    // The status request carries a "data" form field whose text is itself JSON. The first entry of
    // its "zasilky" array describes the item that was sent.
    const QJsonObject z = QJsonDocument::fromJson(standin.Requests(QStringLiteral("conversion-status"))
                                                      .first()
                                                      .toObject()
                                                      .value("fields")
                                                      .toObject()
                                                      .value("data")
                                                      .toString()
                                                      .toUtf8())
                              .object()
                              .value("zasilky")
                              .toArray()
                              .first()
                              .toObject();
    EXPECT_EQ(z.value("dmid").toString(), "DM00000001");
    EXPECT_EQ(z.value("adrcar").toString(), "BCDM00000001");
    EXPECT_EQ(z.value("pxmlsoubor").toString(), "DM00000001.xml");
    EXPECT_EQ(z.value("type").toInt(), 2);
}

TEST_F(KvarnPrehledView, ScanViewDownloadsShowsTheFirstFileAndExplainsFailures)
{
    // DM1 has archive type 3 and two files. DM2 is on the server without a scan.
    Vloz({"DM00000001", "0100", "Zkonvertováno", 3, {}, 19.5, 2}, 10, true);
    Vloz({"DM00000002", "0000", "Přijato", 3}, 10, true);
    {
        TKVARNScanView s(*in.dm, in.Sql());
        QSignalSpy hotovo(&s, &TKVARNScanView::Hotovo);
        s.Init(QStringLiteral("DM00000001"), QString(), QString());
        EXPECT_EQ(s.windowTitle(), "Sken DM00000001");
        // Hotovo marks the end of the download, whether it worked or not.
        ASSERT_TRUE(WaitFor([&] { return hotovo.size() == 1; }, 20000));
        // On failure, the error text is printed to explain it.
        EXPECT_FALSE(s.PanelViditelny()) << s.ChybaText().toStdString();
        // The first downloaded file is saved in the scan folder as the identifier plus "_1.pdf".
        EXPECT_EQ(s.Soubor(), QDir(skeny).filePath("DM00000001_1.pdf"));
        EXPECT_EQ(s.Prohlizec()->document()->pageCount(), 1);
        EXPECT_EQ(in.Pocet("kvarn_sken"), 2);
    }
    {
        // The server's error document: its code and text.
        TKVARNScanView s(*in.dm, in.Sql());
        QSignalSpy hotovo(&s, &TKVARNScanView::Hotovo);
        s.Init(QStringLiteral("DM00000002"), QString(), QString());
        ASSERT_TRUE(WaitFor([&] { return hotovo.size() == 1; }, 20000));
        EXPECT_TRUE(s.PanelViditelny());
        EXPECT_EQ(s.ChybaText(), "Kód 11, Sken zásilky zatím není k dispozici.");
        EXPECT_FALSE(s.Odkaz()->isVisible());
    }
    {
        // A stored file the viewer cannot show: the link hands it to the desktop.
        const QString vadny = QDir(skeny).filePath("vadny.pdf");
        ASSERT_TRUE(kres::test::WriteFile(vadny, "no PDF"));
        TKVARNScanView s(*in.dm, in.Sql());
        QString otevreno;
        s.SetOpener([&](const QString& p) {
            otevreno = p;
            return true;
        });
        s.Init(QStringLiteral("DM00000001"), QString(), vadny);
        EXPECT_FALSE(s.Stahuje());
        EXPECT_TRUE(s.PanelViditelny());
        EXPECT_EQ(s.ChybaText(), "PDF Reader nemůže být spuštěn. Klikněte na odkaz níže.");
        // Activating the link hands the stored path to the opener.
        Q_EMIT s.Odkaz()->linkActivated(s.Odkaz()->text());
        EXPECT_EQ(otevreno, vadny);
    }
    EXPECT_EQ(standin.Requests(QStringLiteral("scan")).size(), 2);

    // The overview opens the newest stored scan without asking the server.
    auto v = Prehled();
    v->ZobrazPrehled();
    QStringList otevrene;
    // For an item with stored scans, the overview calls the opener with a file from the scan
    // folder and sends no new scan request.
    v->SetScanOpener(
        [&](const QString& dm, const QString&, const QString& file) { otevrene << dm + "|" + file; });
    v->VyberRadek(Radek(*v, "DM00000001"));
    v->SkenSVyhodnocenim();
    ASSERT_EQ(otevrene.size(), 1);
    EXPECT_TRUE(otevrene.first().startsWith("DM00000001|" + skeny + "/DM00000001_"))
        << otevrene.first().toStdString();
}

TEST_F(KvarnPrehledView, DetailShowsTheItemItsHistoryFilesAndScans)
{
    // The item has two files and the history rows are inserted oldest first. The first description
    // has spaces around it.
    Vloz({"DM00000001", "0100", "Zkonvertováno", 3, "RR000000017CZ", 19.5, 2});
    in.Conn().Exec(QStringLiteral(
        "INSERT INTO kvarn_stav (dmID, kvarn_stav, stav_popis, stav_detail, stav_datum) VALUES "
        "('DM00000001', '0000', ' Přijato ', '', '2024-05-13 08:00:00'), "
        "('DM00000001', '0100', 'Zkonvertováno', 'sken', '2024-05-13 12:00:00');"
        "INSERT INTO kvarn_sken (dmID, cesta_adresar, soubor_nazev, sken_datum, souborCRC, cislo_krabice) "
        "VALUES "
        "('DM00000001', '/skeny/', 'DM00000001_1.pdf', '2024-05-14 09:00:00', 1, 'K-1');"
        "UPDATE kvarn_zasilky SET pobocka_id = '11000', cena_sluzby = 12.5"));
    TKVARNDetailZas d(*in.dm, in.Sql(), QStringLiteral("DM00000001.xml"), QStringLiteral("DM00000001"));
    EXPECT_EQ(d.windowTitle(), "Detail zásilky - DM00000001");
    // Each pair is a value label and its expected text. The house numbers are joined with "/", the
    // price is 19.5 + 12.5 = 32, and the sheets/pages read "2/4".
    const QList<QPair<const char*, const char*>> hodnoty = {
        {"odsfirma", "Dravena s.r.o."},
        {"odscp", "12/3a"},
        {"adrosoba", "Jan Novák"},
        {"stat", "Česká Republika"},
        {"typtisku", "Oboustranně"},
        {"cena", "32,00 Kč"},
        {"listu", "2/4"},
        {"obalka_c4", "Ano"},
        {"podaci_kod", "RR000000017CZ"},
        {"status_message", "Zkonvertováno"},
        {"popis", "Doporučené psaní s dodejkou"},
        {"typ_archivace", "Scan dodejky/zásilky bez konverze, zásilka/dodejka se vrací odesilateli"},
    };
    for (const auto& [name, text] : hodnoty)
        EXPECT_EQ(d.Hodnota(QLatin1String(name))->text(), QString::fromUtf8(text)) << name;
    ASSERT_EQ(d.Historie()->rowCount(), 2);
    // History is listed newest first, and its descriptions are trimmed.
    EXPECT_EQ(d.Historie()->item(0, 0)->text(), "Zkonvertováno");
    EXPECT_EQ(d.Historie()->item(1, 0)->text(), "Přijato");
    ASSERT_EQ(d.Soubory()->rowCount(), 2);
    EXPECT_EQ(d.Soubory()->item(0, 0)->text(), "Smlouva 1.pdf");
    ASSERT_EQ(d.Skeny()->rowCount(), 1);
    // The path column joins the stored folder and file name.
    EXPECT_EQ(d.Skeny()->item(0, 5)->text(), "/skeny/DM00000001_1.pdf");

    // Showing a scan needs a selected scan row.
    EXPECT_FALSE(d.ZobrazitSken()->isEnabled());
    QString otevreno;
    d.SetScanOpener(
        [&](const QString& dm, const QString& o, const QString& p) { otevreno = dm + "|" + o + "|" + p; });
    d.Skeny()->selectRow(0);
    ASSERT_TRUE(d.ZobrazitSken()->isEnabled());
    d.ZobrazitSken()->click();
    // The opener gets the identifier, the item's pobocka_id and the full path.
    EXPECT_EQ(otevreno, "DM00000001|11000|/skeny/DM00000001_1.pdf");

    // Kopiruj puts the label's text on the clipboard.
    d.Kopiruj(d.Hodnota(QStringLiteral("podaci_kod")));
    EXPECT_EQ(QApplication::clipboard()->text(), "RR000000017CZ");
}

using ScreenshotKvarnPrehled = KvarnPrehledView;

TEST_F(ScreenshotKvarnPrehled, OverviewDetailAndScan)
{
    // The items cover each colour and several archive types and file counts.
    const TRadek radky[] = {
        {"DM00000012", "0091", "Předáno k doručení", 3, "RR000000126CZ", 23.5, 2},
        {"DM00000011", "0100", "Zkonvertováno, sken k dispozici", 3, "RR000000112CZ", 38.5, 1},
        {"DM00000010", "0010", "Čeká na tisk", 0, "RR000000109CZ", 20.5, 1},
        {"DM00000009", "1010", "Storno zásilky", 0, "", 19.0, 1},
        {"DM00000008", "8000", "Vráceno odesílateli", 0, "RR000000081CZ", 26.5, 3},
        {"DM00000007", "9999", "Chyba zpracování: poškozený PDF", 0, "", 0, 1},
        {"DM00000006", "1000", "Doručeno", 5, "RR000000067CZ", 32.0, 2},
    };
    int minut = 5;
    // Ages grow by 35 minutes per row, starting at 40, so the list order matches the table. Only
    // DM00000011 is put on the server, so its scan can be downloaded.
    for (const TRadek& r : radky)
        Vloz(r, minut += 35, r.dm == "DM00000011");
    auto v = Prehled();
    v->ZobrazPrehled();
    v->Strom()->expand(v->Model()->index(0, 0));
    v->VyberRadek(1);
    v->show();
    QApplication::processEvents();
    EXPECT_TRUE(kres::test::SaveScreenshot(v.get(), QStringLiteral("kvarn_prehled")));
    TTiskReport::Of(v->window()).SetPreviewHook([](TReportPreview& p) {
        p.resize(1100, 800);
        QApplication::processEvents();
        EXPECT_TRUE(kres::test::SaveScreenshot(&p, QStringLiteral("kvarn_prehled_tisk")));
        p.close();
    });
    // Tisk opens the preview, and the hook saves it and closes it.
    v->Tisk();

    TKVARNScanView s(*in.dm, in.Sql());
    QSignalSpy hotovo(&s, &TKVARNScanView::Hotovo);
    s.Init(QStringLiteral("DM00000011"), QString(), QString());
    ASSERT_TRUE(WaitFor([&] { return hotovo.size() == 1; }, 20000));
    s.resize(700, 600);
    s.show();
    QApplication::processEvents();
    ASSERT_TRUE(WaitFor([&] { return s.Prohlizec()->document()->status() == QPdfDocument::Status::Ready; }));
    // A predicate that never holds turns WaitFor into a fixed 1.5-second pause.
    WaitFor([] { return false; }, 1500); // pages are drawn on a thread of the viewer
    EXPECT_TRUE(kres::test::SaveScreenshot(&s, QStringLiteral("kvarn_sken")));

    // History and addresses are added only now, so they appear in the detail screenshot and not in
    // the earlier ones.
    in.Conn().Exec(QStringLiteral(
        "INSERT INTO kvarn_stav (dmID, kvarn_stav, stav_popis, stav_detail, stav_datum) VALUES "
        "('DM00000011', '0000', 'Přijato ke zpracování', '', '2026-05-13 08:00:00'), "
        "('DM00000011', '0010', 'Čeká na tisk', 'Tiskové centrum Brno', '2026-05-13 09:00:00'), "
        "('DM00000011', '0100', 'Zkonvertováno, sken k dispozici', '', '2026-05-13 13:00:00');"
        "UPDATE kvarn_zasilky SET adrulice = 'Lipová', adrcp = '5', adrobec = 'Praha', adrpsc = '11000', "
        "odsulice = 'Nádražní', odsobec = 'Brno', odspsc = '60200', oznaceni_pisemnosti1 = 'Č.j. 12/2026', "
        "datum_synchronizace = DATETIME('now') WHERE dmID = 'DM00000011'"));
    TKVARNDetailZas d(*in.dm, in.Sql(), QStringLiteral("DM00000011.xml"), QStringLiteral("DM00000011"));
    d.show();
    QApplication::processEvents();
    EXPECT_TRUE(kres::test::SaveScreenshot(&d, QStringLiteral("kvarn_detail")));
}
