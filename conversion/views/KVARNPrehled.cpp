/*
 * Builds the overview tab, in which the filter inputs fill a TKVARNPrehledFiltr that
 * TKVARNPrehledModel loads into a tree of items, each with its file rows as children. A context
 * menu acts on the selected item, and the actions that open other windows go through std::function
 * members that the constructor sets and the setters can replace. A cancellation runs in the
 * background through TKvarnPozadavek: its worker writes a shared TStornoVysledek, and PoStornu
 * reads it when Hotovo fires. Synchronisations are queued in the optional TSynchDataModule, and
 * the query reruns when a task started here succeeds.
 */
#include "conversion/views/KVARNPrehled.h"

#include "conversion/KVARNStorno.h"
#include "conversion/KvarnPozadavek.h"
#include "conversion/SynchDataModule.h"
#include "conversion/views/KVARNDetailZas.h"
#include "conversion/views/KVARNScanView.h"
#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/OnlineLogin.h"
#include "db/SqlDataModule.h"
#include "reports/views/TiskReport.h"
#include "server/views/Prihlaseni.h"
#include "ui/views/MessageDialog.h"
#include "ui/views/StavZasilky.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace kres::kvarn;

TKVARNPrehled::TKVARNPrehled(TDatModule& dm, TSqlDataModule& sql, TSynchDataModule* synch, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql), m_synch(synch)
{
    setObjectName(QStringLiteral("KVARNPrehled"));
    m_model = new TKVARNPrehledModel(this);
    m_storno = new TKvarnPozadavek(sql, this);
    // PoStornu is the only place that restores the wait cursor StornoZasilky sets, so this
    // connection must exist before any cancellation starts.
    connect(m_storno, &TKvarnPozadavek::Hotovo, this, &TKVARNPrehled::PoStornu);

    // The defaults open the real dialogs; SetLoginHook, SetDetailOpener, SetScanOpener and
    // SetParcelOpener swap these members out.
    m_prihlas = [this] { TPrihlaseni::Execute(m_dm, m_sql, window()); };
    m_detail = [this](const QString& xml, const QString& dmID) {
        TKVARNDetailZas::Execute(m_dm, m_sql, xml, dmID, this);
    };
    m_sken = [this](const QString& dmID, const QString& office, const QString& file) {
        TKVARNScanView::Execute(m_dm, m_sql, dmID, office, file, this);
    };
    m_zasilka = [this](const QString& podaciCislo) { TStavZasilky::Execute(m_dm, podaciCislo, this); };

    // Filters.
    const QDate dnes = QDate::currentDate();
    m_chkOd = new QCheckBox(QStringLiteral("Datum od"), this);
    m_chkOd->setChecked(true);
    // With both boxes checked, the first query covers the last week: on 10.03 it runs from 03.03
    // to 10.03.
    m_od = new QDateEdit(dnes.addDays(-7), this);
    m_chkDo = new QCheckBox(QStringLiteral("Datum do"), this);
    m_chkDo->setChecked(true);
    m_do = new QDateEdit(dnes, this);
    for (QDateEdit* e : {m_od, m_do}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    // Unchecking only disables the edit; ZobrazPrehled checks the box itself to decide whether the
    // bound goes into the filter.
    connect(m_chkOd, &QCheckBox::toggled, m_od, &QWidget::setEnabled);
    connect(m_chkDo, &QCheckBox::toggled, m_do, &QWidget::setEnabled);
    m_dmID = new QLineEdit(this);
    m_podCislo = new QLineEdit(this);
    m_carKod = new QLineEdit(this);
    m_dmID->setMaxLength(50);
    m_podCislo->setMaxLength(30);
    m_carKod->setMaxLength(30);
    m_btnZobraz = new QPushButton(QStringLiteral("Zobraz přehled"), this);
    // Enter presses the default button, and each text filter also runs the query on returnPressed.
    m_btnZobraz->setDefault(true);
    m_btnTisk = new QPushButton(QStringLiteral("Tisk"), this);
    // Stays disabled until ZobrazPrehled finds the model opened.
    m_btnTisk->setEnabled(false);
    connect(m_btnZobraz, &QPushButton::clicked, this, &TKVARNPrehled::ZobrazPrehled);
    connect(m_btnTisk, &QPushButton::clicked, this, &TKVARNPrehled::Tisk);
    for (QLineEdit* e : {m_dmID, m_podCislo, m_carKod})
        connect(e, &QLineEdit::returnPressed, this, &TKVARNPrehled::ZobrazPrehled);

    auto* filtry = new QGridLayout;
    filtry->addWidget(m_chkOd, 0, 0);
    filtry->addWidget(m_od, 0, 1);
    filtry->addWidget(m_chkDo, 1, 0);
    filtry->addWidget(m_do, 1, 1);
    filtry->addWidget(new QLabel(QStringLiteral("ID datové zprávy"), this), 0, 2);
    filtry->addWidget(m_dmID, 0, 3);
    filtry->addWidget(new QLabel(QStringLiteral("Podací číslo"), this), 1, 2);
    filtry->addWidget(m_podCislo, 1, 3);
    filtry->addWidget(new QLabel(QStringLiteral("Čárový kód adresáta"), this), 0, 4);
    filtry->addWidget(m_carKod, 0, 5);
    filtry->addWidget(m_btnZobraz, 0, 6);
    filtry->addWidget(m_btnTisk, 1, 6);
    filtry->setColumnStretch(7, 1);

    // The tree.
    m_strom = new QTreeView(this);
    m_strom->setModel(m_model);
    m_strom->setUniformRowHeights(true);
    m_strom->setAlternatingRowColors(false);
    m_strom->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_strom->setSelectionMode(QAbstractItemView::SingleSelection);
    m_strom->setContextMenuPolicy(Qt::CustomContextMenu);
    m_strom->header()->setSectionsClickable(true);
    m_strom->header()->setSortIndicatorShown(true);
    // Section -1 means no column is marked, so the tree starts in the query's own order.
    m_strom->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // One width per column index; the array has kSloupcu entries, so the loop sets each column
    // exactly once.
    const int sirky[TKVARNPrehledModel::kSloupcu] = {170, 120, 140, 130, 90, 90, 200, 240};
    for (int i = 0; i < TKVARNPrehledModel::kSloupcu; ++i)
        m_strom->setColumnWidth(i, sirky[i]);
    // Sorting goes through HlavickaKlik, not the view's built-in sorting, so a click on one column
    // can be refused.
    connect(m_strom->header(), &QHeaderView::sectionClicked, this, &TKVARNPrehled::HlavickaKlik);
    // A file row is one text across the item's columns.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only rows with a valid parent, that is file rows, span their columns. Items stay
                // split into columns, and this runs for every insertion batch, including after
                // sorting or reloading.
                if (parent.isValid())
                    for (int r = first; r <= last; ++r)
                        m_strom->setFirstColumnSpanned(r, parent, true);
            });
    connect(m_strom, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        // A double-click on a file row does nothing; on an item row it opens the detail.
        if (!m_model->JeSoubor(i))
            DetailZasilky();
    });

    // Its menu.
    m_menu = new QMenu(this);
    m_aInformace = m_menu->addAction(QStringLiteral("Informace o zásilce v poštovní přepravě"), this,
                                     &TKVARNPrehled::InformaceOZasilce);
    m_aDetail = m_menu->addAction(QStringLiteral("Detail zásilky"), this, &TKVARNPrehled::DetailZasilky);
    m_aSken =
        m_menu->addAction(QStringLiteral("Sken s vyhodnocením"), this, &TKVARNPrehled::SkenSVyhodnocenim);
    m_menu->addSeparator();
    m_aSynch = m_menu->addAction(QStringLiteral("Synchronizace zásilky"), this,
                                 &TKVARNPrehled::SynchronizaceZasilky);
    m_menu->addSeparator();
    m_aStorno = m_menu->addAction(QStringLiteral("Storno zásilky"), this, &TKVARNPrehled::StornoZasilky);
    // The enabled states are recomputed each time the menu opens, from the row selected at that
    // moment.
    connect(m_menu, &QMenu::aboutToShow, this, &TKVARNPrehled::PovolMenu);
    connect(m_strom, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(m_strom->viewport()->mapToGlobal(p)); });
    // Runs once here so every action starts disabled before any row exists.
    PovolMenu();

    m_stav = new QLabel(this);
    m_stav->setObjectName(QStringLiteral("stavovyRadek"));

    auto* l = new QVBoxLayout(this);
    l->addLayout(filtry);
    l->addWidget(m_strom, 1);
    l->addWidget(m_stav);
    ObnovStav();

    // Without a synch module no task events arrive, and PovolMenu keeps the synchronisation action
    // disabled.
    if (m_synch)
        connect(m_synch, &TSynchDataModule::SyncEvent, this,
                [this](qint64 id, int stage, const QString&) { SyncUdalost(id, stage); });
}

TKVARNPrehled::~TKVARNPrehled() = default;

TKVARNPrehled* TKVARNPrehled::CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm,
                                              TSqlDataModule& sql, TSynchDataModule* synch)
{
    Q_UNUSED(owner);
    auto* v = new TKVARNPrehled(dm, sql, synch);
    // The view is created without a parent; EmbedAsSubform places it into `tab`.
    EmbedAsSubform(v, tab);
    return v;
}

void TKVARNPrehled::ZobrazPrehled()
{
    TKVARNPrehledFiltr f;
    // An unchecked box leaves that bound unset in the filter. The three texts are passed even when
    // empty.
    if (m_chkOd->isChecked())
        f.od = m_od->date();
    if (m_chkDo->isChecked())
        f.po = m_do->date();
    f.dmID = m_dmID->text();
    f.podaciCislo = m_podCislo->text();
    f.carKod = m_carKod->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->Nacti(m_sql.FDCon(), f);
    QApplication::restoreOverrideCursor();
    // A new query shows the query's order.
    m_sortSloupec = -1;
    m_strom->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_btnTisk->setEnabled(m_model->Otevreno());
    ObnovStav();
}

void TKVARNPrehled::Tisk()
{
    kres::reports::TReportDocument doc;
    const QString format = QStringLiteral("dd.MM.yyyy");
    // The range passed is the text of both date edits, in dd.MM.yyyy, whether or not their boxes
    // are checked. When the model's Tisk returns false, no preview appears.
    if (!m_model->Tisk(m_od->date().toString(format), m_do->date().toString(format), doc))
        return;
    TTiskReport::Of(window()).Preview(doc, this);
}

void TKVARNPrehled::ObnovStav()
{
    // The price is formatted with the Czech locale and " Kč" appended.
    m_stav->setText(QStringLiteral("Počet zásilek: %1    Cena: %2")
                        .arg(m_model->Pocet())
                        .arg(m_model->Cena().Zobraz(QLocale(QLocale::Czech, QLocale::CzechRepublic)) +
                             QStringLiteral(" Kč")));
}

void TKVARNPrehled::HlavickaKlik(int column)
{
    // The header moves its indicator on every click, so for the price column the previous
    // indicator is put back and nothing is sorted.
    if (column == TKVARNPrehledModel::kCena) {
        m_strom->header()->setSortIndicator(m_sortSloupec, m_sortSmer);
        return;
    }
    // Only a second click on the ascending column turns it descending; anything else gives
    // ascending. Clicks on 2, 2, 2, 3 give asc, desc, asc, asc.
    m_sortSmer = column == m_sortSloupec && m_sortSmer == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                             : Qt::AscendingOrder;
    m_sortSloupec = column;
    m_strom->header()->setSortIndicator(column, m_sortSmer);
    m_model->sort(column, m_sortSmer);
}

void TKVARNPrehled::VyberRadek(int row)
{
    // Column 0 of a top-level row; with SelectRows the whole row becomes selected, which Vybrana
    // requires.
    m_strom->setCurrentIndex(m_model->index(row, 0));
}

std::optional<TKVARNPrehledData> TKVARNPrehled::Vybrana() const
{
    const QModelIndex i = m_strom->currentIndex();
    // A current index that is not selected counts as no selection.
    if (!i.isValid() || !m_strom->selectionModel()->isSelected(i))
        return std::nullopt;
    // A file row resolves to its parent item, so every action on a file acts on that item.
    return m_model->PolozkaIndexu(m_model->JeSoubor(i) ? i.parent() : i);
}

void TKVARNPrehled::PovolMenu()
{
    // Everything is disabled and the text reset first, so each early return below leaves the whole
    // menu disabled.
    for (QAction* a : {m_aDetail, m_aSken, m_aInformace, m_aSynch, m_aStorno})
        a->setEnabled(false);
    m_aSynch->setText(QStringLiteral("Synchronizace zásilky"));
    const auto d = Vybrana();
    // While a cancellation runs, no action is offered.
    if (!d || Stornuje())
        return;
    m_aInformace->setEnabled(true);
    m_aDetail->setEnabled(true);
    m_aSynch->setText(QStringLiteral("Synchronizace zásilky ") + d->pDmID.str());
    // A customer without the engine cannot synchronise single items either.
    m_aSynch->setEnabled(m_synch && m_synch->Controller());
    // Scan and cancellation depend on the item's data through SkenPovolen and StornoPovoleno.
    m_aSken->setEnabled(SkenPovolen(*d));
    m_aStorno->setEnabled(StornoPovoleno(*d));
}

bool TKVARNPrehled::Stornuje() const
{
    return m_storno->Running();
}

void TKVARNPrehled::Zprava(const QString& title, const QString& text, int icon)
{
    // A hook receives only title and text; the icon is dropped and no dialog appears.
    if (m_zpravaHook) {
        m_zpravaHook(title, text);
        return;
    }
    MessageCustomDlg(this, this, icon, tcbOk, kres::app::Caption(), title, text);
}

bool TKVARNPrehled::PrihlasenOnline()
{
    // OnlineLogin gets m_prihlas to ask for a login. Only Online returns true; NotLoggedIn returns
    // silently, and Offline warns first.
    switch (OnlineLogin(m_dm, m_prihlas)) {
    case TOnlineLogin::NotLoggedIn:
        return false;
    case TOnlineLogin::Offline:
        Zprava(QStringLiteral("Varování"), QStringLiteral("Nelze se připojit do Internetu."), miWarning);
        return false;
    case TOnlineLogin::Online:
        break;
    }
    return true;
}

void TKVARNPrehled::DetailZasilky()
{
    if (const auto d = Vybrana())
        m_detail(d->pXMLFileName, d->pDmID);
}

void TKVARNPrehled::SkenSVyhodnocenim()
{
    const auto d = Vybrana();
    if (!d || !SkenPovolen(*d))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Takes the newest scan by sken_datum as directory plus file name, both trimmed. The scan view
    // downloads the scan whenever this is not an existing file.
    const QString cesta = m_sql.vratHodnotuZDB(
        QStringLiteral("SELECT TRIM(cesta_adresar) || TRIM(soubor_nazev) AS full_path FROM kvarn_sken WHERE "
                       "dmID = :dm ORDER BY sken_datum DESC LIMIT 1"),
        QStringLiteral("full_path"), {{QStringLiteral("dm"), d->pDmID.str()}});
    QApplication::restoreOverrideCursor();
    m_sken(d->pDmID, d->pPobocka, cesta);
}

void TKVARNPrehled::InformaceOZasilce()
{
    const auto d = Vybrana();
    if (!d)
        return;
    const QString podaciCislo = d->pPodCislo.str().trimmed();
    // Login is tried before the posting number is checked, so the prompt can appear even for an
    // item without one.
    if (!PrihlasenOnline() || podaciCislo.isEmpty())
        return;
    m_zasilka(podaciCislo);
}

void TKVARNPrehled::SynchronizaceZasilky()
{
    const auto d = Vybrana();
    if (!d || !m_synch || !m_synch->Controller())
        return;
    // The last argument is 1 when the item's identifier is blank and 2 otherwise. Only ids above
    // zero are tracked for SyncUdalost.
    const qint64 id =
        m_synch->AddSynchronizeData(d->pDmID, d->pAdrCarKod, d->pXMLFileName, QStringLiteral("NULL"),
                                    d->pDmID.str().trimmed().isEmpty() ? 1 : 2);
    if (id > 0)
        m_synchUlohy.insert(id);
}

void TKVARNPrehled::SyncUdalost(qint64 taskId, int stage)
{
    // Ignores tasks started elsewhere and every stage except done, failed and canceled. A task's
    // id is removed at its first final stage.
    if (!m_synchUlohy.contains(taskId) || (stage != ssDone && stage != ssFailed && stage != ssCanceled))
        return;
    m_synchUlohy.remove(taskId);
    // What the server said is in the table now.
    if (stage == ssDone && m_model->Otevreno())
        ZobrazPrehled();
}

void TKVARNPrehled::StornoZasilky()
{
    const auto d = Vybrana();
    if (!d || !StornoPovoleno(*d) || Stornuje() || !PrihlasenOnline())
        return;
    // The worker and PoStornu share this holder; each run replaces m_stornoVysledek with a fresh
    // one.
    auto vysledek = std::make_shared<TStornoVysledek>();
    m_stornoVysledek = vysledek;
    TDatModule& dm = m_dm;
    const QString dmID = d->pDmID;
    // The second lambda builds the TKVARNStorno for the identifier; the worker receives it as
    // TCommonHttp, hence the static_cast.
    m_storno->Spust(
        [vysledek, &dm](TCommonHttp& http, TDbConnection& conn) {
            auto& s = static_cast<TKVARNStorno&>(http);
            vysledek->zruseno = s.Storno(dm, conn);
            vysledek->text = s.StateCaption();
        },
        [dmID] {
            auto s = std::make_unique<TKVARNStorno>();
            s->SetdmID(dmID);
            return std::unique_ptr<TCommonHttp>(std::move(s));
        });
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TKVARNPrehled::PoStornu()
{
    QApplication::restoreOverrideCursor();
    // Without a holder, the default result (not cancelled, empty text) produces the generic
    // failure message.
    const TStornoVysledek v = m_stornoVysledek ? *m_stornoVysledek : TStornoVysledek();
    if (v.zruseno) {
        Zprava(QStringLiteral("Zásilka byla stornována"), QString(), miInformation);
        // The reload shows the cancelled item's new state.
        ZobrazPrehled();
    } else {
        Zprava(v.text.isEmpty() ? QStringLiteral("Zásilku se nepodařilo stornovat.") : v.text, QString(),
               miWarning);
    }
    // Emitted only after the message has been shown.
    Q_EMIT StornoSkoncilo(v.zruseno);
}
