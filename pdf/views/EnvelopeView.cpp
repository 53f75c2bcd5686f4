/*
 * Paints an envelope drawing whose sender and address windows each show text, a picture or a note,
 * as set by the owner. While the drawing is busy, a timer turns a ring of dots painted on top of
 * it.
 */
#include "pdf/views/EnvelopeView.h"

#include <QPainter>

TEnvelopeView::TEnvelopeView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(862, 384);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // The ring turns 12° every 40 ms, so a full turn takes 1.2 s.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void TEnvelopeView::SetBusy(bool busy)
{
    m_busy = busy;
    if (busy)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void TEnvelopeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // The sender window is painted first, then the address window, and the busy ring last so it
    // sits on top.
    PaintArea(p, OdsFrame(), m_ods);
    PaintArea(p, AdrFrame(), m_adr);
    if (m_busy)
        PaintBusy(p);
}

void TEnvelopeView::PaintArea(QPainter& p, const QRect& frame, const Area& a) const
{
    const QRect content = frame.adjusted(1, 1, -1, -1);
    // The window: paper shows through, edged by a thin frame.
    p.fillRect(content, Qt::white);
    p.setPen(QPen(QColor(0x90, 0x98, 0xA0), 1));
    p.drawRect(frame.adjusted(0, 0, -1, -1));

    p.save();
    p.setClipRect(content);
    // Text wins over a picture, and a picture wins over a note, the same order Kind reports.
    if (!a.lines.isEmpty()) {
        p.fillRect(content, QColor(0xEE, 0xEE, 0xEE));
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(content.adjusted(8, 6, -6, -4), Qt::AlignLeft | Qt::AlignTop,
                   a.lines.join(QLatin1Char('\n')));
    } else if (!a.image.isNull()) {
        QSize s = a.image.size();
        // A cut-out is scaled to fit with its aspect ratio kept. For example, a 548 × 208 picture
        // in a 274 × 104 window becomes 274 × 104.
        if (!a.ownSize || s.width() > content.width() || s.height() > content.height())
            s = s.scaled(content.size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(content.topLeft(), s), a.image);
    } else if (!a.note.isEmpty()) {
        QFont f = font();
        f.setPixelSize(12);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QColor(0xA0, 0x30, 0x30));
        p.drawText(content.adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, a.note);
    }
    p.restore();
}

void TEnvelopeView::PaintBusy(QPainter& p) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = 40;
    for (int i = 0; i < 12; ++i) {
        const double angle = qDegreesToRadians(double(m_angle + i * 30));
        QColor col(0x2a, 0x6f, 0xb8);
        // The twelve dots sit 30° apart with opacity rising from 0.15 to 1.0, so the ring seems to
        // trail behind.
        col.setAlphaF(0.15 + 0.85 * i / 11.0);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        const QPointF dot(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        p.drawEllipse(dot, 6.5, 6.5);
    }
    p.restore();
}
