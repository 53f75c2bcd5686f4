/*
 * The dialog exposes its state, its results and every widget through getters, so tests can drive
 * it, and StateChanged announces each transition. The dialog keeps references to the data and SQL
 * modules, so both must outlive it. The output folder is read when BuildPackage starts, so
 * SetOutputFolder affects only later builds. The widgets are Qt children created by the
 * constructor, while the builder and the uploads are held by unique_ptr.
 */
#pragma once
// "Odeslat diagnostická data": builds the diagnostic package and sends it to
// the operator's support, showing the upload id the user passes on.
#include "diagnostics/DiagPackage.h"
#include "diagnostics/DiagUpload.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDatModule;
class TSqlDataModule;

namespace kres::diag {
class TDiagBuild;
}

class TFrmDiagSend : public QDialog
{
    Q_OBJECT
public:
    // Ready leads to Building, which ends in Built or Failed. Sending starts from Built, Failed or
    // Cancelled and ends in Sent, Failed or Cancelled.
    enum TState
    {
        dsReady,
        dsBuilding,
        dsBuilt,
        dsSending,
        dsSent,
        dsFailed,
        dsCancelled
    };

    TFrmDiagSend(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TFrmDiagSend() override;

    // Where packages are built; the program's own temporary folder by default.
    void SetOutputFolder(const QString& folder) { m_outputFolder = folder; }
    QString OutputFolder() const { return m_outputFolder; }
    // Who opens the package's folder (the desktop by default; tests observe it).
    void SetFolderOpener(std::function<bool(const QString&)> opener) { m_folderOpener = std::move(opener); }

    TState State() const { return m_state; }
    QString ZipPath() const { return FZipPath; }
    QString MetaJson() const { return FMetaJson; }
    QString UploadId() const { return FUploadId; }

    QRadioButton* Range24h() const { return m_range24h; }
    QRadioButton* Range7d() const { return m_range7d; }
    QCheckBox* LastErrorBox() const { return m_lastError; }
    QCheckBox* ConfigBox() const { return m_config; }
    QPlainTextEdit* NoteEdit() const { return m_note; }
    QLabel* StatusLabel() const { return m_status; }
    QLabel* SizeLabel() const { return m_size; }
    QLabel* LocationLabel() const { return m_location; }
    QProgressBar* Progress() const { return m_progress; }
    QLineEdit* UploadIdEdit() const { return m_uploadId; }
    QPushButton* BuildButton() const { return m_build; }
    QPushButton* SendButton() const { return m_send; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* OpenFolderButton() const { return m_openFolder; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* CloseButton() const { return m_close; }

Q_SIGNALS:
    // The dialog reached a new state (tests wait for it).
    void StateChanged(int state);

public Q_SLOTS:
    void BuildPackage();
    void SendPackage();
    void CancelSending();
    void OpenFolder();
    void CopyUploadId();

protected:
    void reject() override;

private:
    // The error text is shown only for dsFailed.
    void SetState(TState state, const QString& error = QString());
    void ShowPackageInfo();
    bool ZipExists() const;
    void OnBuilt(const kres::diag::TDiagMetaInput& meta, const kres::diag::TDiagPackage& package);
    void OnBuildFailed(const QString& message);
    void OnProgress(qint64 total, qint64 sent);
    void OnUploaded(const kres::diag::TDiagUploadResult& result);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    // Empty until a build succeeds; it still holds the old path after the file is removed by a
    // successful send.
    QString FZipPath;
    QString FMetaJson;
    QString FUploadId;
    kres::diag::TDiagMetaInput FMetaIn;
    // Non-null only while an upload runs. OnUploaded releases it, and CancelSending moves it into
    // m_cancelled.
    std::unique_ptr<kres::diag::TDiagUpload> FUploadThread;
    // Uploads cancelled by the user end in the background; they report nothing more.
    std::vector<std::unique_ptr<kres::diag::TDiagUpload>> m_cancelled;
    std::unique_ptr<kres::diag::TDiagBuild> m_builder;

    // Also returned by State() and checked by the slots to refuse overlapping builds and uploads.
    TState m_state = dsReady;
    QString m_outputFolder;
    std::function<bool(const QString&)> m_folderOpener;

    QRadioButton* m_range24h = nullptr;
    QRadioButton* m_range7d = nullptr;
    QCheckBox* m_lastError = nullptr;
    QCheckBox* m_config = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_location = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_uploadIdLabel = nullptr;
    QLineEdit* m_uploadId = nullptr;
    QPushButton* m_build = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};
