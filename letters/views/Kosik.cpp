/*
 * Shows the signed-in user's basket and drives two workers, one pricing items on the server and
 * one sending them. Items are loaded from the database into a TKosikModel shown in a tree. The
 * workers are a TPriceBasket and a TBrelkSend, both owned by this page. Their signals return
 * state, per-item results and prices, which update the labels, buttons, task-bar signals and the
 * lock on the other pages. The send button is refused while pricing runs, and pricing and deletion
 * are refused while sending runs. A new send run first waits out and deletes the previous worker,
 * and the destructor waits for both workers before the modules they read go away.
 */
#include "letters/views/Kosik.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/OnlineLogin.h"
#include "db/SqlDataModule.h"
#include "letters/BrelkSend.h"
#include "letters/KosikPolozky.h"
#include "letters/views/DropTable.h"
#include "letters/views/KosikModel.h"
#include "server/views/Prihlaseni.h"
#include "ui/views/BusyIndicator.h"
#include "ui/views/MessageDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

using namespace kres::letters;

#ifndef KRES_OPERATOR_WEB
#define KRES_OPERATOR_WEB "https://www.velmora.cz/"
#endif

TKosik* TKosik::CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql)
{
    Q_UNUSED(owner);
    auto* form = new TKosik(dm, sql);
    EmbedAsSubform(form, tab);
    return form;
}

// Builds the toolbar, the tree with its checkable header and the footer labels, then wires the
// buttons. It ends with InitBasket, so the list, the totals and a price worker all exist once the
// page is constructed.
TKosik::TKosik(TDatModule& dm, TSqlDataModule& sql, QWidget* parent) : QWidget(parent), m_dm(dm), m_sql(sql)
{
    setObjectName(QStringLiteral("Kosik"));
    // Default login action opens the real login dialog over this window; SetLoginHook replaces it.
    m_prihlas = [this] { TPrihlaseni::Execute(m_dm, m_sql, window()); };

    auto* lay = new QVBoxLayout(this);
    auto* horni = new QHBoxLayout;
    m_btnCena = new QPushButton(QStringLiteral("Výpočet ceny zásilek"), this);
    m_btnCena->setObjectName(QStringLiteral("btnCena"));
    m_btnStart = new QToolButton(this);
    m_btnStart->setObjectName(QStringLiteral("btnStart"));
    m_btnStart->setIconSize(QSize(24, 24));
    m_btnStart->setAutoRaise(true);
    m_btnStop = new QToolButton(this);
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    m_btnStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    m_btnStop->setIconSize(QSize(24, 24));
    m_btnStop->setAutoRaise(true);
    m_btnStop->setToolTip(QStringLiteral("Ukončit odesílání"));
    m_btnSmazat = new QPushButton(QStringLiteral("Smazat označené"), this);
    m_btnChybne = new QPushButton(QStringLiteral("Smazat chybné"), this);
    m_btnOverit = new QPushButton(QStringLiteral("Ověřit odeslání"), this);
    m_btnOverit->setObjectName(QStringLiteral("btnOverit"));
    m_btnOverit->setToolTip(QStringLiteral("Znovu odešle zásilky, u nichž se ztratila odpověď serveru, s "
                                           "kontrolou duplicity: co server již přijal, podruhé nepřijme."));
    m_busy = new TBusyIndicator(24, this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    horni->addWidget(m_btnStart);
    horni->addWidget(m_btnStop);
    horni->addWidget(m_busy);
    horni->addSpacing(12);
    horni->addWidget(m_btnCena);
    horni->addWidget(m_btnSmazat);
    horni->addWidget(m_btnChybne);
    horni->addWidget(m_btnOverit);
    horni->addStretch(1);
    horni->addWidget(m_status);
    lay->addLayout(horni);

    m_model = new TKosikModel(m_sql.FDCon(), this);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("vstKosik"));
    // The custom header replaces the tree's own; its Prepnuto signal checks or unchecks every row
    // through ZaskrtniVse.
    m_zahlavi = new TZaskrtavaciZahlavi(m_tree);
    m_tree->setHeader(m_zahlavi);
    m_tree->setModel(m_model);
    m_tree->setSortingEnabled(true);
    m_zahlavi->setSortIndicatorShown(true);
    // Sort column -1 means no column is sorted at first, so rows keep the order in which they were
    // loaded until a header is clicked.
    m_zahlavi->setSortIndicator(-1, Qt::AscendingOrder);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // One width per column, nine in all, matching skPocet from skVyber through skChyba.
    const int sirky[] = {54, 190, 190, 90, 76, 90, 130, 140, 300};
    for (int i = 0; i < TKosikModel::skPocet; ++i)
        m_tree->setColumnWidth(i, sirky[i]);
    lay->addWidget(m_tree, 1);

    auto* dolni = new QHBoxLayout;
    m_pocet = new QLabel(this);
    m_pocet->setObjectName(QStringLiteral("lblPocet"));
    m_celkem = new QLabel(this);
    m_celkem->setObjectName(QStringLiteral("lblCelkem"));
    QFont f = m_celkem->font();
    f.setBold(true);
    m_celkem->setFont(f);
    dolni->addWidget(m_pocet);
    dolni->addStretch(1);
    dolni->addWidget(m_celkem);
    lay->addLayout(dolni);

    connect(m_btnCena, &QPushButton::clicked, this, &TKosik::PriceClick);
    connect(m_btnStart, &QToolButton::clicked, this, &TKosik::StartClick);
    connect(m_btnStop, &QToolButton::clicked, this, &TKosik::StopClick);
    connect(m_btnSmazat, &QPushButton::clicked, this, &TKosik::DeleteSelectedClick);
    connect(m_btnChybne, &QPushButton::clicked, this, &TKosik::DeleteErroneousClick);
    connect(m_btnOverit, &QPushButton::clicked, this, &TKosik::VerifyClick);
    connect(m_zahlavi, &TZaskrtavaciZahlavi::Prepnuto, m_model, &TKosikModel::ZaskrtniVse);

    // Starts with the play icon and the "send" tooltip, since no run exists yet.
    TlacitkoOdeslat(false);
    m_status->setText(m_dm.IsOfflineMode() ? QStringLiteral("Offline") : QStringLiteral("Online"));
    // Shows the total of an empty TCena until InitBasket's ZobrazCelkem replaces it with the real
    // sum.
    m_celkem->setText(QStringLiteral("Celková cena: ") + CelkovaCenaText(TCena()));
    InitBasket();
}

TKosik::~TKosik()
{
    // The workers read the modules; they end before the page goes.
    if (m_send)
        m_send->StopAndWait();
    if (m_price)
        m_price->StopAndWait();
}

// Only asks the send run to stop and does not wait; the waiting is left to the destructor.
void TKosik::MainWindowClosing()
{
    if (m_send)
        m_send->Stop();
}

void TKosik::InitBasket()
{
    // A running send removes the rows it has sent; reloading meanwhile would bring back rows in hand.
    if (m_send && m_send->Running())
        return;
    // Loads the rows for the user currently stored in the data module; this resets the model,
    // clearing check marks and loaded file lists.
    m_model->Nastav(NactiKosik(m_sql.FDCon(), m_dm.dataApl.User.str()));
    fCountItem = m_model->Pocet();
    ZobrazPocet();
    ZobrazCelkem();
    ZobrazOvereni();
    // Recreates the price worker so the next pricing covers the rows just loaded; if pricing is
    // running, NovaCena keeps the current worker.
    NovaCena();
}

// The verify button is shown only while some item has the unknown-outcome code. It is enabled only
// when no send run is active.
void TKosik::ZobrazOvereni()
{
    bool nejaka = false;
    for (const TKosikData& d : m_model->Polozky())
        nejaka = nejaka || d.pCodeError == kKodNeznamyVysledek;
    m_btnOverit->setVisible(nejaka);
    m_btnOverit->setEnabled(nejaka && !(m_send && m_send->Running()));
}

// Each call replaces the price worker with a fresh one bound to the current data. Deleting a null
// pointer on the first call does nothing. The busy indicator is shown when the worker reports
// aiStart, and PriceState hides it again.
void TKosik::NovaCena()
{
    if (m_price && m_price->Running())
        return; // the run in hand finishes and reports first
    delete m_price;
    m_price = new TPriceBasket(m_dm, m_sql, this);
    connect(m_price, &TWorkerOwner::StateChanged, this, &TKosik::PriceState);
    connect(m_price, &TWorkerOwner::AIStateChanged, this, [this](int s) {
        if (s == aiStart) {
            m_busy->show();
            m_busy->Start();
        }
    });
    connect(m_price, &TPriceBasket::DataJSON, this, &TKosik::PriceData);
}

QString TKosik::CountText() const
{
    return m_pocet->text();
}

QString TKosik::TotalText() const
{
    return m_celkem->text();
}

QString TKosik::StatusText() const
{
    return m_status->text();
}

void TKosik::ZobrazPocet()
{
    m_pocet->setText(QStringLiteral("Počet zásilek: %1").arg(fCountItem));
}

// Sums the price strings of every listed item, erroneous ones included, through SoucetCen.
void TKosik::ZobrazCelkem()
{
    QStringList ceny;
    for (const TKosikData& d : m_model->Polozky())
        ceny << d.pCena;
    m_celkem->setText(QStringLiteral("Celková cena: ") + CelkovaCenaText(SoucetCen(ceny)));
}

// Shows a message, or passes it to the handler set by SetMessageHandler; the result is the user's
// answer, which matters for the Dotaz kind.
bool TKosik::Zprava(TZprava druh, const QString& titulek, const QString& text)
{
    return UkazZpravu(this, m_zpravy, druh, titulek, text);
}

// Of the three login outcomes, only Online sets the status label and returns true. NotLoggedIn
// returns false silently, and Offline warns first; neither changes the label.
bool TKosik::PrihlasenOnline()
{
    switch (OnlineLogin(m_dm, m_prihlas)) {
    case TOnlineLogin::NotLoggedIn:
        return false;
    case TOnlineLogin::Offline:
        Zprava(TZprava::Varovani, QStringLiteral("Varování"),
               QStringLiteral("Nelze se připojit do Internetu."));
        return false;
    case TOnlineLogin::Online:
        break;
    }
    m_status->setText(QStringLiteral("Online"));
    return true;
}

// Logs in first, then needs at least one item with error code 0, because only those are priced.
// Pricing is refused while a send run is active.
void TKosik::PriceClick()
{
    if (!PrihlasenOnline())
        return;
    bool nejaka = false;
    for (const TKosikData& d : m_model->Polozky())
        nejaka = nejaka || d.pCodeError == 0;
    if (!nejaka) {
        Zprava(TZprava::Informace, QStringLiteral("Informace"),
               QStringLiteral("Košík je prázdný (nebo obsahuje jen chybné zásilky)."));
        return;
    }
    if (m_send && m_send->Running())
        return;
    NovaCena();
    m_price->Start();
}

// All three end states stop and hide the busy indicator. Only Finished refreshes the total,
// because PriceData has already written each price into the model.
void TKosik::PriceState(int state)
{
    if (state == dtsFinished) {
        m_busy->Stop();
        m_busy->hide();
        ZobrazCelkem();
    } else if (state == dtsFailed) {
        m_busy->Stop();
        m_busy->hide();
        Zprava(TZprava::Chyba, QStringLiteral("Chyba"), QStringLiteral("Při zpracování cen došlo k chybě."));
    } else if (state == dtsAborted) {
        m_busy->Stop();
        m_busy->hide();
    }
}

// Splits a "key;price" pair at the first semicolon: "a.xml ;12,50" gives key "a.xml" after
// trimming and price "12,50". A pair with no semicolon is ignored.
void TKosik::PriceData(const QString& pair)
{
    const qsizetype i = pair.indexOf(u';');
    if (i < 0)
        return;
    m_model->NastavCenu(pair.left(i).trimmed(), pair.mid(i + 1));
}

// With a test handler, only the short notice is passed on. Otherwise a modal box with the detailed
// text and a single accept button blocks until it is closed, so the send starts only afterwards.
void TKosik::InformacePlatba()
{
    if (m_zpravy) {
        m_zpravy(TZprava::Informace, QStringLiteral("Informace"),
                 QStringLiteral("Pro odeslání zásilek dokončete platbu na webu (košík)."));
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Informace"),
                    QStringLiteral("Pro odeslání zásilek dokončete platbu na webu (košík)."),
                    QMessageBox::NoButton, this);
    box.setDetailedText(
        QStringLiteral(
            "Platbu kartou v aplikaci provést nelze. Přihlaste se ke svému účtu na webu provozovatele "
            "(%1). V části Košík najdete všechny zásilky, které čekají na zaplacení, a zaplatíte je "
            "najednou.")
            .arg(QStringLiteral(KRES_OPERATOR_WEB)));
    box.addButton(QStringLiteral("Beru na vědomí"), QMessageBox::AcceptRole);
    box.exec();
}

// One button starts, pauses and resumes. It needs a login and is refused while pricing runs.
void TKosik::StartClick()
{
    if (!PrihlasenOnline())
        return;
    if (m_price && m_price->Running())
        return;
    if (m_send && m_send->Running()) {
        // Between two items as well as during one: pause or resume, never a second run.
        const bool pozastavit = !m_send->GetPaused();
        m_send->Pause(pozastavit);
        TlacitkoOdeslat(!pozastavit);
        NastavTaskBar(pozastavit ? tsbPaused : tsbNormal);
        return;
    }
    // Only items with error code 0 are sent; refused items and those of unknown outcome are left
    // out.
    QStringList keys;
    for (const TKosikData& d : m_model->Polozky())
        if (d.pCodeError == 0)
            keys << d.pFileName;
    Spust(keys, false);
}

// Running workers are checked before logging in, so no login dialog appears during a run. Only
// unknown-outcome items are sent, with verification on.
void TKosik::VerifyClick()
{
    if (m_send && m_send->Running())
        return;
    if (m_price && m_price->Running())
        return;
    if (!PrihlasenOnline())
        return;
    QStringList keys;
    for (const TKosikData& d : m_model->Polozky())
        if (d.pCodeError == kKodNeznamyVysledek)
            keys << d.pFileName;
    Spust(keys, true);
}

// Tears down any previous run, then creates and starts a new worker over the given keys.
void TKosik::Spust(const QStringList& keys, bool overeni)
{
    if (m_send) {
        // The run has ended; its last reports are delivered before it goes.
        m_send->Wait();
        // Queued meta-calls addressed to the old worker are delivered before it is deleted.
        QCoreApplication::sendPostedEvents(m_send, QEvent::MetaCall);
        delete m_send;
        m_send = nullptr;
    }
    // With no keys, the old worker is still removed, but no run starts and no message is shown.
    if (keys.isEmpty())
        return;
    // The notice is shown before the worker is created, so the run waits until the modal box is
    // closed.
    if (m_dm.dataApl.Typzak.str() == QLatin1String("3"))
        InformacePlatba();

    m_send = new TBrelkSend(m_dm, m_sql, this);
    m_send->SetOvereni(overeni);
    for (const QString& k : keys)
        m_send->AddItem(k);
    connect(m_send, &TWorkerOwner::StateChanged, this, &TKosik::SendState);
    connect(m_send, &TBrelkSend::ItemDone, this, &TKosik::SendItem);
    // Each failed item's own mark (refused, or outcome unknown) as stored.
    connect(m_send, &TWorkerOwner::ThreadFinished, this, &TKosik::InitBasket);
    // The progress base is the worker's own item count, not the number of keys passed in.
    m_dano = m_send->GetMaxItemList();
    m_hotovo = 0;
    // Price, delete and verify stay unavailable for the whole run; SendFinished restores price and
    // delete, and the verify button is restored by ZobrazOvereni when the basket reloads.
    m_btnCena->hide();
    m_btnSmazat->setEnabled(false);
    m_btnChybne->setEnabled(false);
    m_btnOverit->setEnabled(false);
    m_busy->show();
    m_busy->Start();
    // The maximum is 100 because SendItem reports percentages.
    Q_EMIT fTaskBarMaxProgress(100);
    NastavTaskBar(tsbNormal);
    Q_EMIT fTaskBarProgress(0);
    m_send->Start();
}

// Requests a stop without waiting, and unlocks and announces the pages at once. SendState skips
// the unlock for dtsAborted, so it is not done twice.
void TKosik::StopClick()
{
    if (!m_send)
        return;
    m_send->Stop();
    NastavStav(pgUnlock, true);
    Q_EMIT fOnSwitchPage();
    NastavTaskBar(tsbNone);
}

void TKosik::NastavStav(TPagesState s, bool ohlasit)
{
    fState = s;
    if (ohlasit)
        Q_EMIT fOnStateChange(psBasket, s);
}

void TKosik::NastavTaskBar(TStateTaskBar s)
{
    fStateTaskBar = s;
    Q_EMIT fTaskBarState(int(s));
}

void TKosik::TlacitkoOdeslat(bool odesila)
{
    m_btnStart->setIcon(style()->standardIcon(odesila ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_btnStart->setToolTip(odesila ? QStringLiteral("Pozastavit odesílání")
                                   : QStringLiteral("Odeslat zásilky"));
}

// dtsPreparing locks the other pages and shows the pause icon. Any end state restores the page;
// only Finished and Failed unlock there, since StopClick has already unlocked for an abort. Other
// states are ignored.
void TKosik::SendState(int state)
{
    switch (state) {
    case dtsPreparing:
        NastavStav(pgLock, true);
        TlacitkoOdeslat(true);
        break;
    case dtsFinished:
    case dtsAborted:
    case dtsFailed:
        SendFinished();
        if (state != dtsAborted) {
            NastavStav(pgUnlock, true);
            Q_EMIT fOnSwitchPage();
        }
        break;
    default:
        break;
    }
}

// A success removes the row and updates the count; a failure marks the row, logs it, and turns the
// task bar to error once. Progress example: 3 of 8 done gives 3 / 0.08 = 37.5, rounded to 38.
void TKosik::SendItem(const QString& key, bool ok, const QString& chyba)
{
    ++m_hotovo;
    if (ok) {
        m_model->Odeber(key);
        fCountItem = m_model->Pocet();
        ZobrazPocet();
    } else {
        m_model->NastavChybu(key, chyba);
        GetLog().Error(QStringLiteral("BRELK"),
                       QStringLiteral("Chyba u zásilky: %1. Err: %2").arg(key, chyba));
        if (fStateTaskBar != tsbError)
            NastavTaskBar(tsbError);
    }
    if (m_dano > 0)
        Q_EMIT fTaskBarProgress(int(std::lround(m_hotovo / (m_dano / 100.0))));
}

// Restores the idle toolbar and recomputes the total from the rows left.
void TKosik::SendFinished()
{
    m_busy->Stop();
    m_busy->hide();
    TlacitkoOdeslat(false);
    m_btnCena->show();
    m_btnSmazat->setEnabled(true);
    m_btnChybne->setEnabled(true);
    ZobrazCelkem();
    NastavTaskBar(tsbNone);
}

// Each key is removed from the database and data directory. A failure is only logged, and the row
// leaves the model anyway. The basket is then reloaded from the database and the header's check
// mark is cleared.
void TKosik::SmazPolozky(const QStringList& keys)
{
    // From the last to the first, as listed.
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
        QString chyba;
        if (!SmazPolozku(m_sql.FDCon(), m_dm.DataDir(), *it, chyba))
            GetLog().Error(QStringLiteral("BRELK"), QStringLiteral("Smazání zásilky %1: %2").arg(*it, chyba));
        m_model->Odeber(*it);
    }
    fCountItem = m_model->Pocet();
    ZobrazPocet();
    InitBasket();
    ZobrazCelkem();
    m_zahlavi->NastavZaskrtnuto(false);
}

// Deletes the checked rows (the check column), not the rows highlighted in the tree.
void TKosik::DeleteSelectedClick()
{
    if (m_send && m_send->Running())
        return;
    if (!Zprava(TZprava::Dotaz, QStringLiteral("Dotaz"),
                QStringLiteral("Chcete opravdu vymazat vybrané zásilky?")))
        return;
    SmazPolozky(m_model->Zaskrtnute());
}

// Refused while sending, and needs the user's confirmation.
void TKosik::DeleteErroneousClick()
{
    if (m_send && m_send->Running())
        return;
    if (!Zprava(TZprava::Dotaz, QStringLiteral("Dotaz"),
                QStringLiteral("Chcete opravdu vymazat chybné zásilky?")))
        return;
    // An item of unknown outcome may be held by the server: never deleted as erroneous.
    QStringList keys;
    for (const TKosikData& d : m_model->Polozky())
        if (d.pCodeError != 0 && d.pCodeError != kKodNeznamyVysledek)
            keys << d.pFileName;
    SmazPolozky(keys);
}
