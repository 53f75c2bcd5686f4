// libFuzzer target: TPdfInfo over arbitrary bytes. Every query the forms make
// must end, without a crash, and attachments must stay inside their folder.
#include "pdf/PdfInfo.h"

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
    volatile qint64 sink = info.ErrCode() + info.PageCount() + info.VerifyFormatPaper() +
                           info.VerifyFormatPaperHP() + info.SignCount() + info.AttachedCount() +
                           info.VersionPDF().size();
    for (int i = -1; i <= info.PageCount() && i < 64; ++i) {
        const TPDFBox m = info.GetMediaBox(i);
        const TPDFBox c = info.GetCropBox(i);
        sink = sink + qint64(m.R - m.L) + qint64(c.T - c.B) + info.IsPageA4(i) + info.PagesRotate(i);
        sink = sink + info.GetPagesWidth(i, QStringLiteral("mm"), false).size() +
               info.GetPagesHeight(i, QStringLiteral("mm"), true).size();
    }
    for (int i = 0; i < info.AttachedCount() && i < 8; ++i)
        sink = sink + info.AttachmentName(i).size() + info.AttachmentSize(i) + info.AttachmentData(i).size();
    if (info.AttachedCount() > 0) {
        info.SaveAllAttachmed(Ws().out());
        if (!OnlyInsideTheFolder())
            std::abort();
        QDir(Ws().out()).removeRecursively();
    }
    (void)sink;
    return 0;
}
