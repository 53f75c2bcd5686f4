// libFuzzer target: the server's answer to a conversion submission over
// arbitrary bytes. Reading must end without a crash, a refusal must say why,
// and an accepted answer must carry the submission's name.
#include "conversion/XMLResponse.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    kres::kvarn::TXMLResponse r;
    QString error;
    const QString name = QStringLiteral("240513080509abcdef.xml");
    if (kres::kvarn::ParseSubmissionResponse(answer, name, r, &error)) {
        if (r.rXMLFile != name)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
