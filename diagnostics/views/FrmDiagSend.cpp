/*
 * Builds a diagnostic package and uploads it, moving through the states Ready, Building, Built,
 * Sending, and then Sent, Failed or Cancelled. BuildPackage turns the form's choices into a build
 * request, first writing a sanitized configuration JSON into the logs folder, and hands the
 * request to a TDiagBuild whose signals land in OnBuilt or OnBuildFailed. OnBuilt stores the zip
 * path and meta JSON, and SendPackage later uploads them through a TDiagUpload, using credentials
 * and proxy settings from the data module; its progress and finish signals drive the bar and the
 * final state. Every transition goes through SetState, the only place that sets status text and
 * button enablement, and ZipExists decides whether Send and Open folder are offered.
 */
#include "diagnostics/views/FrmDiagSend.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "diagnostics/DiagBuild.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

using namespace kres::diag;

namespace {
// Placeholder for the size and location labels while there is no package file on disk.
const QString kNoValue = QStringLiteral("—");
} // namespace

// The default output folder is TmpDir() with the subfolder name appended directly. The default
// opener hands the folder to the desktop, and tests can swap it through SetFolderOpener.
TFrmDiagSend::TFrmDiagSend(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_sql(sql), m_outputFolder(dm.TmpDir() + QStringLiteral("KresvolinDiag")),
      m_folderOpener([](const QString& folder) { return kres::platform::OpenWithSystem(folder); })
{
    setWindowTitle(QStringLiteral("Odeslat diagnostická data"));
    setModal(true);

    auto* rangeBox = new QGroupBox(QStringLiteral("Rozsah logů"), this);
    m_range24h = new QRadioButton(QStringLiteral("Posledních 24 hodin"), rangeBox);
    m_range7d = new QRadioButton(QStringLiteral("Posledních 7 dní"), rangeBox);
    m_range7d->setChecked(true);
    auto* rangeLayout = new QVBoxLayout(rangeBox);
    rangeLayout->addWidget(m_range24h);
    rangeLayout->addWidget(m_range7d);

    auto* attachBox = new QGroupBox(QStringLiteral("Přiložit"), this);
    m_lastError = new QCheckBox(QStringLiteral("Poslední chyba"), attachBox);
    m_config = new QCheckBox(QStringLiteral("Anonymizovaná konfigurace"), attachBox);
    m_lastError->setChecked(true);
    m_config->setChecked(true);
    auto* attachLayout = new QVBoxLayout(attachBox);
    attachLayout->addWidget(m_lastError);
    attachLayout->addWidget(m_config);

    auto* options = new QHBoxLayout;
    options->addWidget(rangeBox, 1);
    options->addWidget(attachBox, 1);

    auto* noteLabel = new QLabel(QStringLiteral("Poznámka pro podporu (volitelné):"), this);
    m_note = new QPlainTextEdit(this);
    m_note->setTabChangesFocus(true);
    // Four text lines plus 12 pixels for frame and margins; with a line spacing of 16 this gives 4
    // * 16 + 12 = 76 pixels.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 4 + 12);
    noteLabel->setBuddy(m_note);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_size = new QLabel(this);
    m_location = new QLabel(this);
    m_location->setWordWrap(true);
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);

    m_uploadIdLabel = new QLabel(QStringLiteral("ID odeslání:"), this);
    m_uploadId = new QLineEdit(this);
    m_uploadId->setReadOnly(true);
    m_copy = new QPushButton(QStringLiteral("Kopírovat"), this);
    m_uploadIdLabel->setBuddy(m_uploadId);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(m_uploadIdLabel);
    idRow->addWidget(m_uploadId, 1);
    idRow->addWidget(m_copy);

    m_build = new QPushButton(QStringLiteral("Vytvořit balíček"), this);
    m_send = new QPushButton(QStringLiteral("Odeslat"), this);
    m_cancel = new QPushButton(QStringLiteral("Zrušit odesílání"), this);
    m_openFolder = new QPushButton(QStringLiteral("Otevřít složku"), this);
    m_close = new QPushButton(QStringLiteral("Zavřít"), this);
    // With autoDefault off, no button becomes the default that Enter would press, so Enter cannot
    // start a build or an upload by accident.
    for (QPushButton* b : {m_build, m_send, m_cancel, m_openFolder, m_close, m_copy})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_build);
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_openFolder);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(noteLabel);
    layout->addWidget(m_note);
    layout->addSpacing(4);
    layout->addWidget(m_status);
    layout->addWidget(m_size);
    layout->addWidget(m_location);
    layout->addWidget(m_progress);
    layout->addLayout(idRow);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());

    connect(m_build, &QPushButton::clicked, this, &TFrmDiagSend::BuildPackage);
    connect(m_send, &QPushButton::clicked, this, &TFrmDiagSend::SendPackage);
    connect(m_cancel, &QPushButton::clicked, this, &TFrmDiagSend::CancelSending);
    connect(m_openFolder, &QPushButton::clicked, this, &TFrmDiagSend::OpenFolder);
    connect(m_copy, &QPushButton::clicked, this, &TFrmDiagSend::CopyUploadId);
    // Close goes through the overridden reject, so a running upload is cancelled before the dialog
    // closes.
    connect(m_close, &QPushButton::clicked, this, &TFrmDiagSend::reject);

    m_size->setText(QStringLiteral("Velikost balíčku: ") + kNoValue);
    m_location->setText(QStringLiteral("Umístění: ") + kNoValue);
    // Sets the initial enablement: only Build is active and the upload-id row is hidden.
    SetState(dsReady);
}

TFrmDiagSend::~TFrmDiagSend() = default;

bool TFrmDiagSend::ZipExists() const
{
    // False before the first build, after a failed build that produced no file, and after a
    // successful send, which deletes the zip.
    return !FZipPath.isEmpty() && QFileInfo(FZipPath).isFile();
}

void TFrmDiagSend::SetState(TState state, const QString& error)
{
    m_state = state;
    // The Send and Open folder buttons below depend on the file still being there, so a zip
    // deleted outside the dialog disables them on the next transition.
    const bool zip = ZipExists();
    bool build = false, send = false, cancel = false, open = false;
    switch (state) {
    case dsReady:
        m_status->setText(QStringLiteral("Připraveno."));
        m_progress->setValue(0);
        build = true;
        break;
    case dsBuilding:
        m_status->setText(QStringLiteral("Vytvářím diagnostický balíček…"));
        m_progress->setValue(10);
        break;
    case dsBuilt:
        m_status->setText(QStringLiteral("Balíček je připraven. Můžeš ho odeslat."));
        m_progress->setValue(30);
        build = true;
        send = open = zip;
        break;
    case dsSending:
        m_status->setText(QStringLiteral("Odesílám diagnostiku…"));
        m_progress->setValue(60);
        cancel = true;
        break;
    case dsSent:
        m_status->setText(QStringLiteral("Odesláno."));
        m_progress->setValue(100);
        open = zip;
        break;
    case dsFailed:
        m_status->setText(QStringLiteral("Odeslání se nezdařilo: ") + error);
        m_progress->setValue(0);
        build = true;
        send = open = zip;
        break;
    // Unlike Failed, Cancelled leaves Open folder disabled, while Send stays available for a retry
    // whenever the zip still exists.
    case dsCancelled:
        m_status->setText(QStringLiteral("Zrušeno uživatelem."));
        m_progress->setValue(0);
        build = true;
        send = zip;
        break;
    }
    m_build->setEnabled(build);
    m_send->setEnabled(send);
    m_cancel->setEnabled(cancel);
    m_openFolder->setEnabled(open);
    // The id is cleared in every other state, so an id from an earlier send never shows after a
    // rebuild.
    const bool sent = state == dsSent;
    m_uploadIdLabel->setVisible(sent);
    m_uploadId->setVisible(sent);
    m_copy->setVisible(sent);
    m_uploadId->setText(sent ? FUploadId : QString());
    // The options are locked while a build or upload runs, so the form keeps matching the request
    // in progress.
    for (QWidget* w : std::initializer_list<QWidget*>{m_range24h, m_range7d, m_lastError, m_config, m_note})
        w->setEnabled(state != dsBuilding && state != dsSending);
    // Emitted on every call, even when the state does not change.
    Q_EMIT StateChanged(int(state));
}

void TFrmDiagSend::ShowPackageInfo()
{
    if (ZipExists()) {
        // For example, 3,670,016 bytes / 1024 / 1024 = 3.5. The default QLocale then formats the
        // number with the locale's decimal sign, such as "3,5" in a Czech locale.
        const double mb = double(QFileInfo(FZipPath).size()) / 1024.0 / 1024.0;
        m_size->setText(QStringLiteral("Velikost balíčku: %1 MB").arg(QLocale().toString(mb, 'f', 1)));
        m_location->setText(QStringLiteral("Umístění: ") + QDir::toNativeSeparators(FZipPath));
    } else {
        m_size->setText(QStringLiteral("Velikost balíčku: ") + kNoValue);
        m_location->setText(QStringLiteral("Umístění: ") + kNoValue);
    }
}

void TFrmDiagSend::BuildPackage()
{
    // Re-entry is refused even when the slot is called directly rather than through the disabled
    // button.
    if (m_state == dsBuilding || m_state == dsSending)
        return;
    SetState(dsBuilding);

    TDiagBuildRequest request;
    request.Mode = m_range7d->isChecked() ? drLast7d : drLast24h;
    request.Options.IncludeLastError = m_lastError->isChecked();
    request.Options.IncludeConfigSanitized = m_config->isChecked();
    request.Options.UserNote = m_note->toPlainText();
    request.Options.MaxBytes = kDiagMaxBytes;
    request.OutputFolder = m_outputFolder;
    request.Secrets = CollectSecrets(m_dm);
    if (request.Options.IncludeConfigSanitized) {
        // Read here: the database connection belongs to this thread.
        try {
            // An exception from collecting or serialising fails the whole build with its message.
            // If the file cannot be opened, it is skipped without an error, and QSaveFile only
            // replaces the file on commit.
            const QString json = ConfigSanitizedJson(CollectConfigSanitized(m_dm, m_sql));
            QDir().mkpath(m_dm.LogsDir());
            QSaveFile f(m_dm.LogsDir() + QStringLiteral("config_sanitized.json"));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(json.toUtf8());
                f.commit();
            }
        } catch (const std::exception& e) {
            ShowPackageInfo();
            SetState(dsFailed, QString::fromUtf8(e.what()));
            return;
        }
    }

    // A fresh builder is made for every build; assigning it releases any builder from an earlier
    // build.
    m_builder = std::make_unique<TDiagBuild>(m_dm);
    m_builder->SetRequest(request);
    connect(m_builder.get(), &TDiagBuild::PackageBuilt, this, &TFrmDiagSend::OnBuilt);
    connect(m_builder.get(), &TDiagBuild::PackageFailed, this, &TFrmDiagSend::OnBuildFailed);
    m_builder->Start();
}

void TFrmDiagSend::OnBuilt(const TDiagMetaInput& meta, const TDiagPackage& package)
{
    FMetaIn = meta;
    // These two values are what SendPackage uploads; they keep their value until the next
    // successful build.
    FZipPath = package.ZipPath;
    FMetaJson = package.MetaJson;
    ShowPackageInfo();
    SetState(dsBuilt);
}

void TFrmDiagSend::OnBuildFailed(const QString& message)
{
    ShowPackageInfo();
    SetState(dsFailed, message);
}

void TFrmDiagSend::SendPackage()
{
    // Needs a built zip on disk and refuses to start while a build or another upload runs.
    if (!ZipExists() || m_state == dsSending || m_state == dsBuilding)
        return;
    SetState(dsSending);
    const TDataNastaveni& n = m_dm.dataNastaveni;
    TDiagUpload::TParams p;
    // The endpoint is the two configured parts concatenated without adding a separator.
    p.Endpoint = n.Url_web + n.Url_diagnostika;
    p.UserName = m_dm.dataApl.User;
    p.Password = m_dm.dataApl.Passwd;
    p.ZipPath = FZipPath;
    p.MetaJson = FMetaJson;
    // The proxy is set only when ProxyUse is exactly 1; any other value leaves TParams' default
    // proxy settings.
    if (n.ProxyUse == 1) {
        p.Proxy.Mode = dpmManual;
        p.Proxy.Host = n.ProxyName;
        p.Proxy.Port = n.ProxyPort;
        p.Proxy.Username = n.ProxyUser;
        p.Proxy.Password = n.ProxyPass;
    }
    FUploadThread = std::make_unique<TDiagUpload>();
    FUploadThread->SetParams(p);
    // Both connections target this dialog, which is what lets CancelSending cut them with
    // disconnect(this).
    connect(FUploadThread.get(), &TDiagUpload::UploadProgress, this, &TFrmDiagSend::OnProgress);
    connect(FUploadThread.get(), &TDiagUpload::UploadFinished, this, &TFrmDiagSend::OnUploaded);
    FUploadThread->Start();
}

void TFrmDiagSend::OnProgress(qint64 total, qint64 sent)
{
    // The total > 0 check avoids division by zero, and the state check ignores progress that
    // arrives after a cancel or a failure. For example, 500,000 of 2,000,000 bytes gives 500,000 *
    // 100 / 2,000,000 = 25.
    if (m_state == dsSending && total > 0)
        m_progress->setValue(int(sent * 100 / total));
}

void TFrmDiagSend::OnUploaded(const TDiagUploadResult& result)
{
    // Forget the thread; it has ended.
    if (FUploadThread)
        FUploadThread.release()->deleteLater();
    // On failure the zip is kept, so the user can press Send again without rebuilding.
    if (!result.Ok) {
        ShowPackageInfo();
        SetState(dsFailed, result.ErrorMsg);
        return;
    }
    // Only a successful upload removes the sanitized configuration and the zip. After that,
    // ZipExists is false, the labels show the placeholder and Open folder is disabled.
    QFile::remove(m_dm.LogsDir() + QStringLiteral("config_sanitized.json"));
    QFile::remove(FZipPath);
    FUploadId = result.UploadId;
    ShowPackageInfo(); // the package is gone
    SetState(dsSent);
}

void TFrmDiagSend::CancelSending()
{
    if (m_state != dsSending)
        return;
    // The state changes first, so the buttons and status reflect the cancel at once.
    SetState(dsCancelled);
    if (FUploadThread) {
        // Disconnecting first keeps a late UploadFinished from overwriting the Cancelled state or
        // deleting the zip.
        FUploadThread->disconnect(this);
        FUploadThread->Stop();
        // The stopped upload stays alive in m_cancelled until the dialog is destroyed, instead of
        // being deleted while it may still be finishing.
        m_cancelled.push_back(std::move(FUploadThread));
    }
}

void TFrmDiagSend::OpenFolder()
{
    // The opener's bool result is ignored.
    if (ZipExists() && m_folderOpener)
        m_folderOpener(QFileInfo(FZipPath).absolutePath());
}

void TFrmDiagSend::CopyUploadId()
{
    if (!FUploadId.isEmpty())
        QApplication::clipboard()->setText(FUploadId);
}

void TFrmDiagSend::reject()
{
    // Cancel is enabled only in dsSending, so this cancels exactly when an upload is running.
    if (m_cancel->isEnabled())
        CancelSending();
    QDialog::reject();
}
