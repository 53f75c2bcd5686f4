// libFuzzer target: the server's answer to a sent letter over arbitrary
// bytes. Unreadable and refused answers say why; an accepted one has a price
// and a posting date.
#include "letters/OdpovedOdeslani.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kres::letters::TOdpovedOdeslani;
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const TOdpovedOdeslani o = kres::letters::CtiOdpovedOdeslani(answer);
    switch (o.vysledek) {
    case TOdpovedOdeslani::Prijato:
        if (!o.datumPodani.isValid())
            std::abort();
        (void)o.cena.Text4();
        break;
    case TOdpovedOdeslani::Necitelna:
        if (o.text.isEmpty())
            std::abort();
        break;
    case TOdpovedOdeslani::Odmitnuto:
        break;
    }
    return 0;
}
