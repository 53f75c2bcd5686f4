/*
 * Holds the answer shape that tests switch, and rewrites XML answers into that shape.
 * TAnswerFormat travels as a small JSON object. ToJson reports both members using the same words
 * Apply accepts, so its output can be fed back unchanged, and Apply also takes a partial object.
 * ReformatXml streams a document token by token from a reader into a writer. It drops layout
 * whitespace and lets the writer's auto-formatting supply the compact or indented layout.
 */
#include "tools/standin/AnswerFormat.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace standin {

QJsonObject TAnswerFormat::ToJson() const
{
    // Both members are always present, so a test can read the full current shape from one object.
    return {{QStringLiteral("xml"), compactXml ? QStringLiteral("compact") : QStringLiteral("indented")},
            {QStringLiteral("json_integers"),
             jsonIntegersAsText ? QStringLiteral("text") : QStringLiteral("number")}};
}

bool TAnswerFormat::Apply(const QJsonObject& o)
{
    // Changes go to a copy first, so a bad second member leaves the first one unapplied. For
    // example, {"xml":"compact","json_integers":"x"} returns false and compactXml keeps its old
    // value.
    TAnswerFormat next = *this;
    if (o.contains(QStringLiteral("xml"))) {
        // A non-string value converts to an empty string, so it is refused like any other unknown
        // word.
        const QString v = o.value(QStringLiteral("xml")).toString();
        if (v != QLatin1String("compact") && v != QLatin1String("indented"))
            return false;
        next.compactXml = v == QLatin1String("compact");
    }
    if (o.contains(QStringLiteral("json_integers"))) {
        const QString v = o.value(QStringLiteral("json_integers")).toString();
        if (v != QLatin1String("text") && v != QLatin1String("number"))
            return false;
        next.jsonIntegersAsText = v == QLatin1String("text");
    }
    *this = next;
    return true;
}

QByteArray ReformatXml(const QByteArray& xml, bool indented)
{
    QXmlStreamReader in(xml);
    QByteArray out;
    QXmlStreamWriter w(&out);
    // With auto-formatting off, the writer adds no line breaks or indentation, which gives the
    // compact form.
    w.setAutoFormatting(indented);
    w.setAutoFormattingIndent(2);
    // Whitespace between elements is layout and goes; the whole content of a
    // leaf element is data and stays.
    QString pendingSpace;
    // True only while the element just opened has produced no other token, which is how a leaf
    // element is recognised.
    bool afterStart = false;
    while (!in.atEnd()) {
        const QXmlStreamReader::TokenType token = in.readNext();
        // Whitespace inside CDATA is data, so it is never held back.
        const bool spaceOnly = token == QXmlStreamReader::Characters && in.isWhitespace() && !in.isCDATA();
        if (spaceOnly) {
            pendingSpace += in.text();
            continue;
        }
        // Held whitespace is written back only when it is the whole content of an element. For
        // example, <a>  </a> keeps its two spaces, but the newline and indent in <a>\n  <b/>\n</a>
        // are dropped.
        if (token == QXmlStreamReader::EndElement && afterStart && !pendingSpace.isEmpty())
            w.writeCharacters(pendingSpace);
        pendingSpace.clear();
        afterStart = token == QXmlStreamReader::StartElement;
        switch (token) {
        case QXmlStreamReader::StartDocument:
            // An empty version means the input had no XML declaration, so none is written.
            if (in.documentVersion().isEmpty())
                break; // no declaration to repeat
            if (in.isStandaloneDocument())
                w.writeStartDocument(in.documentVersion().toString(), true);
            else
                w.writeStartDocument(in.documentVersion().toString());
            break;
        case QXmlStreamReader::EndDocument:
            w.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            w.writeStartElement(in.qualifiedName().toString());
            // Namespace declarations are copied as plain attributes next to the qualified name,
            // which keeps the input's own prefixes.
            for (const QXmlStreamNamespaceDeclaration& ns : in.namespaceDeclarations())
                w.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                       : QStringLiteral("xmlns:") + ns.prefix().toString(),
                                 ns.namespaceUri().toString());
            for (const QXmlStreamAttribute& a : in.attributes())
                w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            w.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (in.isCDATA())
                w.writeCDATA(in.text().toString());
            else
                w.writeCharacters(in.text().toString());
            break;
        case QXmlStreamReader::Comment:
            w.writeComment(in.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            w.writeProcessingInstruction(in.processingInstructionTarget().toString(),
                                         in.processingInstructionData().toString());
            break;
        case QXmlStreamReader::DTD:
            w.writeDTD(in.text().toString());
            break;
        case QXmlStreamReader::EntityReference:
            w.writeEntityReference(in.name().toString());
            break;
        default:
            break;
        }
    }
    // A parse error anywhere discards the partial output, and the input is returned byte for byte.
    if (in.hasError())
        return xml;
    return out;
}

} // namespace standin
