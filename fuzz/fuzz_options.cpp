// libFuzzer target: the options file over arbitrary bytes, opened as the
// program opens it at start. Whatever the file holds, the options must open
// (recovering when need be), answer every read, and a value written and saved
// must read back after the next start.
#include "core/Options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kres_fuzz_options_XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("Kresvolin.xml"));
    QFile::remove(file + QStringLiteral(".damaged"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QString folder = QStringLiteral("/home/uživatel/PDF");
    {
        std::unique_ptr<TOptions> o = TOptions::OpenOrRecover(file);
        if (!o)
            std::abort();
        (void)o->PdfDir();
        (void)o->PdfPList();
        (void)o->KVARNXmlSken();
        (void)o->AutoLoadUser();
        (void)o->IDEStyle();
        (void)o->ReadValue(QStringLiteral("path/a/b"), QString());
        o->SetPdfDir(folder);
        o->Save(true);
    }
    std::unique_ptr<TOptions> again = TOptions::OpenOrRecover(file);
    if (!again || again->PdfDir() != folder)
        std::abort();
    return 0;
}
