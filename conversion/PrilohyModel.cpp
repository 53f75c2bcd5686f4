/*
 * Presents the conversion form's attached files as a five-column table with a check box on the
 * file column, and holds the form-level printing, conversion and sheet-limit choices that decide
 * each row's values. Adding files, changing a choice or removing rows reruns RecheckAttachment on
 * the affected rows and then emits SouctyZmeneny, so the form can read fresh totals from Soucty.
 * The row list and the check-box list are always changed together, so a row number indexes both.
 */
#include "conversion/PrilohyModel.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace kres::kvarn {

TPrilohyModel::TPrilohyModel(QObject* parent) : QAbstractTableModel(parent) {}

int TPrilohyModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPrilohyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : slPocet;
}

QString TPrilohyModel::TextTisku(int printing)
{
    return printing == 1 ? QStringLiteral("Oboustranně") : QStringLiteral("Jednostranně");
}

QString TPrilohyModel::TextKonverze(int conversion)
{
    return conversion == 1 ? QStringLiteral("S konverzí") : QStringLiteral("Bez konverze");
}

// Each column's display text comes from one TPDFPrilohy; ChybaRole answers for every column so a
// view can colour the whole row.
QVariant TPrilohyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TPDFPrilohy& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case slSoubor:
            return r.cFileName.str();
        case slListyStrany:
            return QStringLiteral("%1 / %2").arg(r.iSheetsCount).arg(r.iPageCount);
        case slTisk:
            return TextTisku(r.aCBStrana);
        case slKonverze:
            return TextKonverze(r.aKonvStrana);
        case slChyba:
            return r.Chyba();
        }
        break;
    case Qt::CheckStateRole:
        if (index.column() == slSoubor)
            return m_checked.at(index.row()) ? Qt::Checked : Qt::Unchecked;
        break;
    case ChybaRole:
        return r.VChybe();
    case Qt::ToolTipRole:
        if (index.column() == slSoubor)
            return r.cPathFileName;
        if (index.column() == slChyba)
            return r.Chyba();
        break;
    }
    return {};
}

bool TPrilohyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != slSoubor || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, including Qt::PartiallyChecked, is stored as unchecked.
    m_checked[index.row()] = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant TPrilohyModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case slSoubor:
        return QStringLiteral("PDF soubor");
    case slListyStrany:
        return QStringLiteral("Listů / stran");
    case slTisk:
        return QStringLiteral("Tisk");
    case slKonverze:
        return QStringLiteral("Konverze");
    case slChyba:
        return QStringLiteral("Chyba");
    }
    return {};
}

Qt::ItemFlags TPrilohyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == slSoubor)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TPrilohyModel::JePdf(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

QString TPrilohyModel::MsgMocSouboru()
{
    return QStringLiteral("Byl překročen maximální počet PDF souborů v zásilce. Operace byla přerušena.");
}

// Each path becomes one row in its own begin/endInsertRows pair. The limit is tested before every
// file, so a list that crosses kMaxSouboru is cut part way through. The earlier rows stay added,
// and only then is `prekroceno` set.
int TPrilohyModel::PridejSoubory(const QStringList& paths, bool* prekroceno)
{
    if (prekroceno)
        *prekroceno = false;
    int pridano = 0;
    for (const QString& path : paths) {
        if (m_rows.size() >= kMaxSouboru) {
            if (prekroceno)
                *prekroceno = true;
            break;
        }
        const QFileInfo fi(path);
        TPDFPrilohy r;
        r.cFileName = fi.fileName();
        r.cPathFileName = fi.absoluteFilePath();
        r.iFileSize = fi.size();
        // m_cislo is never reset here, so removing rows does not reuse their numbers.
        r.cisloVyberu = m_cislo++;
        // Form selector to row value: 0 and 1 give 0 and 2 gives 1. For example, form item 2 gives
        // aCBStrana 1, which TextTisku shows as "Oboustranně".
        r.aCBStrana = quint8(m_tisk == vfIndividualne ? 0 : m_tisk - 1);
        r.aKonvStrana = quint8(m_konverze == vfIndividualne ? 0 : m_konverze - 1);
        AnalyseAttachment(r);
        RecheckAttachment(r, m_limit);
        const int row = int(m_rows.size());
        beginInsertRows({}, row, row);
        m_rows << r;
        m_checked << false;
        endInsertRows();
        ++pridano;
    }
    // The totals signal fires once per call, and not at all when nothing was added.
    if (pridano > 0)
        Q_EMIT SouctyZmeneny();
    return pridano;
}

QList<int> TPrilohyModel::Oznacene() const
{
    QList<int> out;
    for (int i = 0; i < m_checked.size(); ++i)
        if (m_checked.at(i))
            out << i;
    return out;
}

// Rows are removed from the highest down, so removing one does not shift the lower rows still to
// be removed. Duplicates become adjacent after sorting and are dropped, and out-of-range rows are
// skipped. The signal is emitted even if nothing was removed.
void TPrilohyModel::Odeber(const QList<int>& rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted) {
        if (row < 0 || row >= m_rows.size())
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        m_checked.removeAt(row);
        endRemoveRows();
    }
    Q_EMIT SouctyZmeneny();
}

void TPrilohyModel::ClearLSTVPDF()
{
    beginResetModel();
    m_rows.clear();
    m_checked.clear();
    endResetModel();
    Q_EMIT SouctyZmeneny();
}

// The caller must pass a row in range. dataChanged covers every column because a recheck can
// change the sheet count, the error text and the row's error state.
void TPrilohyModel::Prepocitej(int row)
{
    RecheckAttachment(m_rows[row], m_limit);
    Q_EMIT dataChanged(index(row, 0), index(row, slPocet - 1));
}

void TPrilohyModel::NastavTisk(int row, int printing)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Any value other than 1 is stored as 0. m_tisk is not changed, so the row keeps this value
    // until the form-level selector is set again.
    m_rows[row].aCBStrana = quint8(printing == 1 ? 1 : 0);
    Prepocitej(row);
    Q_EMIT SouctyZmeneny();
}

void TPrilohyModel::NastavKonverzi(int row, int conversion)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].aKonvStrana = quint8(conversion == 1 ? 1 : 0);
    Prepocitej(row);
    Q_EMIT SouctyZmeneny();
}

void TPrilohyModel::NastavTiskFormulare(int index)
{
    // Out-of-range items are clamped, so 5 becomes 2 and -1 becomes 0. With item 0 the loop still
    // sets every row's value to 0.
    m_tisk = qBound(0, index, 2);
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].aCBStrana = quint8(m_tisk == vfIndividualne ? 0 : m_tisk - 1);
        Prepocitej(i);
    }
    Q_EMIT SouctyZmeneny();
}

void TPrilohyModel::NastavKonverziFormulare(int index)
{
    m_konverze = qBound(0, index, 2);
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].aKonvStrana = quint8(m_konverze == vfIndividualne ? 0 : m_konverze - 1);
        Prepocitej(i);
    }
    Q_EMIT SouctyZmeneny();
}

void TPrilohyModel::NastavLimitListu(int limit)
{
    m_limit = limit;
    // A row's sheet error follows the envelope it would go in.
    for (int i = 0; i < m_rows.size(); ++i)
        Prepocitej(i);
    Q_EMIT SouctyZmeneny();
}

// Rows in error count toward the file count and the total size only. nadLimit compares just the
// sheets of rows not in error with m_limit.
TSoucty TPrilohyModel::Soucty() const
{
    TSoucty s;
    s.souboru = int(m_rows.size());
    for (const TPDFPrilohy& r : m_rows) {
        s.velikost += r.iFileSize;
        if (r.VChybe()) {
            s.chybnyRadek = true;
            continue;
        }
        s.velikostPlatnych += r.iFileSize;
        s.stran += r.iPageCount;
        s.listu += r.iSheetsCount;
    }
    s.nadLimit = s.listu > m_limit;
    return s;
}

} // namespace kres::kvarn
