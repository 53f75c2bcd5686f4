#pragma once
// The status document the server answers a status request with: items, each
// with its state history and its files.
#include <QDateTime>
#include <QList>
#include <QString>

class QIODevice;

namespace kres::kvarn {

struct TStav
{
    QDateTime FDatum; // invalid: no date
    QString FKvarnStav;
    QString FStavDetail;
    QString FStavPopis;
};

struct TSoubor
{
    QString FJmenoSouboru;
    QString FPoradoveCisloDolozky;
    quint8 FKonverze = 0;
    QDateTime FDatumKonverze;
};

struct TZasilka
{
    int FType = 0;
    QString FDmID;
    QString FAdrcar;
    QString FXmlName;
    QString FStavKod;
    QString FStavPopis;
    QString FStavDetail;
    QDateTime FStavDatum;
    QString FCenaPostovne;
    QString FCenaSluzby;
    QString FPodCislo;
    QDateTime FOdeslano;
    QList<TStav> FStavy;
    QList<TSoubor> FSoubory;
};

struct TDatovaZprava
{
    QList<TZasilka> FZasilky;
};

// Reads an ISO 8601 date-time: one with an offset becomes UTC, one without is
// taken as it stands; empty text gives an invalid date. False when the text is
// not ISO 8601.
bool ReadIsoDate(const QString& text, QDateTime& out);

// Reads the whole stream as a UTF-8 status document. False, with the reader's
// reason in `error`, when it is not one (missing keys, values of the wrong
// kind, a bad date); `doc` then holds nothing.
bool LoadJson(QIODevice& stream, TDatovaZprava& doc, QString& error);

} // namespace kres::kvarn
