/*
 * Draws every visible tab itself as a shape with rounded top corners. The fill is the colour
 * stored in the tab's data, or the palette's button colour when none is set. The current tab
 * stands taller, with a bold caption and a darker frame; other enabled tabs are lightened and
 * disabled ones washed out. Size hints measure with a bold font, so a tab's width stays the same
 * when it becomes current.
 */
#include "ui/views/ColorTabBar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr qreal kRadius = 6.0;
}

TColorTabBar::TColorTabBar(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(true);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
}

void TColorTabBar::SetTabColour(int index, const QColor& colour)
{
    // The colour is kept in the tab's data slot, so it stays with its tab; update schedules the
    // repaint that shows it.
    setTabData(index, colour);
    update();
}

QColor TColorTabBar::TabColour(int index) const
{
    return tabData(index).value<QColor>();
}

QSize TColorTabBar::tabSizeHint(int index) const
{
    // Sized for the bold caption so switching tabs never clips the text.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    return {fm.horizontalAdvance(tabText(index)) + 28, fm.height() + 14};
}

void TColorTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = palette().color(QPalette::Button);
    const QColor frame = palette().color(QPalette::Mid);

    // The line the tabs stand on.
    p.setPen(frame);
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));

    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const bool current = i == currentIndex();
        const bool enabled = isTabEnabled(i);
        // Tabs that are not current start 3 pixels lower at the top (4.5 against 1.5), so the
        // current tab stands above its neighbours.
        QRectF r = tabRect(i).adjusted(1.5, current ? 1.5 : 4.5, -1.5, current ? 0.5 : -0.5);

        QColor fill = TabColour(i).isValid() ? TabColour(i) : base;
        // A disabled tab keeps its hue at a quarter of the saturation and 20 brighter, capped at
        // 255; an enabled tab that is not current is lightened by 12 percent.
        if (!enabled)
            fill = QColor::fromHsv(fill.hsvHue(), fill.hsvSaturation() / 4, std::min(255, fill.value() + 20));
        else if (!current)
            fill = fill.lighter(112);

        QPainterPath path;
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + kRadius);
        path.quadTo(r.topLeft(), QPointF(r.left() + kRadius, r.top()));
        path.lineTo(r.right() - kRadius, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + kRadius));
        path.lineTo(r.bottomRight());

        p.setPen(QPen(current ? fill.darker(170) : frame, current ? 1.4 : 1.0));
        p.setBrush(fill);
        p.drawPath(path);

        QFont f = font();
        f.setBold(current);
        p.setFont(f);
        p.setPen(enabled ? palette().color(QPalette::ButtonText)
                         : palette().color(QPalette::Disabled, QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, tabText(i));
    }
}
