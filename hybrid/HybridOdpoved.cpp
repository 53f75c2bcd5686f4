#include "hybrid/HybridOdpoved.h"

#include <QXmlStreamReader>

namespace kres::hybrid {

std::optional<THybridOdpoved> CtiOdpoved(const QByteArray& telo)
{
    QXmlStreamReader xml(telo);
    if (!xml.readNextStartElement())
        return std::nullopt;
    THybridOdpoved o;
    bool maHodnotu = false;
    bool cisloOk = false;
    while (xml.readNextStartElement()) {
        const QStringView jmeno = xml.name();
        if (jmeno == QLatin1String("hodnota")) {
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            o.hodnota = text.toInt(&cisloOk);
            maHodnotu = true;
        } else if (jmeno == QLatin1String("popis")) {
            o.popis = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (jmeno == QLatin1String("hash")) {
            o.hash = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (jmeno == QLatin1String("kodobjednavky")) {
            o.kodobjednavky = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            o.maKod = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    // The rest of the document must be well-formed too.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() || !maHodnotu || !cisloOk)
        return std::nullopt;
    return o;
}

} // namespace kres::hybrid
