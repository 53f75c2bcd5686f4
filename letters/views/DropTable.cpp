/*
 * Implements a table view that takes files dragged in from outside and a header whose first
 * section is a tick box. A drag carrying URLs is always handled here and never passed to
 * QTableView. On a move or a drop its position is checked against the empty-area setting, the drop
 * is answered as a copy, and the PDF files among the URLs leave through SouboryPusteny. Clicking
 * the header's first section flips its box and emits Prepnuto.
 */
#include "letters/views/DropTable.h"

#include "letters/views/PrilohyModel.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

TDropTable::TDropTable(QWidget* parent) : QTableView(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

bool TDropTable::Prijme(const QPoint& pos) const
{
    // With the empty-area rule off, every position accepts; with it on, only a point that hits no
    // cell does.
    return !m_jenPrazdne || !indexAt(pos).isValid();
}

namespace {

// Files are always copied; when the source offers only a move, the drop is
// answered with no action so that it keeps its files.
void NastavKopii(QDropEvent* e)
{
    e->setDropAction(e->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction);
    e->accept();
}

} // namespace

void TDropTable::dragEnterEvent(QDragEnterEvent* e)
{
    // On entry the position is not checked yet, so any URL drag is let in; dragMoveEvent and
    // dropEvent decide where it may land.
    if (e->mimeData()->hasUrls()) {
        NastavKopii(e);
        return;
    }
    QTableView::dragEnterEvent(e);
}

void TDropTable::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasUrls()) {
        if (Prijme(e->position().toPoint())) {
            NastavKopii(e);
        } else {
            e->ignore();
        }
        return;
    }
    QTableView::dragMoveEvent(e);
}

void TDropTable::dropEvent(QDropEvent* e)
{
    if (e->mimeData()->hasUrls()) {
        if (!Prijme(e->position().toPoint())) {
            e->ignore();
            return;
        }
        NastavKopii(e);
        // The drop counts as accepted even when no PDF is among the files; the signal is then
        // simply not sent.
        const QStringList files = TPrilohyModel::PdfSoubory(e->mimeData());
        if (!files.isEmpty())
            Q_EMIT SouboryPusteny(files);
        return;
    }
    QTableView::dropEvent(e);
}

TZaskrtavaciZahlavi::TZaskrtavaciZahlavi(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

void TZaskrtavaciZahlavi::NastavZaskrtnuto(bool v)
{
    m_zaskrtnuto = v;
    viewport()->update();
}

void TZaskrtavaciZahlavi::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    p->save();
    // The save and restore keep the base section painting from changing pen or brush settings for
    // the tick box.
    QHeaderView::paintSection(p, rect, logicalIndex);
    p->restore();
    if (logicalIndex != 0)
        return;
    QStyleOptionButton o;
    const QSize sz = style()->sizeFromContents(QStyle::CT_CheckBox, &o, QSize(), this);
    // The box is capped to the header height minus 2: a 20-px style box in an 18-px header becomes
    // 16 px, centred both ways.
    const int side = qMin(sz.height(), rect.height() - 2);
    o.rect = QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    o.state = QStyle::State_Enabled | (m_zaskrtnuto ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, p, this);
}

void TZaskrtavaciZahlavi::mousePressEvent(QMouseEvent* e)
{
    // A click on section 0 is consumed here, so it does not sort or select; NastavZaskrtnuto
    // itself emits nothing, so setting the box from code does not send Prepnuto back.
    if (logicalIndexAt(e->position().toPoint()) == 0) {
        NastavZaskrtnuto(!m_zaskrtnuto);
        Q_EMIT Prepnuto(m_zaskrtnuto);
        return;
    }
    QHeaderView::mousePressEvent(e);
}
