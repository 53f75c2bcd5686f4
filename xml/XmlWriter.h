#pragma once
// A small XML writer that emits UTF-8 straight into a device. Unlike
// QXmlStreamWriter it lets a caller put raw bytes (Base64 of a file) into an
// element's content, so large embedded files never pass through a QString.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <vector>

namespace kres::xml {

class TXmlWriter
{
public:
    explicit TXmlWriter(QIODevice& out) : m_out(out) {}

    // <?xml version="1.0" encoding="UTF-8"?> (with standalone when given).
    void WriteDeclaration(const QString& standalone = {});
    void StartElement(QStringView name);
    // Only between StartElement and the element's first content.
    void Attribute(QStringView name, QStringView value);
    void Attributes(const QXmlStreamAttributes& attrs);
    // Escaped text; characters XML 1.0 cannot carry are left out.
    void Characters(QStringView text);
    void CData(QStringView text);
    void Comment(QStringView text);
    void ProcessingInstruction(QStringView target, QStringView data);
    void Dtd(QStringView text);
    // Bytes put into the content as they are; the caller vouches that they
    // need no escaping (Base64, line breaks).
    void Raw(const char* data, qsizetype size);
    void EndElement();
    // Closes every element still open.
    void EndDocument();
    // Text element in one call.
    void TextElement(QStringView name, QStringView text);

    int Depth() const { return int(m_open.size()); }
    // False once a write to the device failed.
    bool Ok() const { return m_ok; }
    QString ErrorString() const { return m_out.errorString(); }

    // The escaped form of a text as content (or as an attribute value).
    static QByteArray Escape(QStringView text, bool attribute);

private:
    void CloseStartTag();
    void Put(const QByteArray& bytes) { Put(bytes.constData(), bytes.size()); }
    void Put(const char* data, qsizetype size);

    QIODevice& m_out;
    std::vector<QByteArray> m_open;
    bool m_startOpen = false;
    bool m_ok = true;
};

} // namespace kres::xml
