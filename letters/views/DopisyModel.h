#pragma once
// The letters of the bulk page: tick, order, file, recipient, sheets/pages,
// envelope preview, A4 and the error.
#include "letters/HromadnePodani.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class TDopisyModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        sdZaskrtnuti,
        sdPoradi,
        sdDokument,
        sdAdresat,
        sdListuStran,
        sdNahled,
        sdA4,
        sdChyba,
        sdPocet
    };

    explicit TDopisyModel(kres::letters::THromadnePodani& logika, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Obnov();
    void ObnovHodnoty();

    // The recipient cell's colour while recipients are given per letter and one is missing.
    static QColor BarvaBezAdresata();
    static QIcon IkonaNahledu();

private:
    kres::letters::THromadnePodani& m_logika;
};

// Draws the preview icon in the middle of its cell.
class TNahledDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
