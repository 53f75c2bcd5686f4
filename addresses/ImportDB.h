#pragma once
// The address import worker and its owner. The worker reads the file, checks
// every line before anything is written, then writes inserts and updates in
// short transactions (one line is one statement, so no line is ever half
// stored) and asks the user interface about duplicates with a blocking call.
#include "addresses/AddressRecords.h"
#include "addresses/ImportFile.h"
#include "core/Worker.h"
#include "db/Sqlite.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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

namespace kres::addr {
class TZapisAdres;
}

// The open transaction of an import and the lines it holds. Its counts join
// the summary only once the engine committed them, so lines of a transaction
// the engine threw away are never reported as stored.
class TImportniDavka
{
public:
    TImportniDavka(TDbConnection& conn, int maxRadku, int maxMs);

    bool Otevrena() const { return m_tr.has_value(); }
    int PrvniRadek() const { return m_prvniRadek; }
    int Vlozeno() const { return m_vlozeno; }
    int Aktualizovano() const { return m_aktualizovano; }
    // Opens the transaction unless it is open; throws TDbError.
    void Zacni(int radek);
    void PridejVlozeny() { ++m_vlozeno; }
    void PridejAktualizovany() { ++m_aktualizovano; }
    // One more line handled inside it, stored or not; true when it is due for a commit.
    bool Radek();
    // Commits and moves the counts into `s`; throws TDbError when the engine
    // refuses, keeping everything as it was for the caller to report and Zahod.
    void Potvrd(TImportSouhrn& s);
    // Forgets the transaction and its counts (the engine already undid it).
    void Zahod();

private:
    TDbConnection& m_conn;
    const int m_maxRadku;
    const int m_maxMs;
    std::optional<TDbTransaction> m_tr;
    QElapsedTimer m_od;
    int m_radku = 0;
    int m_vlozeno = 0;
    int m_aktualizovano = 0;
    int m_prvniRadek = 0;
};

class TImportDB : public TWorkerThread
{
    Q_OBJECT
public:
    TImportDB(const TImportParametry& p, QObject* uiKontext, TResitelDuplicit resitel,
              QObject* parent = nullptr);
    ~TImportDB() override;

Q_SIGNALS:
    void SetStav(int typ, const QString& text);
    // A message about one line (error or a value that will be cut).
    void Zprava(int radek, const QString& text);
    void Dokonceno(const TImportSouhrn& souhrn);

protected:
    void Execute() override;

private:
    // The steps of a run; each false ends it, having said why.
    bool NactiSoubor();
    bool KontrolujStrukturu();
    bool Pripoj();
    bool ZapisRadky();
    void Shrn();
    void Dokonci();

    enum class TAkce
    {
        Vlozit,
        Prepsat,
        Preskocit
    };
    struct TRozhodnuti
    {
        TAkce akce = TAkce::Vlozit;
        qint64 id = 0;
    };
    // One line of the file; false when the run cannot go on.
    bool ImportujRadek(const kres::addr::TImportniRadek& radek);
    // What to do with a line whose firm (or person) the book holds; nullopt when the run cannot go on.
    std::optional<TRozhodnuti> Duplicita(int cislo, const TAdresaPole& pole);
    bool Zapis(int cislo, const TAdresaPole& pole, const TRozhodnuti& r);
    bool Potvrd();
    bool Ztracena(int radek, const QString& chyba);
    bool Selhani(const QString& text);
    void ZpravaRadku(int radek, const QString& text);
    void Nahlas(int radek);
    TOdpovedDuplicity zeptejSe(const TDotazDuplicity& d);

    TImportParametry FParams;
    QObject* m_uiKontext;
    TResitelDuplicit m_resitel;

    // State of the run.
    TAdresar m_adresar = TAdresar::Adresati;
    TImportSouhrn m_souhrn;
    TThreadState m_konec = dtsFinished;
    kres::addr::TImportniText m_text;
    int m_zprav = 0;
    TDbConnection m_conn;
    QHash<QString, qint64> m_firmy; // the book's firms and persons with the lowest id holding each
    QHash<QString, qint64> m_osoby;
    std::unique_ptr<kres::addr::TZapisAdres> m_zapis;
    std::unique_ptr<TImportniDavka> m_davka;
    std::optional<TOdpovedDuplicity> m_provsechny;
    QElapsedTimer m_hlaseni;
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
