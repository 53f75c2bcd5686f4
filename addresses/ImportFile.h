#pragma once
// Reading an address file: its encoding, its lines, the fields of a line and
// the checks every line passes before anything is written.
#include "addresses/AddressRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kres::addr {

inline constexpr int kPocetPoli = 9;
// Widths the fields are cut to when stored, in file order.
inline constexpr int kSirkyPoli[kPocetPoli] = {25, 100, 100, 100, 6, 6, 100, 10, 2};
inline constexpr int kSirkaPscOdesilateleUprava = 5;

struct TImportniRadek
{
    int cislo = 0; // 1-based line number in the file
    QString text;
    QString chyba; // the line could not be decoded
};

struct TImportniText
{
    QList<TImportniRadek> radky;
    QString chyba;    // the file as a whole is unusable (binary)
    QString kodovani; // "UTF-8", "UTF-16LE", "UTF-16BE", "Windows-1250"
};

// UTF-8 or UTF-16 with a byte-order mark; without one UTF-8 when it decodes
// as such, otherwise Windows-1250. Lines that do not fit the file's encoding
// carry their own error instead of being stored garbled.
TImportniText DekodujImportniSoubor(const QByteArray& data);
QString DekodujWindows1250(const QByteArray& bytes, bool* ok = nullptr);

struct TRozdelenyRadek
{
    QStringList pole;
    bool neukonceneUvozovky = false;
};
// Fields separated by ";"; a field may be quoted with "" standing for ".
TRozdelenyRadek RozdelRadek(const QString& radek);

struct TKontrolaRadku
{
    enum Druh
    {
        Ok,
        Prazdny,
        Struktura,
        Chyba
    };
    Druh druh = Ok;
    QString zprava;       // Struktura, Chyba: what is wrong, naming the line
    QStringList varovani; // Ok: fields that will be cut
    TAdresaPole pole;     // Ok: values cut to their widths
};
TKontrolaRadku KontrolaRadku(const TImportniRadek& radek, TAdresar adresar);
// Only the structural part of KontrolaRadku, without building the fields:
// the message when the line has too few fields, else empty.
QString ChybaStruktury(const TImportniRadek& radek);

// The key of the duplicate search: the trimmed firm, or the person without one.
struct TKlicDuplicity
{
    bool podleFirmy = true;
    QString hodnota;
};
TKlicDuplicity KlicDuplicity(const QString& firma, const QString& osoba);

} // namespace kres::addr
