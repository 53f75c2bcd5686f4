/*
 * Shows the letters of a bulk submission as a table without keeping its own copy: every row is
 * read live from the dopisy list of the THromadnePodani passed in. Each TSloupec value is one
 * column, and the only cell a user can change is the tick, which writes straight back to the
 * letter's oznacen flag. After the list changes, the owner must call Obnov for added, removed or
 * reordered rows, or ObnovHodnoty for changed values, because the model is not told otherwise.
 * TNahledDelegate then draws the preview icon centred in its cell.
 */
#include "letters/views/DopisyModel.h"

#include <QApplication>
#include <QBrush>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

using namespace kres::letters;

TDopisyModel::TDopisyModel(THromadnePodani& logika, QObject* parent)
    : QAbstractTableModel(parent), m_logika(logika)
{
}

int TDopisyModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_logika.dopisy.size());
}

int TDopisyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sdPocet;
}

QColor TDopisyModel::BarvaBezAdresata()
{
    // 0xFFF8D0 in the blue-green-red order of the original palette.
    return QColor(0xD0, 0xF8, 0xFF);
}

QIcon TDopisyModel::IkonaNahledu()
{
    // The function-local static is built once, on first use, and shared by every call; its 22×16
    // size matches the area TNahledDelegate centres it in.
    static const QIcon ikona = [] {
        QPixmap pm(22, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(QColor(0xfa, 0xf6, 0xe8));
        // Half-pixel offsets place the 1-px pen on pixel centres, so the antialiased lines stay
        // sharp; the outer frame spans 1.5 to 20.5 across and 1.5 to 14.5 down, inside the 22×16
        // pixmap.
        p.drawRect(QRectF(1.5, 1.5, 19, 13));
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0x2a, 0x6f, 0xb0), 1));
        p.drawRect(QRectF(10.5, 7.5, 8, 4));
        p.drawRect(QRectF(3.5, 3.5, 6, 3));
        return QIcon(pm);
    }();
    return ikona;
}

QVariant TDopisyModel::data(const QModelIndex& index, int role) const
{
    // The row check guards against a view that asks before Obnov has run after letters were
    // removed.
    if (!index.isValid() || index.row() >= m_logika.dopisy.size())
        return {};
    const TDopis& d = m_logika.dopisy[index.row()];
    const TPdfFiles& n = d.data;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case sdPoradi:
            return n.cOrder;
        case sdDokument:
            return n.cFileName;
        case sdAdresat:
            if (!n.aAdrSelected)
                return QString();
            // A company name wins over a person: with both filled, only Adr_firma shows; with no
            // selected address, the cell stays empty.
            return !n.aAdrAdresa.Adr_firma.isEmpty() ? n.aAdrAdresa.Adr_firma.str()
                                                     : n.aAdrAdresa.Adr_osoba.str();
        case sdListuStran:
            // For example, 2 sheets holding 3 pages show as "2/3".
            return QStringLiteral("%1/%2").arg(n.iSheetsCount).arg(n.iPageCount);
        case sdA4:
            return n.aA4;
        case sdChyba:
            return n.aPdfError ? n.aPDFErrorMessage.str() : QString();
        default:
            return {};
        }
    case Qt::CheckStateRole:
        // Only the tick column gets a check state, which is why the view draws a box there alone.
        return index.column() == sdZaskrtnuti ? QVariant(d.oznacen ? Qt::Checked : Qt::Unchecked)
                                              : QVariant();
    case Qt::DecorationRole:
        return index.column() == sdNahled ? QVariant(IkonaNahledu()) : QVariant();
    case Qt::ToolTipRole:
        if (index.column() == sdNahled)
            return QStringLiteral("Náhled obálky");
        if (index.column() == sdDokument)
            return n.cPathFileName;
        // The click hint appears only when recipients are chosen per letter (arText), since only
        // then does a click on the cell pick one.
        if (index.column() == sdAdresat && m_logika.adrRezim == arText)
            return QStringLiteral("Klepnutím vyberete adresáta z adresáře");
        return {};
    case Qt::ForegroundRole:
        // The red text covers every column of the row, but only when an error code is set; an
        // error with code 0 still shows its message, in the normal colour.
        return n.aPdfError && n.iPdfError != 0 ? QVariant(QBrush(QColor(0xd0, 0, 0))) : QVariant();
    case Qt::BackgroundRole:
        // A missing recipient is marked only in arText mode; in other modes an empty cell is not
        // flagged.
        if (index.column() == sdAdresat && m_logika.adrRezim == arText && !n.aAdrSelected)
            return QBrush(BarvaBezAdresata());
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == sdPoradi || index.column() == sdListuStran || index.column() == sdA4)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

bool TDopisyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only a check-state change on the tick column is accepted; any other edit is refused with
    // false.
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != sdZaskrtnuti)
        return false;
    // Only Qt::Checked counts as ticked, so a partial state clears the flag.
    m_logika.dopisy[index.row()].oznacen = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

QVariant TDopisyModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Vertical headers get no text, and the tick column falls to the empty default so that
    // TZaskrtavaciZahlavi can draw its box in section 0 (sdZaskrtnuti is 0).
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case sdPoradi:
        return QStringLiteral("Pořadí");
    case sdDokument:
        return QStringLiteral("Dokument s adresou");
    case sdAdresat:
        return QStringLiteral("Adresát");
    case sdListuStran:
        return QStringLiteral("Listů / Stran");
    case sdNahled:
        return QStringLiteral("Náhled obálky");
    case sdA4:
        return QStringLiteral("Rozměr A4");
    case sdChyba:
        return QStringLiteral("Chyba");
    default:
        return QString();
    }
}

Qt::ItemFlags TDopisyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No cell is ItemIsEditable, so text cells cannot be typed into.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == sdZaskrtnuti)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TDopisyModel::Obnov()
{
    // Nothing is done between begin and end, because the rows already live in m_logika; the reset
    // only makes views drop their cached rows and read them again.
    beginResetModel();
    endResetModel();
}

void TDopisyModel::ObnovHodnoty()
{
    // One signal covers the whole grid: with 5 rows it spans (0,0) to (4,7). An empty list sends
    // nothing, since index(-1, …) would be invalid.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, sdPocet - 1));
}

void TNahledDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QIcon icon = o.icon;
    // The icon is removed before the base drawing so the style paints the background and selection
    // without putting it at the left edge.
    o.icon = QIcon();
    o.features &= ~QStyleOptionViewItem::HasDecoration;
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    const QSize sz(22, 16);
    // For a cell at (0,0) that is 100×24, QRect::center gives (49,11), so the icon lands at
    // (38,3).
    const QRect r(o.rect.center() - QPoint(sz.width() / 2, sz.height() / 2), sz);
    icon.paint(p, r);
}
