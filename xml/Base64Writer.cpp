/*
 * Encodes bytes as Base64 in fixed-width lines and streams the text to a sink callback.
 * TBase64LineEncoder keeps up to two leftover bytes and the current column between Write calls, so
 * input can arrive in pieces of any size and the line breaks still fall every lineLength
 * characters. Flush pads the last group. Base64FileTo checks the file, reads it in blocks of whole
 * lines and feeds them through one encoder, while Base64Lines does the same for an array in
 * memory.
 */
#include "xml/Base64Writer.h"

#include "xml/XmlWriter.h"

#include <QFile>
#include <QFileInfo>

namespace kres::xml {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 57 input bytes make one full line; read whole lines at a time.
constexpr qsizetype kLineBytes = kBase64LineLength / 4 * 3;
// 76 / 4 * 3 = 57 bytes per line, times 2048 gives 116736-byte blocks. Because that is a multiple
// of 3, a full block never leaves bytes carried over.
constexpr qsizetype kBlockBytes = kLineBytes * 2048;

} // namespace

bool TBase64LineEncoder::EncodeWhole(const unsigned char* p, qsizetype size, bool final)
{
    // size is a multiple of 3 unless final.
    const qsizetype groups = (size + 2) / 3;
    const qsizetype chars = groups * 4;
    // Room for the characters plus a CR LF per line and some slack: with 76-character lines, 3000
    // input bytes give 4000 characters and space for (52 + 2) * 2 = 108 break bytes.
    m_buf.resize(chars + (m_lineLength > 0 ? (chars / m_lineLength + 2) * 2 : 0));
    char* o = m_buf.data();
    qsizetype i = 0;
    auto put4 = [&](char a, char b, char c, char d) {
        // The break is written before a group, and only when more output follows, so the text
        // never ends with CR LF. m_column survives across calls, which keeps lines aligned over
        // pieces.
        if (m_lineLength > 0 && m_column == m_lineLength) {
            *o++ = '\r';
            *o++ = '\n';
            m_column = 0;
        }
        o[0] = a;
        o[1] = b;
        o[2] = c;
        o[3] = d;
        o += 4;
        m_column += 4;
    };
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        put4(kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]);
    }
    // Only the final call pads. One leftover byte 0x4D gives "TQ==", and two leftover bytes give
    // three characters and one "=".
    if (final && i < size) {
        const unsigned b0 = p[i];
        const unsigned b1 = i + 1 < size ? p[i + 1] : 0;
        const unsigned v = (b0 << 16) | (b1 << 8);
        put4(kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=',
             '=');
    }
    const qsizetype n = o - m_buf.constData();
    // An empty result does not call the sink at all.
    return n == 0 || m_sink(m_buf.constData(), n);
}

bool TBase64LineEncoder::Write(const char* data, qsizetype size)
{
    auto p = reinterpret_cast<const unsigned char*>(data);
    if (m_carryLen > 0) {
        while (m_carryLen < 3 && size > 0) {
            m_carry[m_carryLen++] = *p++;
            --size;
        }
        // Still short of a group: the bytes stay carried and nothing is written yet.
        if (m_carryLen < 3)
            return true;
        if (!EncodeWhole(m_carry, 3, false))
            return false;
        m_carryLen = 0;
    }
    // Example: after one carried byte, a 10-byte call first completes the carry with 2 bytes, then
    // encodes 6 and carries the last 2.
    const qsizetype whole = size / 3 * 3;
    if (whole > 0 && !EncodeWhole(p, whole, false))
        return false;
    for (qsizetype i = whole; i < size; ++i)
        m_carry[m_carryLen++] = p[i];
    return true;
}

bool TBase64LineEncoder::Flush()
{
    // The carry is reset even when the sink refuses, so a second Flush writes nothing.
    const bool ok = m_carryLen == 0 || EncodeWhole(m_carry, m_carryLen, true);
    m_carryLen = 0;
    return ok;
}

QByteArray Base64Lines(const QByteArray& data)
{
    QByteArray out;
    TBase64LineEncoder enc([&out](const char* d, qsizetype n) {
        out.append(d, n);
        return true;
    });
    // This sink never refuses, so the results of Write and Flush are not needed.
    enc.Write(data.constData(), data.size());
    enc.Flush();
    return out;
}

QString Base64SourceError(const QString& rawPath)
{
    const QString path = rawPath.trimmed();
    if (path.isEmpty())
        return QStringLiteral("Chybí cesta k souboru.");
    const QFileInfo fi(path);
    if (!fi.exists())
        return QStringLiteral("Soubor neexistuje: ") + path;
    if (fi.isDir())
        return QStringLiteral("Cesta je adresář, ne soubor: ") + path;
    // Size is checked from file metadata before reading; Base64FileTo checks again on the bytes
    // actually read.
    if (fi.size() >= kBase64MaxFileSize)
        return QStringLiteral("Soubor je příliš velký (%1 B): %2").arg(fi.size()).arg(path);
    return {};
}

QString Base64FileTo(const QString& rawPath, const TByteSink& sink, int lineLength)
{
    const QString path = rawPath.trimmed();
    if (QString e = Base64SourceError(path); !e.isEmpty())
        return e;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("Soubor je otevřen/uzamčen jinou aplikací: ") + path;

    bool sinkOk = true;
    // The sink's answer is kept in sinkOk, so a refusal inside Write or Flush is visible after the
    // loop.
    TBase64LineEncoder enc([&](const char* d, qsizetype n) { return sinkOk = sink(d, n); }, lineLength);
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Fill the block completely unless the file ends, so that every
        // block but the last is made of whole lines.
        qsizetype filled = 0;
        // read may return fewer bytes than asked. Looping until the block is full or read returns
        // 0 keeps every block but the last a multiple of 57 bytes.
        while (filled < kBlockBytes) {
            const qint64 got = f.read(block.data() + filled, kBlockBytes - filled);
            if (got < 0)
                return QStringLiteral("Chyba souboru: %1 (%2)").arg(path, f.errorString());
            if (got == 0)
                break;
            filled += got;
        }
        if (filled == 0)
            break;
        total += filled;
        // This counts bytes actually read, so a file that grew past the limit after the size check
        // is still refused, before its block is encoded.
        if (total >= kBase64MaxFileSize)
            return QStringLiteral("Soubor je příliš velký (%1 B): %2").arg(total).arg(path);
        if (!enc.Write(block.constData(), filled))
            break;
        if (filled < kBlockBytes)
            break;
    }
    // Flush runs only while the sink still accepts. A refusal during Flush also clears sinkOk and
    // is reported by the check below.
    if (sinkOk)
        enc.Flush();
    if (!sinkOk)
        return QStringLiteral("Chyba zápisu: ") + path;
    return {};
}

QString Base64FileTo(const QString& path, QIODevice& out, int lineLength)
{
    return Base64FileTo(
        path, [&out](const char* d, qsizetype n) { return out.write(d, n) == n; }, lineLength);
}

QString Base64FileTo(const QString& path, TXmlWriter& out, int lineLength)
{
    return Base64FileTo(
        path,
        [&out](const char* d, qsizetype n) {
            out.Raw(d, n);
            // Raw writes into the open element. Ok stays false after the first failed device
            // write, which stops the encoding.
            return out.Ok();
        },
        lineLength);
}

} // namespace kres::xml
