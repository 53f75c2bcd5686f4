// libFuzzer target: the server's answer to a login over arbitrary bytes. An
// answer is read, refused or unreadable; only a read one carries the user.
#include "server/LoginAnswer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kres::server::TLoginAnswer;
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const TLoginAnswer a = kres::server::CtiPrihlaseni(answer);
    if (a.vysledek != TLoginAnswer::Prijato &&
        (!a.kodzak.isEmpty() || !a.opravneni.isEmpty() || a.maKvarnOpravneni))
        std::abort();
    return 0;
}
