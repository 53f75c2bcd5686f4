// libFuzzer target: the server's answer to a letter cancellation over
// arbitrary bytes. A refusal says why and carries no state.
#include "letters/BrelkStorno.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QString stav = QStringLiteral("old"), popis = QStringLiteral("old"), chyba;
    if (!kres::letters::CtiOdpovedStorna(answer, stav, popis, chyba) &&
        (chyba.isEmpty() || !stav.isEmpty() || !popis.isEmpty()))
        std::abort();
    return 0;
}
