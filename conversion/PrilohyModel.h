#pragma once
// The file list of the conversion form as a table: adding files with their
// checks, the row and form-level printing and conversion choices, and the
// totals the form shows and its checks use.
#include "conversion/PdfPrilohy.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace kres::kvarn {

// Form-level choices: item 0 leaves each row its own, the others set all rows.
enum TVolbaFormulare
{
    vfIndividualne = 0,
    vfPrvni = 1, // "Jednostranně" / "Bez konverze"
    vfDruha = 2  // "Oboustranně" / "S konverzí"
};

struct TSoucty
{
    int souboru = 0;
    qint64 velikost = 0; // all rows
    qint64 velikostPlatnych = 0;
    int stran = 0; // rows not in error
    int listu = 0;
    bool nadLimit = false; // sheets above the envelope's limit
    bool chybnyRadek = false;
};

class TPrilohyModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TSloupec
    {
        slSoubor,
        slListyStrany,
        slTisk,
        slKonverze,
        slChyba,
        slPocet
    };

    // True for a row in error (drawn red).
    static constexpr int ChybaRole = Qt::UserRole + 1;

    explicit TPrilohyModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds the files in turn; stops at the 100th row. Returns how many were
    // added; `prekroceno` tells that the limit stopped it.
    int PridejSoubory(const QStringList& paths, bool* prekroceno = nullptr);
    static bool JePdf(const QString& path);
    static QString MsgMocSouboru();

    const QList<TPDFPrilohy>& Radky() const { return m_rows; }
    const TPDFPrilohy& Radek(int row) const { return m_rows.at(row); }
    QList<int> Oznacene() const;
    void Odeber(const QList<int>& rows);
    // "Smazat vše".
    void ClearLSTVPDF();

    void NastavTisk(int row, int printing);
    void NastavKonverzi(int row, int conversion);
    // Form-level selectors (TVolbaFormulare).
    void NastavTiskFormulare(int index);
    void NastavKonverziFormulare(int index);
    int TiskFormulare() const { return m_tisk; }
    int KonverzeFormulare() const { return m_konverze; }
    bool TiskRadkuVolny() const { return m_tisk == vfIndividualne; }
    bool KonverzeRadkuVolna() const { return m_konverze == vfIndividualne; }

    // The envelope's limit; every row is checked again.
    void NastavLimitListu(int limit);
    int LimitListu() const { return m_limit; }

    TSoucty Soucty() const;

    static QString TextTisku(int printing);
    static QString TextKonverze(int conversion);

Q_SIGNALS:
    void SouctyZmeneny();

private:
    void Prepocitej(int row);

    QList<TPDFPrilohy> m_rows;
    QList<bool> m_checked;
    int m_tisk = vfIndividualne;
    int m_konverze = vfIndividualne;
    int m_limit = kListuDomaci;
    int m_cislo = 0; // running number of the row selectors, for the life of the form
};

} // namespace kres::kvarn
