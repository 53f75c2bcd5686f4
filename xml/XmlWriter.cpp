/*
 * Writes XML as UTF-8 bytes straight to a QIODevice. Every text goes through ForEachCodePoint,
 * which decodes UTF-16 into code points, then IsXmlChar, which drops what XML 1.0 forbids, then
 * AppendUtf8. m_open stacks the UTF-8 names of open elements for their end tags. m_startOpen marks
 * a start tag still missing its ">", so attributes can be added until a content call closes it
 * through CloseStartTag. Put stops writing for good after the first short write.
 */
#include "xml/XmlWriter.h"

namespace kres::xml {

namespace {

// Characters XML 1.0 allows in a document.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        // Two-byte form for U+0080 to U+07FF: U+00E9 gives 0xC3 0xA9.
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

// Walks the code points of a UTF-16 text; lone surrogates come out as
// U+FFFF (not an XML character, so they are dropped).
template <typename F> void ForEachCodePoint(QStringView s, F&& f)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        char32_t c = u;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
                // A valid pair is merged and both units are consumed: D83D DE00 gives U+1F600.
                c = QChar::surrogateToUcs4(u, s[i + 1].unicode());
                ++i;
            } else {
                c = 0xFFFF;
            }
        } else if (QChar::isLowSurrogate(u)) {
            c = 0xFFFF;
        }
        f(c);
    }
}

QByteArray Utf8Valid(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
        if (IsXmlChar(c))
            AppendUtf8(out, c);
    });
    return out;
}

} // namespace

QByteArray TXmlWriter::Escape(QStringView text, bool attribute)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    ForEachCodePoint(text, [&](char32_t c) {
        switch (c) {
        // ">" is escaped in text too, so "]]>" can never appear in content.
        case '<':
            out.append("&lt;");
            return;
        case '>':
            out.append("&gt;");
            return;
        case '&':
            out.append("&amp;");
            return;
        case '\r':
            // A raw CR would come back as LF.
            out.append("&#13;");
            return;
        case '"':
            // Quotes need escaping only in attribute values, because Attribute wraps them in
            // double quotes; apostrophes are left as they are.
            if (attribute) {
                out.append("&quot;");
                return;
            }
            break;
        case '\n':
        case '\t':
            // Parsers normalise tabs and line feeds in attribute values to spaces, so these are
            // written as character references to survive.
            if (attribute) {
                out.append(c == '\n' ? "&#10;" : "&#9;");
                return;
            }
            break;
        default:
            break;
        }
        // Any character not handled above still passes through the XML 1.0 filter.
        if (IsXmlChar(c))
            AppendUtf8(out, c);
    });
    return out;
}

void TXmlWriter::Put(const char* data, qsizetype size)
{
    if (!m_ok || size <= 0)
        return;
    // A partial write marks the writer failed; Put then skips all later output, and Ok reports the
    // failure.
    if (m_out.write(data, size) != size)
        m_ok = false;
}

void TXmlWriter::CloseStartTag()
{
    if (m_startOpen) {
        Put(">", 1);
        m_startOpen = false;
    }
}

void TXmlWriter::WriteDeclaration(const QString& standalone)
{
    QByteArray d = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
    if (!standalone.isEmpty())
        d += " standalone=\"" + Escape(standalone, true) + '"';
    d += "?>";
    Put(d);
}

void TXmlWriter::StartElement(QStringView name)
{
    CloseStartTag();
    // Names are filtered but not escaped, and the same bytes are stacked for the end tag.
    const QByteArray n = Utf8Valid(name);
    Put("<", 1);
    Put(n);
    m_open.push_back(n);
    m_startOpen = true;
}

void TXmlWriter::Attribute(QStringView name, QStringView value)
{
    // Once content has closed the start tag, attributes are silently ignored.
    if (!m_startOpen)
        return;
    QByteArray a = " " + Utf8Valid(name) + "=\"" + Escape(value, true) + '"';
    Put(a);
}

void TXmlWriter::Attributes(const QXmlStreamAttributes& attrs)
{
    for (const QXmlStreamAttribute& a : attrs)
        Attribute(a.qualifiedName(), a.value());
}

void TXmlWriter::Characters(QStringView text)
{
    CloseStartTag();
    Put(Escape(text, false));
}

void TXmlWriter::CData(QStringView text)
{
    CloseStartTag();
    // "]]>" cannot live inside one section: split it across two.
    QByteArray body = Utf8Valid(text);
    // Example: "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>".
    body.replace("]]>", "]]]]><![CDATA[>");
    Put("<![CDATA[" + body + "]]>");
}

void TXmlWriter::Comment(QStringView text)
{
    CloseStartTag();
    QByteArray body = Utf8Valid(text);
    // This repeats because replace does not rescan its own output: "---" first becomes "- --",
    // then "- - -".
    while (body.contains("--"))
        body.replace("--", "- -");
    // A trailing "-" would join the closing "-->" into "--->", which XML forbids.
    if (body.endsWith('-'))
        body.append(' ');
    Put("<!--" + body + "-->");
}

void TXmlWriter::ProcessingInstruction(QStringView target, QStringView data)
{
    CloseStartTag();
    QByteArray body = Utf8Valid(data);
    // "?>" inside the data would end the instruction early.
    body.replace("?>", "? >");
    // Without data no space is written, giving "<?target?>".
    Put("<?" + Utf8Valid(target) + (body.isEmpty() ? QByteArray() : " " + body) + "?>");
}

void TXmlWriter::Dtd(QStringView text)
{
    CloseStartTag();
    // Written as filtered UTF-8 without escaping, so the caller supplies the whole declaration.
    Put(Utf8Valid(text));
}

void TXmlWriter::Raw(const char* data, qsizetype size)
{
    CloseStartTag();
    Put(data, size);
}

void TXmlWriter::EndElement()
{
    if (m_open.empty())
        return;
    // An element with no content is closed as empty, "<a/>", rather than "<a></a>".
    if (m_startOpen) {
        Put("/>", 2);
        m_startOpen = false;
    } else {
        Put("</" + m_open.back() + '>');
    }
    m_open.pop_back();
}

void TXmlWriter::EndDocument()
{
    while (!m_open.empty())
        EndElement();
}

void TXmlWriter::TextElement(QStringView name, QStringView text)
{
    StartElement(name);
    // Skipping Characters for empty text keeps the start tag open, so EndElement writes the short
    // "<name/>" form.
    if (!text.isEmpty())
        Characters(text);
    EndElement();
}

} // namespace kres::xml
