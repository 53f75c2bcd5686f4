/*
 * Provides a header that draws a tri-state tick box centred in section 0 and turns a press on that
 * section into tick-all or untick-all. Both the drawn state and the action come from the two
 * callbacks passed to the constructor, so the header keeps no tick state of its own.
 */
#include "hybrid/views/ZaskrtavaciHlavicka.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

TZaskrtavaciHlavicka::TZaskrtavaciHlavicka(std::function<Qt::CheckState()> stav,
                                           std::function<void(bool)> zaskrtni, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_stav(std::move(stav)), m_zaskrtni(std::move(zaskrtni))
{
    // Clickable sections are needed for the owner's sectionClicked sorting handler to receive
    // clicks.
    setSectionsClickable(true);
}

void TZaskrtavaciHlavicka::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    // save and restore keep the base class's painter changes out of the tick-box drawing below.
    p->save();
    QHeaderView::paintSection(p, rect, logicalIndex);
    p->restore();
    if (logicalIndex != 0)
        return;
    QStyleOptionButton opt;
    const int s = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    opt.rect = QRect(rect.x() + (rect.width() - s) / 2, rect.y() + (rect.height() - s) / 2, s, s);
    opt.state = QStyle::State_Enabled;
    switch (m_stav()) {
    case Qt::Checked:
        opt.state |= QStyle::State_On;
        break;
    case Qt::PartiallyChecked:
        opt.state |= QStyle::State_NoChange;
        break;
    default:
        opt.state |= QStyle::State_Off;
        break;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, this);
}

void TZaskrtavaciHlavicka::mousePressEvent(QMouseEvent* e)
{
    if (logicalIndexAt(e->position().toPoint()) == 0) {
        // A fully ticked list is unticked; an empty or partly ticked list is ticked. Returning
        // here skips the base handling of this press.
        m_zaskrtni(m_stav() != Qt::Checked);
        viewport()->update();
        return;
    }
    QHeaderView::mousePressEvent(e);
}
