/*
 * Turns a report document into pages of bands and paints them with QPainter. TMetrics converts
 * fixed point sizes and millimetre paddings into pixels of one device. Layout stacks bands from
 * the top of each page down to a limit that keeps the footer free. TPagePainter then draws each
 * band at the y and height Layout stored in it. Layout and painting use the same TMetrics, so the
 * heights that were measured are the heights that get drawn.
 */
#include "reports/ReportPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace kres::reports {
namespace {

const QString kFamily = QStringLiteral("DejaVu Sans");

// Fonts and sizes of one device, in its pixels.
struct TMetrics
{
    // Each band height is its font's line height on this device plus a padding in millimetres. For
    // example, at 600 dpi the 4 mm of title padding adds 4 * 600 / 25.4 ≈ 94.5 pixels.
    explicit TMetrics(const QPaintDevice& d)
        : dpi(d.logicalDpiY()), title(kFamily, 13, QFont::Bold), header(kFamily, 8, QFont::Bold),
          group(kFamily, 9, QFont::Bold), cell(kFamily, 8), total(kFamily, 8, QFont::Bold), footer(kFamily, 7)
    {
        const QPaintDevice* dev = &d;
        // Measuring against the device gives heights at the device's resolution rather than the
        // screen's. They therefore match a painter later bound to the same device.
        auto line = [&](const QFont& f, qreal padMm) { return QFontMetricsF(f, dev).height() + mm(padMm); };
        titleH = line(title, 4);
        headerH = line(header, 2);
        groupH = line(group, 3);
        rowH = line(cell, 1.4);
        totalH = line(total, 2.4);
        footerH = line(footer, 3);
    }
    // Converts millimetres to device pixels at 25.4 mm per inch, so at 300 dpi 1 mm is about 11.8
    // pixels. The vertical DPI is also used for horizontal lengths such as insets and line widths.
    qreal mm(qreal v) const { return v * dpi / 25.4; }

    int dpi;
    QFont title, header, group, cell, total, footer;
    qreal titleH, headerH, groupH, rowH, totalH, footerH;
};

// GroupFooter and Summary share totalH. The return after the switch covers a value outside the
// enum.
qreal BandHeight(const TMetrics& m, TReportBand::TKind k)
{
    switch (k) {
    case TReportBand::Title:
        return m.titleH;
    case TReportBand::ColumnHeader:
        return m.headerH;
    case TReportBand::GroupHeader:
        return m.groupH;
    case TReportBand::Row:
        return m.rowH;
    case TReportBand::GroupFooter:
    case TReportBand::Summary:
        return m.totalH;
    }
    return m.rowH;
}

// The list starts with one empty page, so the result is never empty, even when there is no title
// and no group.
QList<TReportPage> Layout(const TReportDocument& doc, const TMetrics& m, QSizeF printable)
{
    QList<TReportPage> pages(1);
    const qreal bottom = printable.height() - m.footerH;
    qreal y = 0;
    auto place = [&](TReportBand b) {
        b.height = BandHeight(m, b.kind);
        b.y = y;
        y += b.height;
        pages.last().append(b);
    };
    // An empty page accepts any height. A band taller than the printable area is then placed once
    // instead of opening new pages endlessly.
    auto fits = [&](qreal h) { return y + h <= bottom || pages.last().isEmpty(); };
    auto newPage = [&] {
        pages.append(TReportPage());
        y = 0;
    };

    if (!doc.title.isEmpty())
        place({TReportBand::Title});
    for (int g = 0; g < doc.groups.size(); ++g) {
        const TReportGroup& grp = doc.groups.at(g);
        const bool caption = !grp.caption.isEmpty();
        // A group starts where its caption, the column header and its first row fit together.
        const qreal start = (caption ? m.groupH : 0) + m.headerH + (grp.rows.isEmpty() ? 0 : m.rowH);
        // For example, with groupH 30, headerH 25, rowH 20 and 60 pixels left, start is 75, so the
        // whole group moves to a new page.
        if (!fits(start))
            newPage();
        if (caption)
            place({TReportBand::GroupHeader, g});
        place({TReportBand::ColumnHeader, g});
        for (int r = 0; r < grp.rows.size(); ++r) {
            // When a row does not fit, the new page repeats the caption (marked continued) and the
            // column header before that row.
            if (!fits(m.rowH)) {
                newPage();
                if (caption)
                    place({TReportBand::GroupHeader, g, -1, true});
                place({TReportBand::ColumnHeader, g});
            }
            place({TReportBand::Row, g, r});
        }
        if (!grp.totals.isEmpty()) {
            // A footer that does not fit moves alone to a new page; no rows are carried with it.
            if (!fits(m.totalH))
                newPage();
            place({TReportBand::GroupFooter, g});
        }
    }
    for (int s = 0; s < doc.summary.size(); ++s) {
        if (!fits(m.totalH))
            newPage();
        // Summary bands have no group; their row indexes doc.summary.
        place({TReportBand::Summary, -1, s});
    }
    return pages;
}

QString TotalText(const TReportTotal& t)
{
    // With an empty value only the label is shown; otherwise the label and value are joined by one
    // space.
    return t.value.isEmpty() ? t.label : t.label + u' ' + t.value;
}

class TPagePainter
{
public:
    // Column widths are relative weights scaled to the printable width, and a negative weight
    // counts as 0. For example, weights 1 and 3 on 800 pixels give one column at 0 with width 200
    // and one at 200 with width 600. If every weight is 0, every column has width 0 and Cells
    // skips all of them.
    TPagePainter(const TReportDocument& doc, QPainter& p, const TMetrics& m, QSizeF printable)
        : m_doc(doc), m_p(p), m_m(m), m_width(printable.width()), m_height(printable.height())
    {
        qreal sum = 0;
        for (const TReportColumn& c : doc.columns)
            sum += qMax<qreal>(c.width, 0);
        qreal x = 0;
        for (const TReportColumn& c : doc.columns) {
            const qreal w = sum > 0 ? m_width * qMax<qreal>(c.width, 0) / sum : 0;
            m_cols.append({x, w});
            x += w;
        }
    }

    void Band(const TReportBand& b)
    {
        // The band's y comes from Layout and counts from the top of the printable area.
        const QRectF r(0, b.y, m_width, b.height);
        switch (b.kind) {
        case TReportBand::Title:
            m_p.setFont(m_m.title);
            m_p.setPen(Qt::black);
            // The bottom 2 mm are cut off, so the title is centred above its padding instead of
            // inside it.
            m_p.drawText(r.adjusted(0, 0, 0, -m_m.mm(2)), Qt::AlignLeft | Qt::AlignVCenter, m_doc.title);
            break;
        case TReportBand::ColumnHeader: {
            m_p.fillRect(r, QColor(0xE4, 0xE4, 0xE4));
            m_p.setFont(m_m.header);
            m_p.setPen(Qt::black);
            QStringList captions;
            for (const TReportColumn& c : m_doc.columns)
                captions << c.caption;
            Cells(r, captions, m_m.header);
            Line(r.bottom(), 0.3, Qt::black);
            break;
        }
        case TReportBand::GroupHeader: {
            const TReportGroup& g = m_doc.groups.at(b.group);
            m_p.setFont(m_m.group);
            m_p.setPen(Qt::black);
            const QString text = b.continued ? g.caption + QStringLiteral(" (pokračování)") : g.caption;
            // Indents the caption by 1 mm and lowers it by 1.5 mm of its 3 mm padding.
            m_p.drawText(r.adjusted(m_m.mm(1), m_m.mm(1.5), 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        case TReportBand::Row: {
            const TReportRow& row = m_doc.groups.at(b.group).rows.at(b.row);
            m_p.setFont(m_m.cell);
            // A highlighted row is drawn with a dark red pen; all other rows are black.
            m_p.setPen(row.highlight ? QColor(0xC8, 0, 0) : QColor(Qt::black));
            Cells(r, row.cells, m_m.cell);
            Line(r.bottom(), 0.1, QColor(0xC0, 0xC0, 0xC0));
            break;
        }
        case TReportBand::GroupFooter: {
            QStringList parts;
            for (const TReportTotal& t : m_doc.groups.at(b.group).totals)
                parts << TotalText(t);
            // The rule at the top separates the totals from the rows above.
            Line(r.top(), 0.2, Qt::black);
            m_p.setFont(m_m.total);
            m_p.setPen(Qt::black);
            // The totals are joined by six spaces and right-aligned 1 mm from the edge.
            m_p.drawText(r.adjusted(0, 0, -m_m.mm(1), 0), Qt::AlignRight | Qt::AlignVCenter,
                         parts.join(QStringLiteral("      ")));
            break;
        }
        case TReportBand::Summary:
            // Only the first summary line gets the thicker rule, 0.4 mm below its top.
            if (b.row == 0)
                Line(r.top() + m_m.mm(0.4), 0.4, Qt::black);
            m_p.setFont(m_m.total);
            m_p.setPen(Qt::black);
            m_p.drawText(r.adjusted(0, 0, -m_m.mm(1), 0), Qt::AlignRight | Qt::AlignVCenter,
                         TotalText(m_doc.summary.at(b.row)));
            break;
        }
    }

    // Draws into the strip Layout kept free below bottom, so the footer never overlaps a band. The
    // print time goes on the left and the page count on the right, both on the bottom edge.
    void Footer(int page, int pages, const QDateTime& printed)
    {
        const QRectF r(0, m_height - m_m.footerH, m_width, m_m.footerH);
        m_p.setFont(m_m.footer);
        m_p.setPen(QColor(0x40, 0x40, 0x40));
        Line(r.top() + m_m.mm(1), 0.1, QColor(0x80, 0x80, 0x80));
        m_p.drawText(r, Qt::AlignLeft | Qt::AlignBottom,
                     printed.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        m_p.drawText(r, Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("Strana %1 z %2").arg(page).arg(pages));
    }

private:
    // Each cell is its column inset by 1.2 mm on both sides. Columns with no width left are
    // skipped, missing texts are drawn empty, and overlong text is elided at the right. Only the
    // column's horizontal alignment is used; the vertical alignment is always centred.
    void Cells(const QRectF& r, const QStringList& cells, const QFont& f)
    {
        const QFontMetricsF fm(f, m_p.device());
        const qreal pad = m_m.mm(1.2);
        for (int c = 0; c < m_cols.size(); ++c) {
            const QRectF cell(m_cols[c].first + pad, r.top(), m_cols[c].second - 2 * pad, r.height());
            if (cell.width() <= 0)
                continue;
            const QString text = c < cells.size() ? cells.at(c) : QString();
            // m_cols is built from m_doc.columns, so c is also a valid index here.
            const Qt::Alignment a = m_doc.columns.at(c).align & Qt::AlignHorizontal_Mask;
            m_p.drawText(cell, a | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, cell.width()));
        }
    }

    void Line(qreal y, qreal widthMm, const QColor& color)
    {
        // save and restore keep the caller's pen, so text drawn after a rule keeps its colour.
        m_p.save();
        m_p.setPen(QPen(color, m_m.mm(widthMm)));
        m_p.drawLine(QPointF(0, y), QPointF(m_width, y));
        m_p.restore();
    }

    const TReportDocument& m_doc;
    QPainter& m_p;
    const TMetrics& m_m;
    qreal m_width;
    qreal m_height;
    QList<QPair<qreal, qreal>> m_cols; // left and width
};

} // namespace

QList<TReportPage> LayoutReport(const TReportDocument& doc, const QPaintDevice& metrics, QSizeF printable)
{
    return Layout(doc, TMetrics(metrics), printable);
}

// The page layout is set before measuring, so dpi and printable size belong to the report's page.
// The whole layout is done before painting, so every footer can show the total page count.
int PaintReport(const TReportDocument& doc, QPagedPaintDevice& device, QDateTime printed)
{
    device.setPageLayout(ReportPageLayout(doc));
    const TMetrics m(device);
    const QSizeF printable = device.pageLayout().paintRectPixels(m.dpi).size();
    const QList<TReportPage> pages = Layout(doc, m, printable);
    if (!printed.isValid())
        printed = QDateTime::currentDateTime();

    QPainter p;
    if (!p.begin(&device))
        return 0;
    TPagePainter pp(doc, p, m, printable);
    for (int i = 0; i < pages.size(); ++i) {
        // Pages are separated by newPage and none is opened before the first, because begin
        // already provides the first page.
        if (i > 0)
            device.newPage();
        for (const TReportBand& b : pages.at(i))
            pp.Band(b);
        // Page numbers in the footer start at 1.
        pp.Footer(i + 1, int(pages.size()), printed);
    }
    p.end();
    return int(pages.size());
}

} // namespace kres::reports
