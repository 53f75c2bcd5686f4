// libFuzzer target: the news answer over arbitrary bytes.
#include "CodeListCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<kres::server::TBoundSql> batch;
    QString error;
    // The callback always returns the same fixed string, so it adds no variation between runs.
    const bool ok = kres::server::CtiAktuality(
        answer, [] { return QStringLiteral("0123456789abcdef"); }, batch, error);
    CheckBatch(ok, batch, error, "aktuality");
    return 0;
}
