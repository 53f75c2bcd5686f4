/*
 * Modal dialog that downloads posting receipts for the numbers in pRRList into pPathSave through a
 * TPodListek worker, which it creates on the first show. The worker's signals drive the display:
 * the current number, a per-item percent bar and a done-of-total bar. Any error is appended to a
 * red read-only box, reveals Close and clears pStavThread, so a finished run then waits for the
 * user instead of accepting by itself. Both fields are read in Start, so they must be set before
 * the dialog is shown.
 */
#include "letters/views/BrelkPodListek.h"

#include "core/Logging.h"
#include "letters/PodListek.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TBrelkPodListek::TBrelkPodListek(TDatModule& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("BrelkPodListek"));
    setWindowTitle(QStringLiteral("Stažení podacího lístku"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    auto* radek = new QHBoxLayout;
    m_stav = new QLabel(QStringLiteral("Stav:"), this);
    lblPCislo = new QLabel(this);
    lblPCislo->setObjectName(QStringLiteral("lblPCislo"));
    QFont f = lblPCislo->font();
    f.setBold(true);
    lblPCislo->setFont(f);
    radek->addWidget(m_stav);
    radek->addWidget(lblPCislo, 1);
    lay->addLayout(radek);
    m_procenta = new QProgressBar(this);
    m_procenta->setObjectName(QStringLiteral("pbProcenta"));
    m_procenta->setRange(0, 100);
    m_procenta->setValue(0);
    lay->addWidget(m_procenta);
    m_celkem = new QProgressBar(this);
    m_celkem->setObjectName(QStringLiteral("pbCelkem"));
    m_celkem->setFormat(QStringLiteral("%v / %m"));
    m_celkem->setValue(0);
    lay->addWidget(m_celkem);
    m_chyby = new QPlainTextEdit(this);
    m_chyby->setObjectName(QStringLiteral("memChyby"));
    m_chyby->setReadOnly(true);
    m_chyby->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #c00000; }"));
    m_chyby->setMinimumHeight(110);
    m_chyby->hide();
    lay->addWidget(m_chyby, 1);
    auto* tlacitka = new QHBoxLayout;
    m_zavrit = new QPushButton(QStringLiteral("Zavřít"), this);
    m_zavrit->setObjectName(QStringLiteral("btnZavrit"));
    m_zavrit->hide();
    tlacitka->addStretch(1);
    tlacitka->addWidget(m_zavrit);
    lay->addLayout(tlacitka);
    connect(m_zavrit, &QPushButton::clicked, this, &QDialog::accept);
    resize(480, 150);
}

TBrelkPodListek::~TBrelkPodListek() = default;

QString TBrelkPodListek::ErrorText() const
{
    return m_chyby->toPlainText();
}

bool TBrelkPodListek::ErrorsVisible() const
{
    return !m_chyby->isHidden();
}

QString TBrelkPodListek::CurrentNumber() const
{
    return lblPCislo->text();
}

void TBrelkPodListek::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Guard so a dialog shown again after being hidden does not create a second worker.
    if (!m_started) {
        m_started = true;
        Start();
    }
}

void TBrelkPodListek::Start()
{
    pListek = new TPodListek(m_dm, pPathSave, this);
    connect(pListek, &TWorkerOwner::ItemReported, this, &TBrelkPodListek::Item);
    connect(pListek, &TWorkerOwner::Progress, this, &TBrelkPodListek::Progress);
    connect(pListek, &TWorkerOwner::ErrorReported, this, &TBrelkPodListek::Error);
    connect(pListek, &TWorkerOwner::ThreadFinished, this, &TBrelkPodListek::Finished);
    for (const QString& c : std::as_const(pRRList))
        pListek->AddItem(c);
    // The qMax keeps the range at least 0..1; an empty list would give 0..0, which QProgressBar
    // draws as a busy indicator.
    m_celkem->setRange(0, qMax(1, pListek->GetMaxItemList()));
    pListek->Start();
}

void TBrelkPodListek::Item(const QString& number)
{
    lblPCislo->setText(number);
    m_procenta->setValue(0);
    // Post-increment: the bar shows how many items came before this one, so the first reported
    // number shows 0.
    m_celkem->setValue(m_hotovo++);
}

void TBrelkPodListek::Progress()
{
    const qint64 total = pListek->TotalSize();
    // Below 100 bytes total/100 is zero and the next line would divide by zero; e.g. total 250000
    // with 125000 downloaded gives 125000/2500 = 50 percent.
    if (total < 100)
        return;
    m_procenta->setValue(int(std::clamp<qint64>(pListek->DownloadedSize() / (total / 100), 0, 100)));
}

void TBrelkPodListek::Error(const QString& text)
{
    // An item the server refused, or a run that broke off: either way the
    // user reads it here before closing.
    m_chyby->appendPlainText(text);
    m_chyby->show();
    m_zavrit->show();
    // Clearing this makes Finished keep the dialog open so the errors can be read.
    pStavThread = false;
    GetLog().Error(QStringLiteral("BRELK"), text);
    if (height() < 280)
        resize(width(), 280);
}

void TBrelkPodListek::Finished()
{
    const TThreadState s = pListek->State();
    if (s == dtsFinished) {
        m_celkem->setValue(m_celkem->maximum());
        lblPCislo->clear();
        // Closes by itself only when no Error arrived during the run.
        if (pStavThread) {
            accept();
            return;
        }
        lblPCislo->setText(QStringLiteral("Dokončeno, některé podací lístky se nepodařilo stáhnout."));
    }
    // Also reached for any state other than dtsFinished, leaving the dialog for the user to close.
    m_zavrit->show();
}

void TBrelkPodListek::reject()
{
    // Closing the window stops the run; the receipts saved so far stay.
    if (pListek && pListek->Running())
        pListek->Stop();
    QDialog::reject();
}
