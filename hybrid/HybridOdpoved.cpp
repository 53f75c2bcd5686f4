/*
 * Parses a server answer body as XML. It skips to the first start element, the document element,
 * then reads the text of its direct children by name, in any order. Unknown elements and deeper
 * subtrees are skipped whole. The result is empty on a parser error or when hodnota is missing or
 * not an integer.
 */
#include "hybrid/HybridOdpoved.h"

#include "server/XmlAnswerReader.h"

namespace kres::hybrid {

namespace {

// Skips the element the reader stands on, with its children.
void Preskoc(server::TXmlAnswerReader& xml)
{
    const int hloubka = xml.Depth();
    while (!xml.atEnd()) {
        // Stops at the first end element shallower than where the skip began, so nested children
        // are consumed too.
        if (xml.readNext() == QXmlStreamReader::EndElement && xml.Depth() < hloubka)
            return;
    }
}

} // namespace

std::optional<THybridOdpoved> CtiOdpoved(const QByteArray& telo)
{
    server::TXmlAnswerReader xml(telo);
    // Passes the prolog, comments and text. A body with no element at all gives nullopt.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.atEnd())
        return std::nullopt;
    THybridOdpoved o;
    bool maHodnotu = false;
    bool cisloOk = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t != QXmlStreamReader::StartElement)
            continue;
        // Only children of the document element are read. Anything deeper is skipped with its
        // subtree.
        if (xml.Depth() != 2) {
            Preskoc(xml);
            continue;
        }
        const QString jmeno = xml.Xml().name().toString();
        if (jmeno == QLatin1String("hodnota")) {
            // A repeated hodnota overwrites the earlier one, and cisloOk reflects only the last.
            o.hodnota = xml.readElementText().trimmed().toInt(&cisloOk);
            maHodnotu = true;
        } else if (jmeno == QLatin1String("popis")) {
            o.popis = xml.readElementText().trimmed();
        } else if (jmeno == QLatin1String("hash")) {
            o.hash = xml.readElementText().trimmed();
        } else if (jmeno == QLatin1String("kodobjednavky")) {
            o.kodobjednavky = xml.readElementText().trimmed();
            o.maKod = true;
        } else {
            Preskoc(xml);
        }
    }
    // popis, hash and kodobjednavky are optional. maKod tells an absent kodobjednavky from an
    // empty one.
    if (xml.hasError() || !maHodnotu || !cisloOk)
        return std::nullopt;
    return o;
}

} // namespace kres::hybrid
