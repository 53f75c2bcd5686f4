/*
 * Shows the sender book as a tree, senders on top and their logos as children, in one of three
 * model modes: maintenance, address picking (oVyberAdresy) or logo picking (oVyberLoga, which
 * hides the menu and expands senders that have logos). A double click acts by mode: it stores
 * m_odsData or m_logoSoubor and accepts, or it edits. Writes go through the address store
 * functions, after which the model is told of each single change instead of reloading. Selections
 * are gathered in display order as persistent indexes so that they stay usable while rows change,
 * and a tooltip over a logo's Osoba cell shows a larger preview in a label of its own.
 */
#include "addresses/views/BRELKAdresarOds.h"

#include "addresses/AddressStore.h"
#include "addresses/LogoFiles.h"
#include "addresses/views/BRELKAdresa.h"
#include "addresses/views/ImportAdres.h"
#include "core/Logging.h"
#include "ui/views/FileDialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Draws a logo thumbnail centred in its cell and gives text rows some air.
class TNahledDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Cells whose decoration is a QImage get a centred thumbnail; all others are painted as usual.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant v = index.data(Qt::DecorationRole);
        if (v.typeId() != QMetaType::QImage) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Icon, decoration and text are cleared so that only the cell background and selection are
        // drawn before the image goes on top.
        opt.icon = {};
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        opt.text.clear();
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QImage img = v.value<QImage>();
        // Centred in the cell: a 60x30 image in a 150x40 cell starts 45 pixels right and 5 down.
        const QRect r(option.rect.x() + (option.rect.width() - img.width()) / 2,
                      option.rect.y() + (option.rect.height() - img.height()) / 2, img.width(), img.height());
        p->drawImage(r, img);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize z = QStyledItemDelegate::sizeHint(option, index);
        // At least the font height plus 6 pixels.
        z.setHeight(std::max(z.height(), option.fontMetrics.height() + 6));
        const QVariant s = index.data(Qt::SizeHintRole);
        // A model size hint (thumbnail rows) can only enlarge the hint, taking the larger value in
        // each dimension.
        return s.isValid() ? s.toSize().expandedTo(z) : z;
    }
};

} // namespace

TBRELKAdresarOds::TBRELKAdresarOds(const TAddressEnv& env, QWidget* parent)
    : QDialog(parent), m_env(env), m_model(*env.conn, env.logoDir, this)
{
    setWindowTitle(QStringLiteral("Odesílatelé"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_menu = new QMenuBar(this);
    m_menu->setNativeMenuBar(false);
    connect(m_menu->addAction(QStringLiteral("Přidat odeslílatele")), &QAction::triggered, this,
            &TBRELKAdresarOds::PridatOdesilatele);
    connect(m_menu->addAction(QStringLiteral("Přidat logo")), &QAction::triggered, this,
            &TBRELKAdresarOds::PridatLogo);
    connect(m_menu->addAction(QStringLiteral("Opravit")), &QAction::triggered, this,
            &TBRELKAdresarOds::Opravit);
    connect(m_menu->addAction(QStringLiteral("Vymazat")), &QAction::triggered, this,
            &TBRELKAdresarOds::Vymazat);
    connect(m_menu->addAction(QStringLiteral("Import")), &QAction::triggered, this,
            &TBRELKAdresarOds::Import);
    connect(m_menu->addAction(QStringLiteral("Zavřít")), &QAction::triggered, this, &QDialog::reject);

    tvStrom = new QTreeView(this);
    tvStrom->setModel(&m_model);
    tvStrom->setItemDelegate(new TNahledDelegate(tvStrom));
    tvStrom->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvStrom->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvStrom->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvStrom->setAlternatingRowColors(true);
    // A double click runs Dvojklik instead of expanding the row.
    tvStrom->setExpandsOnDoubleClick(false);
    // Mouse tracking makes the viewport get the MouseMove events that hide the preview.
    tvStrom->setMouseTracking(true);
    tvStrom->viewport()->installEventFilter(this);
    QHeaderView* h = tvStrom->header();
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    h->setSortIndicator(TOdesilateleModel::sFirma, Qt::AscendingOrder);
    // One width per column; the loop reads sPocet entries, so the array must cover them all.
    const int sirky[] = {230, 220, 170, 55, 55, 150, 60};
    for (int c = 0; c < TOdesilateleModel::sPocet; ++c)
        tvStrom->setColumnWidth(c, sirky[c]);
    // A click on the firm column flips the order; a click on any other column puts the indicator
    // back on the firm column in the model's current order.
    connect(h, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == TOdesilateleModel::sFirma)
            PrepniRazeni();
        else
            tvStrom->header()->setSortIndicator(
                TOdesilateleModel::sFirma, m_model.Sestupne() ? Qt::DescendingOrder : Qt::AscendingOrder);
    });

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
    obsah->addWidget(tvStrom, 1);
    lay->addLayout(obsah, 1);
    lay->addWidget(status);
    resize(1000, 600);

    connect(&m_model, &TOdesilateleModel::PocetZmenen, this,
            [this](int n) { lStav->setText(QStringLiteral("Počet záznamů: ") + QString::number(n)); });
    connect(tvStrom, &QTreeView::doubleClicked, this, &TBRELKAdresarOds::Dvojklik);
    lStav->setText(QStringLiteral("Počet záznamů: 0"));

    // PridatLogo calls the picker once per sender; an empty result skips that sender.
    m_vyberSouboru = [this]() {
        return TFileDialogs::GetOpenFileName(this, QStringLiteral("Logo"), QString(),
                                             QStringLiteral("JPG (*.jpg);;JPEG (*.jpeg)"));
    };
}

void TBRELKAdresarOds::oVyberAdresy(bool on)
{
    // Turning a picking mode off always returns to maintenance.
    m_model.SetRezim(on ? TRezimOds::VyberAdresy : TRezimOds::Sprava);
}

void TBRELKAdresarOds::oVyberLoga(bool on)
{
    m_model.SetRezim(on ? TRezimOds::VyberLoga : TRezimOds::Sprava);
    // Logo picking hides the menu, so the book cannot be edited while a logo is being picked.
    m_menu->setVisible(!on);
}

void TBRELKAdresarOds::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Loads only until the first load; nacti sets the flag itself.
    if (!m_nacteno)
        nacti();
}

void TBRELKAdresarOds::nacti()
{
    m_nacteno = true;
    if (!m_model.Nacti())
        QMessageBox::warning(this, QStringLiteral("Varování"), m_model.PosledniChyba());
    // Logo picking expands every sender that has a logo, taken from its own query; on a database
    // error the tree stays collapsed and the error is logged.
    if (m_model.Rezim() == TRezimOds::VyberLoga) {
        try {
            for (qint64 id : kres::addr::OdesilateleSLogy(*m_env.conn)) {
                rozbal(m_model.IndexOdesilatele(id));
            }
        } catch (const TDbError& e) {
            GetLog().Error(kres::logtags::SQL, e.Message());
        }
    }
}

void TBRELKAdresarOds::rozbal(const QModelIndex& i)
{
    if (!i.isValid())
        return;
    // The view fetches children only when it lays out; the rows are wanted now.
    if (m_model.canFetchMore(i))
        m_model.fetchMore(i);
    // Expands after the fetch, so the logo rows are already in the model.
    tvStrom->expand(i);
}

QString TBRELKAdresarOds::TextStavu() const
{
    return lStav->text();
}

void TBRELKAdresarOds::PrepniRazeni()
{
    // Sets m_nacteno, so a first show after this does not call nacti.
    m_model.SetSestupne(!m_model.Sestupne());
    m_nacteno = true;
    tvStrom->header()->setSortIndicator(TOdesilateleModel::sFirma,
                                        m_model.Sestupne() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TBRELKAdresarOds::chyba(const QString& titulek, const QString& text)
{
    GetLog().Error(kres::logtags::BRELK, text);
    QMessageBox::critical(this, titulek, text);
}

QList<QPersistentModelIndex> TBRELKAdresarOds::vybraneRadky() const
{
    // One index per selected row (column 0); with no selection the current row is used.
    QModelIndexList rows = tvStrom->selectionModel()->selectedRows(0);
    if (rows.isEmpty() && tvStrom->currentIndex().isValid())
        rows << tvStrom->currentIndex().sibling(tvStrom->currentIndex().row(), 0);
    // In the order the user sees them.
    auto klic = [this](const QModelIndex& i) {
        // The key is (sender row, logo row or -1): sender 2 gives (2,-1), its second logo (2,1),
        // sender 3 gives (3,-1), so each sender sorts before its logos.
        const QModelIndex top = m_model.JeLogo(i) ? i.parent() : i;
        return std::make_pair(top.row(), m_model.JeLogo(i) ? i.row() : -1);
    };
    std::sort(rows.begin(), rows.end(),
              [&](const QModelIndex& a, const QModelIndex& b) { return klic(a) < klic(b); });
    QList<QPersistentModelIndex> out;
    for (const QModelIndex& i : rows)
        out << QPersistentModelIndex(i);
    return out;
}

void TBRELKAdresarOds::PridatOdesilatele()
{
    // The country list is empty because sender mode hides the combo.
    TBRELKAdresa dlg(TBRELKAdresa::Rezim::Odesilatel, {}, this);
    dlg.setWindowTitle(QStringLiteral("Odesílatel - nový záznam"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    qint64 id = 0;
    try {
        id = kres::addr::VlozOdesilatele(*m_env.conn, dlg.Pole());
    } catch (const TDbError& e) {
        GetLog().Error(kres::logtags::SQL, e.Message());
        QMessageBox::critical(this, QStringLiteral("Chyba"), QStringLiteral("Chyba při ukládání dat"));
        return;
    }
    // The model is told of the new id instead of reloading, and the new row becomes current.
    m_model.PridanOdesilatel(id);
    const QModelIndex i = m_model.IndexOdesilatele(id);
    tvStrom->setCurrentIndex(i);
    tvStrom->scrollTo(i);
}

void TBRELKAdresarOds::PridatLogo()
{
    QList<qint64> odesilatele;
    for (const QPersistentModelIndex& i : vybraneRadky()) {
        const qint64 id = m_model.Odesilatel(i).Odesilatele_id;
        // Zero ids are skipped and repeats dropped, so each sender gets at most one file prompt.
        if (id && !odesilatele.contains(id))
            odesilatele << id;
    }
    for (qint64 id : odesilatele) {
        // With no picker, or when the user cancels, that sender is skipped.
        const QString soubor = m_vyberSouboru ? m_vyberSouboru() : QString();
        if (soubor.isEmpty())
            continue;
        const kres::addr::TVysledekLoga r = kres::addr::PridejLogo(*m_env.conn, m_env.logoDir, id, soubor);
        // A non-empty error text means failure; it is reported and the next sender is still
        // handled.
        if (!r.chyba.isEmpty()) {
            chyba(QStringLiteral("Chyba"), r.chyba);
            continue;
        }
        // The model gets the new logo and the sender is expanded to show it.
        m_model.PridanoLogo(r.logo);
        rozbal(m_model.IndexOdesilatele(id));
    }
}

void TBRELKAdresarOds::Opravit()
{
    for (const QPersistentModelIndex& i : vybraneRadky()) {
        // Logos are skipped; each selected sender opens its own edit dialog in turn, and
        // cancelling one skips only that one.
        if (!i.isValid() || m_model.JeLogo(i))
            continue;
        const TODSData d = m_model.Odesilatel(i);
        if (!d.Odesilatele_id)
            continue;
        TBRELKAdresa dlg(TBRELKAdresa::Rezim::Odesilatel, {}, this);
        dlg.setWindowTitle(QStringLiteral("Odesílatelé - oprava záznamu"));
        // Senders have no salutation or country, so those fields stay empty.
        TAdresaPole p;
        p.firma = d.Firma;
        p.osoba = d.Osoba;
        p.ulice = d.Ulice;
        p.cp = d.CP;
        p.co = d.CO;
        p.obec = d.Obec;
        p.psc = d.PSC;
        dlg.SetPole(p);
        if (dlg.exec() != QDialog::Accepted)
            continue;
        try {
            kres::addr::UlozOdesilatele(*m_env.conn, d.Odesilatele_id, dlg.Pole());
            // The model refreshes this sender only after a successful write.
            m_model.ZmenenOdesilatel(d.Odesilatele_id);
        } catch (const TDbError& e) {
            chyba(QStringLiteral("Chyba při ukládání do DB"), e.Message());
        }
    }
}

void TBRELKAdresarOds::Vymazat()
{
    QList<QPersistentModelIndex> rows = vybraneRadky();
    // Reverse display order: each sender's selected logos come before the sender itself.
    std::reverse(rows.begin(), rows.end());
    for (const QPersistentModelIndex& i : rows) {
        if (!i.isValid())
            continue; // went with its sender
        const bool logo = m_model.JeLogo(i);
        const TODSData ods = m_model.Odesilatel(i);
        const TODSData lg = logo ? m_model.Logo(i) : TODSData{};
        // The question names the sender's firm for a logo; for a sender it names the firm, or the
        // person when the firm is empty.
        const QString co = logo ? QStringLiteral("logo odesílatele ") + ods.Firma
                                : (ods.Firma.isEmpty() ? ods.Osoba : ods.Firma);
        // Each row is asked about on its own, and answering No ends the whole deletion, leaving
        // the remaining rows.
        if (QMessageBox::question(this, QStringLiteral("Dotaz"),
                                  QStringLiteral("Opravdu chcete smazat záznam: ") + co,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        try {
            if (logo) {
                // The logo folder is passed along with the id.
                kres::addr::SmazLogo(*m_env.conn, m_env.logoDir, lg.Logo_id);
                m_model.OdebranoLogo(ods.Odesilatele_id, lg.Logo_id);
            } else {
                kres::addr::SmazOdesilatele(*m_env.conn, m_env.logoDir, ods.Odesilatele_id);
                m_model.OdebranOdesilatel(ods.Odesilatele_id);
            }
        } catch (const TDbError& e) {
            chyba(QStringLiteral("Chyba při ukládání do DB"), e.Message());
            // A database error stops the remaining deletions.
            return;
        }
    }
}

void TBRELKAdresarOds::Import()
{
    TImportAdres dlg(m_env, this);
    // The import goes into the senders table, and the whole tree is reloaded afterwards.
    dlg.Inicializace(QStringLiteral("odesilatele"), QStringLiteral("odesilatele_id"));
    dlg.exec();
    nacti();
}

void TBRELKAdresarOds::Dvojklik(const QModelIndex& i)
{
    if (!i.isValid())
        return;
    switch (m_model.Rezim()) {
    case TRezimOds::VyberAdresy:
        if (!m_model.JeLogo(i)) {
            const TODSData d = m_model.Odesilatel(i);
            // The result is reset first, so only the id and the address fields carry values.
            m_odsData = {};
            m_odsData.Odesilatele_id = d.Odesilatele_id;
            m_odsData.Firma = d.Firma;
            m_odsData.Osoba = d.Osoba;
            m_odsData.Ulice = d.Ulice;
            m_odsData.CP = d.CP;
            m_odsData.CO = d.CO;
            m_odsData.Obec = d.Obec;
            m_odsData.PSC = d.PSC;
            accept();
        }
        break;
    case TRezimOds::VyberLoga:
        if (m_model.JeLogo(i)) {
            // A file name within the logo folder.
            m_logoSoubor = m_model.Logo(i).Logo_soubor;
            accept();
        }
        break;
    case TRezimOds::Sprava:
        if (!m_model.JeLogo(i)) {
            // The selection becomes this row alone, so Opravit, which works on the selection,
            // edits only it.
            tvStrom->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
            Opravit();
        }
        break;
    }
}

bool TBRELKAdresarOds::eventFilter(QObject* o, QEvent* e)
{
    if (o == tvStrom->viewport()) {
        if (e->type() == QEvent::ToolTip) {
            auto* he = static_cast<QHelpEvent*>(e);
            const QModelIndex i = tvStrom->indexAt(he->pos());
            // Only the Osoba cell of a logo row gets the preview.
            if (m_model.JeLogo(i) && i.column() == TOdesilateleModel::sOsoba) {
                const TODSData logo = m_model.Logo(i);
                const QImage nahled = m_model.nahled(logo);
                // Without a thumbnail the event falls through: the preview is hidden and the
                // normal tooltip handling runs.
                if (!nahled.isNull()) {
                    // The hint shows the thumbnail at double size, drawn from the file for sharpness.
                    QImage velky;
                    // The file gives the sharper image; with no path or a failed load the
                    // thumbnail is scaled instead, so a 60x30 thumbnail becomes at most 120x60
                    // with its aspect kept.
                    const QString cesta = CestaLoga(m_env.logoDir, logo.Logo_soubor);
                    if (!cesta.isEmpty())
                        velky.load(cesta);
                    const QSize cil = nahled.size() * 2;
                    velky = velky.isNull() ? nahled.scaled(cil, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                           : velky.scaled(cil, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    if (!m_nahled) {
                        // Created once as a tooltip-style child of the dialog and reused for every
                        // logo.
                        m_nahled = new QLabel(this, Qt::ToolTip);
                        m_nahled->setStyleSheet(
                            QStringLiteral("border: 1px solid #808080; background: white;"));
                    }
                    m_nahled->setPixmap(QPixmap::fromImage(velky));
                    m_nahled->adjustSize();
                    // Placed 16 pixels right of and below the cursor.
                    m_nahled->move(he->globalPos() + QPoint(16, 16));
                    m_nahled->show();
                    // Consumed, so no standard tooltip appears as well.
                    return true;
                }
            }
            if (m_nahled)
                m_nahled->hide();
        } else if (m_nahled && m_nahled->isVisible()) {
            // The preview hides when the mouse leaves the viewport, a button is pressed, or the
            // mouse moves onto a row that is not a logo.
            const bool pryc =
                e->type() == QEvent::Leave || e->type() == QEvent::MouseButtonPress ||
                (e->type() == QEvent::MouseMove &&
                 !m_model.JeLogo(tvStrom->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint())));
            if (pryc)
                m_nahled->hide();
        }
    }
    return QDialog::eventFilter(o, e);
}
