// libFuzzer target: the server's address list over arbitrary bytes. A read
// answer changes only the addresses it names; a refused one changes nothing
// and says why.
#include "core/AppTypes.h"
#include "server/CodeListParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    TDataNastaveni n;
    n.Url = QStringLiteral("https://server/urlseznam");
    n.Url_web = QStringLiteral("https://server/");
    const TDataNastaveni before = n;
    QString error;
    if (kres::server::CtiUrlSeznam(answer, n, error)) {
        if (n.Url != before.Url)
            std::abort();
    } else if (error.isEmpty() || n.Url_web != before.Url_web) {
        std::abort();
    }
    return 0;
}
