/*
 * Shows an unhandled error modally and builds its technical report only after the dialog is on
 * screen. Prepare stores the error and disables OK and Details; showEvent posts BuildReport, which
 * fills the details memo, enables the buttons and emits ReportBuilt. Send, Save and Ctrl+C all
 * take the message plus the report from ReportAsText. The free functions install one shared dialog
 * as the application's handler and open the main window's error mail.
 */
#include "diagnostics/views/ExceptionDialogMail.h"

#include "core/AppInfo.h"
#include "core/Logging.h"
#include "core/views/KresApplication.h"
#include "diagnostics/ErrorReport.h"
#include "ui/views/FileDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace kres::diag;

TExceptionDialogMail::TExceptionDialogMail(QWidget* parent)
    : QDialog(parent), m_opener(THtmlView::DesktopOpener())
{
    setWindowTitle(kres::app::Caption());
    setModal(true);
    m_chooseFile = [this] {
        return TFileDialogs::GetSaveFileName(this, QStringLiteral("Save log as..."),
                                             QStringLiteral("filename.log"),
                                             QStringLiteral("Log Files (*.log);;All files (*.*)"));
    };

    m_icon = new QLabel(this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    m_icon->setAlignment(Qt::AlignTop);

    m_message = new QPlainTextEdit(this);
    m_message->setReadOnly(true);
    m_message->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * 5 + 12);
    m_message->installEventFilter(this);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_send = new QPushButton(QStringLiteral("&Send"), this);
    m_send->setToolTip(QStringLiteral("Send bug report using default mail client"));
    m_save = new QPushButton(QStringLiteral("&Save"), this);
    m_save->setToolTip(QStringLiteral("Save bug report"));
    m_detailsButton = new QPushButton(QStringLiteral("&Details"), this);
    m_detailsButton->setToolTip(QStringLiteral("Show or hide additional information"));
    m_detailsButton->setCheckable(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_ok, m_send, m_save, m_detailsButton})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_message, 1);
    top->addLayout(buttons);

    m_details = new QPlainTextEdit(this);
    m_details->setReadOnly(true);
    m_details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_details->installEventFilter(this);
    m_details->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_details, 1);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_send, &QPushButton::clicked, this, &TExceptionDialogMail::SendReport);
    connect(m_save, &QPushButton::clicked, this, &TExceptionDialogMail::SaveReport);
    connect(m_detailsButton, &QPushButton::toggled, this, &TExceptionDialogMail::SetDetailsVisible);

    // The height without details comes from the layout; the height with details starts 360 pixels
    // taller, and SetDetailsVisible keeps each height as the user resizes.
    resize(640, sizeHint().height());
    FNonDetailsHeight = height();
    FFullHeight = FNonDetailsHeight + 360;
}

TExceptionDialogMail::~TExceptionDialogMail() = default;

QString TExceptionDialogMail::MailSubject()
{
    return kres::app::Caption() + QStringLiteral(" verze ") + kres::app::Version();
}

void TExceptionDialogMail::SetDetailsVisible(bool visible)
{
    // setChecked below emits toggled, which calls back here. FDetailsVisible is updated first, so
    // that call returns at this guard instead of storing a height a second time.
    if (visible == FDetailsVisible)
        return;
    // Each state keeps the height the user gave it.
    if (FDetailsVisible)
        FFullHeight = height();
    else
        FNonDetailsHeight = height();
    FDetailsVisible = visible;
    m_details->setVisible(visible);
    m_detailsButton->setChecked(visible);
    // Clearing the minimum lets the dialog shrink back to its height without details.
    if (!visible)
        setMinimumHeight(0);
    resize(width(), visible ? FFullHeight : FNonDetailsHeight);
}

void TExceptionDialogMail::Prepare(const TErrorInfo& error, const QStringList& activeControls)
{
    m_error = error;
    m_activeControls = activeControls;
    FThreadID = error.ThreadId;
    FLastActiveControl = QApplication::focusWidget();
    // The next show builds a fresh report; until then OK and Details stay disabled.
    m_reportReady = false;
    m_message->setPlainText(
        kres::log::MaskSecrets(error.Message.isEmpty() ? error.ClassName : error.Message));
    m_details->clear();
    m_ok->setEnabled(false);
    m_detailsButton->setEnabled(false);
}

int TExceptionDialogMail::ShowException(const TErrorInfo& error, const QStringList& activeControls)
{
    Prepare(error, activeControls);
    return exec();
}

void TExceptionDialogMail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_reportReady)
        return;
    // Only a show with no built report beeps; later shows of the same report return above.
    QApplication::beep();
    // Posted, so the dialog is on screen before the slower lookup of names.
    QTimer::singleShot(0, this, &TExceptionDialogMail::BuildReport);
}

void TExceptionDialogMail::BuildReport()
{
    if (m_reportReady)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TDisplayInfo display;
        // Uses the dialog's own screen, else the primary one, measured in device pixels, e.g.
        // 1280x720 at ratio 1.5 gives 1920x1080.
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            const QSize size = screen->geometry().size() * screen->devicePixelRatio();
            display = {size.width(), size.height(), screen->depth()};
        }
        m_details->setPlainText(BuildErrorReport(m_error, display, m_activeControls));
    } catch (...) {
        // Whatever was built stays; the buttons work regardless.
    }
    // Runs after the try, so the cursor is restored and the buttons are enabled even when building
    // the report threw.
    QApplication::restoreOverrideCursor();
    m_reportReady = true;
    m_ok->setEnabled(true);
    m_detailsButton->setEnabled(true);
    m_ok->setFocus();
    Q_EMIT ReportBuilt();
}

QString TExceptionDialogMail::ReportAsText() const
{
    return m_message->toPlainText() + QStringLiteral("\n\n") + m_details->toPlainText();
}

void TExceptionDialogMail::CopyReportToClipboard()
{
    QApplication::clipboard()->setText(ReportAsText());
}

bool TExceptionDialogMail::SendReport()
{
    const QUrl link(MailLink(SupportMailAddress(), MailSubject(), ReportAsText()));
    // False when MayOpen refuses the link, no opener is set, or the opener fails.
    return THtmlView::MayOpen(link) && m_opener && m_opener(link);
}

bool TExceptionDialogMail::SaveReport()
{
    QString file = m_chooseFile ? m_chooseFile() : QString();
    if (file.isEmpty())
        return false;
    // A name without a suffix gets ".log", e.g. "report" becomes "report.log", while "report.txt"
    // is kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".log");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file untouched.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(ReportAsText().toUtf8());
    return f.commit();
}

void TExceptionDialogMail::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopyReportToClipboard();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TExceptionDialogMail::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+C in either memo copies the whole report, not the selection.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The override is accepted and swallowed so that no shortcut takes the key; the KeyPress
        // that follows is the one that copies, so the report is copied once.
        if (event->type() == QEvent::KeyPress)
            CopyReportToClipboard();
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace kres::diag {

QStringList ActiveControlsHierarchy(QWidget* focus)
{
    QStringList lines;
    // Walks from the focused widget up to its top-level window; a null focus gives an empty list.
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        QString line = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            line += u' ' + w->objectName();
        if (!w->windowTitle().isEmpty() && w->isWindow())
            line += QStringLiteral(" \"%1\"").arg(w->windowTitle());
        lines << line;
    }
    return lines;
}

void InstallExceptionDialog()
{
    TKresApplication::SetExceptionHandler([](const TErrorInfo& error) {
        // A QPointer, so a dialog deleted at quit is noticed and a new one is made if another
        // error arrives; until then the same instance serves every error.
        static QPointer<TExceptionDialogMail> dialog;
        if (!dialog) {
            dialog = new TExceptionDialogMail;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog.data(), &QObject::deleteLater);
        }
        // The focus chain is read before the modal dialog takes the focus.
        dialog->ShowException(error, ActiveControlsHierarchy(QApplication::focusWidget()));
    });
}

bool ReportErrorByMail(const TDatModule& dm, const QString& subject, const TUrlOpener& opener)
{
    // Gated like SendReport: false when MayOpen refuses the link, the opener is empty, or the
    // opener fails.
    const QUrl link(ErrorMailLink(dm, subject));
    return THtmlView::MayOpen(link) && opener && opener(link);
}

} // namespace kres::diag
