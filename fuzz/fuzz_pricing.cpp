// libFuzzer target: the pricing answer over arbitrary bytes. A refusal says
// why; every price read belongs to a named item and has a text, and the
// program's price reader takes or refuses each text without a crash.
#include "letters/Cena.h"
#include "letters/PriceBasket.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QPair<QString, QString>> ceny;
    QString chyba;
    if (!kres::letters::CtiCeny(answer, ceny, chyba)) {
        if (chyba.isEmpty())
            std::abort();
        return 0;
    }
    for (const auto& [klic, text] : ceny) {
        if (klic.isEmpty() || text.isEmpty())
            std::abort();
        if (const std::optional<kres::letters::TCena> c = kres::letters::TCena::ZTextu(text))
            (void)c->Text4();
    }
    return 0;
}
