#pragma once
// The file list of the one-off page and the attachment list of the bulk
// page: a tick, the name, sheets and pages, the print side (a selector on
// the current row) and the error, red while there is one.
#include "letters/PdfPrilohy.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class TPrilohyModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        skZaskrtnuti,
        skSoubor,
        skListuStran,
        skStrana,
        skChyba,
        skPocet
    };

    TPrilohyModel(QList<TPDFPrilohy>& soubory, bool presouvani, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The list changed under the model; ticks of rows that stayed are kept
    // when `zachovat`.
    void Obnov(bool zachovat = true);
    QList<int> Zaskrtnute() const;
    // Whether the side selectors may be used ("Tisk" individual).
    void NastavStranuVolnou(bool volna);
    bool StranaVolna() const { return m_stranaVolna; }

    static QString TextStrany(int side);
    // PDF files among dropped local files (extension compared in lower case).
    static QStringList PdfSoubory(const QMimeData* data);

Q_SIGNALS:
    void StranaZmenena(int row, int side);
    // Ticked rows dragged before `pred` (-1: to the end).
    void RadkyPresunuty(const QList<int>& rows, int pred);

private:
    QList<TPDFPrilohy>& m_soubory;
    QList<bool> m_zaskrtnuto;
    bool m_presouvani;
    bool m_stranaVolna = true;
};

// The side selector of the current row, a combo box named "strana_" and a
// running number like every selector the program made.
class TStranaDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
