// libFuzzer target: an address import file over arbitrary bytes, through the
// steps the import takes before it writes: decoding, the structure check of
// every line and the check and cut of every line's fields.
#include "addresses/ImportFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kres::addr;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TImportniText text = DekodujImportniSoubor(bytes);
    if (!text.chyba.isEmpty())
        return 0;
    for (const TImportniRadek& r : text.radky) {
        (void)ChybaStruktury(r);
        for (TAdresar adresar : {TAdresar::Adresati, TAdresar::Odesilatele}) {
            const TKontrolaRadku k = KontrolaRadku(r, adresar);
            if (k.druh == TKontrolaRadku::Ok) {
                // What is stored never exceeds its column.
                if (k.pole.firma.size() > kSirkyPoli[1] || k.pole.osoba.size() > kSirkyPoli[2] ||
                    k.pole.obec.size() > kSirkyPoli[6])
                    std::abort();
                (void)KlicDuplicity(k.pole.firma, k.pole.osoba);
            } else if (k.druh != TKontrolaRadku::Prazdny && k.zprava.isEmpty()) {
                std::abort();
            }
        }
    }
    return 0;
}
