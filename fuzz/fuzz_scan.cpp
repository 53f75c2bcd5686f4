// libFuzzer target: the scan answer of a converted item over arbitrary bytes.
// A refusal says why (or carries the server's code); an accepted answer has
// at least one file.
#include "conversion/KVARNSken.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kres::kvarn::sken;
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    TDatovaZprava zprava;
    TVysledek v;
    if (NactiOdpoved(answer, zprava, v)) {
        if (zprava.FSoubory.isEmpty())
            std::abort();
    } else if (v.text.isEmpty() && !v.maKod) {
        std::abort();
    }
    return 0;
}
