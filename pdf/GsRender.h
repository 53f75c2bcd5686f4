#pragma once
// Renders the first page of a PDF into an image file through the
// Ghostscript library. Safe to call from any thread: the interpreter runs
// under one process-wide lock, one instance at a time.
#include <QString>
#include <QStringList>

// Result codes of RenderFirstPage.
enum TGsResult
{
    gsOk = 0,
    gsNoInstance = -1, // no interpreter instance could be created
    gsInitFailed = -2, // the interpreter reported an error for the arguments or the file
    gsExitFailed = -3, // shutting the interpreter down failed
};

// Renders page 1 of `aInput` to aOutputPath + aOutputSuffix with `aDevice`
// ("bmp16m", "jpeg", ...) at `aResolution` dots per inch; 0 on success.
int RenderFirstPage(const QString& aInput, const QString& aOutputPath, const QString& aOutputSuffix,
                    const QString& aDevice, int aResolution);

namespace kres::pdf {

// The argument vector handed to the interpreter (exposed for tests).
QStringList GsArguments(const QString& aInput, const QString& aOutputFile, const QString& aDevice,
                        int aResolution);

// What the interpreter printed during the calling thread's last render.
QString LastGsOutput();

} // namespace kres::pdf
