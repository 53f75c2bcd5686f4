/*
 * Shows what a window envelope will display for a letter. On first show it starts one
 * TPreviewAddress with the screen's resolution and the caller's PDF, logo, modes and windows, and
 * it marks the drawing busy. When the worker finishes, OnFinished fills each window with text, a
 * picture or a note according to the mode and result code. Every note is also reported through the
 * replaceable message handler.
 */
#include "pdf/views/BrelkNahledObalky.h"

#include "core/DatModule.h"
#include "pdf/views/EnvelopeView.h"

#include <QDialogButtonBox>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Kresvolin - náhled obálky");

QImage LoadImage(const QString& path)
{
    QImageReader r(path);
    r.setAutoTransform(true);
    return r.read();
}

} // namespace

TBrelkNahledObalky::TBrelkNahledObalky(const QString& tmpDir, const QString& logoDir, QWidget* parent)
    : QDialog(parent), m_tmpDir(tmpDir), m_logoDir(logoDir)
{
    setWindowTitle(QStringLiteral("Náhled obálky"));
    m_message = [this](const QString& caption, const QString& text) {
        QMessageBox::information(this, caption, text);
    };
    m_envelope = new TEnvelopeView(this);
    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(QStringLiteral("Zavřít"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_envelope, 0, Qt::AlignCenter);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TBrelkNahledObalky::TBrelkNahledObalky(const TDatModule& dm, QWidget* parent)
    : TBrelkNahledObalky(dm.TmpDir(), dm.LogoDir(), parent)
{
}

TBrelkNahledObalky::~TBrelkNahledObalky() = default;

void TBrelkNahledObalky::SetAdrPoz(quint16 aX, quint16 aY, quint16 aWidth, quint16 aHeight)
{
    m_adrRec = QRect(aX, aY, aWidth, aHeight);
}

void TBrelkNahledObalky::SetOdsPoz(quint16 aX, quint16 aY, quint16 aWidth, quint16 aHeight)
{
    m_odsRec = QRect(aX, aY, aWidth, aHeight);
}

void TBrelkNahledObalky::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The preview starts only on the first show. Showing the dialog again keeps the earlier
    // result.
    if (!m_preview)
        StartPreview();
}

void TBrelkNahledObalky::StartPreview()
{
    m_finished = false;
    m_errorMessage.clear();
    m_envelope->ClearAdr();
    m_envelope->ClearOds();
    const QScreen* s = screen();
    // Uses the dialog screen's logical DPI, or 96 without a screen. For example, 144 gives
    // cut-outs 1.5 times the pixels of 96.
    const int ppi = s ? qRound(s->logicalDotsPerInch()) : 96;
    m_preview = std::make_unique<TPreviewAddress>(PathFile, ppi, TypOds, TypAdr, Logo, m_tmpDir, m_logoDir);
    // These rectangles reach the worker only when CreateWorker copies them, so they are set here,
    // before Start.
    m_preview->SetAdrPoz(m_adrRec);
    m_preview->SetOdsPoz(m_odsRec);
    connect(m_preview.get(), &TWorkerOwner::AIStateChanged, this,
            [this](int state) { m_envelope->SetBusy(state == aiStart); });
    connect(m_preview.get(), &TWorkerOwner::ThreadFinished, this, &TBrelkNahledObalky::OnFinished);
    m_envelope->SetBusy(true);
    m_preview->Start();
}

void TBrelkNahledObalky::ShowMessage(const QString& text)
{
    m_message(kCaption, text);
}

void TBrelkNahledObalky::OnFinished()
{
    m_finished = true;
    m_envelope->SetBusy(false);
    const TPreviewAddress& p = *m_preview;
    // The worker sets dtsFailed when the working copy or the logo file cannot be used.
    if (p.State() == dtsFailed) {
        ShowMessage(QStringLiteral("Nepodařilo se překopírovat PDF soubor do pomocného adresáře"));
        return;
    }
    // Any end state other than dtsFinished leaves the drawing empty and not busy.
    if (p.State() != dtsFinished)
        return;

    switch (TypAdr) {
    case aText:
        m_envelope->SetAdrText(mmoAdr);
        break;
    case aVyrez:
    case aPozice: {
        QString note;
        switch (p.ADRErrorNumber()) {
        case vrOk:
            m_envelope->SetAdrImage(LoadImage(p.PreviewAdr()));
            break;
        case vrBlank:
            note = MsgAdrBlank();
            // Only a blank address window sets ErrorMessage, so callers can tell it apart from
            // render failures.
            m_errorMessage = note;
            break;
        case vrNoRender:
            note = QStringLiteral("Selhala inicializace náhledu adresáta.");
            break;
        default:
            note = QStringLiteral("Nepodařilo se vygenerovat náhled adresáta.");
            break;
        }
        if (!note.isEmpty()) {
            m_envelope->SetAdrNote(note);
            ShowMessage(note);
        }
        break;
    }
    case aNeni:
        break;
    }

    switch (TypOds) {
    case oText:
        m_envelope->SetOdsText(mmoOds);
        break;
    case oVyrez:
    case oPozice: {
        QString note;
        // The sender cut-out never yields vrBlank, so this switch has no blank case.
        switch (p.ODSErrorNumber()) {
        case vrOk:
            m_envelope->SetOdsImage(LoadImage(p.PreviewOds()));
            break;
        case vrNoRender:
            note = QStringLiteral("Selhala inicializace náhledu odesílatele.");
            break;
        default:
            note = QStringLiteral("Nepodařilo se vygenerovat náhled odesílatele.");
            break;
        }
        if (!note.isEmpty()) {
            m_envelope->SetOdsNote(note);
            ShowMessage(note);
        }
        break;
    }
    case oLogo:
        // The logo keeps its own size unless it is too large for the window.
        m_envelope->SetOdsImage(LoadImage(p.PreviewOds()), true);
        break;
    case oNeni:
        break;
    }
}
