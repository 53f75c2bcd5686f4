/*
 * Produces the envelope preview's pictures. The worker copies the letter to a working copy N,
 * RenderPreviewPage renders page 1 to N.jpg, and CutOut crops a window from that page into
 * N_adr.bmp or N_ods.bmp, using WhiteShare to judge whether the address crop is blank. One
 * recursive mutex serialises all of this file work. A session cache keyed by the JPEG path lets a
 * later preview reuse N.jpg only while the source file and the resolution are unchanged.
 * TPreviewAddress builds the worker's parameters and turns its two result signals into its own
 * codes and picture paths.
 */
#include "pdf/PreviewAddress.h"

#include "pdf/AddressWindows.h"
#include "pdf/GsRender.h"
#include "platform/FileUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>

#include <cmath>

namespace kres::pdf {

namespace {

// Previews of files with the same name share N, N.jpg and the cut-outs in
// the temporary folder: their file work must not interleave.
QRecursiveMutex& PreviewFilesMutex()
{
    // The mutex is recursive because Execute locks it, CutOut locks it again inside, and
    // RenderPreviewPage locks it a third time.
    static QRecursiveMutex m;
    return m;
}

// Which source each page picture was rendered from in this session, so a
// same-named but different PDF (or another resolution) is never served a
// stale picture.
struct RenderedFrom
{
    QString source;
    qint64 size = 0;
    QDateTime modified;
    int ppi = 0;
    bool operator==(const RenderedFrom&) const = default;
};

// Maps the path of a rendered N.jpg to the identity it was rendered from. An entry is dropped on
// every new render and whenever the address window turns out blank.
QHash<QString, RenderedFrom>& RenderCache()
{
    static QHash<QString, RenderedFrom> cache;
    return cache;
}

RenderedFrom Identity(const QString& source, int ppi)
{
    // Absolute path, size and modification time stand in for the content, so two files that match
    // in all three count as the same source.
    const QFileInfo fi(source);
    return {fi.absoluteFilePath(), fi.size(), fi.lastModified(), ppi};
}

QImage LoadPage(const QString& path)
{
    QImageReader r(path);
    // The page is read exactly as rendered, with no orientation applied, so the pixel rectangle
    // from MmRectToPx lands on the same pixels.
    r.setAutoTransform(false);
    return r.read();
}

} // namespace

double WhiteShare(const QImage& img)
{
    // An empty picture counts as 0 % white, so IsBlankWindow never calls it blank.
    if (img.isNull() || img.width() <= 0 || img.height() <= 0)
        return 0;
    // At three bytes per pixel, red is at 3·x and green at 3·x+1. Blue is never read, so yellowish
    // paper counts as white too.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    qint64 white = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar r = line[3 * x];
            const uchar g = line[3 * x + 1];
            if (r > 230 && g > 200)
                ++white;
        }
    }
    // Example: a 274 × 104 crop has 28,496 pixels, and 28,000 near-white pixels give 98.26 %,
    // which is just over the blank limit.
    return 100.0 * double(white) / (double(rgb.width()) * double(rgb.height()));
}

bool IsBlankWindow(const QImage& img)
{
    // The test is strictly greater, so exactly 98.1 % still counts as carrying an address.
    return WhiteShare(img) > 98.1;
}

QImage CropWindow(const QImage& page, const QRect& px)
{
    if (px.width() <= 0 || px.height() <= 0)
        return {};
    QImage out(px.size(), QImage::Format_RGB888);
    // The picture is filled white first, so any part of px that lies beyond the page stays paper
    // white.
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), page, px);
    p.end();
    return out;
}

QSize ScaledAdrSize(int ppi)
{
    // At 120 ppi the width is 274·120/96 = 342.5, rounded by RoundHalfEven, and the height is
    // ceil(130) = 130. At 96 ppi the size is exactly 274 × 104.
    return QSize(RoundHalfEven(274.0 * ppi / 96.0), int(std::ceil(104.0 * ppi / 96.0)));
}

QSize ScaledOdsSize(int ppi)
{
    // At 96 ppi the size is exactly 281 × 162, the same as the cut-out limit.
    return QSize(RoundHalfEven(281.0 * ppi / 96.0), int(std::ceil(162.0 * ppi / 96.0)));
}

int RenderPreviewPage(const QString& workingCopy, const QString& sourceFile, int ppi)
{
    QMutexLocker lock(&PreviewFilesMutex());
    const QString jpg = workingCopy + QStringLiteral(".jpg");
    const RenderedFrom id = Identity(sourceFile, ppi);
    auto& cache = RenderCache();
    // N.jpg is reused only if it exists and the cache says it was rendered from this very source
    // at this ppi. A file left over from an earlier session has no entry, so it is rendered again.
    if (QFileInfo(jpg).isFile() && cache.value(jpg) == id)
        return vrOk;
    // The entry is dropped before rendering, so a failed render never leaves behind a record
    // vouching for an old picture.
    cache.remove(jpg);

    int rc = RenderFirstPage(workingCopy, workingCopy, QStringLiteral(".jpg"), QStringLiteral("jpeg"), ppi);
    // A missing interpreter instance is retried once, and only a second gsNoInstance gives
    // vrNoRender.
    if (rc == gsNoInstance)
        rc = RenderFirstPage(workingCopy, workingCopy, QStringLiteral(".jpg"), QStringLiteral("jpeg"), ppi);
    if (rc == gsNoInstance)
        return vrNoRender;
    // Any other failure leaves no picture, which the cut-out reports.
    if (rc == gsOk)
        cache.insert(jpg, id);
    return vrOk;
}

namespace {

int CutOut(const QString& workingCopy, const QString& sourceFile, const QRect& windowMm, int ppi,
           bool address, QString& outPath)
{
    QMutexLocker lock(&PreviewFilesMutex());
    outPath.clear();
    if (RenderPreviewPage(workingCopy, sourceFile, ppi) != vrOk)
        return vrNoRender;
    const QString jpg = workingCopy + QStringLiteral(".jpg");
    const QString bmp = workingCopy + (address ? QStringLiteral("_adr.bmp") : QStringLiteral("_ods.bmp"));
    // The old cut-out is removed first, so no failure below can leave the previous run's picture
    // at this path.
    QFile::remove(bmp);

    const QImage page = LoadPage(jpg);
    if (page.isNull())
        return vrNoImage;
    const QRect px = MmRectToPx(windowMm, ppi);
    QImage crop = CropWindow(page, px);
    if (crop.isNull())
        return vrNoImage;

    // Only the address window is tested for blank paper, so SenderCutOut never returns vrBlank.
    if (address && IsBlankWindow(crop)) {
        // The page is deleted and forgotten, so the next preview renders the letter afresh.
        QFile::remove(jpg);
        RenderCache().remove(jpg);
        return vrBlank;
    }
    // If either side exceeds 281 × 162, both sides are scaled to the fixed size for this ppi,
    // without keeping the aspect ratio. Smaller crops are saved unscaled.
    if (crop.width() > kCutOutMaxWidth || crop.height() > kCutOutMaxHeight) {
        const QSize target = address ? ScaledAdrSize(ppi) : ScaledOdsSize(ppi);
        crop = crop.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    crop.save(bmp, "BMP");
    // Success is judged by whether the file exists afterwards. outPath is set only on success.
    if (!QFileInfo(bmp).isFile())
        return vrNoImage;
    outPath = bmp;
    return vrOk;
}

} // namespace

int AddressCutOut(const QString& workingCopy, const QString& sourceFile, const QRect& windowMm, int ppi,
                  QString& outPath)
{
    return CutOut(workingCopy, sourceFile, windowMm, ppi, true, outPath);
}

int SenderCutOut(const QString& workingCopy, const QString& sourceFile, const QRect& windowMm, int ppi,
                 QString& outPath)
{
    return CutOut(workingCopy, sourceFile, windowMm, ppi, false, outPath);
}

} // namespace kres::pdf

TPreviewAddressThread::TPreviewAddressThread(const Params& p, QObject* parent) : TWorkerThread(parent), m_p(p)
{
}

void TPreviewAddressThread::Execute()
{
    using namespace kres::pdf;
    // Both results are first reset to vrOk with an empty path, which clears the owner's codes and
    // pictures from any earlier run.
    Q_EMIT AdrResult(vrOk, QString());
    Q_EMIT OdsResult(vrOk, QString());
    if (!CheckPoint())
        return;
    SetState(dtsProcess);

    bool failed = false;
    {
        // The lock is held from the copy to the last cut-out, so a preview of a same-named letter
        // cannot replace N in between.
        QMutexLocker lock(&PreviewFilesMutex());
        // A letter that already lies in the temporary folder is its own
        // working copy: read where it is, never deleted or overwritten.
        if (kres::platform::IsSameFile(m_p.sourceFile, m_p.fileName)) {
            failed = !QFileInfo(m_p.sourceFile).isFile();
        } else {
            // The existing copy is removed first because QFile::copy does not overwrite an
            // existing file.
            QFile::remove(m_p.fileName);
            failed = !QFile::copy(m_p.sourceFile, m_p.fileName);
        }
        if (!failed) {
            // The aVyrez mode crops the standard window and aPozice crops the user's own
            // rectangle. The other modes need no picture and emit nothing further.
            if (m_p.typeAdr == aVyrez || m_p.typeAdr == aPozice) {
                const QRect mm = m_p.typeAdr == aVyrez ? kStandardAdrWindowMm : m_p.adrRec;
                QString path;
                const int rc = AddressCutOut(m_p.fileName, m_p.sourceFile, mm, m_p.pixelsPerInch, path);
                Q_EMIT AdrResult(rc, path);
            }
            if (CheckPoint()) {
                if (m_p.typeOds == oVyrez || m_p.typeOds == oPozice) {
                    const QRect mm = m_p.typeOds == oVyrez ? kStandardOdsWindowMm : m_p.odsRec;
                    QString path;
                    const int rc = SenderCutOut(m_p.fileName, m_p.sourceFile, mm, m_p.pixelsPerInch, path);
                    Q_EMIT OdsResult(rc, path);
                } else if (m_p.typeOds == oLogo) {
                    // A logo is only checked for existence and passed on by its path. A missing
                    // logo file fails the whole run.
                    if (QFileInfo(m_p.logoPath).isFile())
                        Q_EMIT OdsResult(vrOk, m_p.logoPath);
                    else
                        failed = true;
                }
            }
        }
    }
    // Only a failed copy or a missing logo ends in dtsFailed. Cut-out failures travel in the
    // result codes instead.
    if (failed)
        SetState(dtsFailed);
}

TPreviewAddress::TPreviewAddress(const QString& aSourceFile, int aPixelsPerInch, TTypeODS aTypOds,
                                 TTypeADR aTypAdr, const QString& aLogo, const QString& aTmpDir,
                                 const QString& aLogoDir, QObject* parent)
    : TWorkerOwner(parent), fSourceFile(aSourceFile), fLogo(aLogo), fLogoDir(aLogoDir), fTypeAdr(aTypAdr),
      fTypeOds(aTypOds), fPixelsPerInch(aPixelsPerInch > 0 ? aPixelsPerInch : 96)
{
    QString tmp = aTmpDir;
    if (!tmp.isEmpty() && !tmp.endsWith(QLatin1Char('/')))
        tmp += QLatin1Char('/');
    // Example: temporary folder "tmp" and source "C:/dopisy/a.pdf" give "tmp/a.pdf". With an empty
    // folder the working copy is just "a.pdf".
    fFileName = tmp + QFileInfo(aSourceFile).fileName();
}

TPreviewAddress::~TPreviewAddress()
{
    // The destructor waits for the worker before deleting the copy, so the file is never removed
    // while it is still being read.
    StopAndWait();
    if (!kres::platform::IsSameFile(fSourceFile, fFileName))
        QFile::remove(fFileName);
}

TWorkerThread* TPreviewAddress::CreateWorker()
{
    TPreviewAddressThread::Params p;
    p.sourceFile = fSourceFile;
    p.fileName = fFileName;
    QString logoDir = fLogoDir;
    if (!logoDir.isEmpty() && !logoDir.endsWith(QLatin1Char('/')))
        logoDir += QLatin1Char('/');
    p.logoPath = fLogo.isEmpty() ? QString() : logoDir + fLogo;
    p.typeAdr = fTypeAdr;
    p.typeOds = fTypeOds;
    p.pixelsPerInch = fPixelsPerInch;
    // The windows are copied at this point, so SetAdrPoz and SetOdsPoz only take effect for
    // workers created after those calls.
    p.adrRec = nAdrRec;
    p.odsRec = nOdsRec;
    auto* t = new TPreviewAddressThread(p);
    // With `this` as the context object, the lambdas run on the owner's thread, so these fields
    // are never written from the worker.
    connect(t, &TPreviewAddressThread::AdrResult, this, [this](int code, const QString& path) {
        fADRErrorNumber = code;
        fPreviewAdr = path;
        Q_EMIT ADRErrorNumberChanged(code);
    });
    connect(t, &TPreviewAddressThread::OdsResult, this, [this](int code, const QString& path) {
        fODSErrorNumber = code;
        fPreviewOds = path;
        Q_EMIT ODSErrorNumberChanged(code);
    });
    return t;
}
