#pragma once
// Renders the first page of a PDF into an image file through the
// Ghostscript library. Safe to call from any thread: the interpreter runs
// under one process-wide lock, one instance at a time.
#include <QSizeF>
#include <QString>
#include <QStringList>

// Result codes of RenderFirstPage.
enum TGsResult
{
    gsOk = 0,
    gsNoInstance = -1,   // no interpreter instance could be created
    gsInitFailed = -2,   // the interpreter reported an error for the arguments or the file
    gsExitFailed = -3,   // shutting the interpreter down failed
    gsPageTooLarge = -7, // page 1 has more pixels than kres::pdf::kMaxRenderPixels; nothing rendered
};

// Renders page 1 of `aInput` to aOutputPath + aOutputSuffix with `aDevice`
// ("bmp16m", "jpeg", ...) at `aResolution` dots per inch; 0 on success.
// Files whose first page cannot be read are not rendered (gsInitFailed);
// pages beyond the pixel budget neither (gsPageTooLarge).
int RenderFirstPage(const QString& aInput, const QString& aOutputPath, const QString& aOutputSuffix,
                    const QString& aDevice, int aResolution);

namespace kres::pdf {

// The argument vector handed to the interpreter (exposed for tests). The
// paper is fixed at `mediaPt`, so whatever the interpreter makes of the
// file, the picture is never larger than the page that was measured.
QStringList GsArguments(const QString& aInput, const QString& aOutputFile, const QString& aDevice,
                        int aResolution, const QSizeF& mediaPt);

// What the interpreter printed during the calling thread's last render.
QString LastGsOutput();

} // namespace kres::pdf
