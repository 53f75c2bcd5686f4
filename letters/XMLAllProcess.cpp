/*
 * Runs the document batch on a worker thread. TXMLAllProcess creates a TXMLAllProcessThread over a
 * copy of its key list. The thread writes each key's document through one TVelmoraXml and sets the
 * row's state. Errors and progress come back through the worker base's signals into fields the
 * owner keeps, and the first failure ends the batch.
 */
#include "letters/XMLAllProcess.h"

#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "letters/VelmoraXml.h"

using kres::letters::TVelmoraXml;

TXMLAllProcessThread::TXMLAllProcessThread(TSqlDataModule& sql, const TXMLCesty& cesty,
                                           const QStringList& list, QObject* parent)
    : TWorkerThread(parent), m_sql(sql), m_cesty(cesty), m_list(list)
{
}

void TXMLAllProcessThread::Execute()
{
    // A stop requested before the run begins ends it before any database connection is taken.
    SetState(dtsProcess);
    if (IsStopRequested()) {
        SetState(dtsAborted);
        return;
    }
    // The thread's own connection, released however the run ends.
    struct TSpojeni
    {
        TSqlDataModule& sql;
        ~TSpojeni() { sql.ReleaseThreadConnection(); }
    } spojeni{m_sql};

    bool aborted = false;
    // A batch that completed is still reported as aborted when a stop arrived meanwhile. A failure
    // counts as aborted when a stop was requested; otherwise its message is reported.
    if (Zapisovac(aborted)) {
        SetState(IsStopRequested() ? dtsAborted : dtsFinished);
    } else if (IsStopRequested() || aborted) {
        SetState(dtsAborted);
    } else {
        ReportError(fErrorMsg);
        SetState(dtsFailed);
    }
}

bool TXMLAllProcessThread::Zapisovac(bool& aborted)
{
    TDbConnection& conn = m_sql.GetThreadConnection();
    // One writer serves the whole batch, on the thread's own connection.
    TVelmoraXml xml(m_cesty.sablona, m_cesty.dataDir, m_cesty.logoDir);
    for (int i = 0; i < m_list.size(); ++i) {
        if (!CheckPoint()) {
            aborted = true;
            return false;
        }
        const QString& key = m_list[i];
        const TVelmoraXml::TVysledek v = xml.Zapis(conn, key);
        switch (v) {
        case TVelmoraXml::vxZapsano: {
            QString chyba;
            // 40 puts the letter in the basket; Progress then carries the zero-based index of the
            // letter just finished.
            if (!TVelmoraXml::NastavStav(conn, key, 40, &chyba)) {
                // Written but not in the basket: the caller clears the document with the row.
                fErrorMsg = QStringLiteral("Zásilku %1 se nepodařilo zapsat do databáze.\n\nPodrobnosti: %2")
                                .arg(key, chyba);
                return false;
            }
            Q_EMIT Progress(i);
            break;
        }
        case TVelmoraXml::vxBezRadku:
            // No row to mark and nothing to count.
            break;
        case TVelmoraXml::vxChybaSouboru:
            // 36 marks a letter whose file could not be read; the result of this update is not
            // checked before the batch stops.
            TVelmoraXml::NastavStav(conn, key, 36);
            fErrorMsg = xml.Chyba();
            GetLog().Error(QStringLiteral("BRELK"), key + QStringLiteral(": ") + fErrorMsg);
            return false;
        case TVelmoraXml::vxChybaZapisu:
            // Not the letter's fault: its row stays in 30 for the caller to clear, so it can be added again.
            fErrorMsg = QStringLiteral("Dokument zásilky %1 se nepodařilo zapsat: %2").arg(key, xml.Chyba());
            GetLog().Error(QStringLiteral("BRELK"), fErrorMsg);
            return false;
        // A template error concerns every letter, so no row's state is changed.
        case TVelmoraXml::vxChybaSablony:
            fErrorMsg = xml.Chyba();
            GetLog().Error(QStringLiteral("BRELK"), fErrorMsg);
            return false;
        }
    }
    return true;
}

TXMLAllProcess::TXMLAllProcess(TSqlDataModule& sql, const TXMLCesty& cesty, QObject* parent)
    : TWorkerOwner(parent), m_sql(sql), m_cesty(cesty)
{
    // Connected first, so the values are stored before anyone else hears.
    connect(this, &TWorkerOwner::ErrorReported, this, [this](const QString& t) { fErrorMessage = t; });
    connect(this, &TWorkerOwner::Progress, this, [this](qint64 p) { fProgress = p; });
}

TXMLAllProcess::~TXMLAllProcess() = default;

void TXMLAllProcess::Reset()
{
    fErrorMessage.clear();
    fProgress = 0;
}

TWorkerThread* TXMLAllProcess::CreateWorker()
{
    // The worker keeps its own copy of fListXML taken here, so later edits through ListXML do not
    // reach a running batch.
    return new TXMLAllProcessThread(m_sql, m_cesty, fListXML);
}
