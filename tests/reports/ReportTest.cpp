/*
 * Tests report layout and export. Doc builds a TReportDocument of groups with rows, totals and a
 * summary. LayoutReport splits it into pages of stacked bands sized for the layout that
 * ReportPageLayout chooses. ReportPdf and ExportPdf render those pages to PDF, which is read back
 * here with qpdf, and ReportCsv writes the rows as text.
 */
#include "reports/ReportExport.h"
#include "reports/ReportPainter.h"

#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace kres::reports;

namespace {

// Builds one group per entry of groupSizes, keyed by its index. Each row gets two cells and a flag
// set on rows 0, 3, 6 and so on, and captions can be left off to get a plain list.
TReportDocument Doc(const QList<int>& groupSizes, bool captions = true)
{
    TReportDocument d;
    d.title = QStringLiteral("Přehled období od 01.05.2024 do 31.05.2024");
    d.columns = {{QStringLiteral("Kód"), 2}, {QStringLiteral("Cena"), 1, Qt::AlignRight}};
    for (int g = 0; g < groupSizes.size(); ++g) {
        TReportGroup grp;
        if (captions)
            grp.caption = QStringLiteral("ID košík: %1").arg(g);
        grp.key = QString::number(g);
        for (int r = 0; r < groupSizes[g]; ++r)
            grp.rows.append({{QStringLiteral("K%1-%2").arg(g).arg(r), QStringLiteral("10,00")}, r % 3 == 0});
        grp.totals = {{QStringLiteral("Počet kusů:"), QString::number(groupSizes[g])}};
        d.groups.append(grp);
    }
    d.summary = {{QStringLiteral("Cena celkem:"), QStringLiteral("0,00 Kč")}};
    d.pdfTitle = QStringLiteral("Velmora - prehled");
    d.pdfSubject = QStringLiteral("Velmora - prehled");
    d.pdfProducer = QStringLiteral("Tamborix");
    return d;
}

QList<TReportPage> Layout(const TReportDocument& d)
{
    // Only the writer's layout and paint metrics are used, so its output goes to /dev/null.
    QPdfWriter w(QStringLiteral("/dev/null"));
    // 600 dpi matches the resolution passed to paintRectPixels, so the page size and band heights
    // share one unit.
    w.setResolution(600);
    w.setPageLayout(ReportPageLayout(d));
    return LayoutReport(d, w, w.pageLayout().paintRectPixels(600).size());
}

} // namespace

// Every row printed once and in order, each page opening with the column header
// (after its group's caption), a group carried over marked as continued, and
// nothing running into the page footer.
TEST(ReportLayout, RowsFlowOverPagesWithHeadersRepeated)
{
    struct Case
    {
        const char* name;
        QList<int> groups;
        bool captions;
    } cases[] = {
        {"one long plain list", {200}, false},
        {"many small groups", {3, 1, 7, 2, 5, 4, 6, 2, 9, 3, 1, 8, 2, 2, 4, 6, 3}, true},
        {"a group longer than a page", {2, 90, 4}, true},
        {"an empty group", {0, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TReportDocument d = Doc(c.groups, c.captions);
        QPdfWriter w(QStringLiteral("/dev/null"));
        w.setResolution(600);
        w.setPageLayout(ReportPageLayout(d));
        // Page height in the same pixels the bands are measured in.
        const qreal height = w.pageLayout().paintRectPixels(600).height();
        const QList<TReportPage> pages = LayoutReport(d, w, w.pageLayout().paintRectPixels(600).size());

        QList<QPair<int, int>> rows;
        int footers = 0;
        int summary = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const TReportPage& page = pages[p];
            ASSERT_FALSE(page.isEmpty());
            qreal y = 0;
            for (int i = 0; i < page.size(); ++i) {
                const TReportBand& b = page[i];
                // Bands stack without gaps or overlap: each starts where the previous one ended,
                // and the first starts at 0.
                EXPECT_DOUBLE_EQ(b.y, y);
                y += b.height;
                if (b.kind == TReportBand::Row) {
                    rows.append({b.group, b.row});
                    // The band before a row is a row of the same group or its column header.
                    ASSERT_GT(i, 0);
                    EXPECT_TRUE(page[i - 1].kind == TReportBand::Row ||
                                page[i - 1].kind == TReportBand::ColumnHeader);
                    EXPECT_EQ(page[i - 1].group, b.group);
                }
                if (b.kind == TReportBand::GroupHeader) {
                    // continued is true exactly when rows of this group were already printed,
                    // which never happens for an empty group.
                    EXPECT_EQ(b.continued, rows.size() > 0 && rows.last().first == b.group);
                }
                // A bool adds as 0 or 1.
                footers += b.kind == TReportBand::GroupFooter;
                summary += b.kind == TReportBand::Summary;
            }
            // The bands must end below 97% of the paint height, leaving room for the page footer.
            EXPECT_LT(y, height * 0.97) << "page " << p;
            // A later page may open with a group footer or the summary carried over from the
            // previous page. Otherwise it starts with the caption, or with the column header when
            // there are no captions.
            if (p > 0 && page.first().kind != TReportBand::GroupFooter &&
                page.first().kind != TReportBand::Summary) {
                EXPECT_TRUE(page.first().kind ==
                            (c.captions ? TReportBand::GroupHeader : TReportBand::ColumnHeader));
            }
        }
        QList<QPair<int, int>> expected;
        for (int g = 0; g < c.groups.size(); ++g)
            for (int r = 0; r < c.groups[g]; ++r)
                expected.append({g, r});
        // All rows appear in group-then-row order, each exactly once.
        EXPECT_EQ(rows, expected);
        // One footer per group, empty groups included.
        EXPECT_EQ(footers, c.groups.size());
        EXPECT_EQ(summary, 1);
    }
    EXPECT_GT(Layout(Doc({200}, false)).size(), 3);
    EXPECT_EQ(Layout(Doc({}, false)).size(), 1) << "a report without rows still has its page";
}

TEST(ReportExport, PdfCarriesItsPagesAndDocumentInformation)
{
    const TReportDocument d = Doc({30, 40, 50});
    QString error;
    const QByteArray pdf = ReportPdf(d, &error);
    ASSERT_FALSE(pdf.isEmpty()) << error.toStdString();

    QPDF q;
    q.processMemoryFile("t", pdf.constData(), size_t(pdf.size()));
    // The PDF has as many pages as the layout computed.
    EXPECT_EQ(QPDFPageDocumentHelper(q).getAllPages().size(), size_t(Layout(d).size()));
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Velmora - prehled");
    EXPECT_EQ(info.getKey("/Subject").getUTF8Value(), "Velmora - prehled");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Tamborix");
    // A MediaBox is [x0 y0 x1 y1], so item 2 is the right edge and item 3 the top.
    QPDFObjectHandle box =
        QPDFPageDocumentHelper(q).getAllPages().front().getObjectHandle().getKey("/MediaBox");
    EXPECT_GT(box.getArrayItem(2).getNumericValue(), box.getArrayItem(3).getNumericValue()) << "landscape";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pdf"));
    ASSERT_TRUE(ExportPdf(d, path, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    // Writing into a folder that does not exist fails, and the error names the path.
    EXPECT_FALSE(ExportPdf(d, dir.filePath(QStringLiteral("chybi/p.pdf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("chybi/p.pdf")));
}

TEST(ReportExport, CsvQuotesWhatNeedsItAndLeadsWithTheGroupKey)
{
    TReportDocument d;
    d.columns = {{QStringLiteral("PDF soubor")}, {QStringLiteral("Cena")}, {QStringLiteral("Pošta")}};
    d.groupKeyCaption = QStringLiteral("ID košík");
    TReportGroup g;
    g.key = QStringLiteral("2405131200");
    g.rows = {{{QStringLiteral("dopis; první.pdf"), QStringLiteral("25,00")}},
              {{QStringLiteral("\"x\".pdf"), QStringLiteral("1 234,50"), QStringLiteral("Praha\n1")}}};
    d.groups = {g};
    const QByteArray csv = ReportCsv(d);
    // The output has a UTF-8 BOM, ';' separators and CRLF line ends, with the key column first.
    // Fields containing ';', '"' or a newline are quoted with inner quotes doubled, a space alone
    // does not force quotes, and the short first row gets an empty last field.
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF"
                              "ID košík;PDF soubor;Cena;Pošta\r\n"
                              "2405131200;\"dopis; první.pdf\";25,00;\r\n"
                              "2405131200;\"\"\"x\"\".pdf\";1 234,50;\"Praha\n1\"\r\n"));
    d.groupKeyCaption.clear();
    // Without a key caption, the key column is left out entirely.
    EXPECT_TRUE(ReportCsv(d).startsWith("\xEF\xBB\xBFPDF soubor;Cena;Pošta\r\n"));
}
