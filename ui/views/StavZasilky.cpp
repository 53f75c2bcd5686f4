/*
 * Shows one parcel's tracking record, fetched on a background download. A window activation starts
 * a TParcelHistoryDownload when no page is shown yet and none is running. The download's URL comes
 * from the configured host and the posting number. The download reports busy state, a built page
 * or a failure back through signals. The first page shown sets fViewState, after which later pages
 * and activations are ignored. A failure is logged, emits DownloadFailed and shows an error box
 * whose own reactivation does not retry.
 */
#include "ui/views/StavZasilky.h"

#include "core/DatModule.h"
#include "core/Options.h"
#include "ui/ParcelHistory.h"
#include "ui/ParcelPage.h"
#include "ui/views/BusyIndicator.h"
#include "ui/views/HtmlView.h"

#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

TStavZasilky::TStavZasilky(TDatModule& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), WebBrowser1(new THtmlView(this)),
      ActivityIndicator1(new TBusyIndicator(96, this)), m_download(new TParcelHistoryDownload(dm, this))
{
    setObjectName(QStringLiteral("StavZasilky"));
    setWindowTitle(QStringLiteral("Informace o zásilce v poštovní přepravě"));
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    resize(901, 633);

    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);

    connect(m_download, &TParcelHistoryDownload::AIStateChanged, this, [this](int s) {
        if (s == aiStart)
            ActivityIndicator1->Start();
        else
            ActivityIndicator1->Stop();
    });
    // The download thread also builds the page: a large answer is read there.
    connect(m_download, &TParcelHistoryDownload::PageReady, this, &TStavZasilky::ShowPage);
    connect(m_download, &TParcelHistoryDownload::Failed, this, &TStavZasilky::onFailed);
}

// The dialog disconnects from the download first, so nothing it emits while stopping reaches a
// dialog being destroyed. It then waits for the thread to end.
TStavZasilky::~TStavZasilky()
{
    m_download->disconnect(this);
    m_download->StopAndWait();
}

// The posting number is set before exec, because the first activation during exec starts the
// download with FRRNumber.
void TStavZasilky::Execute(TDatModule& dm, const QString& rrNumber, QWidget* parent)
{
    TStavZasilky dlg(dm, parent);
    dlg.SetRRNumber(rrNumber);
    dlg.exec();
}

QString TStavZasilky::TrackingHost(const TDatModule& dm)
{
    return dm.xmloptions().ReadValue(QStringLiteral("parcel_history_url"),
                                     QString::fromLatin1(kParcelHistoryDefaultHost));
}

bool TStavZasilky::Downloading() const
{
    return m_download->Running();
}

bool TStavZasilky::event(QEvent* e)
{
    // Activation is the only trigger of a download. Reactivating after a failure retries, unless
    // the flag below is set.
    if (e->type() == QEvent::WindowActivate) {
        if (m_skipActivation)
            m_skipActivation = false;
        else if (!fViewState && !m_download->Running())
            startDownload();
    }
    return QDialog::event(e);
}

void TStavZasilky::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Keeps the indicator centred. For example, a 901-pixel-wide dialog and a 96-pixel-wide
    // indicator give x = (901 - 96) / 2 = 402.
    ActivityIndicator1->move((width() - ActivityIndicator1->width()) / 2,
                             (height() - ActivityIndicator1->height()) / 2);
}

void TStavZasilky::startDownload()
{
    m_download->SetUrl(ParcelHistoryUrl(TrackingHost(m_dm), FRRNumber));
    m_download->Start();
}

void TStavZasilky::ViewBrowser(const QByteArray& aData)
{
    if (!fViewState)
        ShowPage(BuildParcelPage(aData));
}

void TStavZasilky::ShowPage(const QString& built)
{
    if (fViewState)
        return;
    // The text view knows no CSS width for tables; the attribute says the same.
    QString page = built;
    // Only bare "<table>" tags get the width. A table tag that already has attributes is left as
    // it is.
    page.replace(QStringLiteral("<table>"), QStringLiteral("<table width=\"100%\">"));
    WebBrowser1->LoadPage(page);
    fViewState = true;
}

void TStavZasilky::onFailed(const QString& message)
{
    m_dm.Log(QStringLiteral("Stav zásilky ") + FRRNumber + QStringLiteral(": ") + message);
    Q_EMIT DownloadFailed(message);
    // The flag is set before the modal box opens, because closing the box reactivates this dialog.
    m_skipActivation = true;
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Nepodařilo se připojit k serveru"));
    // Only the activation the closing box causes is skipped; a later one retries.
    QTimer::singleShot(300, this, [this]() { m_skipActivation = false; });
}
