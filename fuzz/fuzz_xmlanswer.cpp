// libFuzzer target: a server's XML answer read through the shared reader and
// turned into the parcel page. Every input must end, without a crash, and a
// document the reader accepts must nest within the limit.
#include "server/XmlAnswerReader.h"
#include "ui/ParcelPage.h"

#include <QDomDocument>

#include <cstdint>
#include <cstdlib>

namespace {

int DomDepth(const QDomNode& node)
{
    int deepest = 0;
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.isElement())
            deepest = qMax(deepest, DomDepth(c));
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDomDocument doc;
    QString error;
    if (kres::server::ParseXmlAnswer(bytes, doc, &error)) {
        if (DomDepth(doc.documentElement()) > kres::server::kXmlAnswerMaxDepth)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    const QString page = BuildParcelPage(bytes);
    if (!page.endsWith(QStringLiteral("</html>\r\n")))
        std::abort();
    return 0;
}
