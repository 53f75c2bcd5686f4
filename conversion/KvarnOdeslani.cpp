/*
 * Runs a conversion submission from the written document to the recorded answer. SendSubmission
 * performs every step on the calling thread and reports the step where it stopped as a
 * TKrokOdeslani, with a message and an icon; PostSubmission does the HTTP part. TKvarnOdeslani
 * starts a TOdeslaniWorker holding its own copy of the submission. The worker runs SendSubmission
 * on the thread's database connection and queues the Odeslano signal back to the owner.
 */
#include "conversion/KvarnOdeslani.h"

#include "conversion/Kontroly.h"
#include "conversion/KvarnZapis.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/QueuedCall.h"
#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace kres::kvarn {

namespace {

void LogKvarn(const QString& text)
{
    GetLog().Error(QString::fromLatin1(kres::logtags::KVARN), text);
}

TVysledekOdeslani Konec(TKrokOdeslani krok, const QString& text, int ikona, const QString& xmlsoubor,
                        const TXMLResponse& odpoved = {})
{
    TVysledekOdeslani v;
    v.krok = krok;
    // The message counts as success only for koOdeslano; a rejected item still carries the
    // server's answer in odpoved.
    v.zprava = {krok == koOdeslano, text, ikona};
    v.odpoved = odpoved;
    v.xmlsoubor = xmlsoubor;
    return v;
}

} // namespace

bool PostSubmission(TCommonHttp& http, TDatModule& dm, const QString& path, QByteArray& answer)
{
    http.SetOptions(dm);
    http.CreateMime();
    http.SetMime(QStringLiteral("user"), dm.dataApl.User);
    http.SetMime(QStringLiteral("password"), dm.dataApl.Passwd);
    http.SetMime(QStringLiteral("type"), QStringLiteral("7"));
    http.SetFileMime(QStringLiteral("file"), path);
    const bool ok =
        http.DownloadPage(dm.dataNastaveni.Url_kvarn + dm.dataNastaveni.Url_kvarn_api, answer, hmPOST);
    // A transfer that returns true but leaves an error text still counts as failed and is logged.
    if (ok && http.LastErrorMsg().isEmpty())
        return true;
    LogKvarn(
        QStringLiteral("Odeslání zásilky %1: %2").arg(QDir::toNativeSeparators(path), http.LastErrorMsg()));
    return false;
}

TVysledekOdeslani SendSubmission(TDatModule& dm, TDbConnection& conn, TCommonHttp& http, const TPodani& p,
                                 const std::function<bool()>& zastaveno)
{
    QString dataDir = dm.DataDir();
    // A trailing slash is added only to a non-empty folder, so with no data folder cil is the bare
    // file name.
    if (!dataDir.isEmpty() && !dataDir.endsWith(u'/'))
        dataDir += u'/';
    const QString cil = dataDir + p.xmlsoubor;
    // The temporary document never outlives the send.
    const auto uklid = qScopeGuard([&cil] { QFile::remove(cil); });
    const QString& x = p.xmlsoubor;

    if (!BuildSubmissionXml(p.templatePath, p.fields, p.rows, cil))
        return Konec(koGenerovani, MsgNelzeVygenerovat(), ikInformace, x);
    if (XmlPrilisVelky(cil))
        return Konec(koVelikost, MsgXmlPrilisVelky(), ikInformace, x);
    const TValidace v = p.Validuj(cil);
    if (v.status == svNeplatny)
        return Konec(
            koValidace,
            QStringLiteral("%1: %2").arg(QStringLiteral("Nepodařila se validace XML dokumentu."), v.message),
            ikInformace, x);
    // Nothing is posted until the document has been generated, size-checked, validated and stored,
    // so any failure up to here sends nothing to the server.
    if (!StoreSubmission(conn, p.fields, p.rows, x, p.kodzak))
        return Konec(koUlozeni, QStringLiteral("Chyba, nepodařil se zápis do databáze."), ikInformace, x);

    QByteArray answer;
    // A stop requested before the post skips it and is handled like a failed transfer: the stored
    // row is marked as not sent.
    const bool stopped = zastaveno && zastaveno();
    if (stopped || !PostSubmission(http, dm, cil, answer)) {
        if (!OznacNeodeslano(conn, x))
            LogKvarn(QStringLiteral("Zásilku %1 se nepodařilo označit jako neodeslanou.").arg(x));
        return Konec(koPrenos, MsgNelzePrenest(), ikChyba, x);
    }
    TXMLResponse r;
    QString chyba;
    if (!ParseSubmissionResponse(answer, x, r, &chyba)) {
        LogKvarn(QStringLiteral("Odpověď na zásilku %1: %2").arg(x, chyba));
        return Konec(koOdpoved, QStringLiteral("Chyba, nepodařilo se načíst odpověď ze serveru."), ikChyba,
                     x);
    }
    if (!StoreSendResult(conn, r))
        return Konec(koZapisStavu, QStringLiteral("Chyba, nepodařilo se zapsat vrácený stav ze serveru."),
                     ikChyba, x, r);
    // Any non-zero status is a rejection, reported only after the answer has been stored.
    if (r.rStatus != 0)
        return Konec(koOdmitnuto, MsgNeodeslano(), ikChyba, x, r);
    return Konec(koOdeslano, QStringLiteral("Zásilka byla odeslána."), ikInformace, x, r);
}

namespace {

class TOdeslaniWorker : public TWorkerThread
{
public:
    TOdeslaniWorker(TDatModule& dm, TSqlDataModule& sql, TPodani p, TKvarnOdeslani* owner)
        : m_dm(dm), m_sql(sql), m_podani(std::move(p)), m_owner(owner)
    {
    }

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        TVysledekOdeslani v;
        {
            // The thread's connection is released when this block ends, before the result is
            // posted to the owner.
            const auto release = qScopeGuard([this] { m_sql.ReleaseThreadConnection(); });
            TCommonHttp http;
            // Stopping the owner (the form closing) aborts the transfer in hand.
            const auto abort = AbortOnStop(http);
            v = SendSubmission(m_dm, m_sql.GetThreadConnection(), http, m_podani,
                               [this] { return IsStopRequested(); });
        }
        // v is captured by value, so the signal carries its own copy after the worker has
        // finished.
        PostQueued(m_owner, [owner = m_owner, v] { Q_EMIT owner->Odeslano(v); });
        // A rejection counts as a completed send, not as a failed worker.
        if (v.krok != koOdeslano && v.krok != koOdmitnuto)
            SetState(dtsFailed);
    }

private:
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TPodani m_podani;
    TKvarnOdeslani* m_owner;
};

} // namespace

TKvarnOdeslani::TKvarnOdeslani(TDatModule& dm, TSqlDataModule& sql, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), m_sql(sql)
{
}

bool TKvarnOdeslani::Odesli(const TPodani& p)
{
    // Only one send runs at a time. m_podani is what CreateWorker copies into the next worker.
    if (Running())
        return false;
    m_podani = p;
    Start();
    return true;
}

TWorkerThread* TKvarnOdeslani::CreateWorker()
{
    return new TOdeslaniWorker(m_dm, m_sql, m_podani, this);
}

} // namespace kres::kvarn
