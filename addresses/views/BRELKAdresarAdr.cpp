/*
 * Shows the recipient book as a table over TAdresatiModel on the environment's connection, either
 * for maintenance (add, edit, delete, import from the menu) or, after Inicializace with
 * "adrrecord", for picking. Data loads on first show, and after each write obnov reloads it and
 * reselects the saved row by id. Typing in the search box waits 250 ms for a pause before
 * searching, and Enter searches at once. In picking mode a single click waits one double-click
 * interval and then offers the choice window; a double click or Enter accepts at once, and the
 * caller then reads VybranyAdresat. The custom header draws a tri-state tick box over the tick
 * column and ticks or unticks all rows.
 */
#include "addresses/views/BRELKAdresarAdr.h"

#include "addresses/AddressStore.h"
#include "addresses/views/AdresatiDlg.h"
#include "addresses/views/BRELKAdresa.h"
#include "addresses/views/ImportAdres.h"
#include "core/Logging.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

// A header whose first section is a tick box for every row. Its own name: the after-login library
// holds the hybrid queue's header of the same purpose, and two classes of one name break each other.
class TAdresatiHlavicka : public QHeaderView
{
public:
    // Holds the model by reference and asks it for the tick state on every paint and click.
    TAdresatiHlavicka(TAdresatiModel& model, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), m_model(model)
    {
        setSectionsClickable(true);
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        // Saving and restoring keeps the base painting from changing the painter state used for
        // the box.
        p->save();
        QHeaderView::paintSection(p, rect, logicalIndex);
        p->restore();
        if (logicalIndex != TAdresatiModel::sZaskrt)
            return;
        QStyleOptionButton opt;
        const int s = style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // Centres an indicator-sized box: in the 26-pixel tick column with a 13-pixel indicator,
        // the box starts 6 pixels in.
        opt.rect = QRect(rect.x() + (rect.width() - s) / 2, rect.y() + (rect.height() - s) / 2, s, s);
        opt.state = QStyle::State_Enabled;
        // All rows ticked shows on, some ticked shows the tri-state mark, and none ticked shows
        // off.
        switch (m_model.StavVse()) {
        case Qt::Checked:
            opt.state |= QStyle::State_On;
            break;
        case Qt::PartiallyChecked:
            opt.state |= QStyle::State_NoChange;
            break;
        default:
            opt.state |= QStyle::State_Off;
            break;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, this);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // A click on the tick column ticks every row unless all are already ticked, in which case
        // it unticks them all, so a partial state becomes all ticked. Returning early keeps the
        // base header from handling the click.
        if (logicalIndexAt(e->position().toPoint()) == TAdresatiModel::sZaskrt) {
            m_model.ZaskrtniVse(m_model.StavVse() != Qt::Checked);
            // Redraws the box at once instead of waiting for the model's signal.
            viewport()->update();
            return;
        }
        QHeaderView::mousePressEvent(e);
    }

private:
    TAdresatiModel& m_model;
};

TBRELKAdresarAdr::TBRELKAdresarAdr(const TAddressEnv& env, QWidget* parent)
    : QDialog(parent), m_env(env), m_model(*env.conn, this)
{
    setWindowTitle(m_kdo);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_menu = new QMenuBar(this);
    m_menu->setNativeMenuBar(false);
    connect(m_menu->addAction(QStringLiteral("Přidat")), &QAction::triggered, this,
            &TBRELKAdresarAdr::Pridat);
    connect(m_menu->addAction(QStringLiteral("Opravit")), &QAction::triggered, this,
            &TBRELKAdresarAdr::Opravit);
    connect(m_menu->addAction(QStringLiteral("Vymazat")), &QAction::triggered, this,
            &TBRELKAdresarAdr::Vymazat);
    connect(m_menu->addAction(QStringLiteral("Import")), &QAction::triggered, this,
            &TBRELKAdresarAdr::Import);
    connect(m_menu->addAction(QStringLiteral("Zavřít")), &QAction::triggered, this, &QDialog::reject);

    eHledat = new QLineEdit(this);
    eHledat->setMaxLength(100);
    eHledat->setPlaceholderText(QStringLiteral("firma nebo osoba"));
    eHledat->setClearButtonEnabled(true);
    auto* hledani = new QHBoxLayout;
    hledani->addWidget(new QLabel(QStringLiteral("Hledat:"), this));
    hledani->addWidget(eHledat, 1);

    tvSeznam = new QTableView(this);
    // The header is built on the model before the view gets the model.
    m_hlavicka = new TAdresatiHlavicka(m_model, tvSeznam);
    tvSeznam->setHorizontalHeader(m_hlavicka);
    tvSeznam->setModel(&m_model);
    tvSeznam->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSeznam->setSelectionMode(QAbstractItemView::SingleSelection);
    tvSeznam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSeznam->setWordWrap(false);
    tvSeznam->setShowGrid(true);
    tvSeznam->setGridStyle(Qt::DotLine);
    tvSeznam->verticalHeader()->hide();
    // Fixed heights: the view never measures rows it does not show.
    tvSeznam->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: font height plus 6 pixels.
    tvSeznam->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The id column stays in the model for lookups but is not shown.
    tvSeznam->setColumnHidden(TAdresatiModel::sId, true);
    // Widths by column index; 0 keeps the default width of the hidden id column. The loop reads
    // sPocet entries, so the array must have at least that many.
    const int sirky[] = {26, 0, 90, 210, 160, 160, 52, 52, 140, 60, 130};
    for (int c = 0; c < TAdresatiModel::sPocet; ++c)
        if (sirky[c])
            tvSeznam->setColumnWidth(c, sirky[c]);
    m_hlavicka->setSectionResizeMode(TAdresatiModel::sZaskrt, QHeaderView::Fixed);
    m_hlavicka->setStretchLastSection(true);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    lStav = new QLabel(status);
    status->addWidget(lStav);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->setMenuBar(m_menu);
    auto* obsah = new QVBoxLayout;
    obsah->setContentsMargins(6, 4, 6, 0);
    obsah->addLayout(hledani);
    obsah->addWidget(tvSeznam, 1);
    lay->addLayout(obsah, 1);
    lay->addWidget(status);
    resize(1100, 600);

    m_hledani.setSingleShot(true);
    m_hledani.setInterval(250);
    // Each change restarts the timer, so quick typing of "Nov" searches only once, 250 ms after
    // the last key.
    connect(eHledat, &QLineEdit::textChanged, this, [this] { m_hledani.start(); });
    connect(&m_hledani, &QTimer::timeout, this, [this] { Hledej(eHledat->text()); });
    // Stopping the timer keeps the search from running a second time.
    connect(eHledat, &QLineEdit::returnPressed, this, [this] {
        m_hledani.stop();
        Hledej(eHledat->text());
    });
    connect(&m_model, &TAdresatiModel::PocetZmenen, this,
            [this](int n) { lStav->setText(QStringLiteral("Záznamů:  ") + QString::number(n)); });
    // A change of ticks redraws the header box.
    connect(&m_model, &TAdresatiModel::ZaskrtnutiZmeneno, m_hlavicka,
            [this] { m_hlavicka->viewport()->update(); });
    connect(tvSeznam, &QTableView::clicked, this, &TBRELKAdresarAdr::klik);
    connect(tvSeznam, &QTableView::doubleClicked, this, &TBRELKAdresarAdr::dvojklik);
    // A single click offers the choice only once it is clear no double click follows.
    m_klik.setSingleShot(true);
    // Uses the platform's double-click interval, so a second click within it counts as a double
    // click.
    m_klik.setInterval(QApplication::doubleClickInterval());
    connect(&m_klik, &QTimer::timeout, this, &TBRELKAdresarAdr::nabidniVyber);
    lStav->setText(QStringLiteral("Záznamů:  0"));
    // Enter on the table is handled in eventFilter below.
    tvSeznam->installEventFilter(this);
}

bool TBRELKAdresarAdr::eventFilter(QObject* o, QEvent* e)
{
    if (o == tvSeznam && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter on the current row acts as a double click on its firm column, so it passes the
        // tick column check in dvojklik.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tvSeznam->currentIndex().isValid()) {
            dvojklik(
                tvSeznam->currentIndex().sibling(tvSeznam->currentIndex().row(), TAdresatiModel::sFirma));
            // The key is consumed, so the table does not handle it as well.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TBRELKAdresarAdr::Inicializace(const QString& tabulka, const QString& id, const QString& kdo,
                                    const QString& akce)
{
    // The book reads and writes `adresati` only; other names would have to be
    // trusted inside statements, so they are not taken.
    if (tabulka != QLatin1String("adresati") || id != QLatin1String("adresati_id"))
        GetLog().Warning(kres::logtags::BRELK,
                         QStringLiteral("Adresář adresátů: tabulka %1 se nepoužije").arg(tabulka));
    // The caption and the mode apply even when the table name is refused; the table stays
    // adresati.
    m_kdo = kdo;
    // Only the exact text "adrrecord" turns on picking.
    m_vyber = akce == QLatin1String("adrrecord");
    setWindowTitle(kdo);
}

void TBRELKAdresarAdr::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Loads only on the first show; later shows keep the current rows.
    if (!m_nacteno) {
        m_nacteno = true;
        obnov();
    }
}

void TBRELKAdresarAdr::obnov(qint64 vybratId)
{
    // Reloads with the current search text; on failure the model's last error is shown.
    if (!m_model.Nacti(m_model.Hledat()))
        QMessageBox::warning(this, QStringLiteral("Varování"), m_model.PosledniChyba());
    m_nacteno = true;
    // An id of 0 asks for no reselection; the row is -1 when the saved record is not among the
    // loaded rows, and the selection is then left alone.
    if (vybratId) {
        const int row = m_model.RadekId(vybratId);
        if (row >= 0)
            VyberRadek(row);
    }
}

void TBRELKAdresarAdr::Hledej(const QString& text)
{
    // Search text is cut to 100 characters, the search box's own limit.
    m_model.Nacti(text.left(100));
    m_nacteno = true;
    // Selecting the first hit lets Enter and Opravit act on it at once.
    if (m_model.rowCount() > 0)
        VyberRadek(0);
}

void TBRELKAdresarAdr::VyberRadek(int row)
{
    // The firm column is used, so the current index is never in the tick column.
    const QModelIndex i = m_model.index(row, TAdresatiModel::sFirma);
    tvSeznam->setCurrentIndex(i);
    tvSeznam->scrollTo(i);
}

QString TBRELKAdresarAdr::TextStavu() const
{
    return lStav->text();
}

QString TBRELKAdresarAdr::GetSelectedAdrItem(quint8 Item) const
{
    const QModelIndex cur = tvSeznam->currentIndex();
    // Needs both a current index and that row selected; otherwise every item, the id included, is
    // empty.
    if (!cur.isValid() || !tvSeznam->selectionModel()->isRowSelected(cur.row(), {}))
        return {};
    const TAdresatRadek r = m_model.Radek(cur.row());
    switch (Item) {
    case 0:
        return QString::number(r.id);
    case 1:
        return r.pole.osloveni;
    case 2:
        return r.pole.firma;
    case 3:
        return r.pole.osoba;
    case 4:
        return r.pole.ulice;
    case 5:
        return r.pole.cp;
    case 6:
        return r.pole.co;
    case 7:
        return r.pole.obec;
    case 8:
        return r.pole.psc;
    // Reads the code from the database on each call; a database error is logged and gives an empty
    // code.
    case 9:
        // The stored code even when the country list lacks it: a foreign
        // address must never turn into a domestic one.
        try {
            return kres::addr::IsoAdresata(*m_env.conn, r.id);
        } catch (const TDbError& e) {
            GetLog().Error(kres::logtags::SQL, e.Message());
            return {};
        }
    default:
        return {};
    }
}

TAdrAdresar TBRELKAdresarAdr::VybranyAdresat() const
{
    // Built from nine separate reads of the selected row; with no row selected every field is
    // empty.
    TAdresaPole p;
    p.osloveni = GetSelectedAdrItem(1);
    p.firma = GetSelectedAdrItem(2);
    p.osoba = GetSelectedAdrItem(3);
    p.ulice = GetSelectedAdrItem(4);
    p.cp = GetSelectedAdrItem(5);
    p.co = GetSelectedAdrItem(6);
    p.obec = GetSelectedAdrItem(7);
    p.psc = GetSelectedAdrItem(8);
    p.iso = GetSelectedAdrItem(9);
    return ToAdrAdresar(p);
}

void TBRELKAdresarAdr::klik(const QModelIndex& i)
{
    // Only picking mode offers the choice, and clicks in the tick column never do, so ticking rows
    // opens no window.
    if (m_vyber && i.isValid() && i.column() != TAdresatiModel::sZaskrt)
        m_klik.start();
}

void TBRELKAdresarAdr::nabidniVyber()
{
    if (!tvSeznam->currentIndex().isValid())
        return;
    // The choice window opens at the cursor; accepting it closes the book as Accepted.
    TAdresatiDlg dlg(this);
    dlg.UmistiK(QCursor::pos());
    if (dlg.exec() == QDialog::Accepted)
        accept();
}

void TBRELKAdresarAdr::dvojklik(const QModelIndex& i)
{
    // Stops the pending single-click timer, so the choice window does not follow the double click.
    m_klik.stop();
    if (!i.isValid() || i.column() == TAdresatiModel::sZaskrt)
        return;
    if (m_vyber) {
        // Makes the row current and selected, which VybranyAdresat requires.
        VyberRadek(i.row());
        accept();
    } else {
        Opravit();
    }
}

void TBRELKAdresarAdr::chybaZapisu(const QString& text)
{
    GetLog().Error(kres::logtags::SQL, text);
    QMessageBox::critical(this, QStringLiteral("Chyba při ukládání do DB"), text);
}

bool TBRELKAdresarAdr::uprav(qint64 id)
{
    // If the country list cannot be read the dialog gets only the blank entry; setCBISO still adds
    // the stored code.
    QList<kres::addr::TStat> staty;
    try {
        staty = kres::addr::NactiStaty(*m_env.conn);
    } catch (const TDbError& e) {
        GetLog().Error(kres::logtags::SQL, e.Message());
    }
    TBRELKAdresa dlg(TBRELKAdresa::Rezim::Adresat, staty, this);
    // Set before SetPole so that the stored street is cut to 45 characters.
    dlg.SetUliceMax(45);
    // An id of 0 means a new record.
    if (id) {
        std::optional<TAdresaPole> p;
        try {
            p = kres::addr::NactiAdresata(*m_env.conn, id);
        } catch (const TDbError& e) {
            GetLog().Error(kres::logtags::SQL, e.Message());
        }
        // A missing record and a read error both end here with a warning and no dialog.
        if (!p) {
            QMessageBox::warning(this, QStringLiteral("Varování"),
                                 QStringLiteral("Záznam se nepodařilo načíst."));
            return false;
        }
        dlg.SetPole(*p);
        dlg.setWindowTitle(m_kdo + QStringLiteral(" - oprava záznamu"));
    } else {
        dlg.setWindowTitle(m_kdo + QStringLiteral(" - nový záznam"));
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    try {
        qint64 noveId = id;
        if (id)
            kres::addr::UlozAdresata(*m_env.conn, id, dlg.Pole());
        else
            noveId = kres::addr::VlozAdresata(*m_env.conn, dlg.Pole());
        // The reload selects the saved or new row by its id.
        obnov(noveId);
        return true;
    } catch (const TDbError& e) {
        // On a write error nothing is reloaded and the caller gets false.
        chybaZapisu(e.Message());
        return false;
    }
}

void TBRELKAdresarAdr::Pridat()
{
    uprav(0);
}

void TBRELKAdresarAdr::Opravit()
{
    const QModelIndex cur = tvSeznam->currentIndex();
    // With no current row, Opravit adds a new record.
    uprav(cur.isValid() ? m_model.IdRadku(cur.row()) : 0);
}

void TBRELKAdresarAdr::Vymazat()
{
    // Ticked rows come first; the highlighted row counts only when nothing is ticked.
    std::vector<qint64> ids = m_model.ZaskrtnutaIds();
    // Nothing ticked: the highlighted row is what the user means.
    if (ids.empty() && tvSeznam->currentIndex().isValid())
        ids.push_back(m_model.IdRadku(tvSeznam->currentIndex().row()));
    if (ids.empty())
        return;
    if (QMessageBox::question(this, QStringLiteral("Dotaz"),
                              QStringLiteral("Opravdu chcete smazat záznam/y: ") +
                                  QString::number(ids.size()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The ids are deleted in the reverse of the order ZaskrtnutaIds gives them.
    std::reverse(ids.begin(), ids.end());
    // A non-zero chybneId is the id that failed, with the error text in chyba.
    const kres::addr::TVysledekMazani r = kres::addr::SmazAdresaty(*m_env.conn, ids);
    // The row is remembered before the reload and clamped after it: row 9 with 8 rows left selects
    // row 7, and no current row (-1) selects row 0.
    const int zustava = tvSeznam->currentIndex().row();
    obnov();
    if (r.chybneId) {
        GetLog().Error(kres::logtags::SQL, r.chyba);
        QMessageBox::critical(this, QStringLiteral("Chyba"),
                              QStringLiteral("Nepodařilo se smazat záznam: ") + QString::number(r.chybneId) +
                                  QStringLiteral("\n") + r.chyba);
    }
    if (m_model.rowCount() > 0)
        VyberRadek(std::clamp(zustava, 0, m_model.rowCount() - 1));
}

void TBRELKAdresarAdr::Import()
{
    // The import always gets the adresati table, and the book reloads afterwards whatever the
    // import did.
    TImportAdres dlg(m_env, this);
    dlg.Inicializace(m_tabulka, m_idSloupec);
    dlg.exec();
    obnov();
}
