/*
 * Table model and combo-box delegate for a list of PDF files held by reference elsewhere; each row
 * shows a tick, the file name, sheets and pages, the print side and any error message. The model
 * never alters that list: side changes and row moves leave only as signals, and after the list
 * changes Obnov resizes the tick list, which is kept per row position. Rows can be dragged within
 * the table only when moving was enabled at construction.
 */
#include "letters/views/PrilohyModel.h"

#include <QBrush>
#include <QComboBox>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {
const char* const kMimeRadky = "application/x-kresvolin-radky";
}

TPrilohyModel::TPrilohyModel(QList<TPDFPrilohy>& soubory, bool presouvani, QObject* parent)
    : QAbstractTableModel(parent), m_soubory(soubory), m_presouvani(presouvani)
{
    // Ticks are kept in a parallel list indexed by row, all starting unticked.
    m_zaskrtnuto.resize(m_soubory.size());
}

int TPrilohyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_soubory.size());
}

int TPrilohyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : skPocet;
}

QString TPrilohyModel::TextStrany(int side)
{
    return side == 1 ? QStringLiteral("Oboustranně") : QStringLiteral("Jednostranně");
}

QVariant TPrilohyModel::data(const QModelIndex& index, int role) const
{
    // The referenced list can change without the model knowing, so rows past its end give no data.
    if (!index.isValid() || index.row() >= m_soubory.size())
        return {};
    const TPDFPrilohy& r = m_soubory[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case skSoubor:
            return r.cFileName.str();
        case skListuStran:
            // Example: 2 sheets and 4 pages show as "2 / 4".
            return QStringLiteral("%1 / %2").arg(r.iSheetsCount).arg(r.iPageCount);
        case skStrana:
            return TextStrany(r.aCBStrana);
        case skChyba:
            return r.aPDFErrorMessage.str();
        default:
            return {};
        }
    case Qt::EditRole:
        // The side as an int is what the delegate uses as the combo index.
        return index.column() == skStrana ? QVariant(int(r.aCBStrana)) : QVariant();
    case Qt::CheckStateRole:
        if (index.column() == skZaskrtnuti)
            return m_zaskrtnuto.value(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // Every column of a row with an error message is painted with the red brush.
        return r.aPDFErrorMessage.isEmpty() ? QVariant() : QVariant(QBrush(QColor(0xd0, 0, 0)));
    case Qt::ToolTipRole:
        return index.column() == skSoubor ? QVariant(r.cPathFileName) : QVariant();
    default:
        return {};
    }
}

bool TPrilohyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::CheckStateRole && index.column() == skZaskrtnuti) {
        m_zaskrtnuto[index.row()] = value.toInt() == Qt::Checked;
        Q_EMIT dataChanged(index, index, {role});
        return true;
    }
    if (role == Qt::EditRole && index.column() == skStrana) {
        // Any value other than 1 is taken as one-sided (0). The row itself is not changed here;
        // the signal carries the request and is sent only when the side differs, while true is
        // returned either way.
        const int side = value.toInt() == 1 ? 1 : 0;
        if (side != m_soubory[index.row()].aCBStrana)
            Q_EMIT StranaZmenena(index.row(), side);
        return true;
    }
    return false;
}

QVariant TPrilohyModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case skSoubor:
        return QStringLiteral("Soubor");
    case skListuStran:
        return QStringLiteral("Listů / Stran");
    case skStrana:
        return QStringLiteral("Tisk");
    case skChyba:
        return QStringLiteral("Chyba");
    default:
        return QString();
    }
}

Qt::ItemFlags TPrilohyModel::flags(const QModelIndex& index) const
{
    // Drop-enabled even on the invalid index, so drops onto empty space below the rows reach
    // dropMimeData.
    Qt::ItemFlags f = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return f;
    f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_presouvani)
        f |= Qt::ItemIsDragEnabled;
    if (index.column() == skZaskrtnuti)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == skStrana)
        f |= Qt::ItemIsEditable;
    return f;
}

Qt::DropActions TPrilohyModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions TPrilohyModel::supportedDragActions() const
{
    return m_presouvani ? Qt::MoveAction : Qt::IgnoreAction;
}

QStringList TPrilohyModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QLatin1String(kMimeRadky)};
}

QMimeData* TPrilohyModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    // Each index of a multi-column selection repeats its row, so rows are collected once and
    // sorted: rows 3 and 1 across two columns encode as "1,3,", whose trailing comma leaves an
    // empty last part that dropMimeData skips.
    for (const QModelIndex& i : indexes)
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    QByteArray b;
    for (int r : rows)
        b += QByteArray::number(r) + ',';
    auto* m = new QMimeData;
    m->setData(QLatin1String(kMimeRadky), b);
    return m;
}

QStringList TPrilohyModel::PdfSoubory(const QMimeData* data)
{
    QStringList out;
    // Only local files count, and only when the suffix is pdf in any case and the path is a
    // regular file, so a folder named like a PDF is left out.
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& u : data->urls()) {
        if (!u.isLocalFile())
            continue;
        const QString p = u.toLocalFile();
        if (QFileInfo(p).suffix().toLower() == QLatin1String("pdf") && QFileInfo(p).isFile())
            out << p;
    }
    return out;
}

bool TPrilohyModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // Only the internal row format is accepted, and only when moving is on; URL drops are refused
    // here.
    return data->hasFormat(QLatin1String(kMimeRadky)) && m_presouvani;
}

bool TPrilohyModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                 const QModelIndex& parent)
{
    if (data->hasFormat(QLatin1String(kMimeRadky))) {
        if (!m_presouvani)
            return false;
        QList<int> rows;
        for (const QByteArray& p : data->data(QLatin1String(kMimeRadky)).split(','))
            if (!p.isEmpty())
                rows << p.toInt();
        // Dropped onto a row, the target is that row; between rows it is the given row, and
        // anything outside 0 to rowCount()-1 becomes -1. Example: with 5 rows, a drop on row 2
        // gives 2 and a drop below the last row gives -1.
        const int pred = parent.isValid() ? parent.row() : row;
        Q_EMIT RadkyPresunuty(rows, pred < 0 || pred >= rowCount() ? -1 : pred);
        // The list reorders itself; nothing for the view to remove.
        return false;
    }
    // Files from outside are taken by the view (TDropTable).
    Q_UNUSED(action);
    return false;
}

void TPrilohyModel::Obnov(bool zachovat)
{
    beginResetModel();
    // Ticks are kept by position, not by file: [ticked, unticked, ticked] for a list now two rows
    // long becomes [ticked, unticked], and new rows are unticked. Without zachovat every row
    // starts unticked.
    QList<bool> z = zachovat ? m_zaskrtnuto : QList<bool>();
    z.resize(m_soubory.size());
    m_zaskrtnuto = z;
    endResetModel();
}

QList<int> TPrilohyModel::Zaskrtnute() const
{
    // Row numbers in ascending order, as the list stood at the last Obnov.
    QList<int> out;
    for (int i = 0; i < m_zaskrtnuto.size(); ++i)
        if (m_zaskrtnuto[i])
            out << i;
    return out;
}

void TPrilohyModel::NastavStranuVolnou(bool volna)
{
    // Only stored; the delegate reads it when it creates an editor, so an editor already open
    // keeps its state.
    m_stranaVolna = volna;
}

QWidget* TStranaDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex& index) const
{
    // Shared by all delegates and never reset, so editors are named strana_1, strana_2 and so on.
    static int citac = 0;
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QStringLiteral("strana_%1").arg(++citac));
    // Item order follows the side value, so combo index 0 is one-sided and 1 two-sided, which
    // setEditorData and setModelData rely on.
    cb->addItems({TPrilohyModel::TextStrany(0), TPrilohyModel::TextStrany(1)});
    if (auto* m = qobject_cast<const TPrilohyModel*>(index.model()))
        cb->setEnabled(m->StranaVolna());
    // Committing on activation sends the choice to setData as soon as the user picks it, without
    // waiting for the editor to close.
    connect(cb, &QComboBox::activated, this,
            [this, cb] { Q_EMIT const_cast<TStranaDelegate*>(this)->commitData(cb); });
    return cb;
}

void TStranaDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
        // Blocked so that setting the index from the model emits none of the combo's signals.
        const QSignalBlocker b(cb);
        cb->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
}

void TStranaDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* cb = qobject_cast<QComboBox*>(editor))
        model->setData(index, cb->currentIndex(), Qt::EditRole);
}

void TStranaDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
