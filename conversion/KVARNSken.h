#pragma once
// Scans of a converted item: asked from the server by dmID and the scanning
// office, written into the scan folder and recorded with their CRC-32.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TCommonHttp;
class TDatModule;
class TDbConnection;
class TSqlDataModule;

namespace kres::kvarn::sken {

struct TSoubor
{
    QString FName;
    QString FPoradoveCisloDolozky;
    QDate FDatumKonverze; // null when the text is no date
    QString FCisloKrabice;
    QByteArray FDataSoubor; // Base64, as the answer carries it
};

struct TDatovaZprava
{
    QString FID;
    QString FPodaciCislo;
    QList<TSoubor> FSoubory;
};

// Where a scan attempt ended. `kod` only counts with `maKod` (the server's
// error document carried one).
struct TVysledek
{
    bool ok = false;
    bool maKod = false;
    int kod = 0;
    QString text;
    QStringList soubory; // full paths written, the one to show first
};

// A scan answer may carry several PDFs as Base64.
inline constexpr qint64 kSkenAnswerLimit = qint64(256) * 1024 * 1024;

// "yyyy-mm-dd" read by position; an impossible month or day gives no date.
QDate DatumKonverze(const QString& text);

// The options' scan folder when set and present, else LocalDir + "skeny/";
// always ending in "/".
QString SkenAdresar(TDatModule& dm);

// CRC-32 (zlib) of the whole file; false when it cannot be read.
bool Crc32Souboru(const QString& path, quint32& crc);

// Reads a scan answer. False with the server's code and text for its error
// document, or with the reason the answer could not be read.
bool NactiOdpoved(const QByteArray& answer, TDatovaZprava& zprava, TVysledek& v);

// Writes every file of `zprava` into `adresar` (created or overwritten) and
// records each through insertKVARNSken under `dmID`. A file name that would
// leave the folder, or content that is no Base64, fails the answer before
// anything is written.
TVysledek UlozSoubory(const TDatovaZprava& zprava, const QString& dmID, const QString& adresar,
                      TSqlDataModule& sql, TDbConnection& conn);

// Asks the server (Url_kvarn + Url_kvarn_scan, the user's credentials) for
// the scans of `dmID`; false with the reason in `v`.
bool StahniOdpoved(TCommonHttp& http, TDatModule& dm, const QString& dmID, const QString& pobocka,
                   QByteArray& answer, TVysledek& v);

// The whole download: ask, read, write, record.
TVysledek StahniSken(TCommonHttp& http, TDatModule& dm, TSqlDataModule& sql, TDbConnection& conn,
                     const QString& dmID, const QString& pobocka);

} // namespace kres::kvarn::sken
