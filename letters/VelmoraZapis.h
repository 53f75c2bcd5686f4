#pragma once
// Storing a letter: its `velmora` row and one `brelk_soubory` row per file,
// in one transaction. Every value travels as a bound parameter.
#include "letters/Zasilka.h"

#include <QList>
#include <QString>
#include <QVariant>

class TDbConnection;

namespace kres::letters {

// Which form stores the item: the column lists differ.
enum class TFormular
{
    Jednorazovy,
    Hromadny
};

// The values of one item row as the forms collect them.
struct TVelmoraPolozka
{
    QString xmlsoubor;
    QString kodzakzak;     // customer code of the user
    QString id_registrace; // registration id of the user
    int typvyplatneho = 0;
    int typtisku = 0;
    qint64 pstran = 0;
    qint64 plistu = 0;
    QString uzivatel;
    QString carovy_kod_adresata; // as typed
    bool obalkac4 = false;
    QString logo; // NULL when empty
    int typadr = 1;
    int typods = 1;
    QString sluzba_apost;
    int druh_zasilky = 0;
    // Company, person, street, house no., orientation no., town, postcode.
    bool sOdesilatelem = true;
    QStringList odesilatel;
    // Salutation, company, person, street, house no., orientation no., town, postcode.
    bool sAdresatem = true;
    QStringList adresat;
    QString adresat_iso;
    bool poukazka = false;
    TPoukazka pk;
};

// One file of the item.
struct TSouborPolozky
{
    QString nazev; // file name without folder
    QString cesta; // full path as chosen
    int poradi = 0;
    int pocet_stran = 0;
    int typtisku = 0;
    // Attachments of bulk letters leave the window columns to their defaults.
    bool sOkny = true;
    int ods[4] = {0, 0, 0, 0};
    int adr[4] = {0, 0, 0, 0};
};

struct TPrikaz
{
    QString sql;
    QVariantMap params;
};

// The statements that store the item and its files.
QList<TPrikaz> PrikazyPolozky(const TVelmoraPolozka& p, const QList<TSouborPolozky>& soubory, TFormular f,
                              const QString& kodzak);

// Runs the statements in one transaction. 0, or -1 with `chyba` = the
// database's message, ", " and the error's class name (nothing stays).
int ZapisPrikazy(TDbConnection& conn, const QList<TPrikaz>& prikazy, QString& chyba);

// An item key not yet used by any row.
QString NovyKlic(TDbConnection& conn);

// A customer code or registration id as the number the columns hold.
QVariant Cislo(const QString& text);

} // namespace kres::letters
