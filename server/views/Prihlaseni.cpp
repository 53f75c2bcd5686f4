#include "server/views/Prihlaseni.h"

#include "db/Sqlite.h"

#include "core/DatModule.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "db/Upgrade.h"
#include "db/views/AktualizaceDB.h"
#include "server/CommonHttp.h"
#include "server/LoginThread.h"
#include "server/views/ProxyNastaveni.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TPrihlaseni::TPrihlaseni(TDatModule& dm, TSqlDataModule& db, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_db(db)
{
    setWindowTitle(QStringLiteral("Přihlášení"));
    setModal(true);
    setMinimumWidth(430);

    auto* title = new QLabel(QStringLiteral("Kresvolin"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(QStringLiteral("Přihlaste se účtem, který vám vydal provozovatel."), this);
    subtitle->setWordWrap(true);

    fUser = new QLineEdit(this);
    fUser->setMaxLength(20);
    fPassword = new QLineEdit(this);
    fPassword->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Uživatelské jméno:"), fUser);
    form->addRow(QStringLiteral("Heslo:"), fPassword);

    fPrefill = new QCheckBox(QStringLiteral("Předvyplnit uživatelské jméno pro další přihlášení"), this);
    fError = new QLabel(this);
    fError->setWordWrap(true);
    // A palette, not a style sheet: a sheet on any widget switches the whole
    // dialog to the slower style-sheet style before its first paint.
    QPalette errorPalette = fError->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
    fError->setPalette(errorPalette);
    fError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fIndicator = new QProgressBar(this);
    fIndicator->setRange(0, 0);
    fIndicator->setTextVisible(false);
    fIndicator->setMaximumHeight(8);
    fIndicator->setVisible(false);

    fProxy = new QToolButton(this);
    fProxy->setText(QStringLiteral("Proxy…"));
    fProxy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fProxy->setToolTip(QStringLiteral("Nastavení proxy"));
    fProxy->setAccessibleName(QStringLiteral("Nastavení proxy"));
    fLogin = new QPushButton(QStringLiteral("Přihlásit"), this);
    fCancel = new QPushButton(QStringLiteral("Storno"), this);
    // Enter is handled per field, so no button takes it over.
    for (QPushButton* b : {fLogin, fCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fProxy);
    buttons->addStretch();
    buttons->addWidget(fLogin);
    buttons->addWidget(fCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addWidget(fPrefill);
    layout->addWidget(fError);
    layout->addWidget(fIndicator);
    layout->addStretch();
    layout->addLayout(buttons);

    m_upgrade = [this](QWidget* parent) { return TAktualizaceDB::RunIfNeeded(m_dm, m_db, parent); };
    m_proxyDialog = [this](QWidget* parent) {
        TProxyNastaveni dlg(m_dm, m_db, parent);
        dlg.exec();
    };
    m_info = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Přihlášení"), text);
    };

    fError->clear();
    fPrefill->setVisible(false);

    for (QLineEdit* e : {fUser, fPassword})
        connect(e, &QLineEdit::textChanged, this, [e](const QString& text) {
            if (HasRedFrame(e) && !text.trimmed().isEmpty())
                SetRedFrame(e, false);
        });
    connect(fUser, &QLineEdit::returnPressed, fPassword, qOverload<>(&QWidget::setFocus));
    connect(fPassword, &QLineEdit::returnPressed, this, &TPrihlaseni::Prihlasit);
    connect(fLogin, &QPushButton::clicked, this, &TPrihlaseni::Prihlasit);
    connect(fCancel, &QPushButton::clicked, this, &TPrihlaseni::reject);
    // The proxy page reads the settings row: it needs the database, not the first activation.
    connect(fProxy, &QToolButton::clicked, this, [this] {
        if (m_loaded)
            m_proxyDialog(this);
        else
            WhenReady([this] { m_proxyDialog(this); });
    });

    // Told on the opening thread; the dialog takes it up on its own.
    m_openWaiter = m_db.WhenConnected(
        [this] { QMetaObject::invokeMethod(this, &TPrihlaseni::OnDatabaseOpened, Qt::QueuedConnection); });
}

bool TPrihlaseni::LoadFromDatabase()
{
    if (m_loaded)
        return m_dbError.isEmpty();
    m_loaded = true;
    try {
        m_db.WaitConnected();
    } catch (const TDbError& e) {
        m_dbError = e.Message();
        return false;
    }
    if (m_databaseReady)
        m_databaseReady();
    ApplyVersion();
    return true;
}

void TPrihlaseni::ApplyVersion()
{
    m_version = m_db.GetVersionDBInt();
    // The pre-fill switch exists from database version 150 on.
    fPrefill->setVisible(m_version >= 150);
    if (m_version >= 150 && m_dm.xmloptions().AutoLoadUser() == QLatin1String("1")) {
        fPrefill->setChecked(true);
        if (fUser->text().isEmpty()) {
            fUser->setText(m_db.GetAutoUserNameValue());
            // Where the user has not started typing elsewhere yet.
            if (isVisible() && !fUser->text().isEmpty() && fPassword->text().isEmpty())
                fPassword->setFocus();
        }
    }
}

TPrihlaseni::~TPrihlaseni()
{
    m_db.CancelWhenConnected(m_openWaiter);
    ReleaseThread();
}

int TPrihlaseni::Execute(TDatModule& dm, TSqlDataModule& db, QWidget* parent)
{
    TPrihlaseni dlg(dm, db, parent);
    const int result = dlg.exec();
    return result == mrOk || result == mrCancel ? result : mrNone;
}

bool TPrihlaseni::HasRedFrame(const QLineEdit* e)
{
    return e->property("kresPovinne").toBool();
}

void TPrihlaseni::SetRedFrame(QLineEdit* e, bool red)
{
    e->setProperty("kresPovinne", red);
    e->setStyleSheet(
        red ? QStringLiteral("QLineEdit { border: 1px solid #d40000; border-radius: 2px; padding: 2px; }")
            : QString());
}

bool TPrihlaseni::event(QEvent* e)
{
    if (e->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // One turn later the first paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            // Its first use loads the image format plugins; a frame later nobody sees the difference.
            fProxy->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
            TryFirstActivation();
        });
    }
    return QDialog::event(e);
}

void TPrihlaseni::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!fUser->text().isEmpty())
        fPassword->setFocus();
}

void TPrihlaseni::OnDatabaseOpened()
{
    m_opened = true;
    TryFirstActivation();
}

void TPrihlaseni::TryFirstActivation()
{
    // A dialog closed meanwhile (Storno while the database opened) does nothing more.
    if (m_activated || !m_opened || !m_painted || !isVisible())
        return;
    m_activated = true;
    FirstActivation();
    std::function<void()> pending = std::exchange(m_pending, {});
    if (!pending)
        return;
    SetBusy(false);
    if (isVisible())
        pending();
}

void TPrihlaseni::WhenReady(std::function<void()> action)
{
    if (m_activated) {
        action();
        return;
    }
    m_pending = std::move(action);
    SetBusy(true);
}

void TPrihlaseni::FirstActivation()
{
    // The open has ended: nothing here waits for it.
    if (!LoadFromDatabase()) {
        done(mrNone);
        return;
    }
    const QString versionText = m_db.GetVersionDB();
    QString version = versionText;
    version.replace(u'_', u'.');
    if (version == QLatin1String(kVersionApl))
        return;
    // An upgrade would only back up and rewrite data this program does not know.
    if (TUpgradeDB::IsNewerThanProgram(versionText)) {
        QMessageBox::warning(this, QStringLiteral("Varování"), TUpgradeDB::NewerDatabaseMessage(versionText));
        done(mrNone);
        return;
    }
    if (!m_upgrade(this)) {
        done(mrNone);
        return;
    }
    // The upgraded layout may offer what the old one did not (the pre-fill switch).
    ApplyVersion();
}

void TPrihlaseni::Prihlasit()
{
    if (m_thread)
        return;
    if (fUser->text().trimmed().isEmpty()) {
        SetRedFrame(fUser, true);
        fUser->setFocus();
        return;
    }
    if (fPassword->text().isEmpty()) {
        SetRedFrame(fPassword, true);
        fPassword->setFocus();
        return;
    }
    if (!m_activated) {
        // Pressed before the database was ready: the attempt starts once it is.
        WhenReady([this] { Prihlasit(); });
        return;
    }
    fError->clear();
    SetBusy(true);
    auto* thread =
        new TLoginThread(std::make_unique<TCommonHttp>(), m_dm, m_db, fUser->text(), fPassword->text());
    thread->SetRefreshCodeLists(true);
    thread->SetAutoDelete(true);
    connect(thread, &TLoginThread::Message, this, &TPrihlaseni::OnMessage);
    m_thread = thread;
    thread->start();
}

void TPrihlaseni::OnMessage(const QString& strMessage, const QString& mError)
{
    m_thread = nullptr;
    SetBusy(false);
    if (!mError.isEmpty()) {
        fError->setText(mError);
        return;
    }
    if (strMessage != QLatin1String("OK"))
        return;
    if (m_dm.IsOfflineMode())
        m_info(QStringLiteral("Nepodařilo se připojit k serveru, jste připojeni v offline režimu."));
    if (m_version > 149) {
        m_dm.xmloptions().SetAutoLoadUser(fPrefill->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        m_dm.xmloptions().Save(true);
    }
    done(mrOk);
}

void TPrihlaseni::reject()
{
    m_pending = nullptr;
    ReleaseThread();
    done(mrCancel);
}

void TPrihlaseni::ReleaseThread()
{
    if (!m_thread)
        return;
    // The attempt may be deep in a transfer; it ends on its own after the
    // abort, and the window does not wait for it.
    m_thread->disconnect(this);
    TLoginThread::Release(m_thread);
    m_thread = nullptr;
    SetBusy(false);
}

void TPrihlaseni::SetBusy(bool busy)
{
    fIndicator->setVisible(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{fUser, fPassword, fPrefill, fLogin, fProxy})
        w->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}
