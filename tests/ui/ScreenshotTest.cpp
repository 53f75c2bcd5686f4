// Pictures of the main window frame and the auxiliary views with realistic data.
#include "tests/ui/UiFixture.h"

#include "ui/views/Aktuality.h"
#include "ui/views/MessageDialog.h"
#include "ui/views/Nastaveni.h"
#include "ui/views/OProgramu.h"
#include "ui/views/PopisZmen.h"
#include "ui/views/StavZasilky.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

using namespace kres::test;

namespace {

// Replaces the aktuality table with four fixed news rows; zapisDoDB must return 0. A failed
// ASSERT_EQ here returns only from this helper, so the calling test carries on.
void storeNews(TSqlDataModule& sql)
{
    // The DELETE comes first so the table holds exactly these four rows however the database was
    // filled before.
    const QStringList rows = {
        "DELETE FROM aktuality;",
        "INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) VALUES (41,50,'a1','2025-03-05 16:20:00',"
        "'<b>Plánovaná odstávka služby</b> v sobotu 8. 3. 2025 od 6:00 do 10:00. Zásilky připravené v košíku "
        "odešlete prosím do pátku do 22:00 nebo až po skončení odstávky.');",
        "INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) VALUES (40,10,'a2','2025-02-17 09:00:00',"
        "'Od 1. 3. 2025 platí nový ceník doporučených zásilek. Přehled cen najdete na "
        "<a href=\"https://www.kresvolin.cz/cenik\">stránce ceníku</a>.');",
        "INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) VALUES (39,10,'a3','2025-01-28 13:45:00',"
        "'Ve verzi 1.90 lze odeslat diagnostická data přímo z nabídky Nápověda. Pomůže nám to rychleji "
        "vyřešit případné potíže.');",
        "INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) VALUES (38,10,'a4','2024-12-19 10:15:00',"
        "'Provoz o vánočních svátcích: zásilky podané 24. až 26. 12. zpracujeme 27. 12. 2024.');",
    };
    ASSERT_EQ(sql.zapisDoDB(rows), 0);
}

// A parcel history with one parcel and four states, handed straight to ViewBrowser so the parcel
// picture needs no server.
const QByteArray kParcelAnswer =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><parcelHistory>"
                   "<parcel id=\"RR482910375CZ\"><attributes><parcelType>RR</parcelType><weight>0.24</weight>"
                   "<currency>CZK</currency><dobirka>0</dobirka><ulozniDoba>15</ulozniDoba></attributes>"
                   "<states>"
                   "<state><date>2025-03-03T07:42:00</date><text>Obdrženy údaje k zásilce.</text></state>"
                   "<state><date>2025-03-03T15:10:00</date><text>Zásilka převzata do přepravy.</text>"
                   "<postcode>11000</postcode><postoffice>Praha 1</postoffice></state>"
                   "<state><date>2025-03-04T06:05:00</date><text>Zásilka v přepravě.</text>"
                   "<postcode>60200</postcode><postoffice>Brno 2</postoffice></state>"
                   "<state><date>2025-03-04T11:31:00</date><text>Zásilka doručena adresátovi.</text>"
                   "<postcode>60200</postcode><postoffice>Brno 2</postoffice></state>"
                   "</states></parcel></parcelHistory>")
        .toUtf8();

// Builds a main window for the permission string opravneni and saves it under name; with sending
// set, the task bar shows position 12 of a maximum of 40, so the picture shows a send in progress.
void shootMainWindow(const char* opravneni, const char* name, bool sending)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    storeNews(sql);
    // Login state and the customer name are set before THlavni is constructed from inst.dm.
    LogIn(*inst.dm, QString::fromLatin1(opravneni));
    inst.dm->dataApl.JmenoZak = QStringLiteral("Jana Dvořáková");
    TMainWindowRegistry reg;
    // The registry gets probes for AllWorkTabs and is then handed to THlavni.
    RegisterProbes(reg, AllWorkTabs());
    THlavni w(*inst.dm, sql, reg);
    // The news tab is chosen so the rows written by storeNews are visible in the picture.
    w.Tabs()->setCurrentIndex(tbAktuality);
    if (sending) {
        w.SetTaskBarState(tsbNormal);
        w.SetTaskBarMax(40);
        w.SetTaskBarPosition(12);
    }
    w.show();
    EXPECT_TRUE(SaveScreenshot(&w, QString::fromLatin1(name)));
}

} // namespace

TEST(ScreenshotMainWindow, AllServices)
{
    shootMainWindow("11111111", "main_window_all_services", true);
}

TEST(ScreenshotMainWindow, HybridMailOnly)
{
    shootMainWindow("10100000", "main_window_hybrid_only", false);
}

TEST(ScreenshotNews, Page)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    storeNews(sql);
    QWidget tab;
    tab.resize(900, 520);
    // The view is created as a subform inside tab, which is sized to 900 x 520 and is the widget
    // saved.
    TAktuality* view = TAktuality::CreateAsSubform(&tab, &tab, sql);
    tab.show();
    // The browser is filled after show, and ViewState must be true before the picture is taken.
    view->ViewBrowser();
    ASSERT_TRUE(view->ViewState());
    EXPECT_TRUE(SaveScreenshot(&tab, QStringLiteral("news_tab")));
}

TEST(ScreenshotSettings, EveryPage)
{
    TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    // Settings are loaded first, and the assignments below then overwrite the loaded values in
    // dataNastaveni for the dialog built afterwards.
    sql.nactiNastaveni();
    TDataNastaveni& n = inst.dm->dataNastaveni;
    n.ProxyUse = 1;
    n.ProxyName = QStringLiteral("proxy.firma.cz");
    n.ProxyPort = 3128;
    n.ProxyUser = QStringLiteral("dvorakova");
    n.ProxyPass = QStringLiteral("heslo-proxy");
    n.Aktualizace = 1;
    n.Duplicita = true;
    // A style file in the skin folder adds Dark to the style list that the dialog shows.
    WriteFile(inst.dm->SkinDir() + QStringLiteral("Dark.vsf"), "/* @style Dark */\n");
    TNastaveni dlg(*inst.dm, sql);
    // Sender window x, y, width and height, each given as text.
    dlg.SetWindowFields(okOdesilatel, {"7", "2", "72", "37"});
    dlg.SetWindowFields(okAdresat, {"117", "50", "71", "27"});
    dlg.ScanFolderEdit()->setText(inst.dm->LocalDir() + QStringLiteral("skeny/"));
    dlg.show();
    // Picture names go by page index, in the order of the tabs.
    const char* const names[] = {"settings_internet", "settings_update", "settings_program",
                                 "settings_windows"};
    for (int i = 0; i < dlg.Pages()->count(); ++i) {
        dlg.Pages()->setCurrentIndex(i);
        EXPECT_TRUE(SaveScreenshot(&dlg, QString::fromLatin1(names[i])));
    }
}

TEST(ScreenshotAbout, Box)
{
    TOProgramu about;
    about.show();
    EXPECT_TRUE(SaveScreenshot(&about, QStringLiteral("about_box")));
}

TEST(ScreenshotChangeLog, Window)
{
    TPopisZmen log;
    log.show();
    EXPECT_TRUE(SaveScreenshot(&log, QStringLiteral("change_log")));
}

TEST(ScreenshotParcelStatus, Window)
{
    TempInstall inst;
    TStavZasilky w(*inst.dm);
    w.SetRRNumber(QStringLiteral("RR482910375CZ"));
    w.ViewBrowser(kParcelAnswer);
    w.show();
    EXPECT_TRUE(SaveScreenshot(&w, QStringLiteral("parcel_status")));
}

TEST(ScreenshotMessageDialog, Question)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    bool saved = false;
    // MessageCustomDlg blocks in its modal loop, so a single shot after 100 ms takes the picture
    // from inside that loop; without a modal box it returns and saved stays false.
    QTimer::singleShot(100, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        saved = SaveScreenshot(box, QStringLiteral("message_dialog"));
        // Clicking No ends the modal call so the test can check saved.
        box->button(QMessageBox::No)->click();
    });
    MessageCustomDlg(
        &window, &window, miQuestion, tcbYes | tcbNo, QStringLiteral("TESSK"),
        QStringLiteral("Storno podání"),
        QStringLiteral("Opravdu chcete stornovat podání 2025-000318?\nStornované podání nelze vrátit."));
    EXPECT_TRUE(saved);
}
