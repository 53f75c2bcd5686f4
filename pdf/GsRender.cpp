#include "pdf/GsRender.h"

#include "pdf/RenderLimits.h"
#include "platform/FileUtils.h"
#include "platform/LibraryLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <vector>

namespace {

// The interpreter is loaded on first use, not at program start: it is large,
// and most sessions never render a page.
struct TGsApi
{
    decltype(&gsapi_new_instance) newInstance = nullptr;
    decltype(&gsapi_set_stdio_with_handle) setStdio = nullptr;
    decltype(&gsapi_set_arg_encoding) setArgEncoding = nullptr;
    decltype(&gsapi_init_with_args) initWithArgs = nullptr;
    decltype(&gsapi_exit) exit = nullptr;
    decltype(&gsapi_delete_instance) deleteInstance = nullptr;
    QString error;
    bool loaded = false;
};

// Called with the render mutex held.
const TGsApi& GsApi()
{
    static TGsApi api;
    static bool tried = false;
    if (tried)
        return api;
    tried = true;
    static kres::platform::TLibraryLoader lib({QStringLiteral("libgs.so.10"), QStringLiteral("libgs.so")});
    api.loaded = lib.Load() && lib.Resolve(api.newInstance, "gsapi_new_instance") &&
                 lib.Resolve(api.setStdio, "gsapi_set_stdio_with_handle") &&
                 lib.Resolve(api.setArgEncoding, "gsapi_set_arg_encoding") &&
                 lib.Resolve(api.initWithArgs, "gsapi_init_with_args") &&
                 lib.Resolve(api.exit, "gsapi_exit") &&
                 lib.Resolve(api.deleteInstance, "gsapi_delete_instance");
    if (!api.loaded)
        api.error = lib.ErrorString();
    return api;
}

} // namespace

namespace {

// libgs keeps process-wide state (instance bookkeeping, font and colour
// caches) that is not safe to share between threads; one render at a time.
QMutex& GsMutex()
{
    static QMutex m;
    return m;
}

thread_local QString tLastOutput;

constexpr qsizetype kMaxOutputKept = 16 * 1024;

int GSDLLCALL GsOut(void* handle, const char* str, int len)
{
    auto* out = static_cast<QByteArray*>(handle);
    if (out->size() < kMaxOutputKept)
        out->append(str, len);
    return len;
}

int GSDLLCALL GsIn(void*, char*, int)
{
    return 0; // nothing to read: the interpreter must not wait for a console
}

} // namespace

namespace kres::pdf {

QStringList GsArguments(const QString& aInput, const QString& aOutputFile, const QString& aDevice,
                        int aResolution, const QSizeF& mediaPt)
{
    // '%' in the output name would be taken as a page-number template.
    // Absolute: under -dSAFER the interpreter does not open a relative one.
    QString output = QFileInfo(aOutputFile).absoluteFilePath();
    output.replace(QLatin1Char('%'), QLatin1String("%%"));
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return {
        appDir.isEmpty() ? QStringLiteral("gs") : appDir,
        QStringLiteral("-q"),
        // The files come from outside; the interpreter may not touch any
        // other file than the input and the output named here.
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-r%1").arg(aResolution),
        QStringLiteral("-sDEVICE=") + aDevice,
        QStringLiteral("-dTextAlphaBits=4"),
        QStringLiteral("-dFirstPage=1"),
        QStringLiteral("-dLastPage=1"),
        QStringLiteral("-dFIXEDMEDIA"),
        QStringLiteral("-dDEVICEWIDTHPOINTS=") + QString::number(mediaPt.width(), 'g', 12),
        QStringLiteral("-dDEVICEHEIGHTPOINTS=") + QString::number(mediaPt.height(), 'g', 12),
        QStringLiteral("-sOUTPUTFILE=") + output,
        // Absolute, so a name starting with '-' is never read as a switch.
        QFileInfo(aInput).absoluteFilePath(),
    };
}

QString LastGsOutput()
{
    return tLastOutput;
}

} // namespace kres::pdf

int RenderFirstPage(const QString& aInput, const QString& aOutputPath, const QString& aOutputSuffix,
                    const QString& aDevice, int aResolution)
{
    tLastOutput.clear();
    if (aInput.isEmpty() || aDevice.isEmpty() || aResolution <= 0 || aResolution > 2400)
        return gsInitFailed;
    const QString outputFile = aOutputPath + aOutputSuffix;
    // The output is replaced below; it is never the document itself.
    if (kres::platform::IsSameFile(aInput, outputFile))
        return gsInitFailed;

    // A stale picture of an earlier run must not pass for this one's result.
    QFile::remove(outputFile);

    // Measured before the interpreter starts: it would write the whole
    // bitmap of whatever page size the file declares.
    QSizeF mediaPt;
    if (!kres::pdf::FirstPageSizePt(aInput, mediaPt)) {
        tLastOutput = QStringLiteral("the first page cannot be read");
        return gsInitFailed;
    }
    if (kres::pdf::RenderPixels(mediaPt, aResolution) > kres::pdf::kMaxRenderPixels) {
        tLastOutput = QStringLiteral("page 1 is too large to render (%1 x %2 pt)")
                          .arg(mediaPt.width(), 0, 'g', 8)
                          .arg(mediaPt.height(), 0, 'g', 8);
        return gsPageTooLarge;
    }

    const QStringList args = kres::pdf::GsArguments(aInput, outputFile, aDevice, aResolution, mediaPt);
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(args.size()));
    for (const QString& a : args)
        utf8.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : utf8)
        argv.push_back(a.data());

    QMutexLocker lock(&GsMutex());
    const TGsApi& gs = GsApi();
    if (!gs.loaded) {
        tLastOutput = gs.error;
        return gsNoInstance;
    }
    QByteArray output;
    void* instance = nullptr;
    if (gs.newInstance(&instance, &output) < 0 || !instance)
        return gsNoInstance;

    int result = gsOk;
    gs.setStdio(instance, GsIn, GsOut, GsOut, &output);
    if (gs.setArgEncoding(instance, GS_ARG_ENCODING_UTF8) < 0) {
        result = gsInitFailed;
    } else {
        const int code = gs.initWithArgs(instance, int(argv.size()), argv.data());
        if (code < 0 && code != gs_error_Quit)
            result = gsInitFailed;
    }
    const int exitCode = gs.exit(instance);
    if (exitCode < 0 && exitCode != gs_error_Quit && result == gsOk)
        result = gsExitFailed;
    gs.deleteInstance(instance);
    tLastOutput = QString::fromLocal8Bit(output).trimmed();

    // Some damaged files end with an error printed but a zero code; an
    // output file that never appeared is a failure all the same.
    if (result == gsOk && !QFileInfo(outputFile).isFile())
        result = gsInitFailed;
    return result;
}
