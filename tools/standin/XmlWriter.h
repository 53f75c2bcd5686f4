#pragma once
// Small helper over QXmlStreamWriter for the server's answers. It writes
// compact XML; the server re-indents answers when the indented form is on.
#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

namespace standin {

class TXmlWriter
{
public:
    explicit TXmlWriter(const QString& root) : m_writer(&m_out)
    {
        m_writer.writeStartDocument();
        m_writer.writeStartElement(root);
    }
    void text(const QString& name, const QString& value) { m_writer.writeTextElement(name, value); }
    void start(const QString& name) { m_writer.writeStartElement(name); }
    void attr(const QString& name, const QString& value) { m_writer.writeAttribute(name, value); }
    void characters(const QString& value) { m_writer.writeCharacters(value); }
    void end() { m_writer.writeEndElement(); }
    QByteArray finish()
    {
        m_writer.writeEndDocument();
        return m_out;
    }

private:
    QByteArray m_out;
    QXmlStreamWriter m_writer;
};

} // namespace standin
