#pragma once
// Address records the letter forms carry, and the plain field set the books,
// the edit dialog and the import exchange.
#include "core/AppTypes.h"

#include <QString>
#include <QtGlobal>

// A recipient address. The postcode keeps 10 characters: a foreign postcode
// ("SW1A 1AA", "D-10115") must reach the letter whole.
struct TAdrAdresar
{
    TFixedText<100> Adr_osloveni;
    TFixedText<100> Adr_firma;
    TFixedText<100> Adr_osoba;
    TFixedText<100> Adr_ulice;
    TFixedText<6> Adr_cp;
    TFixedText<6> Adr_co;
    TFixedText<100> Adr_obec;
    TFixedText<10> Adr_psc;
    TFixedText<2> Adr_iso;
};

// A sender address (domestic only).
struct TOdsAdresar
{
    TFixedText<100> Ods_firma;
    TFixedText<100> Ods_osoba;
    TFixedText<100> Ods_ulice;
    TFixedText<6> Ods_cp;
    TFixedText<6> Ods_co;
    TFixedText<100> Ods_obec;
    TFixedText<5> Ods_psc;
};

// A country with the service flags of the letter forms.
struct TISOStaty
{
    TFixedText<2> iso;
    quint8 dodejka = 0;
    quint8 dolv = 0;
    quint8 doporucene = 0;
    quint8 eu = 0;
    quint8 svet = 0;
    QString nazev; // display name
};

// A row of the sender book; a logo row uses the same record.
struct TODSData
{
    int Odesilatele_id = 0;
    QString Osloveni;
    QString Firma;
    QString Osoba;
    QString Ulice;
    QString CP;
    QString CO;
    QString Obec;
    QString PSC;
    QString Logo_soubor; // logo rows: file name within the logo folder
    int Logo_id = 0;
    int PocetLogo = 0;

    bool IsLogo() const { return Logo_id != 0 && !Logo_soubor.isEmpty(); }
};

// The editable fields of one address as the dialog and the database hold them.
struct TAdresaPole
{
    QString osloveni;
    QString firma;
    QString osoba;
    QString ulice;
    QString cp;
    QString co;
    QString obec;
    QString psc;
    QString iso;

    bool operator==(const TAdresaPole&) const = default;
};

// A recipient row of the book: its id, fields and the country name shown.
struct TAdresatRadek
{
    qint64 id = 0;
    TAdresaPole pole;
    QString nazevStatu;
    bool nacteno = false; // false when the row vanished from the table
};

// Which book a table name stands for.
enum class TAdresar
{
    Adresati,
    Odesilatele
};

inline TAdresar AdresarZTabulky(const QString& tabulka)
{
    return tabulka.compare(QLatin1String("adresati"), Qt::CaseInsensitive) == 0 ? TAdresar::Adresati
                                                                                : TAdresar::Odesilatele;
}

// Copies the book fields into the records of the letter forms (cutting them).
TAdrAdresar ToAdrAdresar(const TAdresaPole& p);
TOdsAdresar ToOdsAdresar(const TODSData& d);
