// The overview tab: filters that do not combine, the menu for the selected
// row, the basket view, and both printed overviews in their preview.
#include "app/AppViews.h"
#include "letters/PrehledModel.h"
#include "letters/views/BrelkPrehled.h"
#include "reports/views/ReportPreview.h"
#include "reports/views/TiskReport.h"
#include "tests/letters/LettersDb.h"
#include "tests/letters/OverviewMonth.h"
#include "tests/support/TestSupport.h"
#include "ui/views/Hlavni.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace kres::letters;
using namespace kres::test::letters;

namespace {

// Fixture for the overview view: each test gets a fresh letters install with one month of letters
// for user novak, and a shown TBrelkPrehled built on its data module and SQL. Messages the view
// raises are not shown; their texts collect in zpravy and the handler answers true.
class OverviewView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All views in the test run under a Czech default locale; TearDown puts the C locale back
        // so that no later test inherits it.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        inst = std::make_unique<TLettersInstall>();
        // The month's letter count, mesic.polozek, is the row count the tests expect after a query
        // over May 2024.
        mesic = PridejMesic(inst->Conn(), QStringLiteral("novak"));
        v = std::make_unique<TBrelkPrehled>(*inst->dm, inst->Sql());
        v->SetMessageHandler([this](TZprava, const QString&, const QString& t) {
            zpravy << t;
            return true;
        });
        // The fixed size keeps the saved screenshots comparable between runs.
        v->resize(1280, 640);
        v->show();
    }
    void TearDown() override
    {
        // The view is destroyed before the install because it holds a reference to inst->dm; the
        // reverse order would leave it pointing at a freed data module.
        v.reset();
        inst.reset();
        QLocale::setDefault(QLocale::c());
    }
    // Sets both dates to May 2024, ticks both date checks, then runs the query. Ticking a date
    // clears every text filter, so this always queries by date alone.
    void Mesic()
    {
        v->DateFrom()->setDate(QDate(2024, 5, 1));
        v->DateTo()->setDate(QDate(2024, 5, 31));
        v->DateFromCheck()->setChecked(true);
        v->DateToCheck()->setChecked(true);
        v->RzBtnZobrazClick();
    }
    // Sets both the current index and a whole-row selection, replacing any earlier selection, for
    // the menu and copy actions to read.
    void Vyber(int row)
    {
        v->Grid()->setCurrentIndex(v->Model()->index(row, 0));
        v->Grid()->selectionModel()->select(v->Model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    std::unique_ptr<TLettersInstall> inst;
    std::unique_ptr<TBrelkPrehled> v;
    TMesicZasilek mesic;
    QStringList zpravy;
};

} // namespace

TEST_F(OverviewView, OneKindOfFilterAtATime)
{
    // Typing a text filter drops the dates, the category and the other texts.
    v->Category()->setCurrentIndex(1);
    // The posting and basket numbers are set directly, then the order code is typed. The checks
    // that follow expect the typing to have cleared both other texts, turned both date checks off
    // and put the category back to index 0, shown as "vše".
    v->PostingNumber()->setText(QStringLiteral("RR1"));
    v->BasketNumber()->setText(QStringLiteral("24"));
    QTest::keyClicks(v->OrderCode(), QStringLiteral("VM1"));
    EXPECT_FALSE(v->DateFromCheck()->isChecked());
    EXPECT_FALSE(v->DateToCheck()->isChecked());
    EXPECT_EQ(v->Category()->currentIndex(), 0);
    EXPECT_EQ(v->Category()->currentText(), QStringLiteral("vše"));
    EXPECT_EQ(v->OrderCode()->text(), QStringLiteral("VM1"));
    EXPECT_TRUE(v->PostingNumber()->text().isEmpty());
    EXPECT_TRUE(v->BasketNumber()->text().isEmpty());

    // Typing into the basket number in turn clears the order code and keeps only what was typed.
    QTest::keyClicks(v->BasketNumber(), QStringLiteral("7"));
    EXPECT_TRUE(v->OrderCode()->text().isEmpty());
    EXPECT_EQ(v->BasketNumber()->text(), QStringLiteral("7"));

    // A date or the category clears every text filter.
    v->DateFromCheck()->setChecked(true);
    EXPECT_TRUE(v->BasketNumber()->text().isEmpty());
    // Typing a text filter unticks the date that was just ticked.
    QTest::keyClicks(v->PostingNumber(), QStringLiteral("RR"));
    EXPECT_FALSE(v->DateFromCheck()->isChecked());
    v->Category()->setCurrentIndex(2);
    EXPECT_TRUE(v->PostingNumber()->text().isEmpty());
    // The filter carries the category's item data, not its combo index, and no start date once the
    // date check is off.
    const TPrehledFiltr f = v->Filtr();
    EXPECT_EQ(f.kategorie, v->Category()->itemData(2).toInt());
    EXPECT_FALSE(f.datumOd.has_value());
}

TEST_F(OverviewView, HeaderClicksSortBothWays)
{
    Mesic();
    QHeaderView* h = v->Grid()->horizontalHeader();
    // The codes of the loaded rows, sorted, give the expected first row for an ascending and a
    // descending sort.
    QStringList kody;
    for (int r = 0; r < v->Model()->rowCount(); ++r)
        kody << v->Model()->Radek(r).pKodZasilky;
    kody.sort();
    // With more than two rows the first and last codes differ, so a toggle that fails shows up.
    ASSERT_GT(kody.size(), 2);
    // Three clicks on the same header toggle ascending, descending, ascending; after each one the
    // indicator and the first row must agree.
    const struct
    {
        Qt::SortOrder smer;
        QString prvni;
    } kroky[] = {{Qt::AscendingOrder, kody.first()},
                 {Qt::DescendingOrder, kody.last()},
                 {Qt::AscendingOrder, kody.first()}};
    for (const auto& k : kroky) {
        kres::test::ClickHeader(h, TPrehledModel::sKodZasilky);
        EXPECT_EQ(h->sortIndicatorSection(), TPrehledModel::sKodZasilky);
        EXPECT_EQ(h->sortIndicatorOrder(), k.smer);
        EXPECT_EQ(v->Model()->Radek(0).pKodZasilky, k.prvni);
    }
    // Another column starts ascending; the posting-number header ticks rows
    // and leaves both the order and its indicator alone.
    kres::test::ClickHeader(h, TPrehledModel::sCena);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
    const QString prvni = v->Model()->Radek(0).pKodZasilky;
    kres::test::ClickHeader(h, TPrehledModel::sPodCislo);
    EXPECT_EQ(h->sortIndicatorSection(), TPrehledModel::sCena);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(v->Model()->Radek(0).pKodZasilky, prvni);
    // A new query shows the query's order and no indicator.
    v->RzBtnZobrazClick();
    // Section -1 means the header shows no sort indicator.
    EXPECT_EQ(h->sortIndicatorSection(), -1);
}

TEST_F(OverviewView, ScreenshotMenuFollowsTheSelectedRow)
{
    // Before any query there is no row, so every row action is off.
    v->AktualizujMenu();
    for (QAction* a : {v->ActBasket(), v->ActReceipt(), v->ActReceipts(), v->ActParcel(), v->ActCancel()})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    Mesic();
    // The count text names the month's letter count; the status reads Online while the install is
    // online.
    EXPECT_EQ(v->CountText(), QStringLiteral("Počet zásilek: %1").arg(mesic.polozek));
    EXPECT_EQ(v->StatusText(), QStringLiteral("Online"));
    Vyber(3);
    v->AktualizujMenu();
    // With one row selected, copy, basket, receipt, parcel and cancel are on; receipts stays off
    // until rows are ticked.
    for (QAction* a : {v->ActCopy(), v->ActBasket(), v->ActReceipt(), v->ActParcel(), v->ActCancel()})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(v->ActReceipts()->isEnabled());
    // Ticking rows 5 and 6 turns receipts on even though the selected row is row 1, so that action
    // follows the ticks, not the selection.
    v->Model()->Zaskrtni(5, true);
    v->Model()->Zaskrtni(6, true);
    Vyber(1);
    v->AktualizujMenu();
    EXPECT_TRUE(v->ActReceipts()->isEnabled());
    EXPECT_TRUE(kres::test::SaveScreenshot(v.get(), QStringLiteral("overview_filtered")));

    // Copy puts the selected row's TextDoSchranky on the system clipboard.
    v->KopirovatDoSchranky();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), v->Model()->Radek(1).TextDoSchranky());

    // A row without a posting number offers neither receipt nor tracking.
    inst->Conn().Exec(QStringLiteral("UPDATE velmora SET podcislo = '  ' WHERE kodpodzak = '%1'")
                          .arg(v->Model()->Radek(1).pKodZasilky));
    // The query is run again so the model reads the blanked posting number; two spaces count as no
    // number at all.
    v->RzBtnZobrazClick();
    Vyber(1);
    v->AktualizujMenu();
    EXPECT_FALSE(v->ActReceipt()->isEnabled());
    EXPECT_FALSE(v->ActParcel()->isEnabled());
    EXPECT_TRUE(v->ActCancel()->isEnabled());

    // Tracking asks the login first when offline, and stops with the warning.
    inst->dm->dataApl.Prihlasen = false;
    inst->dm->SetIsOfflineMode(true);
    int prihlaseni = 0;
    QStringList sledovano;
    // The hooks stand in for the login dialog and the parcel status view, counting calls and
    // recording tracked numbers.
    v->SetLoginHook([&] { ++prihlaseni; });
    v->SetParcelStatusHook([&](const QString& c) { sledovano << c; });
    Vyber(0);
    v->InformaceOZasilce();
    // The first login hook changes nothing, so tracking stops after one login attempt and tracks
    // nothing.
    EXPECT_EQ(prihlaseni, 1);
    EXPECT_TRUE(sledovano.isEmpty());
    // This hook logs in and goes online, so the second attempt tracks row 0's posting number and
    // the status returns to Online.
    v->SetLoginHook([&] {
        inst->dm->dataApl.Prihlasen = true;
        inst->dm->SetIsOfflineMode(false);
    });
    v->InformaceOZasilce();
    EXPECT_EQ(sledovano, QStringList{v->Model()->Radek(0).pPodCislo});
    EXPECT_EQ(v->StatusText(), QStringLiteral("Online"));
}

TEST_F(OverviewView, BasketViewTakesOverTheFilter)
{
    Mesic();
    int row = -1;
    // Finds the first row whose basket holds at least one of novak's letters in state 30; the row
    // < 0 condition ends the loop at the first match.
    for (int r = 0; r < v->Model()->rowCount() && row < 0; ++r)
        if (inst->Row(QStringLiteral(
                          "SELECT COUNT(*) n FROM velmora WHERE id_kosik = :k AND uzivatel = 'novak' "
                          "AND zpracovani = 30"),
                      {{"k", v->Model()->Radek(r).pIdKosik}})
                .value("n")
                .toInt() > 0)
            row = r;
    // The month fixture must contain such a basket, or the rest of the test has nothing to show.
    ASSERT_GE(row, 0);
    const QString kosik = v->Model()->Radek(row).pIdKosik;
    Vyber(row);
    // Showing the basket puts its id into the basket filter, unticks both dates and resets the
    // category.
    v->ZobrazitKosik();
    EXPECT_EQ(v->BasketNumber()->text(), kosik);
    EXPECT_FALSE(v->DateFromCheck()->isChecked());
    EXPECT_FALSE(v->DateToCheck()->isChecked());
    EXPECT_EQ(v->Category()->currentIndex(), 0);
    // The row count must equal all of novak's letters in that basket in any state, not only those
    // in May; the count is compared as text because it is read from the row as a string.
    EXPECT_EQ(
        QString::number(v->Model()->rowCount()),
        inst->Row(QStringLiteral("SELECT COUNT(*) n FROM velmora WHERE id_kosik = :k AND uzivatel = 'novak'"),
                  {{"k", kosik}})
            .value("n")
            .toString());
}

TEST_F(OverviewView, ScreenshotBothPrintedOverviews)
{
    QObject okno;
    QStringList nazvy;
    // Of gives the report module of the view's window. The preview hook replaces the shown
    // preview: it records the document title, requires at least two pages, saves a screenshot
    // numbered by the count so far, and closes.
    TTiskReport& report = TTiskReport::Of(v->window());
    report.SetPreviewHook([&](TReportPreview& p) {
        nazvy << p.Document().title;
        EXPECT_GE(p.PageCount(), 2);
        p.resize(1280, 900);
        EXPECT_TRUE(kres::test::SaveScreenshot(&p, QStringLiteral("overview_preview_%1").arg(nazvy.size())));
        p.close();
    });
    // Nothing listed yet: nothing to print.
    v->Tisk(TPrehledSablona::Tisk1);
    EXPECT_TRUE(nazvy.isEmpty());
    Mesic();
    v->Tisk(TPrehledSablona::Tisk1);
    v->Tisk(TPrehledSablona::Tisk2);
    // The first template's document has an empty title; the second's title names the filter's
    // period in day.month.year form.
    EXPECT_EQ(nazvy, (QStringList{QString(), QStringLiteral("Přehled období od 01.05.2024 do 31.05.2024")}));
}

// The tab of the main window; its report module is made the first time it prints.
TEST_F(OverviewView, ScreenshotMainWindowTabAndItsReportModule)
{
    // Only the main window's own overview view takes part from here on.
    v.reset();
    inst->dm->dataApl.Opravneni = QStringLiteral("10000100");
    TMainWindowRegistry reg;
    // RegisterViews fills the registry that THlavni uses to build its tabs; qobject_cast returns
    // null if the tab's view is of another type.
    RegisterViews(reg);
    THlavni w(*inst->dm, inst->Sql(), reg);
    w.resize(1280, 700);
    auto* p = qobject_cast<TBrelkPrehled*>(w.View(tbBrelkPrehled));
    ASSERT_NE(p, nullptr);
    w.show();
    // Selects the tab that contains the overview view, so the screenshot shows it.
    for (int i = 0; i < w.Tabs()->count(); ++i)
        if (w.Tabs()->widget(i)->isAncestorOf(p))
            w.Tabs()->setCurrentIndex(i);
    // Only the dates are set here, without ticking their checks; the expected row count is still
    // the whole month.
    p->DateFrom()->setDate(QDate(2024, 5, 1));
    p->DateTo()->setDate(QDate(2024, 5, 31));
    p->RzBtnZobrazClick();
    EXPECT_EQ(p->Model()->rowCount(), mesic.polozek);
    // No report module exists before the first print is asked for.
    EXPECT_EQ(w.findChild<TTiskReport*>(), nullptr);
    int nahledu = 0;
    // The hook fires once and the window ends with exactly one TTiskReport, so the module Of
    // returns is the one the print uses.
    TTiskReport::Of(&w).SetPreviewHook([&](TReportPreview& n) {
        ++nahledu;
        n.close();
    });
    p->Tisk(TPrehledSablona::Tisk2);
    EXPECT_EQ(nahledu, 1);
    EXPECT_EQ(w.findChildren<TTiskReport*>().size(), 1);
    EXPECT_TRUE(kres::test::SaveScreenshot(&w, QStringLiteral("overview_main_window")));
}
