/*
 * Runs a TXMLAllProcess over the keys in ListXML inside a modal dialog, shows its progress, and
 * ends with mrOk, mrCancel or mrAbort. The worker is created and started on the first show only.
 * Its Progress, ErrorReported and ThreadFinished signals drive the bar, the error box and the end.
 * Cancelling, an error, or closing while it runs only stop the worker and set FFinishModalResult.
 * The dialog calls done() in Ukonci once ThreadFinished arrives, and waits for that while an error
 * box is open.
 */
#include "letters/views/DlgExecuteXML.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TDlgExecuteXML::TDlgExecuteXML(TSqlDataModule& sql, const TXMLCesty& cesty, QWidget* parent)
    : QDialog(parent), m_sql(sql), m_cesty(cesty)
{
    setWindowTitle(QStringLiteral("Zpracování zásilek"));
    auto* popis = new QLabel(QStringLiteral("Probíhá příprava zásilek do košíku…"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbZpracovani"));
    m_progress->setMinimumWidth(380);
    m_zrusit = new QPushButton(QStringLiteral("Zrušit"), this);
    m_zrusit->setObjectName(QStringLiteral("btnZrusit"));
    // Cancel stays off until a worker exists; showEvent turns it on just before Start.
    m_zrusit->setEnabled(false);
    m_zrusit->setAutoDefault(false);
    connect(m_zrusit, &QPushButton::clicked, this, &TDlgExecuteXML::Zrusit);
    auto* tlacitka = new QHBoxLayout;
    tlacitka->addStretch();
    tlacitka->addWidget(m_zrusit);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(popis);
    lay->addWidget(m_progress);
    lay->addLayout(tlacitka);
}

// Detach comes first so a worker that is still stopping cannot call back into a dialog being
// destroyed; Stop followed by Wait blocks until its thread has ended.
TDlgExecuteXML::~TDlgExecuteXML()
{
    if (m_process) {
        Detach(true);
        m_process->Stop();
        m_process->Wait();
    }
}

void TDlgExecuteXML::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // showEvent fires again each time the dialog is shown; m_started keeps a second worker from
    // being created.
    if (m_started)
        return;
    m_started = true;
    FClosing = false;
    m_progress->setMinimum(0);
    // With 5 keys the range is 0 to 4; qMax keeps it at 0 for an empty list instead of -1.
    m_progress->setMaximum(qMax(0, int(ListXML.size()) - 1));
    m_progress->setValue(0);
    FFinishModalResult = mrOk;
    if (ListXML.isEmpty()) {
        // Nothing to write: done at once rather than waiting for nobody.
        m_zrusit->setEnabled(false);
        // done() is queued to the event loop rather than called from inside the show.
        QTimer::singleShot(0, this, [this] { done(FFinishModalResult); });
        return;
    }
    m_zrusit->setEnabled(true);
    m_process = std::make_unique<TXMLAllProcess>(m_sql, m_cesty);
    // The keys are handed to the worker before Start; later edits to ListXML do not reach it.
    m_process->ListXML() = ListXML;
    connect(m_process.get(), &TWorkerOwner::Progress, this,
            [this](qint64) { m_progress->setValue(int(m_process->Progress())); });
    connect(m_process.get(), &TWorkerOwner::ErrorReported, this, &TDlgExecuteXML::OnError);
    connect(m_process.get(), &TWorkerOwner::ThreadFinished, this, &TDlgExecuteXML::OnThreadFinished);
    m_process->Start();
}

// Drops the progress, error and state connections. ThreadFinished stays connected unless all is
// set, so a stop requested from closeEvent still reaches OnThreadFinished and ends the dialog.
void TDlgExecuteXML::Detach(bool all)
{
    if (!m_process)
        return;
    disconnect(m_process.get(), &TWorkerOwner::Progress, this, nullptr);
    disconnect(m_process.get(), &TWorkerOwner::ErrorReported, this, nullptr);
    disconnect(m_process.get(), &TWorkerOwner::StateChanged, this, nullptr);
    if (all)
        disconnect(m_process.get(), &TWorkerOwner::ThreadFinished, this, nullptr);
}

// Only asks the worker to stop; the dialog stays open until ThreadFinished arrives and then ends
// with mrCancel.
void TDlgExecuteXML::Zrusit()
{
    m_zrusit->setEnabled(false);
    if (m_process)
        m_process->Stop();
    FClosing = true;
    FFinishModalResult = mrCancel;
}

void TDlgExecuteXML::OnError()
{
    m_zrusit->setEnabled(false);
    FClosing = true;
    FFinishModalResult = mrAbort;
    // The flag is held while the box is open, so a ThreadFinished arriving in its nested event
    // loop only sets m_dobehlo instead of closing the dialog under the box.
    m_zobrazujeChybu = true;
    UkazZpravu(this, m_zprava, TZprava::Chyba, windowTitle(),
               m_process ? m_process->ErrorMessage() : QString());
    m_zobrazujeChybu = false;
    // The batch may have ended while the box was open.
    if (m_dobehlo)
        Ukonci();
}

void TDlgExecuteXML::OnThreadFinished()
{
    m_dobehlo = true;
    if (!m_zobrazujeChybu)
        Ukonci();
}

// Shared end for normal finish, cancel and error.
void TDlgExecuteXML::Ukonci()
{
    if (m_process) {
        Detach(true);
        // Freed once the owner's own handlers have returned.
        m_process.release()->deleteLater();
    }
    m_zrusit->setEnabled(false);
    done(FFinishModalResult);
}

void TDlgExecuteXML::closeEvent(QCloseEvent* e)
{
    // Counts as running while preparing, while processing, or while the thread itself still runs.
    const bool bezi = m_process && (m_process->State() == dtsPreparing || m_process->State() == dtsProcess ||
                                    m_process->Running());
    if (bezi) {
        // Not now: the batch is stopped and the dialog ends when it has.
        e->ignore();
        FClosing = true;
        // Items after the one in hand stay unwritten: not a success.
        if (FFinishModalResult == mrOk)
            FFinishModalResult = mrCancel;
        m_zrusit->setEnabled(false);
        // Detach(false) keeps ThreadFinished connected, so Ukonci still runs once the stop takes
        // effect.
        Detach(false);
        m_process->Stop();
        return;
    }
    QDialog::closeEvent(e);
}

void TDlgExecuteXML::reject()
{
    // Escape behaves like the window's close button.
    if (m_process && m_process->Running()) {
        // close() goes through closeEvent, which stops a running batch instead of closing.
        close();
        return;
    }
    QDialog::reject();
}
