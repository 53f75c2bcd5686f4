/*
 * Edits the proxy part of the settings held in the data module and stores it through the SQL
 * module. The constructor fills the fields from dataNastaveni, then wires the controls: each
 * change enables Použít, the two check boxes also re-enable fields, and OK or Použít run Apply.
 * Apply checks the port first, writes the fields into dataNastaveni, lets ApplyPages add derived
 * pages, then stores the row, restoring the previous values on any refusal. The system-proxy box
 * fills address and port from environment variables instead of typing.
 */
#include "server/views/ProxyNastaveni.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The desktop's proxy as the http(s)_proxy variables give it.
QUrl SystemProxy()
{
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (value.isEmpty())
            continue;
        QUrl url = QUrl::fromUserInput(value);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    // An empty, invalid URL: the caller then leaves address and port as they were.
    return {};
}

} // namespace

TProxyNastaveni::TProxyNastaveni(TDatModule& dm, TSqlDataModule& db, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_db(db)
{
    m_message = [this](const QString& caption, const QString& text) {
        QMessageBox::warning(this, caption, text);
    };
    setWindowTitle(QStringLiteral("Nastavení"));
    setMinimumWidth(380);
    fPages = new QTabWidget(this);
    auto* page = new QWidget(fPages);
    auto* form = new QFormLayout(page);
    fUseProxy = new QCheckBox(QStringLiteral("Použít proxy server"), page);
    fSystemProxy = new QCheckBox(QStringLiteral("Získat proxy nastavení z IE"), page);
    fSystemProxy->setToolTip(
        QStringLiteral("Převezme adresu a port proxy systému (proměnné https_proxy a http_proxy)"));
    fAddress = new QLineEdit(page);
    fPort = new QLineEdit(page);
    // Empty or up to five digits; a value such as 99999 passes here and is refused in Apply.
    fPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), fPort));
    fPort->setMaximumWidth(90);
    fUser = new QLineEdit(page);
    fPassword = new QLineEdit(page);
    fPassword->setEchoMode(QLineEdit::Password);
    form->addRow(fUseProxy);
    form->addRow(fSystemProxy);
    form->addRow(QStringLiteral("Adresa"), fAddress);
    form->addRow(QStringLiteral("Port"), fPort);
    form->addRow(QStringLiteral("Jméno"), fUser);
    form->addRow(QStringLiteral("Heslo"), fPassword);
    fPages->addTab(page, QStringLiteral("Internet"));

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    fApply = buttons->addButton(QStringLiteral("Použít"), QDialogButtonBox::ApplyRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fPages);
    layout->addWidget(buttons);

    const TDataNastaveni& n = m_dm.dataNastaveni;
    m_loading = true;
    fUseProxy->setChecked(n.ProxyUse == 1);
    fAddress->setText(n.ProxyName);
    // A stored port of 0 shows as an empty field.
    fPort->setText(n.ProxyPort ? QString::number(n.ProxyPort) : QString());
    fSystemProxy->setChecked(n.ProxyIE == 1);
    fUser->setText(n.ProxyUser);
    fPassword->setText(n.ProxyPass);
    m_loading = false;
    UpdateEnabled();
    // Filling the fields is not an edit, so Použít starts disabled until the user changes
    // something.
    fApply->setEnabled(false);

    connect(fUseProxy, &QCheckBox::toggled, this, [this] {
        UpdateEnabled();
        Changed();
    });
    connect(fSystemProxy, &QCheckBox::toggled, this, [this](bool on) {
        OnSystemProxyToggled(on);
        Changed();
    });
    // textEdited fires only on user edits, unlike textChanged, so the setText calls from
    // OnSystemProxyToggled do not mark a change on their own; the box toggle does.
    for (QLineEdit* e : {fAddress, fPort, fUser, fPassword})
        connect(e, &QLineEdit::textEdited, this, &TProxyNastaveni::Changed);
    // The dialog closes only when Apply stored the settings; a refused port or a failed store
    // keeps it open with the fields as typed.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Apply())
            accept();
    });
    // Použít stores without closing; its result shows only in whether the button goes disabled.
    connect(fApply, &QPushButton::clicked, this, &TProxyNastaveni::Apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TProxyNastaveni::UpdateEnabled()
{
    const bool use = fUseProxy->isChecked();
    fSystemProxy->setEnabled(use);
    fUser->setEnabled(use);
    fPassword->setEnabled(use);
    // Address and port come from the environment while the system box is checked, so they are not
    // typed.
    fAddress->setEnabled(use && !fSystemProxy->isChecked());
    fPort->setEnabled(use && !fSystemProxy->isChecked());
}

void TProxyNastaveni::OnSystemProxyToggled(bool on)
{
    // Turning the box on takes host and port when a proxy is found, a proxy without a port
    // clearing the port field; turning it off empties both, so system values are not kept as a
    // manual proxy.
    if (on) {
        const QUrl proxy = SystemProxy();
        if (proxy.isValid()) {
            fAddress->setText(proxy.host());
            fPort->setText(proxy.port() > 0 ? QString::number(proxy.port()) : QString());
        }
    } else {
        fAddress->clear();
        fPort->clear();
    }
    UpdateEnabled();
}

void TProxyNastaveni::Changed()
{
    if (!m_loading)
        fApply->setEnabled(true);
}

bool TProxyNastaveni::Apply()
{
    // An empty port field keeps the port already in the settings.
    quint16 port = m_dm.dataNastaveni.ProxyPort;
    if (!fPort->text().isEmpty()) {
        bool ok = false;
        const uint value = fPort->text().toUInt(&ok);
        // Checked before anything is written, so a refused port leaves dataNastaveni untouched.
        // Example: 70000 parses but exceeds 65535 and is refused.
        if (!ok || value > 65535) {
            Warn(QStringLiteral("Varování"), QStringLiteral("Neplatné číslo portu."));
            return false;
        }
        port = quint16(value);
    }
    // Kept to put back when storing fails: the program must not run on values
    // the database does not hold.
    const TDataNastaveni before = m_dm.dataNastaveni;
    TDataNastaveni& n = m_dm.dataNastaveni;
    n.ProxyUse = fUseProxy->isChecked() ? 1 : 0;
    n.ProxyIE = fSystemProxy->isChecked() ? 1 : 0;
    n.ProxyName = fAddress->text().trimmed();
    n.ProxyUser = fUser->text().trimmed();
    n.ProxyPass = fPassword->text().trimmed();
    n.ProxyPort = port;
    // Derived pages run after the proxy fields are in dataNastaveni and can read them; their
    // refusal rolls back everything, the proxy fields included.
    if (!ApplyPages()) {
        m_dm.dataNastaveni = before;
        return false;
    }
    // ulozNastaveni reports success with 1; any other value restores the snapshot.
    if (m_db.ulozNastaveni() != 1) {
        m_dm.dataNastaveni = before;
        Warn(QStringLiteral("Chyba při ukládání do DB"), QStringLiteral("Nastavení se nepodařilo uložit."));
        return false;
    }
    // Reached only after a successful store: nactiNastaveni is called and Použít stays disabled
    // until the next edit.
    m_db.nactiNastaveni();
    fApply->setEnabled(false);
    return true;
}
