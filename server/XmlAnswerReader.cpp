/*
 * Wraps QXmlStreamReader so that reading a server answer can be stopped through a cancel callback,
 * and is refused when elements nest deeper than a limit. Both cases raise an error on the stream,
 * and ErrorMessage tells them apart from plain XML errors. ParseXmlAnswer reads the whole answer
 * with this reader first, and builds the QDomDocument only when that pass found no error.
 */
#include "server/XmlAnswerReader.h"

#include <QDomDocument>

namespace kres::server {

namespace {

// Asking on every token would cost more than the check is worth.
constexpr int kCancelCheckEvery = 256;

} // namespace

TXmlAnswerReader::TXmlAnswerReader(const QByteArray& data, TCancelled cancelled, int maxDepth)
    : m_xml(data), m_cancelled(std::move(cancelled)), m_maxDepth(maxDepth),
      m_sinceCheck(kCancelCheckEvery - 1) // the first token already asks
{
}

QXmlStreamReader::TokenType TXmlAnswerReader::readNext()
{
    // Once in error, every call returns Invalid without reading further or asking the callback
    // again.
    if (m_xml.hasError())
        return QXmlStreamReader::Invalid;
    if (m_cancelled && ++m_sinceCheck >= kCancelCheckEvery) {
        m_sinceCheck = 0;
        if (m_cancelled()) {
            m_cancelledSeen = true;
            m_xml.raiseError(QStringLiteral("cancelled"));
            return QXmlStreamReader::Invalid;
        }
    }
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
        // Depth is counted at each start tag: with maxDepth 3, the fourth nested element raises
        // the error.
        if (++m_depth > m_maxDepth) {
            m_tooDeep = true;
            m_xml.raiseError(QStringLiteral("too deep"));
            return QXmlStreamReader::Invalid;
        }
    } else if (token == QXmlStreamReader::EndElement) {
        --m_depth;
    }
    return token;
}

QString TXmlAnswerReader::readElementText()
{
    QString text;
    // The depth of the element whose start tag was just read. The loop ends at the end tag that
    // takes the depth below it, so the text of nested elements is joined: <a>x<b>y</b></a> gives
    // "xy".
    const int level = m_depth;
    while (!atEnd()) {
        const QXmlStreamReader::TokenType token = readNext();
        if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference)
            text += m_xml.text();
        else if (token == QXmlStreamReader::EndElement && m_depth < level)
            break;
    }
    return text;
}

QString TXmlAnswerReader::ErrorMessage() const
{
    if (!m_xml.hasError())
        return {};
    if (m_cancelledSeen)
        return QStringLiteral("Zpracování odpovědi serveru bylo přerušeno");
    if (m_tooDeep)
        return QStringLiteral("Odpověď serveru je vnořená hlouběji než %1 úrovní (řádek %2, sloupec %3)")
            .arg(m_maxDepth)
            .arg(m_xml.lineNumber())
            .arg(m_xml.columnNumber());
    return QStringLiteral("Odpověď serveru není platné XML: %1 (řádek %2, sloupec %3)")
        .arg(m_xml.errorString())
        .arg(m_xml.lineNumber())
        .arg(m_xml.columnNumber());
}

bool ParseXmlAnswer(const QByteArray& data, QDomDocument& doc, QString* error, const TCancelled& cancelled,
                    int maxDepth)
{
    auto fail = [&](const QString& message) {
        // Clearing the document means the caller never keeps a partly built tree after a failure.
        doc.clear();
        if (error)
            *error = message;
        return false;
    };
    // The document is only built once the stream has passed the checks.
    TXmlAnswerReader check(data, cancelled, maxDepth);
    while (!check.atEnd())
        check.readNext();
    if (check.hasError())
        return fail(check.ErrorMessage());
    QString message;
    int line = 0;
    int column = 0;
    // The first pass only checks the stream; QDomDocument parses the same bytes again and may
    // still reject them.
    if (!doc.setContent(data, &message, &line, &column))
        return fail(QStringLiteral("Odpověď serveru není platné XML: %1 (řádek %2, sloupec %3)")
                        .arg(message)
                        .arg(line)
                        .arg(column));
    if (error)
        error->clear();
    return true;
}

} // namespace kres::server
