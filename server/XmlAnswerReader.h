#pragma once
// Every XML answer of a server is read through here. The answers are shallow,
// so nesting beyond a small depth can only be a broken or hostile answer: it is
// refused before it costs time or stack. A long read can be called off.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <functional>

class QDomDocument;

namespace kres::server {

// Deepest element nesting an answer may have (the document element is 1).
inline constexpr int kXmlAnswerMaxDepth = 64;

// Asked now and then while reading; true stops the read with an error.
using TCancelled = std::function<bool()>;

class TXmlAnswerReader
{
public:
    explicit TXmlAnswerReader(const QByteArray& data, TCancelled cancelled = {},
                              int maxDepth = kXmlAnswerMaxDepth);
    TXmlAnswerReader(const TXmlAnswerReader&) = delete;
    TXmlAnswerReader& operator=(const TXmlAnswerReader&) = delete;

    // The next token; an element nested too deep or a cancellation ends the
    // read with an error (atEnd and hasError then hold).
    QXmlStreamReader::TokenType readNext();
    // Text of the current element and all its descendants, read through the
    // same checks; the reader then stands on the element's end.
    QString readElementText();

    bool atEnd() const { return m_xml.atEnd(); }
    bool hasError() const { return m_xml.hasError(); }
    bool WasCancelled() const { return m_cancelledSeen; }
    // Czech text of the error, with line and column.
    QString ErrorMessage() const;
    int Depth() const { return m_depth; }
    // For names, attributes and text of the current token.
    const QXmlStreamReader& Xml() const { return m_xml; }

private:
    QXmlStreamReader m_xml;
    TCancelled m_cancelled;
    int m_maxDepth;
    int m_depth = 0;
    int m_sinceCheck = 0;
    bool m_cancelledSeen = false;
    bool m_tooDeep = false;
};

// The whole answer as a DOM document, after the same checks. False, with a
// Czech message in `error`, when the answer is not well-formed XML, nests too
// deep or the read was cancelled.
bool ParseXmlAnswer(const QByteArray& data, QDomDocument& doc, QString* error = nullptr,
                    const TCancelled& cancelled = {}, int maxDepth = kXmlAnswerMaxDepth);

} // namespace kres::server
