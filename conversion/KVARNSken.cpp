/*
 * Downloads the scans of one delivery and stores them. StahniSken posts credentials, branch and
 * dmID through StahniOdpoved, then parses the answer with NactiOdpoved. UlozSoubory decodes every
 * file, writes each into the scan folder and records it with its CRC-32 in the database. The first
 * failure stops the chain, and its text comes back in TVysledek and is logged under the KVARN tag.
 */
#include "conversion/KVARNSken.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "platform/FileUtils.h"
#include "server/CommonHttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

namespace kres::kvarn::sken {

namespace {

void LogKvarn(const QString& text)
{
    GetLog().Error(QString::fromLatin1(kres::logtags::KVARN), text);
}

} // namespace

// Uses the configured folder when it exists, otherwise "skeny" under the local folder (relative
// when that is empty). The result always ends in a slash.
QString SkenAdresar(TDatModule& dm)
{
    QString dir = dm.xmloptions().KVARNXmlSken();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        dir = dm.LocalDir();
        if (!dir.isEmpty() && !dir.endsWith(u'/'))
            dir += u'/';
        dir += QStringLiteral("skeny");
    }
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// zlib CRC-32 read in 4 KB chunks; crc is written only on success, and an empty file gives 0.
bool Crc32Souboru(const QString& path, quint32& crc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    uLong c = crc32(0L, Z_NULL, 0);
    char buf[4096];
    for (;;) {
        const qint64 n = f.read(buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        c = crc32(c, reinterpret_cast<const Bytef*>(buf), uInt(n));
    }
    crc = quint32(c);
    return true;
}

TVysledek UlozSoubory(const TDatovaZprava& zprava, const QString& dmID, const QString& adresar,
                      TSqlDataModule& sql, TDbConnection& conn)
{
    TVysledek v;
    // An answer naming a delivery must name this one after trimming; an answer with no id is
    // accepted.
    if (!zprava.FID.isEmpty() && zprava.FID != dmID.trimmed()) {
        v.text = QStringLiteral("Odpověď se týká jiné zásilky (%1).").arg(zprava.FID);
        return v;
    }
    // Everything is checked before the first file is written.
    QStringList cesty;
    QList<QByteArray> obsahy;
    for (const TSoubor& s : zprava.FSoubory) {
        // A name that FileInFolder does not accept inside the folder gives an empty path and
        // rejects the whole answer.
        const QString cesta = kres::platform::FileInFolder(adresar, s.FName);
        if (cesta.isEmpty()) {
            v.text = QStringLiteral("Neplatný název souboru skenu: %1").arg(s.FName);
            return v;
        }
        // Strict decoding, so any invalid character rejects the file instead of being skipped.
        auto decoded =
            QByteArray::fromBase64Encoding(s.FDataSoubor.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            v.text = QStringLiteral("Soubor skenu %1 není platně zakódován.").arg(s.FName);
            return v;
        }
        cesty << cesta;
        obsahy << *decoded;
    }
    if (!QDir().mkpath(adresar)) {
        v.text = QStringLiteral("Nelze vytvořit složku skenů %1.").arg(QDir::toNativeSeparators(adresar));
        return v;
    }
    for (int i = 0; i < cesty.size(); ++i) {
        const TSoubor& s = zprava.FSoubory.at(i);
        QSaveFile f(cesty.at(i));
        // QSaveFile replaces the target only on commit, so a failed write leaves no partial file.
        if (!f.open(QIODevice::WriteOnly) || f.write(obsahy.at(i)) != obsahy.at(i).size() || !f.commit()) {
            v.text = QStringLiteral("Soubor skenu %1 nelze zapsat: %2")
                         .arg(QDir::toNativeSeparators(cesty.at(i)), f.errorString());
            return v;
        }
        // The path is added before the CRC and database steps, so after a failure v.soubory still
        // lists the files already written.
        v.soubory << cesty.at(i);
        quint32 crc = 0;
        // The CRC is computed from the file as written on disk.
        if (!Crc32Souboru(cesty.at(i), crc)) {
            v.text =
                QStringLiteral("Soubor skenu %1 nelze přečíst.").arg(QDir::toNativeSeparators(cesty.at(i)));
            return v;
        }
        // The conversion date is stored as midnight, or as a null date-time when the answer had
        // none.
        const QDateTime konverze = s.FDatumKonverze.isValid() ? s.FDatumKonverze.startOfDay() : QDateTime();
        if (!sql.insertKVARNSken(conn, dmID, qint64(crc), konverze, s.FCisloKrabice, s.FPoradoveCisloDolozky,
                                 s.FName, adresar)) {
            v.text = QStringLiteral("Chyba, sken se nepodařilo zapsat do databáze.");
            return v;
        }
    }
    v.ok = true;
    return v;
}

bool StahniOdpoved(TCommonHttp& http, TDatModule& dm, const QString& dmID, const QString& pobocka,
                   QByteArray& answer, TVysledek& v)
{
    http.SetOptions(dm);
    // Caps the answer size before the request is sent.
    http.SetMaxAnswerSize(kSkenAnswerLimit);
    http.CreateMime();
    http.SetMime(QStringLiteral("user"), dm.dataApl.User);
    http.SetMime(QStringLiteral("password"), dm.dataApl.Passwd);
    http.SetMime(QStringLiteral("pobocka"), pobocka);
    http.SetMime(QStringLiteral("dmID"), dmID);
    const bool ok =
        http.DownloadPage(dm.dataNastaveni.Url_kvarn + dm.dataNastaveni.Url_kvarn_scan, answer, hmPOST);
    // A download counts as failed when an error message is set, even if the call returned true.
    if (!ok || !http.LastErrorMsg().isEmpty()) {
        LogKvarn(QStringLiteral("Sken zásilky %1: %2").arg(dmID, http.LastErrorMsg()));
        v.text = QStringLiteral("Nepodařilo se kontaktovat server");
        return false;
    }
    if (answer.trimmed().isEmpty()) {
        v.text = QStringLiteral("Server nevrátil žádná data.");
        return false;
    }
    return true;
}

TVysledek StahniSken(TCommonHttp& http, TDatModule& dm, TSqlDataModule& sql, TDbConnection& conn,
                     const QString& dmID, const QString& pobocka)
{
    TVysledek v;
    QByteArray answer;
    if (!StahniOdpoved(http, dm, dmID, pobocka, answer, v))
        return v;
    TDatovaZprava zprava;
    if (!NactiOdpoved(answer, zprava, v)) {
        LogKvarn(QStringLiteral("Sken zásilky %1: %2").arg(dmID, v.text));
        return v;
    }
    // The raw answer is freed before the decoded files are written.
    answer.clear();
    v = UlozSoubory(zprava, dmID, SkenAdresar(dm), sql, conn);
    if (!v.ok)
        LogKvarn(QStringLiteral("Sken zásilky %1: %2").arg(dmID, v.text));
    return v;
}

} // namespace kres::kvarn::sken
