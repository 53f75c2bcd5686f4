/*
 * Builds a one-page PDF posting receipt by writing the file format directly, without a PDF
 * library. TContent collects page-description operators as text. Copy draws one full copy of the
 * form into it from a given top edge. ReceiptPdf calls Copy twice, separates the halves with a
 * dashed cut line, then wraps the stream, two fonts, an encoding and an info dictionary into
 * numbered objects followed by a cross-reference table. PdfText turns every shown string into a
 * PDF string literal whose bytes match that encoding, so kCzech and kGlyphs must stay in the same
 * order.
 */
#include "tools/standin/ReceiptPdf.h"

#include <QList>
#include <QStringList>

namespace standin {
namespace {

// Glyphs of Czech letters placed at 128.. of the fonts' encoding.
const char16_t kCzech[] = u"ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž";
// Entry i names the glyph for kCzech[i], which PdfText writes as byte 128 + i. Both arrays hold 30
// entries and must stay paired: Č is index 1, so it is written as byte 129 and drawn as /Ccaron.
const char* const kGlyphs[] = {"Aacute", "Ccaron", "Dcaron", "Eacute", "Ecaron", "Iacute", "Ncaron", "Oacute",
                               "Rcaron", "Scaron", "Tcaron", "Uacute", "Uring",  "Yacute", "Zcaron", "aacute",
                               "ccaron", "dcaron", "eacute", "ecaron", "iacute", "ncaron", "oacute", "rcaron",
                               "scaron", "tcaron", "uacute", "uring",  "yacute", "zcaron"};

// Wraps the text in parentheses as a PDF literal string, escaping the three characters that would
// end it or start an escape. Printable ASCII passes unchanged, an en dash becomes a hyphen,
// letters found in kCzech become one byte from 128 up, and anything else becomes '?'. For example,
// "Kč" gives K followed by byte 144, because č is index 16.
QByteArray PdfText(const QString& s)
{
    QByteArray out("(");
    for (QChar c : s) {
        char16_t u = c.unicode();
        if (u == u'–')
            u = '-';
        if (u == '(' || u == ')' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 32 && u < 127) {
            out += char(u);
        } else {
            const int i = QStringView(kCzech).indexOf(c);
            out += i >= 0 ? char(128 + i) : '?';
        }
    }
    return out + ')';
}

// Accumulates content-stream operators in m_out, one operation per line, with coordinates in
// points from the page's lower-left corner. ReceiptPdf uses Data() as the page's only content
// stream.
class TContent
{
public:
    // Each call is its own BT ... ET block, so Td starts from the origin and x, y are absolute
    // positions. F1 and F2 are the regular and bold fonts named in the page resources.
    void Text(double x, double y, double size, bool bold, const QString& s)
    {
        m_out += "BT /" + QByteArray(bold ? "F2 " : "F1 ") + QByteArray::number(size) + " Tf " + Num(x) +
                 ' ' + Num(y) + " Td " + PdfText(s) + " Tj ET\n";
    }
    // The rectangle runs up and right from x, y by w and h. fill chooses f, which fills it, or S,
    // which strokes only the outline.
    void Rect(double x, double y, double w, double h, bool fill)
    {
        m_out += Num(x) + ' ' + Num(y) + ' ' + Num(w) + ' ' + Num(h) + (fill ? " re f\n" : " re S\n");
    }
    void Line(double x1, double y1, double x2, double y2)
    {
        m_out += Num(x1) + ' ' + Num(y1) + " m " + Num(x2) + ' ' + Num(y2) + " l S\n";
    }
    void Raw(const QByteArray& ops) { m_out += ops; }
    const QByteArray& Data() const { return m_out; }

private:
    // Two fixed decimals keep every number in plain notation that PDF accepts, e.g. 42.5 becomes
    // 42.50.
    static QByteArray Num(double v) { return QByteArray::number(v, 'f', 2); }
    QByteArray m_out;
};

// Bars of the posting number: each digit as four wide or narrow bars, with
// guard bars on both ends.
void Bars(TContent& c, double x, double y, double h, const QString& number)
{
    const double narrow = 1.0;
    // Each bar advances x by its own width plus a fixed 1.2-point gap, so neighbouring bars never
    // touch.
    auto bar = [&](double w) {
        c.Rect(x, y, w, h, true);
        x += w + 1.2 * narrow;
    };
    bar(narrow);
    bar(narrow);
    // Non-digits are skipped. Bits of each digit are drawn from high to low, and a set bit draws a
    // 2.5-point bar, so 5 (binary 0101) draws narrow, wide, narrow, wide.
    for (QChar ch : number)
        if (ch.isDigit())
            for (int b = 3; b >= 0; --b)
                bar((ch.digitValue() >> b) & 1 ? 2.5 * narrow : narrow);
    bar(narrow);
    bar(narrow);
}

// Draws one copy of the receipt in a 511 by 360 point frame whose top edge is at top. Every
// position below is relative to left and top, so the caller places a copy by choosing top alone.
void Copy(TContent& c, double top, const QString& copy, const TItem& l, const QDateTime& issued)
{
    const double left = 42;
    const double width = 511;
    // A light security pattern under the form, as printed receipt forms have.
    c.Raw("q 0.85 0.9 0.95 RG 0.3 w\n");
    // Sixteen wave lines, 20 points apart, each built from ten Bézier arcs 50.3 points wide that
    // span 503 points from left + 4. The amplitude cycles through 6, 8, 10 and 12. dir flips with
    // each segment and each line, so neighbouring lines run out of phase.
    for (int line = 0; line < 16; ++line) {
        const double base = top - 40 - line * 20;
        const double amp = 6 + (line % 4) * 2;
        QByteArray path =
            QByteArray::number(left + 4, 'f', 2) + ' ' + QByteArray::number(base, 'f', 2) + " m\n";
        for (int seg = 0; seg < 10; ++seg) {
            const double x0 = left + 4 + seg * 50.3;
            const double dir = (seg + line) % 2 ? 1 : -1;
            path += QByteArray::number(x0 + 16.8, 'f', 2) + ' ' +
                    QByteArray::number(base + dir * amp, 'f', 2) + ' ' +
                    QByteArray::number(x0 + 33.5, 'f', 2) + ' ' +
                    QByteArray::number(base - dir * amp, 'f', 2) + ' ' +
                    QByteArray::number(x0 + 50.3, 'f', 2) + ' ' + QByteArray::number(base, 'f', 2) + " c\n";
        }
        c.Raw(path + "S\n");
    }
    // Q restores the state saved by q, dropping the pattern's colour and thin width before the
    // frame is drawn with 0.6-point lines.
    c.Raw("Q\n0.6 w\n");
    c.Rect(left, top - 360, width, 360, false);
    c.Text(left + 12, top - 28, 16, true, QStringLiteral("PODACÍ LÍSTEK"));
    c.Text(left + 12, top - 44, 9, false, copy);
    c.Text(left + 330, top - 28, 9, false, QStringLiteral("Velmora – dopis online"));
    c.Line(left, top - 54, left + width, top - 54);

    // Label and value pairs, one row each. The state row adds the state's text only when State()
    // returns an entry, and otherwise shows the code alone.
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("Podací číslo"), l.postingNumber},
        {QStringLiteral("Kód objednávky"), l.id},
        {QStringLiteral("Podací pošta"), l.office},
        {QStringLiteral("Datum podání"), l.data.value(QStringLiteral("datum_podani")).toString()},
        {QStringLiteral("Druh výplatného"),
         QString::number(l.data.value(QStringLiteral("typvyplatneho")).toInt())},
        {QStringLiteral("Cena"), l.price + QStringLiteral(" Kč")},
        {QStringLiteral("Odesílatel (účet)"), l.user},
        {QStringLiteral("Stav zásilky"),
         l.StateCode() + QStringLiteral(" ") + (l.State() ? l.State()->text : QString())},
        {QStringLiteral("Vydáno"),
         issued.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" UTC")},
    };
    // Rows step down 19 points from top - 76, so the nine rows end at top - 228, above the stamp
    // field and the conditions.
    double y = top - 76;
    for (const auto& f : fields) {
        c.Text(left + 12, y, 9, false, f.first + u':');
        c.Text(left + 140, y, 10, true, f.second);
        c.Line(left + 136, y - 4, left + 330, y - 4);
        y -= 19;
    }
    // The bars and the printed posting number share the right-hand column beside the rows.
    Bars(c, left + 345, top - 150, 58, l.postingNumber);
    c.Text(left + 372, top - 165, 10, true, l.postingNumber);
    // The post office's stamp field with the outline of a round stamp.
    c.Rect(left + 360, top - 300, 120, 110, false);
    // The circle is centred horizontally in the stamp box. k = 0.5523 r is the usual handle length
    // for drawing a quarter circle as one cubic curve.
    const double sx = left + 420, sy = top - 252, r = 34, k = 0.5523 * r;
    // Dashed two on, two off for the stamp outline. The solid pattern is set again after stroking,
    // so later lines are not dashed.
    c.Raw("[2 2] 0 d\n");
    c.Raw(QByteArray::number(sx + r, 'f', 2) + ' ' + QByteArray::number(sy, 'f', 2) + " m\n");
    const double body[4][6] = {{sx + r, sy + k, sx + k, sy + r, sx, sy + r},
                               {sx - k, sy + r, sx - r, sy + k, sx - r, sy},
                               {sx - r, sy - k, sx - k, sy - r, sx, sy - r},
                               {sx + k, sy - r, sx + r, sy - k, sx + r, sy}};
    // Four cubic curves, each running counter-clockwise from one axis point to the next, close the
    // circle back at its rightmost point, where the path began.
    for (const auto& q : body) {
        QByteArray seg;
        for (double v : q)
            seg += QByteArray::number(v, 'f', 2) + ' ';
        c.Raw(seg + "c\n");
    }
    c.Raw("S\n[] 0 d\n");
    c.Text(left + 386, top - 200, 7, false, QStringLiteral("Razítko podací pošty"));

    const QStringList conditions = {
        QStringLiteral(
            "Podací lístek potvrzuje převzetí zásilky k přepravě podle Poštovních podmínek provozovatele."),
        QStringLiteral("Zásilka byla podána elektronicky, vytištěna a vložena do obálky v tiskovém centru "
                       "provozovatele."),
        QStringLiteral("Reklamaci lze uplatnit do šesti měsíců ode dne podání; k reklamaci přiložte tento "
                       "podací lístek."),
        QStringLiteral("Stav zásilky v přepravě zjistíte podle podacího čísla ve službě sledování zásilek "
                       "provozovatele."),
        QStringLiteral(
            "Cena je uvedena včetně DPH a byla vyúčtována podle smlouvy zákazníka s provozovatelem."),
        QStringLiteral(
            "Tento doklad byl vystaven elektronicky a je platný bez podpisu a bez otisku razítka."),
    };
    // The six condition lines run down from top - 262 in 10-point steps and end at top - 312,
    // inside the frame.
    y = top - 262;
    for (const QString& line : conditions) {
        c.Text(left + 12, y, 6.5, false, line);
        y -= 10;
    }
}

} // namespace

// The sender's copy at top 800 and the post office's copy at top 400 fill an A4 page of 595 by 842
// points. Each copy is 360 points tall, with a dashed cut line at 421 between them.
QByteArray ReceiptPdf(const TItem& letter, const QDateTime& issued)
{
    TContent c;
    Copy(c, 800, QStringLiteral("Výtisk pro odesílatele"), letter, issued);
    c.Raw("[4 3] 0 d\n");
    c.Line(30, 421, 565, 421);
    c.Raw("[] 0 d\n");
    Copy(c, 400, QStringLiteral("Výtisk pro podací poštu"), letter, issued);

    // Differences starts at code 128 and lists the names in order, and each following name takes
    // the next code. This matches PdfText's 128 + i.
    QByteArray diff;
    for (int i = 0; i < int(std::size(kGlyphs)); ++i)
        diff += (i == 0 ? "128 /" : " /") + QByteArray(kGlyphs[i]);

    // objects[i] becomes object i + 1. References such as 2 0 R and the trailer's Root 1 and Info
    // 8 depend on this order. /Length must equal the exact byte size of the stream data.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> "
        ">> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 7 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding 7 0 R >>",
        "<< /Length " + QByteArray::number(c.Data().size()) + " >>\nstream\n" + c.Data() + "endstream",
        "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" + diff + "] >>",
        "<< /Title " + PdfText(QStringLiteral("Podací lístek ") + letter.postingNumber) +
            " /Producer (kres-standin) >>",
    };
    // The second line is a comment made of bytes above 127, the usual mark telling readers that
    // the file holds binary data.
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    // offsets records the byte position where each object starts, taken before the object is
    // appended, for the cross-reference table.
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list. Each entry is exactly 20 bytes: a ten-digit offset, a
    // five-digit generation and a type. Size counts entry 0, so eight objects give Size 9.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte offset of the xref keyword, taken before the table was written.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R /Info 8 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace standin
