/*
 * Tests the report views. TTiskReport::Of makes one module for each owner QObject the first time
 * it is called. A preview built from a generated TReportDocument is captured, saved as PDF and
 * CSV, and the saved files are checked on disk. The file-chooser and preview hooks take the place
 * of interactive dialogs, so the tests need no user input. The CSV is compared with ReportCsv of
 * the same document.
 */
#include "reports/ReportExport.h"
#include "reports/views/ReportPreview.h"
#include "reports/views/TiskReport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kres::reports;

namespace {

// Builds a document with the given number of groups, each holding the given number of rows. Every
// row costs 25, so Doc(12, 4) gives a summary of 48 items and a total of 1200,00.
TReportDocument Doc(int groups, int rows)
{
    TReportDocument d;
    d.title = QStringLiteral("Přehled období od 01.05.2024 do 31.05.2024");
    d.columns = {{QStringLiteral("PDF soubor"), 3},
                 {QStringLiteral("Listů / stran"), 1.2, Qt::AlignHCenter},
                 {QStringLiteral("Kód objednávky"), 1.6},
                 {QStringLiteral("Cena"), 1, Qt::AlignRight}};
    d.groupKeyCaption = QStringLiteral("ID košík");
    for (int g = 0; g < groups; ++g) {
        TReportGroup grp;
        // The group index is padded to two digits with zeros, so group 3's caption ends in 03.
        grp.caption = QStringLiteral("ID košík: 24051312%1").arg(g, 2, 10, QLatin1Char('0'));
        grp.key = QString::number(g);
        // Each order code is the group times 100 plus the row, padded to eight digits: group 2,
        // row 3 gives VM00000203. Only the second row of each group (r == 1) gets the true flag.
        for (int r = 0; r < rows; ++r)
            grp.rows.append(
                {{QStringLiteral("faktura_%1_%2.pdf").arg(g).arg(r), QStringLiteral("1 / 2"),
                  QStringLiteral("VM%1").arg(g * 100 + r, 8, 10, QLatin1Char('0')), QStringLiteral("25,00")},
                 r == 1});
        // Group totals are 25 per row, so four rows give 100,00 Kč.
        grp.totals = {{QStringLiteral("Cena celkem:"), QStringLiteral("%1,00 Kč").arg(25 * rows)},
                      {QStringLiteral("Počet kusů:"), QString::number(rows)}};
        d.groups.append(grp);
    }
    d.summary = {{QStringLiteral("Počet zásilek celkem:"), QString::number(groups * rows)},
                 {QStringLiteral("Cena celkem:"), QStringLiteral("%1,00 Kč").arg(25 * rows * groups)}};
    d.pdfTitle = QStringLiteral("Velmora - prehled");
    return d;
}

} // namespace

// No module exists before the first call. The second call must return the same object, parented to
// the owner.
TEST(ReportViews, OneModulePerOwnerMadeOnFirstUse)
{
    QObject window;
    EXPECT_EQ(window.findChild<TTiskReport*>(), nullptr);
    TTiskReport& r = TTiskReport::Of(&window);
    EXPECT_EQ(&TTiskReport::Of(&window), &r);
    EXPECT_EQ(r.parent(), &window);
}

// The preview shows the report's pages and saves what it shows; the save
// dialogs start where the last save went.
TEST(ReportViews, ScreenshotPreviewSavesPdfAndCsv)
{
    QObject window;
    TTiskReport& report = TTiskReport::Of(&window);
    QTemporaryDir dir;
    QStringList proposed;
    // The chooser records each proposed path and moves the save into the temporary directory,
    // keeping only the file name. This lets proposed[1] show where the second dialog started.
    report.SetFileChooser([&](const QString&, const QString& p, const QString&) {
        proposed << p;
        return dir.filePath(QFileInfo(p).fileName());
    });
    int pages = 0;
    // The hook receives the preview while Preview runs. The page count it stores is checked only
    // after Preview returns.
    report.SetPreviewHook([&](TReportPreview& p) {
        pages = p.PageCount();
        EXPECT_TRUE(kres::test::SaveScreenshot(&p, QStringLiteral("report_preview")));
        EXPECT_TRUE(p.SavePdf());
        EXPECT_TRUE(p.SaveCsv());
        p.close();
    });
    const TReportDocument d = Doc(12, 4);
    report.Preview(d, nullptr);
    // Twelve groups of four rows are expected to need at least two pages.
    EXPECT_GE(pages, 2);
    // The CSV on disk must equal ReportCsv of the same document, so the preview saves exactly what
    // the export function produces.
    EXPECT_EQ(kres::test::ReadFile(dir.filePath(QStringLiteral("prehled.csv"))), ReportCsv(d));
    EXPECT_TRUE(kres::test::ReadFile(dir.filePath(QStringLiteral("prehled.pdf"))).startsWith("%PDF-"));
    ASSERT_EQ(proposed.size(), 2);
    // The second dialog must propose the directory the first save went to, which is the temporary
    // directory returned by the chooser.
    EXPECT_EQ(QFileInfo(proposed[1]).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}
