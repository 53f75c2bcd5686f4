#pragma once
// Base64 of a file written straight into an output, a block at a time: lines
// of 76 characters separated by CR LF (or one unbroken line), standard
// alphabet with padding. Memory stays the same whatever the size of the file.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace kres::xml {

class TXmlWriter;

inline constexpr int kBase64LineLength = 76;
// As a line length: no line breaks at all.
inline constexpr int kBase64NoLineBreaks = 0;
// Files of this size or larger are refused.
inline constexpr qint64 kBase64MaxFileSize = qint64(1) << 31;

// Receives encoded bytes; false stops the encoding (the output failed).
using TByteSink = std::function<bool(const char* data, qsizetype size)>;

// Why the file at `path` (trimmed) cannot be encoded, in the user's words;
// empty when it can.
QString Base64SourceError(const QString& path);

// `data` encoded in lines of 76 characters separated by CR LF.
QByteArray Base64Lines(const QByteArray& data);

// Streams the encoding of the file at `path` (trimmed) into `sink`. Returns
// the error text, empty on success; an empty file gives no output. When the
// sink refuses, the text is "Chyba zápisu: " + path.
QString Base64FileTo(const QString& path, const TByteSink& sink, int lineLength = kBase64LineLength);
QString Base64FileTo(const QString& path, QIODevice& out, int lineLength = kBase64LineLength);
// Into the content of the element the writer has open.
QString Base64FileTo(const QString& path, TXmlWriter& out, int lineLength = kBase64LineLength);

// Encoder that keeps the line position across calls (for data that arrives
// in pieces). Flush writes the last partial group.
class TBase64LineEncoder
{
public:
    explicit TBase64LineEncoder(TByteSink sink, int lineLength = kBase64LineLength)
        : m_sink(std::move(sink)), m_lineLength(lineLength)
    {
    }
    bool Write(const char* data, qsizetype size);
    bool Flush();

private:
    bool EncodeWhole(const unsigned char* p, qsizetype size, bool final);

    TByteSink m_sink;
    int m_lineLength;
    unsigned char m_carry[3] = {0, 0, 0};
    int m_carryLen = 0;
    int m_column = 0;
    QByteArray m_buf;
};

} // namespace kres::xml
