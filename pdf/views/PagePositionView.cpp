/*
 * Shows the rendered page at its own pixel size and lets a left-button drag set the rectangle of
 * whichever window SetDrawingWindow chose. A press stores the clamped origin, each move updates
 * the opposite corner and repaints a dashed rubber band, and the release turns both corners into a
 * rectangle, caps its size, stores it and emits WindowDrawn. SetWindowRect sets a rectangle from
 * outside without emitting anything. Each window keeps its own corners and rectangle, chosen by
 * type.
 */
#include "pdf/views/PagePositionView.h"

#include <QMouseEvent>
#include <QPainter>

using namespace kres::pdf;

TPagePositionView::TPagePositionView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole widget itself, so Qt need not clear the background before each
    // repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void TPagePositionView::SetPage(const QImage& page)
{
    m_page = page;
    // The fixed size lets a scroll area scroll over the page in its own pixels; a null image
    // shrinks the widget to nothing.
    setFixedSize(m_page.isNull() ? QSize(0, 0) : m_page.size());
    update();
}

void TPagePositionView::ClearPage()
{
    SetPage(QImage());
}

void TPagePositionView::SetDrawingWindow(int type)
{
    m_drawing = type;
    // Choosing a window in the middle of a drag drops the rubber band, so the following release
    // stores nothing under the new type.
    m_dragging = false;
    setCursor(type ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TPagePositionView::SetWindowRect(int type, const QRect& px)
{
    StateRef(type).Rect = px;
    update();
}

QRect TPagePositionView::WindowRect(int type) const
{
    return State(type).Rect;
}

QColor TPagePositionView::WindowColor(int type)
{
    // Any type other than okOdesilatel, 0 included, gets the second colour.
    return type == okOdesilatel ? QColor(0xC8, 0xF0, 0xF8) : QColor(0xC8, 0xF0, 0xC8);
}

QSize TPagePositionView::sizeHint() const
{
    return m_page.isNull() ? QSize(400, 560) : m_page.size();
}

void TPagePositionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_page.isNull())
        return;
    p.drawImage(QPoint(0, 0), m_page);

    for (int type : {okOdesilatel, okAdresat}) {
        const QRect r = State(type).Rect;
        if (r.isEmpty())
            continue;
        // Tinted by multiplying, so the print beneath stays as dark as it
        // is; the inverting outline shows on any background.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(r, WindowColor(type));
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(1, 1, -1, -1));
        p.restore();
    }
    // Normalized so that a drag to the left or upwards still draws a rectangle with positive size.
    if (m_dragging) {
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        const TWindowDrawState& s = State(m_drawing);
        p.drawRect(QRect(s.ptOrigin, s.ptMove).normalized());
    }
}

QPoint TPagePositionView::ClampToPage(const QPoint& pt) const
{
    // For a 1240×1754 page, (-5, 2000) becomes (0, 1753); qMax keeps the upper bound at 0 when the
    // image is empty.
    return QPoint(qBound(0, pt.x(), qMax(0, m_page.width() - 1)),
                  qBound(0, pt.y(), qMax(0, m_page.height() - 1)));
}

void TPagePositionView::mousePressEvent(QMouseEvent* e)
{
    // With no window chosen, no page, or another button, the press goes on to QWidget and no drag
    // starts.
    if (!m_drawing || m_page.isNull() || e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    TWindowDrawState& s = StateRef(m_drawing);
    s.ptOrigin = ClampToPage(e->position().toPoint());
    s.ptMove = s.ptOrigin;
    m_dragging = true;
    update();
}

void TPagePositionView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(e);
    StateRef(m_drawing).ptMove = ClampToPage(e->position().toPoint());
    update();
}

void TPagePositionView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_dragging || e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    m_dragging = false;
    TWindowDrawState& s = StateRef(m_drawing);
    s.ptMove = ClampToPage(e->position().toPoint());
    // The window spans from one corner to the other, whichever way it was dragged.
    QRect r(QPoint(qMin(s.ptOrigin.x(), s.ptMove.x()), qMin(s.ptOrigin.y(), s.ptMove.y())),
            QSize(qAbs(s.ptMove.x() - s.ptOrigin.x()), qAbs(s.ptMove.y() - s.ptOrigin.y())));
    // Only width and height are cut, so the top-left corner stays where the drag put it and the
    // far edges move in.
    const int maxWidth = m_drawing == okOdesilatel ? kOdsDragMaxWidthPx : kAdrDragMaxWidthPx;
    if (r.width() > maxWidth)
        r.setWidth(maxWidth);
    if (r.height() > kDragMaxHeightPx)
        r.setHeight(kDragMaxHeightPx);
    s.Rect = r;
    update();
    Q_EMIT WindowDrawn(m_drawing, r);
}
