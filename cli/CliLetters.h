#pragma once
// Letters from the command line: each letter is checked and stored exactly as
// the one-off form does it ("Přidat do košíku"), then the XML batch writes
// the documents of all letters added; a CSV file names many such letters.
#include "addresses/AddressRecords.h"
#include "letters/JednorazovePodani.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDatModule;
class TSqlDataModule;

namespace kres::letters {
class TZamekDavky;
}

namespace kres::cli {

class TCliVystup;

// One letter as the command line gives it.
struct TCliDopis
{
    QStringList pdf;
    int tisk = kres::letters::trIndividualne;
    bool obalkaC4 = false;
    QString carovyKod;
    // The recipient from the book, or inline (`iso` empty: the home country).
    std::optional<qint64> adresatId;
    TAdresaPole adresat;
    // The sender from the book, or inline.
    std::optional<qint64> odesilatelId;
    TAdresaPole odesilatel;
    // The postage type by its code (as stored with the item); none chosen when empty.
    std::optional<qint64> vyplatne;
};

// What became of one letter.
struct TCliVysledekDopisu
{
    bool ok = false;
    QString key;          // stored under this key
    QString zprava;       // the form's message when a check stopped it
    QStringList soubory;  // "<file>: <its error>" for each file that failed its checks
    bool chybaDb = false; // the database refused it
};

class TCliLetters
{
public:
    TCliLetters(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out);

    // Checks and stores one letter; its documents are written by Davka.
    TCliVysledekDopisu Pridej(const TCliDopis& d);
    // The XML batch over the keys stored; false (reported) when it stopped.
    bool Davka(const QStringList& keys);
    // Takes the installation's batch lock and clears what killed runs left.
    bool ZacniDavku(kres::letters::TZamekDavky& zamek);

    // `letters add`: one letter. An exit code.
    int PridejJeden(const TCliDopis& d);
    // `letters add-bulk`: a CSV file with a header line; the rows' PDF names
    // are files of `pdfDir`; `vychozi` gives what a row leaves out.
    int PridejHromadne(const QString& csv, const QString& pdfDir, const TCliDopis& vychozi);

    // `letters postage`: the categories and postage types the form offers for
    // the country `iso` (empty: the home country), with their codes.
    int Vyplatne(const QString& iso);

    // Column names the CSV file may use.
    static const QStringList& SloupceCsv();

private:
    // The form's input of `d`, or a message when the book has no such entry.
    bool Vstup(const TCliDopis& d, kres::letters::TJednorazovyVstup& v, QString& chyba);
    void VypisKosik();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TCliVystup& m_out;
    QList<TISOStaty> m_staty;
    // Which line of the file the notes are about (empty for a single letter).
    QString m_kde;
};

} // namespace kres::cli
