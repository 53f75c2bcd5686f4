// libFuzzer target: the country code list over arbitrary bytes.
#include "CodeListCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<kres::server::TBoundSql> batch;
    QString error;
    const bool ok = kres::server::CtiStaty(answer, batch, error);
    CheckBatch(ok, batch, error, "staty");
    return 0;
}
