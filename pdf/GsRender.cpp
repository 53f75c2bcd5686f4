#include "pdf/GsRender.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <vector>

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
                        int aResolution)
{
    // '%' in the output name would be taken as a page-number template.
    QString output = aOutputFile;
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

    const QStringList args = kres::pdf::GsArguments(aInput, aOutputPath + aOutputSuffix, aDevice, aResolution);
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(args.size()));
    for (const QString& a : args)
        utf8.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : utf8)
        argv.push_back(a.data());

    // A stale picture of an earlier run must not pass for this one's result.
    QFile::remove(aOutputPath + aOutputSuffix);

    QMutexLocker lock(&GsMutex());
    QByteArray output;
    void* instance = nullptr;
    if (gsapi_new_instance(&instance, &output) < 0 || !instance)
        return gsNoInstance;

    int result = gsOk;
    gsapi_set_stdio_with_handle(instance, GsIn, GsOut, GsOut, &output);
    if (gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8) < 0) {
        result = gsInitFailed;
    } else {
        const int code = gsapi_init_with_args(instance, int(argv.size()), argv.data());
        if (code < 0 && code != gs_error_Quit)
            result = gsInitFailed;
    }
    const int exitCode = gsapi_exit(instance);
    if (exitCode < 0 && exitCode != gs_error_Quit && result == gsOk)
        result = gsExitFailed;
    gsapi_delete_instance(instance);
    tLastOutput = QString::fromLocal8Bit(output).trimmed();

    // Some damaged files end with an error printed but a zero code; an
    // output file that never appeared is a failure all the same.
    if (result == gsOk && !QFileInfo(aOutputPath + aOutputSuffix).isFile())
        result = gsInitFailed;
    return result;
}
