// libFuzzer target: TPdfInfo and the first-page measurement over arbitrary
// bytes. Every query the forms make must end, without a crash, and
// attachments must stay inside their folder.
#include "pdf/PdfInfo.h"
#include "pdf/RenderLimits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Workspace
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kres_fuzz_XXXXXX")};
    QString input() const { return dir.filePath(QStringLiteral("input.pdf")); }
    QString out() const { return dir.filePath(QStringLiteral("a/b")); }
};

Workspace& Ws()
{
    static Workspace ws;
    return ws;
}

// Files below the workspace other than the input and the attachment folder.
bool OnlyInsideTheFolder()
{
    QDirIterator it(Ws().dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QString allowed = Ws().out() + QLatin1Char('/');
    while (it.hasNext()) {
        const QString f = it.next();
        if (f != Ws().input() && !f.startsWith(allowed))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(Ws().input());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TPdfInfo info;
    info.Start(Ws().input());
    // Unsigned and floating sums: boxes and declared sizes come from the
    // file and may be anything, which must not make the harness itself
    // overflow or convert out of range.
    quint64 sink = quint64(info.ErrCode()) + quint64(info.PageCount()) + quint64(info.VerifyFormatPaper()) +
                   quint64(info.VerifyFormatPaperHP()) + quint64(info.SignCount()) +
                   quint64(info.AttachedCount()) + quint64(info.VersionPDF().size());
    double extent = 0;
    for (int i = -1; i <= info.PageCount() && i < 64; ++i) {
        const TPDFBox m = info.GetMediaBox(i);
        const TPDFBox c = info.GetCropBox(i);
        extent += (m.R - m.L) + (c.T - c.B);
        sink += quint64(info.IsPageA4(i)) + quint64(info.PagesRotate(i));
        sink += quint64(info.GetPagesWidth(i, QStringLiteral("mm"), false).size()) +
                quint64(info.GetPagesHeight(i, QStringLiteral("mm"), true).size());
    }
    for (int i = 0; i < info.AttachedCount() && i < 8; ++i)
        sink += quint64(info.AttachmentName(i).size()) + quint64(info.AttachmentSize(i)) +
                quint64(info.AttachmentData(i).size());
    // The measurement that decides whether page 1 may be rendered.
    QSizeF firstPage;
    if (kres::pdf::FirstPageSizePt(Ws().input(), firstPage))
        sink += quint64(kres::pdf::RenderPixels(firstPage, 150));
    if (info.AttachedCount() > 0) {
        info.SaveAllAttachmed(Ws().out());
        if (!OnlyInsideTheFolder())
            std::abort();
        QDir(Ws().out()).removeRecursively();
    }
    volatile quint64 keepSink = sink;
    volatile double keepExtent = extent;
    (void)keepSink;
    (void)keepExtent;
    return 0;
}
