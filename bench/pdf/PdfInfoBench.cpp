// Reading a 1,000-page PDF with TPdfInfo against the same reading done
// directly on qpdf's library in this process.
#include "bench/BenchSupport.h"
#include "pdf/PdfInfo.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds for one full reading; negative when the result is wrong.
double TimeOurs(const QString& file, double& areaOut)
{
    QElapsedTimer t;
    t.start();
    TPdfInfo info;
    info.Start(file);
    double area = 0;
    int rotated = 0;
    for (const TPdfPage& p : info.PagesList()) {
        area += double(p.Width) * p.Height;
        rotated += p.Rotate != 0;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (info.ErrCode() != 0 || info.PageCount() != 1000 || area <= 0)
        return -1;
    areaOut = area + rotated;
    return ms;
}

// The same reading straight on qpdf's library in this process: open, every
// page with its media and crop box (inherited ones included) and rotation.
double TimeQpdf(const QString& file, double& areaOut)
{
    QElapsedTimer t;
    t.start();
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(file).constData());
    double area = 0;
    int rotated = 0;
    int pages = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++pages;
        QPDFObjectHandle media = page.getMediaBox();
        QPDFObjectHandle crop = page.getCropBox();
        const QPDFObjectHandle::Rectangle r = (media.isRectangle() ? media : crop).getArrayAsRectangle();
        area += double(std::lround(std::fabs(r.urx - r.llx))) * double(std::lround(std::fabs(r.ury - r.lly)));
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        rotated += rotate.isInteger() && rotate.getIntValue() != 0;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (pages != 1000 || area <= 0)
        return -1;
    areaOut = area + rotated;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString build = kres::bench::BuildDir(args);
    const QString file = build + QStringLiteral("/testdata/pdf/pages1000.pdf");
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "bench pdfinfo: needs %s\n", qPrintable(file));
        return 1;
    }
    const int runs = 15;
    std::vector<double> ours, ref;
    // One round first to warm the file cache for both; then they alternate.
    for (int r = -1; r < runs; ++r) {
        double areaOurs = 0, areaRef = 0;
        const double a = TimeOurs(file, areaOurs);
        const double b = TimeQpdf(file, areaRef);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench pdfinfo: a run failed\n");
            return 1;
        }
        if (areaOurs != areaRef) {
            std::fprintf(stderr, "bench pdfinfo: the two readings differ (%.0f, %.0f)\n", areaOurs, areaRef);
            return 1;
        }
        if (r >= 0) {
            ours.push_back(a);
            ref.push_back(b);
        }
    }
    const double mo = kres::bench::Median(ours), mr = kres::bench::Median(ref);
    std::printf("# pdfinfo_1000_pages: TPdfInfo %.2f ms, qpdf library (pages, boxes, rotation) %.2f ms "
                "(medians of %d)\n",
                mo, mr, runs);
    std::printf("bench pdfinfo_1000_pages ratio=%.2f target=1.1\n", mo / mr);
    return 0;
}
