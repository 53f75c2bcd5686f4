#pragma once
// The files of a hybrid mail order being put together: rows with a tick box,
// repeated files marked and left out of the order, the total size, and the
// storing of the order into the local queue tables.
#include <QAbstractTableModel>
#include <QList>
#include <QLocale>
#include <QString>

class TSqlDataModule;
struct TDataApl;

namespace kres::hybrid {

struct TBasicNodeData
{
    QString cFileName;     // without folder
    QString cPathFileName; // folder, with a trailing separator
    qint64 cFileSize = -1; // -1: it could not be read
    bool cDuplicates = false;

    static TBasicNodeData Create(const QString& aFileName, qint64 aSize);
    QString CelaCesta() const { return cPathFileName + cFileName; }
};

struct TSoubory : TBasicNodeData
{
};

class TSouboryZakazky : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        sZaskrt,
        sNazev,
        sCesta,
        sVelikost,
        sInfo,
        sPocet
    };

    explicit TSouboryZakazky(QObject* parent = nullptr);

    // Appends the files (folders and other non-files are skipped); an earlier
    // row of the same file becomes its duplicate. The number added.
    int Pridej(const QStringList& cesty);
    // Removes the ticked rows.
    void OdeberZaskrtnute();
    void Vycisti();
    void ZaskrtniVse(bool on);
    Qt::CheckState StavVse() const;
    bool Zaskrtnuto(int row) const { return m_zaskrt.value(row); }

    int Pocet() const { return int(m_radky.size()); }
    const TSoubory& Soubor(int row) const { return m_radky.at(row); }
    qint64 FilesSize() const { return fFilesSize; }
    // Rows that go into the order, in list order.
    QList<TSoubory> Zakazka() const;

    // Stores the order with the rows that are not duplicates in one
    // transaction. False with `chyba` (and nothing stored) on a database
    // error. `zakazkaId` receives the new order's id.
    bool UlozDoFronty(TSqlDataModule& sql, const TDataApl& apl, const QString& standZak, const QString& job,
                      const QString& poznamka, QString& chyba, QString* zakazkaId = nullptr) const;
    // A bare file name that two rows of the order share (7z cannot hold
    // both), empty when there is none.
    QString StejnyNazev() const;

    // "12 345 bytes", "1,23 KB", ... as the status bar shows the total.
    static QString VelikostText(qint64 n, const QLocale& locale = QLocale());
    // Digits in groups of three separated by a space.
    static QString CisloText(qint64 n);
    // A new order id: a lower-case GUID without braces.
    static QString NoveId();
    // The file id: MD5 of the UTF-8 file name, lower-case hex.
    static QString IdSouboru(const QString& fileName);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // Row count or total size changed.
    void Zmena();
    void CheckChanged();

private:
    QList<TSoubory> m_radky;
    QList<bool> m_zaskrt;
    qint64 fFilesSize = 0;
};

} // namespace kres::hybrid
