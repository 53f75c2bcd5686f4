#pragma once
// The address import worker and its owner. The worker reads the file, checks
// every line before anything is written, then writes inserts and updates in
// short transactions (one line is one statement, so no line is ever half
// stored) and asks the user interface about duplicates with a blocking call.
#include "addresses/AddressRecords.h"
#include "core/Worker.h"
#include "db/Sqlite.h"

#include <QMetaType>
#include <QString>

#include <functional>

enum class TOdpovedDuplicity
{
    Ano,
    Ne,
    AnoVsem,
    NeVsem
};

struct TDotazDuplicity
{
    int radek = 0;
    TAdresar adresar = TAdresar::Adresati;
    TAdresaPole importovany;
    TAdresaPole aktualni;
};

// Runs on the user interface thread while the worker waits.
using TResitelDuplicit = std::function<TOdpovedDuplicity(const TDotazDuplicity&)>;

struct TImportParametry
{
    QString soubor;         // FSoubor
    QString tabulka;        // FTabulka: "adresati" or "odesilatele"
    TConnectionParams db;   // the worker opens its own connection on these
    bool duplicita = false; // the settings' duplicate check
    int davka = 10000;      // lines per transaction at most
    int davkaMs = 300;      // and never longer than this, so other writers get their turn
};

struct TImportSouhrn
{
    int radku = 0; // lines in the file
    int vlozeno = 0;
    int aktualizovano = 0;
    int duplicit = 0;
    int chyb = 0;
    int posledniRadek = 0; // last line handled
    bool preruseno = false;
    bool selhalo = false; // ended by an error before the end of the file
    int Naimportovano() const { return vlozeno + aktualizovano; }
};
Q_DECLARE_METATYPE(TImportSouhrn)

// Status kinds of SetStav, as the import window shows them.
enum TStavImportu
{
    siChyba = 0,
    siPocetZaznamu = 1,
    siPocetDuplicit = 2,
    siNaimportovano = 3,
    siPocetChyb = 4
};

class TImportDB : public TWorkerThread
{
    Q_OBJECT
public:
    TImportDB(const TImportParametry& p, QObject* uiKontext, TResitelDuplicit resitel,
              QObject* parent = nullptr);

Q_SIGNALS:
    void SetStav(int typ, const QString& text);
    // A message about one line (error or a value that will be cut).
    void Zprava(int radek, const QString& text);
    void Dokonceno(const TImportSouhrn& souhrn);

protected:
    void Execute() override;

private:
    TOdpovedDuplicity zeptejSe(const TDotazDuplicity& d);

    TImportParametry FParams;
    QObject* m_uiKontext;
    TResitelDuplicit m_resitel;
};

class TImportOwner : public TWorkerOwner
{
    Q_OBJECT
public:
    explicit TImportOwner(QObject* parent = nullptr);

    void SetParametry(const TImportParametry& p) { m_params = p; }
    const TImportParametry& Parametry() const { return m_params; }
    void SetResitel(TResitelDuplicit r) { m_resitel = std::move(r); }
    const TImportSouhrn& Souhrn() const { return m_souhrn; }

Q_SIGNALS:
    void SetStav(int typ, const QString& text);
    void Zprava(int radek, const QString& text);
    void Dokonceno(const TImportSouhrn& souhrn);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TImportParametry m_params;
    TResitelDuplicit m_resitel;
    TImportSouhrn m_souhrn;
};
