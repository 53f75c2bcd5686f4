#pragma once
// The dialog of an error no code handled: its message, and a technical
// report (stack, system, modules) to mail to the support, save or copy.
#include "diagnostics/ErrorInfo.h"
#include "ui/views/HtmlView.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDatModule;

class TExceptionDialogMail : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool DetailsVisible READ DetailsVisible WRITE SetDetailsVisible)
public:
    explicit TExceptionDialogMail(QWidget* parent = nullptr);
    ~TExceptionDialogMail() override;

    bool DetailsVisible() const { return FDetailsVisible; }
    void SetDetailsVisible(bool visible);

    // The message and the report below it.
    QString ReportAsText() const;
    void CopyReportToClipboard();

    // Shows `error` modally; the report is built once the dialog is on screen.
    int ShowException(const kres::diag::TErrorInfo& error, const QStringList& activeControls);
    // Fills the dialog for `error` without showing it (the report follows on show).
    void Prepare(const kres::diag::TErrorInfo& error, const QStringList& activeControls);
    bool ReportReady() const { return m_reportReady; }

    // Who opens the mail link (the desktop's mail handler by default).
    void SetUrlOpener(TUrlOpener opener) { m_opener = std::move(opener); }
    // Asks where to save the report; empty: cancelled (a save dialog by default).
    void SetSaveFileChooser(std::function<QString()> chooser) { m_chooseFile = std::move(chooser); }

    QPlainTextEdit* MessageMemo() const { return m_message; }
    QPlainTextEdit* DetailsMemo() const { return m_details; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* SendButton() const { return m_send; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* DetailsButton() const { return m_detailsButton; }

    // The mail of the "&Send" button.
    static QString MailSubject();

Q_SIGNALS:
    void ReportBuilt();

public Q_SLOTS:
    bool SendReport();
    bool SaveReport();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildReport();

    bool FDetailsVisible = false;
    qint64 FThreadID = 0;
    QPointer<QWidget> FLastActiveControl;
    int FNonDetailsHeight = 0;
    int FFullHeight = 0;

    kres::diag::TErrorInfo m_error;
    QStringList m_activeControls;
    bool m_reportReady = false;
    TUrlOpener m_opener;
    std::function<QString()> m_chooseFile;

    QLabel* m_icon = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_detailsButton = nullptr;
};

namespace kres::diag {

// From now on errors no code handled show the report dialog (one instance,
// made on first use) and are kept in "last_error.json".
void InstallExceptionDialog();

// The focused control and its parents, one line each ("TKosik 'Košík'").
QStringList ActiveControlsHierarchy(QWidget* focus);

// Opens a new e-mail to the support with the debug log and the machine's
// facts (the main window's "Nahlásit chybu").
bool ReportErrorByMail(const TDatModule& dm, const QString& subject,
                       const TUrlOpener& opener = THtmlView::DesktopOpener());

} // namespace kres::diag
