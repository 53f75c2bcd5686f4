// libFuzzer target: the postage-type code list over arbitrary bytes, read for
// an old and a current database.
#include "CodeListCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int version : {118, 190}) {
        QList<kres::server::TBoundSql> batch;
        QString error;
        const bool ok = kres::server::CtiPostovne(answer, version, batch, error);
        CheckBatch(ok, batch, error, "typvyplatneho");
    }
    return 0;
}
