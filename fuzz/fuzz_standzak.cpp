// libFuzzer target: the standard hybrid orders' code list over arbitrary
// bytes. A refusal says why and adds no code.
#include "server/CodeListParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList codes{QStringLiteral("kept")};
    QString error;
    if (!kres::server::CtiStandZak(answer, codes, error) && (error.isEmpty() || codes.size() != 1))
        std::abort();
    if (codes.isEmpty() || codes.first() != QLatin1String("kept"))
        std::abort();
    return 0;
}
