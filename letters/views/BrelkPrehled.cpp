/*
 * Shows the shipment overview: a filter group, a table over TPrehledModel, and a context menu of
 * actions on the selected or ticked rows. The three text filters on one side, and the dates and
 * category on the other, clear each other. m_meniFiltr keeps these programmatic changes from
 * cascading. Zobraz turns the filter into a query condition for the current user and loads the
 * model; sorting state is kept on the page and reset after each load. Online actions first pass
 * through PrihlasenOnline. Dialogs, file pickers, file opening and the modal run of the download
 * dialog are reached only through the std::function members set in the constructor.
 */
#include "letters/views/BrelkPrehled.h"

#include "core/DatModule.h"
#include "core/OnlineLogin.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "letters/BrelkStorno.h"
#include "letters/PrehledModel.h"
#include "letters/Vyplatne.h"
#include "letters/views/BrelkPodListek.h"
#include "platform/Desktop.h"
#include "platform/FileUtils.h"
#include "reports/views/TiskReport.h"
#include "server/views/Prihlaseni.h"
#include "ui/views/FileDialogs.h"
#include "ui/views/StavZasilky.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kres::letters;

// The posting-number column's header carries a box that ticks every row
// that can have a receipt; clicking the other headers sorts.
class TPrehledZahlavi : public QHeaderView
{
public:
    // The table's own sorting is not enabled; the page sorts the model itself when a section is
    // clicked.
    explicit TPrehledZahlavi(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setSortIndicatorShown(true);
    }
    // Only stores the tri-state and repaints; the state comes from the model, and no signal is
    // emitted.
    void Nastav(Qt::CheckState s)
    {
        m_stav = s;
        viewport()->update();
    }
    // Receives the state requested by a click: true to tick all rows, false to untick them.
    std::function<void(bool)> prepnuto;

protected:
    // The square's side is the style's checkbox height, limited to the section height minus 2.
    // With a 16-pixel checkbox and a 22-pixel section, it is 16 wide, 4 pixels from the left edge
    // and 3 from the top.
    QRect Box(const QRect& section) const
    {
        QStyleOptionButton o;
        const QSize sz = style()->sizeFromContents(QStyle::CT_CheckBox, &o, QSize(), this);
        const int side = qMin(sz.height(), section.height() - 2);
        return QRect(section.x() + 4, section.y() + (section.height() - side) / 2, side, side);
    }
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        // Other sections are painted by the base class between save and restore, so painter
        // changes made there do not leak into the next section.
        if (logicalIndex != TPrehledModel::sPodCislo) {
            p->save();
            QHeaderView::paintSection(p, rect, logicalIndex);
            p->restore();
            return;
        }
        // The caption moves right of the box.
        QStyleOptionHeader h;
        initStyleOption(&h);
        h.rect = rect;
        h.section = logicalIndex;
        h.text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        h.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        const QRect box = Box(rect);
        p->save();
        style()->drawControl(QStyle::CE_HeaderSection, &h, p, this);
        // The caption starts 10 pixels right of the box so the two do not overlap.
        h.rect = rect.adjusted(box.width() + 10, 0, 0, 0);
        style()->drawControl(QStyle::CE_HeaderLabel, &h, p, this);
        p->restore();
        QStyleOptionButton o;
        o.rect = box;
        // A partly ticked model shows the style's no-change mark.
        o.state = QStyle::State_Enabled | (m_stav == Qt::Checked            ? QStyle::State_On
                                           : m_stav == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                                            : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, p, this);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press on this section is not passed to the base class, so that column neither sorts
        // nor emits sectionClicked. From Unchecked or PartiallyChecked a click ticks everything;
        // from Checked it unticks.
        if (logicalIndexAt(e->position().toPoint()) == TPrehledModel::sPodCislo) {
            if (prepnuto)
                prepnuto(m_stav != Qt::Checked);
            return;
        }
        QHeaderView::mousePressEvent(e);
    }

private:
    Qt::CheckState m_stav = Qt::Unchecked;
};

// The owner is unused. The form is created without a parent and placed into the tab by
// EmbedAsSubform.
TBrelkPrehled* TBrelkPrehled::CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm,
                                              TSqlDataModule& sql)
{
    Q_UNUSED(owner);
    auto* form = new TBrelkPrehled(dm, sql);
    EmbedAsSubform(form, tab);
    return form;
}

TBrelkPrehled::TBrelkPrehled(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql)
{
    setObjectName(QStringLiteral("BrelkPrehled"));
    m_prihlas = [this] { TPrihlaseni::Execute(m_dm, m_sql, window()); };
    m_stavZasilky = [this](const QString& cislo) { TStavZasilky::Execute(m_dm, cislo, window()); };
    m_souborListku = [this](const QString& navrh) {
        return TFileDialogs::GetSaveFileName(this, QStringLiteral("Uložit podací lístek"), navrh,
                                             QStringLiteral("PDF (*.pdf)"));
    };
    m_slozkaListku = [this](const QString& start) {
        return TFileDialogs::GetExistingDirectory(
            this, QStringLiteral("Výběr cesty, pro uložení PDF souborů"), start);
    };
    // Runs the download dialog modally; Stahni reads its result code.
    m_stahovani = [](TBrelkPodListek& dlg) { return dlg.exec(); };
    m_otevri = [](const QString& path) { kres::platform::OpenWithSystem(path); };

    auto* lay = new QVBoxLayout(this);
    VytvorFiltr(lay);

    m_model = new TPrehledModel(m_sql.FDCon(), this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdPrehled"));
    m_zahlavi = new TPrehledZahlavi(m_grid);
    m_grid->setHorizontalHeader(m_zahlavi);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // One width per model column; the loop reads sPocet entries from this array.
    const int sirky[] = {100, 150, 130, 120, 150, 90, 90, 260, 140};
    for (int i = 0; i < TPrehledModel::sPocet; ++i)
        m_grid->setColumnWidth(i, sirky[i]);
    m_zahlavi->setStretchLastSection(true);
    lay->addWidget(m_grid, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_pocet = new QLabel(this);
    m_pocet->setObjectName(QStringLiteral("lblPocet"));
    // The label only starts as Offline or Online; afterwards only a successful PrihlasenOnline
    // changes it, to Online.
    m_stav = new QLabel(m_dm.IsOfflineMode() ? QStringLiteral("Offline") : QStringLiteral("Online"), this);
    m_stav->setObjectName(QStringLiteral("lblStav"));
    status->addWidget(m_pocet, 1);
    status->addPermanentWidget(m_stav);
    lay->addWidget(status);

    m_menu = new QMenu(this);
    m_actKopirovat =
        m_menu->addAction(QStringLiteral("Kopírovat do schránky"), this, &TBrelkPrehled::KopirovatDoSchranky);
    m_actKosik = m_menu->addAction(QStringLiteral("Zobrazit košík"), this, &TBrelkPrehled::ZobrazitKosik);
    m_menu->addSeparator();
    m_actListek = m_menu->addAction(QStringLiteral("Stáhnout podací lístek"), this,
                                    &TBrelkPrehled::StahnoutPodaciListek);
    m_actListky = m_menu->addAction(QStringLiteral("Stáhnout vybrané podací lístky"), this,
                                    &TBrelkPrehled::StahnoutVybranePodaciListky);
    m_menu->addSeparator();
    m_actStav = m_menu->addAction(QStringLiteral("Informace o zásilce v poštovní přepravě"), this,
                                  &TBrelkPrehled::InformaceOZasilce);
    m_menu->addSeparator();
    m_actStorno = m_menu->addAction(QStringLiteral("Storno zásilky"), this, &TBrelkPrehled::StornoZasilky);
    // Action states are recomputed each time the menu is about to show, from the selection at that
    // moment.
    connect(m_menu, &QMenu::aboutToShow, this, &TBrelkPrehled::AktualizujMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_grid->viewport()->mapToGlobal(pos)); });

    // The header has flipped its indicator before it reports the click, so
    // the order in force is kept here, not read back from it.
    connect(m_zahlavi, &QHeaderView::sectionClicked, this, [this](int section) {
        // A second click on the sorted column reverses the order, while another column starts
        // ascending. Clicking column 2 three times gives ascending, descending, ascending.
        if (section != TPrehledModel::sPodCislo) {
            m_razeniSmer = m_razeniSloupec == section && m_razeniSmer == Qt::AscendingOrder
                               ? Qt::DescendingOrder
                               : Qt::AscendingOrder;
            m_razeniSloupec = section;
            m_model->sort(section, m_razeniSmer);
        }
        // Also runs for unsorted clicks, so the indicator always shows the order the page holds.
        m_zahlavi->setSortIndicator(m_razeniSloupec, m_razeniSmer);
    });
    ZrusRazeni();
    // The model answers a change of ticks with ZaskrtnutiZmeneno, which feeds its overall state
    // back into the header box.
    m_zahlavi->prepnuto = [this](bool on) { m_model->ZaskrtniVse(on); };
    connect(m_model, &TPrehledModel::ZaskrtnutiZmeneno, this,
            [this] { m_zahlavi->Nastav(m_model->StavVse()); });
    connect(m_model, &TPrehledModel::PocetZmenen, this, &TBrelkPrehled::ZobrazPocet);
    ZobrazPocet();
    // Run once here so the actions are in a consistent state before the menu has ever been shown.
    AktualizujMenu();
}

TBrelkPrehled::~TBrelkPrehled() = default;

void TBrelkPrehled::VytvorFiltr(QLayout* lay)
{
    auto* box = new QGroupBox(QStringLiteral("Filtr"), this);
    auto* g = new QGridLayout(box);
    const QDate dnes = QDate::currentDate();
    // Both date bounds start ticked, covering the last seven days up to today.
    auto datum = [&](QCheckBox*& zap, QDateEdit*& edit, const QString& text, const QDate& d,
                     const char* jmeno) {
        zap = new QCheckBox(text, box);
        zap->setChecked(true);
        edit = new QDateEdit(d, box);
        edit->setObjectName(QLatin1String(jmeno));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // Changing a date, or ticking or unticking its box, clears the three text filters.
        connect(zap, &QCheckBox::toggled, this, &TBrelkPrehled::ZmenaDataNeboKategorie);
        connect(edit, &QDateEdit::dateChanged, this, &TBrelkPrehled::ZmenaDataNeboKategorie);
    };
    datum(m_odZap, m_od, QStringLiteral("Datum od"), dnes.addDays(-7), "dtOd");
    datum(m_doZap, m_do, QStringLiteral("Datum do"), dnes, "dtDo");
    m_kategorie = new QComboBox(box);
    m_kategorie->setObjectName(QStringLiteral("cbKategorie"));
    m_kategorie->setMinimumWidth(220);
    // The combo is filled before currentIndexChanged is connected, so loading it clears nothing.
    NactiKategorie();
    connect(m_kategorie, &QComboBox::currentIndexChanged, this, &TBrelkPrehled::ZmenaDataNeboKategorie);

    // Only textEdited, meaning user typing, triggers the clearing; Enter in any field runs the
    // query.
    auto pole = [&](QLineEdit*& e, const char* jmeno, int delka) {
        e = new QLineEdit(box);
        e->setObjectName(QLatin1String(jmeno));
        e->setMaxLength(delka);
        e->setClearButtonEnabled(true);
        connect(e, &QLineEdit::textEdited, this, [this, e] { ZadaniTextu(e); });
        connect(e, &QLineEdit::returnPressed, this, &TBrelkPrehled::RzBtnZobrazClick);
    };
    pole(m_kod, "edKod", 50);
    pole(m_podCislo, "edPodCislo", 20);
    pole(m_kosik, "edKosik", 20);

    g->addWidget(m_odZap, 0, 0);
    g->addWidget(m_od, 0, 1);
    g->addWidget(m_doZap, 0, 2);
    g->addWidget(m_do, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Kategorie výplatného"), box), 0, 4);
    g->addWidget(m_kategorie, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("Kód objednávky"), box), 1, 0);
    g->addWidget(m_kod, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Podací číslo"), box), 1, 2);
    g->addWidget(m_podCislo, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Číslo košíku"), box), 1, 4);
    g->addWidget(m_kosik, 1, 5);

    m_btnZobraz = new QPushButton(QStringLiteral("Zobraz přehled"), box);
    m_btnZobraz->setObjectName(QStringLiteral("RzBtnZobraz"));
    m_btnZobraz->setDefault(true);
    connect(m_btnZobraz, &QPushButton::clicked, this, &TBrelkPrehled::RzBtnZobrazClick);
    m_btnTisk = new QToolButton(box);
    m_btnTisk->setObjectName(QStringLiteral("btnTisk"));
    m_btnTisk->setPopupMode(QToolButton::MenuButtonPopup);
    m_btnTisk->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* tiskMenu = new QMenu(m_btnTisk);
    QAction* tisk1 =
        tiskMenu->addAction(QStringLiteral("Tisk přehledu"), this, [this] { Tisk(TPrehledSablona::Tisk1); });
    tiskMenu->addAction(QStringLiteral("Tisk přehledu / košík"), this,
                        [this] { Tisk(TPrehledSablona::Tisk2); });
    m_btnTisk->setMenu(tiskMenu);
    // The button's main part prints with the first template, and its menu offers both templates.
    m_btnTisk->setDefaultAction(tisk1);
    g->addWidget(m_btnZobraz, 0, 7);
    g->addWidget(m_btnTisk, 1, 7);
    g->setColumnStretch(6, 1);
    lay->addWidget(box);
}

// "vše" with value -1 is always the first item. Categories are added only when the database
// version is at least kMinVerzeKategorii.
void TBrelkPrehled::NactiKategorie()
{
    m_kategorie->addItem(QStringLiteral("vše"), -1);
    if (m_sql.GetVersionDBInt() < kMinVerzeKategorii)
        return;
    TItemList list;
    m_sql.vratVyplatneKategorie(list);
    for (const TListItem& i : list)
        m_kategorie->addItem(i.text, i.value);
}

void TBrelkPrehled::ZmenaDataNeboKategorie()
{
    // Returns while ZadaniTextu or ZobrazitKosik are setting the controls. Otherwise their
    // setChecked calls would land here and clear the text those methods keep.
    if (m_meniFiltr)
        return;
    m_meniFiltr = true;
    m_kod->clear();
    m_podCislo->clear();
    m_kosik->clear();
    m_meniFiltr = false;
}

// Typing in one text field unticks both dates, resets the category to "vše" and clears the other
// two fields. The query then filters by that single text only.
void TBrelkPrehled::ZadaniTextu(QLineEdit* pole)
{
    if (m_meniFiltr)
        return;
    m_meniFiltr = true;
    m_odZap->setChecked(false);
    m_doZap->setChecked(false);
    m_kategorie->setCurrentIndex(0);
    for (QLineEdit* e : {m_kod, m_podCislo, m_kosik})
        if (e != pole)
            e->clear();
    m_meniFiltr = false;
}

TPrehledFiltr TBrelkPrehled::Filtr() const
{
    TPrehledFiltr f;
    f.kodObjednavky = m_kod->text();
    f.podaciCislo = m_podCislo->text();
    f.cisloKosiku = m_kosik->text();
    if (m_odZap->isChecked())
        f.datumOd = m_od->date();
    if (m_doZap->isChecked())
        f.datumDo = m_do->date();
    // An item without valid data counts as -1, the same as "vše".
    f.kategorie = m_kategorie->currentData().isValid() ? m_kategorie->currentData().toInt() : -1;
    return f;
}

void TBrelkPrehled::RzBtnZobrazClick()
{
    // The condition also carries the current user. Sorting is reset even when loading fails.
    const TPrehledPodminka p = Filtr().Podminka(m_dm.dataApl.User.str());
    if (!m_model->Nacti(p))
        Zprava(TZprava::Chyba, QStringLiteral("Chyba"),
               QStringLiteral("Přehled zásilek se nepodařilo načíst: ") + m_model->PosledniChyba());
    ZrusRazeni();
}

void TBrelkPrehled::ZobrazPocet()
{
    m_pocet->setText(QStringLiteral("Počet zásilek: ") + QString::number(m_model->rowCount()));
}

QString TBrelkPrehled::CountText() const
{
    return m_pocet->text();
}

QString TBrelkPrehled::StatusText() const
{
    return m_stav->text();
}

// Every message goes through UkazZpravu with m_zpravy; the returned bool is the answer to a
// question.
bool TBrelkPrehled::Zprava(TZprava druh, const QString& titulek, const QString& text)
{
    return UkazZpravu(this, m_zpravy, druh, titulek, text);
}

// The current row wins if it is selected. Otherwise the first entry of selectedRows is used, and
// -1 means nothing is selected.
int TBrelkPrehled::VybranyRadek() const
{
    const QModelIndex i = m_grid->currentIndex();
    if (i.isValid() && m_grid->selectionModel()->isRowSelected(i.row(), {}))
        return i.row();
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Everything is disabled first and then enabled case by case. Copying needs only a selected row.
// Basket and cancellation also need a non-empty model. Receipt and tracking need a non-blank
// posting number. The multi-download depends only on ticked rows, not on the selection.
void TBrelkPrehled::AktualizujMenu()
{
    for (QAction* a : {m_actKosik, m_actListek, m_actListky, m_actStav, m_actStorno})
        a->setEnabled(false);
    const int row = VybranyRadek();
    m_actKopirovat->setEnabled(row >= 0);
    if (m_model->rowCount() > 0) {
        m_actKosik->setEnabled(row >= 0);
        m_actStorno->setEnabled(row >= 0);
    }
    if (row >= 0 && !m_model->Radek(row).pPodCislo.trimmed().isEmpty()) {
        m_actListek->setEnabled(true);
        m_actStav->setEnabled(true);
    }
    m_actListky->setEnabled(m_model->PocetZaskrtnutych() > 0);
}

void TBrelkPrehled::KopirovatDoSchranky()
{
    const int row = VybranyRadek();
    if (row >= 0)
        QGuiApplication::clipboard()->setText(m_model->Radek(row).TextDoSchranky());
}

// The current condition is built before the model is replaced, so an empty basket result can
// reload what was listed before. Only a non-empty result rewrites the filter controls, under the
// guard, to show the basket number alone.
void TBrelkPrehled::ZobrazitKosik()
{
    const int row = VybranyRadek();
    if (row < 0)
        return;
    const QString kosik = m_model->Radek(row).pIdKosik.trimmed();
    if (kosik.isEmpty())
        return;
    const TPrehledPodminka dosud = Filtr().Podminka(m_dm.dataApl.User.str());
    m_model->Nacti(PodminkaKosiku(kosik, m_dm.dataApl.User.str()));
    if (m_model->rowCount() == 0) {
        m_model->Nacti(dosud);
        return;
    }
    m_meniFiltr = true;
    m_kosik->setText(kosik);
    m_odZap->setChecked(false);
    m_doZap->setChecked(false);
    m_kod->clear();
    m_podCislo->clear();
    m_kategorie->setCurrentIndex(0);
    m_meniFiltr = false;
    ZrusRazeni();
}

// An indicator of -1 hides the arrow, and the next click on any column starts ascending.
void TBrelkPrehled::ZrusRazeni()
{
    // A new query lists in the query's order.
    m_razeniSloupec = -1;
    m_razeniSmer = Qt::AscendingOrder;
    m_zahlavi->setSortIndicator(-1, Qt::AscendingOrder);
}

void TBrelkPrehled::Tisk(TPrehledSablona sablona)
{
    // Prints what the last query listed.
    if (!m_model->Nacteno())
        return;
    const QList<TPrehledData> rows = m_model->VsechnyRadky();
    TCena celkem;
    // The total and the item count cover every loaded row, whether or not it is selected or
    // ticked. The dates are read from the edits.
    for (const TPrehledData& d : rows)
        celkem += d.pCenaN;
    TPrehledTisk t;
    t.SetCenaCelkem(celkem);
    t.SetPocetKusu(QString::number(rows.size()));
    t.SetDatumOd(m_od->date().toString(QStringLiteral("dd.MM.yyyy")));
    t.SetDatumDo(m_do->date().toString(QStringLiteral("dd.MM.yyyy")));
    TTiskReport::Of(window()).Preview(t.Dokument(sablona, rows), this);
}

bool TBrelkPrehled::PrihlasenOnline()
{
    // NotLoggedIn returns silently, Offline warns first, and only Online marks the status label.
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
    m_stav->setText(QStringLiteral("Online"));
    return true;
}

void TBrelkPrehled::InformaceOZasilce()
{
    const int row = VybranyRadek();
    if (row < 0)
        return;
    const QString cislo = m_model->Radek(row).pPodCislo.trimmed();
    if (cislo.isEmpty() || !PrihlasenOnline())
        return;
    m_stavZasilky(cislo);
}

void TBrelkPrehled::OtevriSoubor(const QString& path)
{
    m_otevri(path);
}

// The dialog lives on the stack for this one run. bezChyb reports whether the dialog showed no
// error, and the return value whether it was accepted.
bool TBrelkPrehled::Stahni(const QString& pathSave, const QStringList& cisla, bool* bezChyb)
{
    TBrelkPodListek dlg(m_dm, this);
    dlg.SetPathSave(pathSave);
    for (const QString& c : cisla)
        dlg.AddRRListItem(c);
    const int r = m_stahovani(dlg);
    if (bezChyb)
        *bezChyb = dlg.StavPodCisla();
    return r == QDialog::Accepted;
}

// If a file named after the posting number already exists in the remembered folder, it offers to
// open that file instead of downloading. For number N that file is N.pdf.
void TBrelkPrehled::StahnoutPodaciListek()
{
    const int row = VybranyRadek();
    if (row < 0)
        return;
    const QString cislo = m_model->Radek(row).pPodCislo.trimmed();
    if (cislo.isEmpty() || !PrihlasenOnline())
        return;
    TOptions& o = m_dm.xmloptions();
    const QString nazev = cislo + QStringLiteral(".pdf");
    const QString hotovy = kres::platform::FileInFolder(o.PdfPList(), nazev);
    if (!o.PdfPList().isEmpty() && !hotovy.isEmpty() && QFileInfo(hotovy).isFile()) {
        if (Zprava(TZprava::Dotaz, QStringLiteral("Dotaz"),
                   QStringLiteral("Přejete si otevřít podací lístek ") + cislo))
            OtevriSoubor(hotovy);
        return;
    }
    const QString start = o.PdfPList().isEmpty() ? QDir::homePath() : o.PdfPList();
    const QString cil = m_souborListku(QDir(start).filePath(nazev));
    if (cil.isEmpty())
        return;
    // The chosen file's folder becomes the remembered folder before the download starts, even if
    // the download then fails.
    o.SetPdfPList(QFileInfo(cil).absolutePath());
    bool bezChyb = false;
    // Offers to open the file only when the dialog was accepted and showed no error.
    if (Stahni(cil, {cislo}, &bezChyb) && bezChyb &&
        Zprava(TZprava::Dotaz, QStringLiteral("Dotaz"),
               QStringLiteral("Přejete si otevřít podací lístek ") + cislo))
        OtevriSoubor(cil);
}

void TBrelkPrehled::StahnoutVybranePodaciListky()
{
    // Works on ticked rows, not on the selection, and needs at least one.
    const QStringList cisla = m_model->ZaskrtnutaCisla();
    if (cisla.isEmpty() || !PrihlasenOnline())
        return;
    TOptions& o = m_dm.xmloptions();
    const QString slozka = m_slozkaListku(o.PdfPList().isEmpty() ? QDir::homePath() : o.PdfPList());
    if (slozka.isEmpty())
        return;
    // The chosen folder is remembered before the download starts.
    o.SetPdfPList(slozka);
    if (Stahni(slozka, cisla, nullptr))
        Zprava(TZprava::Informace, QStringLiteral("Informace"),
               QStringLiteral("Stahování podacích lístků bylo ukončeno"));
}

void TBrelkPrehled::StornoZasilky()
{
    QList<int> rows;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        rows.append(i.row());
    // Rows are handled in ascending order. The question and the login come once for all rows.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    if (!Zprava(TZprava::Dotaz, QStringLiteral("Dotaz"), QStringLiteral("Opravdu chcete stornovat zásilku?")))
        return;
    if (!PrihlasenOnline())
        return;
    // While Proved waits, events keep being processed and the page can be destroyed. The QPointer
    // check then leaves before touching any member.
    const QPointer<TBrelkPrehled> self(this);
    for (int row : rows) {
        // A fresh TBrelkStorno is used per row, with the shipment code read from that row.
        TBrelkStorno storno(m_dm, m_sql);
        storno.SetIdOrder(m_model->Radek(row).pKodZasilky);
        // The page waits for the answer; the window keeps painting meanwhile.
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TBrelkStornoRun beh(storno);
        const bool ok = beh.Proved();
        QApplication::restoreOverrideCursor();
        if (!self)
            return;
        setEnabled(true);
        // A run that fails moves on to the next row without a message.
        if (!ok)
            continue;
        if (storno.Zruseno()) {
            // Updates only the model's row and repaints it; the query is not reloaded.
            m_model->NastavKod(row, 46);
            m_grid->viewport()->update();
            Zprava(TZprava::Informace, QStringLiteral("Informace"),
                   storno.State() == TBrelkStorno::kStornovano ? QStringLiteral("Zásilka byla stornována")
                                                               : storno.StateCaption());
        } else {
            Zprava(TZprava::Informace, QStringLiteral("Informace"), storno.StateCaption());
        }
    }
}
