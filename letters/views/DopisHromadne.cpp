/*
 * Page for sending many letters at once. The user adds PDF letters and attachments shared by all
 * of them, chooses print sides, addressee and sender modes, category, kind, country, C4 envelope,
 * postal order and barcode, and then adds every letter to the basket. All state lives in m_logika.
 * TDopisyModel and TPrilohyModel show it and are refreshed after each change: Obnov when rows
 * change, ObnovHodnoty when only values do. PridatDoKosiku checks the input, takes the batch lock,
 * writes each letter's commands, runs TDlgExecuteXML over the new keys, then closes the batch and
 * keeps only the letters that were not written.
 */
#include "letters/views/DopisHromadne.h"

#include "addresses/AddressStore.h"
#include "addresses/views/AddressBooks.h"
#include "core/DatModule.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "letters/Kontroly.h"
#include "letters/VelmoraXml.h"
#include "letters/Vyplatne.h"
#include "letters/ZamekDavky.h"
#include "letters/views/BrelkPoukazka.h"
#include "letters/views/DlgExecuteXML.h"
#include "letters/views/DopisyModel.h"
#include "letters/views/DropTable.h"
#include "letters/views/PrilohyModel.h"
#include "pdf/views/BrelkNahledObalky.h"
#include "ui/views/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace kres::letters;

namespace {

// Makes a tool button with its text beside the icon; the tooltip is the trimmed label, since
// labels such as "Přidání dopisu " end in a space.
QToolButton* Tlacitko(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap ikona)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(text.trimmed());
    b->setIcon(parent->style()->standardIcon(ikona));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

} // namespace

TDopisHromadne* TDopisHromadne::CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm,
                                                TSqlDataModule& sql)
{
    // The form is created without a parent and EmbedAsSubform places it into tab.
    Q_UNUSED(owner);
    auto* form = new TDopisHromadne(dm, sql);
    EmbedAsSubform(form, tab);
    return form;
}

TDopisHromadne::TDopisHromadne(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql)
{
    setObjectName(QStringLiteral("DopisHromadne"));
    // Empty functions make SetPickers install the address-book dialogs.
    SetPickers({}, {}, {});
    try {
        fISOStaty = kres::addr::NactiISOStaty(m_sql.FDCon());
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("TDopisHromadne"));
        // If the country list cannot be loaded, the error is logged and only the home country is
        // offered, so cbStat is never empty.
        fISOStaty = {DomaciStat()};
    }

    // ---- letters
    QToolButton* pridatDopis =
        Tlacitko(this, "btnPridatDopis", QStringLiteral("Přidání dopisu "), QStyle::SP_FileDialogNewFolder);
    QToolButton* smazatOznacene =
        Tlacitko(this, "btnSmazatOznacene", QStringLiteral("Smazat označené"), QStyle::SP_TrashIcon);
    QToolButton* smazatChybne =
        Tlacitko(this, "btnSmazatChybne", QStringLiteral("Smazat chybné"), QStyle::SP_MessageBoxWarning);
    connect(pridatDopis, &QToolButton::clicked, this, &TDopisHromadne::PridejDopisyDialogem);
    connect(smazatOznacene, &QToolButton::clicked, this, &TDopisHromadne::SmazOznacene);
    connect(smazatChybne, &QToolButton::clicked, this, &TDopisHromadne::SmazChybne);

    m_dopisyModel = new TDopisyModel(m_logika, this);
    m_dopisy = new TDropTable(this);
    m_dopisy->setObjectName(QStringLiteral("vstDopisy"));
    m_dopisy->NastavJenPrazdneMisto(true);
    m_zahlavi = new TZaskrtavaciZahlavi(m_dopisy);
    m_dopisy->setHorizontalHeader(m_zahlavi);
    m_dopisy->setModel(m_dopisyModel);
    // The preview column has its own delegate; a click on it opens the envelope preview through
    // the clicked handler below.
    m_dopisy->setItemDelegateForColumn(TDopisyModel::sdNahled, new TNahledDelegate(m_dopisy));
    m_dopisy->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dopisy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dopisy->verticalHeader()->hide();
    m_dopisy->verticalHeader()->setDefaultSectionSize(22);
    m_dopisy->setColumnWidth(TDopisyModel::sdZaskrtnuti, 28);
    m_dopisy->setColumnWidth(TDopisyModel::sdPoradi, 60);
    m_dopisy->setColumnWidth(TDopisyModel::sdDokument, 260);
    m_dopisy->setColumnWidth(TDopisyModel::sdAdresat, 190);
    m_dopisy->setColumnWidth(TDopisyModel::sdListuStran, 90);
    m_dopisy->setColumnWidth(TDopisyModel::sdNahled, 100);
    m_dopisy->setColumnWidth(TDopisyModel::sdA4, 80);
    m_zahlavi->setSectionResizeMode(TDopisyModel::sdChyba, QHeaderView::Stretch);
    m_dopisy->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_dopisy, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Zrušit označení"), this, &TDopisHromadne::ZrusOznaceni);
        menu.exec(m_dopisy->viewport()->mapToGlobal(pos));
    });
    connect(m_dopisy, &TDropTable::SouboryPusteny, this, [this](const QStringList& p) { PridejDopisy(p); });
    // The header checkbox marks or unmarks every letter; ObnovHodnoty repaints values without
    // resetting the rows.
    connect(m_zahlavi, &TZaskrtavaciZahlavi::Prepnuto, this, [this](bool on) {
        m_logika.OznacVse(on);
        m_dopisyModel->ObnovHodnoty();
    });
    connect(m_zahlavi, &QHeaderView::sectionClicked, this, [this](int s) {
        // Only the order and document columns sort; clicks on other header sections are ignored.
        if (s == TDopisyModel::sdPoradi || s == TDopisyModel::sdDokument)
            Seradit(s);
    });
    connect(m_dopisy, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // The addressee cell opens the picker only in text mode; in the other modes a click on it
        // does nothing.
        if (i.column() == TDopisyModel::sdAdresat && m_logika.adrRezim == arText)
            VyberAdresata(i.row());
        else if (i.column() == TDopisyModel::sdNahled)
            UkazNahled(i.row());
    });

    // ---- attachments
    QToolButton* pridatPrilohu =
        Tlacitko(this, "btnPridatPrilohu", QStringLiteral("Přidání přílohy"), QStyle::SP_FileDialogNewFolder);
    QToolButton* odebratPrilohu =
        Tlacitko(this, "btnOdebratPrilohu", QStringLiteral("Odebrat ze seznamu"), QStyle::SP_TrashIcon);
    connect(pridatPrilohu, &QToolButton::clicked, this, &TDopisHromadne::PridejPrilohyDialogem);
    connect(odebratPrilohu, &QToolButton::clicked, this, &TDopisHromadne::OdeberPrilohy);
    m_prilohyModel = new TPrilohyModel(m_logika.prilohy, false, this);
    m_prilohy = new TDropTable(this);
    m_prilohy->setObjectName(QStringLiteral("lstvPrilohy"));
    m_prilohy->setModel(m_prilohyModel);
    m_prilohy->setItemDelegateForColumn(TPrilohyModel::skStrana, new TStranaDelegate(m_prilohy));
    m_prilohy->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_prilohy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_prilohy->verticalHeader()->hide();
    m_prilohy->verticalHeader()->setDefaultSectionSize(24);
    m_prilohy->setColumnWidth(TPrilohyModel::skZaskrtnuti, 28);
    m_prilohy->setColumnWidth(TPrilohyModel::skSoubor, 200);
    m_prilohy->setColumnWidth(TPrilohyModel::skListuStran, 90);
    m_prilohy->setColumnWidth(TPrilohyModel::skStrana, 120);
    m_prilohy->horizontalHeader()->setSectionResizeMode(TPrilohyModel::skChyba, QHeaderView::Stretch);
    connect(m_prilohy, &TDropTable::SouboryPusteny, this, &TDopisHromadne::PridejPrilohy);
    // The persistent side editor follows the current attachment row.
    connect(m_prilohy->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { OtevriEditorStrany(); });
    connect(m_prilohyModel, &TPrilohyModel::StranaZmenena, this, [this](int row, int side) {
        m_logika.NastavStranuPrilohy(row, side);
        // The whole row, columns 0 to skPocet-1, is repainted after the side changes, and the
        // letters are refreshed as well.
        Q_EMIT m_prilohyModel->dataChanged(m_prilohyModel->index(row, 0),
                                           m_prilohyModel->index(row, TPrilohyModel::skPocet - 1));
        m_dopisyModel->ObnovHodnoty();
    });

    // ---- settings
    auto* nastaveni = new QGroupBox(QStringLiteral("Nastavení zásilek"), this);
    cbStrana = new QComboBox(nastaveni);
    cbStrana->setObjectName(QStringLiteral("cbStrana"));
    cbStrana->addItems({QStringLiteral("Jednostranně"), QStringLiteral("Oboustranně")});
    cbAdresat = new QComboBox(nastaveni);
    cbAdresat->setObjectName(QStringLiteral("cbAdresat"));
    cbAdresat->addItems(
        {QStringLiteral("Adresát výřez"), QStringLiteral("Adresát pozice"), QStringLiteral("Adresát text")});
    cbOdesilatel = new QComboBox(nastaveni);
    cbOdesilatel->setObjectName(QStringLiteral("cbOdesilatel"));
    cbOdesilatel->addItems({QStringLiteral("Odesílatel výřez"), QStringLiteral("Odesílatel text"),
                            QStringLiteral("Odesílatel logo"), QStringLiteral("Odesílatel pozice")});
    auto* znovu = new QToolButton(nastaveni);
    znovu->setObjectName(QStringLiteral("btnVybratOdesilatele"));
    znovu->setText(QStringLiteral("…"));
    znovu->setToolTip(QStringLiteral("Vybrat odesílatele nebo logo znovu"));
    lblOdesilatel = new QLabel(nastaveni);
    lblOdesilatel->setObjectName(QStringLiteral("lblOdesilatel"));
    lblOdesilatel->setStyleSheet(QStringLiteral("color: #505050;"));
    cbKategorie = new QComboBox(nastaveni);
    cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
    cbKategorie->setMinimumContentsLength(26);
    cbKategorie->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDruh = new QComboBox(nastaveni);
    cbDruh->setObjectName(QStringLiteral("cbDruh"));
    cbDruh->setMinimumContentsLength(30);
    cbDruh->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbStat = new QComboBox(nastaveni);
    cbStat->setObjectName(QStringLiteral("cbStat"));
    cbStat->setToolTip(QStringLiteral("ISO kód státu"));
    for (int i = 0; i < fISOStaty.size(); ++i)
        cbStat->addItem(fISOStaty[i].nazev, i);
    chkC4 = new QCheckBox(QStringLiteral("Obálka C4"), nastaveni);
    chkC4->setObjectName(QStringLiteral("chkC4"));
    chkC4->setToolTip(QStringLiteral("Velká obálka pro dokumenty A4 bez složení papíru."));
    chkPoukazka = new QCheckBox(QStringLiteral("Poukázka"), nastaveni);
    chkPoukazka->setObjectName(QStringLiteral("chkPoukazka"));
    chkPoukazka->setToolTip(
        QStringLiteral("Přidání poštovní poukázky typu A. Poukázka bude tištěna na samostatném "
                       "listu v zásilce."));
    btnPoukazka = new QPushButton(QStringLiteral("Poukázka"), nastaveni);
    btnPoukazka->setObjectName(QStringLiteral("btnPoukazka"));
    btnPoukazka->setEnabled(false);
    edtCarovyKod = new QLineEdit(nastaveni);
    edtCarovyKod->setObjectName(QStringLiteral("edtCarovyKod"));
    edtCarovyKod->setMaxLength(20);
    edtCarovyKod->setToolTip(HintCarovyKod());

    // Each combo's index is passed on as the side or mode value, so the item order must follow the
    // values of the mode constants.
    connect(cbStrana, &QComboBox::currentIndexChanged, this, &TDopisHromadne::NastavStranu);
    connect(cbAdresat, &QComboBox::currentIndexChanged, this, &TDopisHromadne::NastavAdrRezim);
    connect(cbOdesilatel, &QComboBox::currentIndexChanged, this, &TDopisHromadne::NastavOdsRezim);
    connect(znovu, &QToolButton::clicked, this, &TDopisHromadne::VyberOdesilateleRezimu);
    connect(cbStat, &QComboBox::currentIndexChanged, this, [this] { ZmenaStatu(); });
    connect(cbKategorie, &QComboBox::currentIndexChanged, this,
            [this] { ZmenaKategorie(VybranyStat() ? *VybranyStat() : DomaciStat()); });
    connect(chkPoukazka, &QCheckBox::toggled, this, &TDopisHromadne::NastavPoukazku);
    connect(btnPoukazka, &QPushButton::clicked, this, &TDopisHromadne::OtevriPoukazku);

    auto* g = new QGridLayout(nastaveni);
    g->addWidget(new QLabel(QStringLiteral("Tisk"), nastaveni), 0, 0);
    g->addWidget(cbStrana, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Adresát"), nastaveni), 1, 0);
    g->addWidget(cbAdresat, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Odesílatel"), nastaveni), 2, 0);
    auto* odsRadek = new QHBoxLayout;
    odsRadek->addWidget(cbOdesilatel, 1);
    odsRadek->addWidget(znovu);
    g->addLayout(odsRadek, 2, 1);
    g->addWidget(lblOdesilatel, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Kategorie zásilky"), nastaveni), 0, 2);
    g->addWidget(cbKategorie, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Druh zásilky"), nastaveni), 1, 2);
    g->addWidget(cbDruh, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Stát"), nastaveni), 2, 2);
    g->addWidget(cbStat, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("Čárový kód"), nastaveni), 3, 2);
    g->addWidget(edtCarovyKod, 3, 3);
    auto* volby = new QHBoxLayout;
    volby->addWidget(chkC4);
    volby->addSpacing(12);
    volby->addWidget(chkPoukazka);
    volby->addWidget(btnPoukazka);
    volby->addStretch();
    g->addLayout(volby, 4, 0, 1, 4);
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 2);

    lblCelkem = new QLabel(QStringLiteral("Celkem: 0"), this);
    lblCelkem->setObjectName(QStringLiteral("lblCelkem"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbNacitani"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setMaximumWidth(220);
    m_progress->setTextVisible(false);
    // Shows the offline mode as it stood when the page was built; it is not updated later.
    lblStav = new QLabel(m_dm.IsOfflineMode() ? QStringLiteral("Offline") : QStringLiteral("Online"), this);
    lblStav->setObjectName(QStringLiteral("lblStav"));
    lblStav->setFrameShape(QFrame::StyledPanel);
    lblStav->setMinimumWidth(70);
    lblStav->setAlignment(Qt::AlignCenter);
    auto* kosik = new QPushButton(QStringLiteral("Přidat do košíku"), this);
    kosik->setObjectName(QStringLiteral("btnKosik"));
    kosik->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    kosik->setMinimumHeight(32);
    connect(kosik, &QPushButton::clicked, this, [this] { PridatDoKosiku(); });

    auto* nastrojeDopisu = new QHBoxLayout;
    nastrojeDopisu->addWidget(pridatDopis);
    nastrojeDopisu->addWidget(smazatOznacene);
    nastrojeDopisu->addWidget(smazatChybne);
    nastrojeDopisu->addStretch();
    auto* horni = new QWidget(this);
    auto* hl = new QVBoxLayout(horni);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addLayout(nastrojeDopisu);
    hl->addWidget(m_dopisy);

    auto* prilohyBox = new QGroupBox(QStringLiteral("Přílohy ke všem dopisům"), this);
    auto* pl = new QVBoxLayout(prilohyBox);
    auto* nastrojePriloh = new QHBoxLayout;
    nastrojePriloh->addWidget(pridatPrilohu);
    nastrojePriloh->addWidget(odebratPrilohu);
    nastrojePriloh->addStretch();
    pl->addLayout(nastrojePriloh);
    pl->addWidget(m_prilohy);
    auto* dolni = new QWidget(this);
    auto* dl = new QHBoxLayout(dolni);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(prilohyBox, 1);
    dl->addWidget(nastaveni, 1);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(horni);
    splitter->addWidget(dolni);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    auto* spodek = new QHBoxLayout;
    spodek->addWidget(lblCelkem);
    spodek->addWidget(m_progress);
    spodek->addWidget(lblStav);
    spodek->addStretch();
    spodek->addWidget(kosik);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(splitter, 1);
    lay->addLayout(spodek);
    // Fills the sender label for the starting sender mode.
    PopisOdesilatele();
}

TDopisHromadne::~TDopisHromadne() = default;

void TDopisHromadne::SetPickers(std::function<std::optional<TODSData>()> sender,
                                std::function<std::optional<QString>()> logo,
                                std::function<std::optional<TAdrAdresar>()> recipient)
{
    // An empty function falls back to the address-book dialog, so SetPickers({}, {}, {}) restores
    // the defaults.
    m_pickSender = sender ? std::move(sender) : [this] { return kres::addr::PickSender(this, m_dm, m_sql); };
    m_pickLogo = logo ? std::move(logo) : [this] { return kres::addr::PickLogo(this, m_dm, m_sql); };
    m_pickRecipient =
        recipient ? std::move(recipient) : [this] { return kres::addr::PickRecipient(this, m_dm, m_sql); };
}

// Fills the categories for the home country with dolv and dodejka cleared. It does nothing on a
// database older than kMinVerzeKategorii. The blocker keeps clear and addItem from firing
// ZmenaKategorie for each step; that runs once at the end.
void TDopisHromadne::initTypVyplatneho()
{
    if (m_sql.GetVersionDBInt() < kMinVerzeKategorii)
        return;
    // Before a country is chosen, types that need hand delivery abroad are left out.
    TISOStaty stat = DomaciStat();
    stat.dolv = 0;
    stat.dodejka = 0;
    const QSignalBlocker b(cbKategorie);
    cbKategorie->clear();
    for (const TListItem& i : KategorieProStat(m_sql, stat))
        cbKategorie->addItem(i.text, i.value);
    cbKategorie->setCurrentIndex(cbKategorie->count() > 0 ? 0 : -1);
    ZmenaKategorie(stat);
}

const TISOStaty* TDopisHromadne::VybranyStat() const
{
    const int i = cbStat->currentIndex();
    // Null when no country is chosen or the index is outside fISOStaty; the pointer stays valid
    // only while that list is unchanged.
    return i >= 0 && i < fISOStaty.size() ? &fISOStaty[i] : nullptr;
}

// Same refill as initTypVyplatneho, but for the chosen country with its own dolv and dodejka.
void TDopisHromadne::ZmenaStatu()
{
    if (m_sql.GetVersionDBInt() < kMinVerzeKategorii)
        return;
    const TISOStaty stat = VybranyStat() ? *VybranyStat() : DomaciStat();
    {
        const QSignalBlocker b(cbKategorie);
        cbKategorie->clear();
        for (const TListItem& i : KategorieProStat(m_sql, stat))
            cbKategorie->addItem(i.text, i.value);
        cbKategorie->setCurrentIndex(cbKategorie->count() > 0 ? 0 : -1);
    }
    ZmenaKategorie(stat);
}

void TDopisHromadne::ZmenaKategorie(const TISOStaty& stat)
{
    // The kinds are always cleared first; with no category the list stays empty and Vstup then
    // yields a null vyplatne.
    cbDruh->clear();
    if (cbKategorie->currentIndex() < 0)
        return;
    for (const TListItem& i : VyplatneProKategorii(m_sql, cbKategorie->currentData().toInt(), stat))
        cbDruh->addItem(i.text, i.value);
    if (cbDruh->count() > 0)
        cbDruh->setCurrentIndex(0);
}

void TDopisHromadne::PridejDopisyDialogem()
{
    const QStringList files = TFileDialogs::GetOpenFileNames(
        this, QStringLiteral("Přidání dopisu"), m_dm.xmloptions().PdfDir(), QStringLiteral("PDF (*.pdf)"));
    if (files.isEmpty())
        return;
    // The folder of the first chosen file becomes the start folder for the next dialog.
    m_dm.xmloptions().SetPdfDir(QFileInfo(files.first()).absolutePath());
    PridejDopisy(files);
}

void TDopisHromadne::PridejPrilohyDialogem()
{
    const QStringList files = TFileDialogs::GetOpenFileNames(
        this, QStringLiteral("Přidání přílohy"), m_dm.xmloptions().PdfDir(), QStringLiteral("PDF (*.pdf)"));
    if (files.isEmpty())
        return;
    m_dm.xmloptions().SetPdfDir(QFileInfo(files.first()).absolutePath());
    PridejPrilohy(files);
}

void TDopisHromadne::PridejDopisy(const QStringList& paths)
{
    const int n = int(paths.size());
    m_progress->setValue(0);
    for (int i = 0; i < n; ++i) {
        m_logika.PridejDopis(paths[i]);
        // With 5 files the bar shows 0, 25, 50, 75, 100; a single file jumps straight to 100,
        // which avoids dividing by n-1 = 0.
        m_progress->setValue(n == 1 ? 100 : int(std::lround(i * 100.0 / (n - 1))));
        // repaint draws the bar at once, because the loop does not return to the event loop
        // between files.
        m_progress->repaint();
    }
    m_progress->setValue(0);
    ObnovDopisy();
}

void TDopisHromadne::PridejPrilohy(const QStringList& paths)
{
    for (const QString& p : paths)
        m_logika.PridejPrilohu(p);
    ObnovPrilohy();
}

void TDopisHromadne::OdeberPrilohy()
{
    m_logika.OdeberPrilohy(m_prilohyModel->Zaskrtnute());
    m_prilohyModel->Obnov(false);
    ObnovPrilohy();
}

// Removes every attachment and recomputes the totals and size checks of all letters before the
// views refresh.
void TDopisHromadne::ClearLSTVPDF()
{
    m_logika.prilohy.clear();
    m_logika.Soucty();
    m_logika.KontrolaVelikostiVsech();
    m_prilohyModel->Obnov(false);
    ObnovPrilohy();
}

void TDopisHromadne::SmazOznacene()
{
    m_logika.SmazOznacene();
    // The marked letters are gone, so the header checkbox is cleared to match.
    m_zahlavi->NastavZaskrtnuto(false);
    ObnovDopisy();
}

void TDopisHromadne::SmazChybne()
{
    m_logika.SmazChybne();
    ObnovDopisy();
}

void TDopisHromadne::ZrusOznaceni()
{
    m_logika.OznacVse(false);
    m_zahlavi->NastavZaskrtnuto(false);
    m_dopisyModel->ObnovHodnoty();
}

void TDopisHromadne::ObnovDopisy()
{
    m_dopisyModel->Obnov();
    lblCelkem->setText(QStringLiteral("Celkem: %1").arg(m_logika.dopisy.size()));
}

void TDopisHromadne::ObnovPrilohy()
{
    // The current row is noted before the reset. m_editor is dropped because the reset invalidates
    // it. Selection signals are blocked while the row is restored, and the editor is then reopened
    // once. If the row no longer exists, there is no current row and no editor.
    const int radek = m_prilohy->currentIndex().row();
    m_editor = QModelIndex();
    m_prilohyModel->Obnov();
    if (radek >= 0 && radek < m_prilohyModel->rowCount()) {
        const QSignalBlocker b(m_prilohy->selectionModel());
        m_prilohy->setCurrentIndex(m_prilohyModel->index(radek, TPrilohyModel::skSoubor));
    }
    OtevriEditorStrany();
    m_dopisyModel->ObnovHodnoty();
}

void TDopisHromadne::OtevriEditorStrany()
{
    // Only one persistent side editor is open at a time; the previous one is closed first.
    if (m_editor.isValid())
        m_prilohy->closePersistentEditor(m_editor);
    m_editor = QModelIndex();
    const QModelIndex cur = m_prilohy->currentIndex();
    if (!cur.isValid())
        return;
    m_editor = m_prilohyModel->index(cur.row(), TPrilohyModel::skStrana);
    m_prilohy->openPersistentEditor(m_editor);
}

void TDopisHromadne::NastavStranu(int side)
{
    // The combo is called both as a slot and from Vynuluj; the blocker updates it without sending
    // the signal again.
    if (cbStrana->currentIndex() != side) {
        const QSignalBlocker b(cbStrana);
        cbStrana->setCurrentIndex(side);
    }
    m_logika.NastavStranu(side);
    m_dopisyModel->ObnovHodnoty();
}

void TDopisHromadne::NastavPoukazku(bool on)
{
    if (chkPoukazka->isChecked() != on) {
        const QSignalBlocker b(chkPoukazka);
        chkPoukazka->setChecked(on);
    }
    m_logika.NastavPoukazku(on);
    // The postal order button works only while the checkbox is ticked.
    btnPoukazka->setEnabled(on);
    m_dopisyModel->ObnovHodnoty();
}

void TDopisHromadne::OtevriPoukazku()
{
    if (!chkPoukazka->isChecked())
        return;
    // The dialog is filled from m_logika.Zasilka and writes back only on Accepted; m_poukazkaHook
    // may act on it before exec.
    TBrelkPoukazka dlg(this);
    dlg.Naplnit(m_logika.Zasilka);
    if (m_poukazkaHook)
        m_poukazkaHook(dlg);
    if (dlg.exec() == QDialog::Accepted)
        dlg.Precist(m_logika.Zasilka);
}

void TDopisHromadne::Varuj(const QString& text)
{
    UkazZpravu(this, m_zprava, TZprava::Varovani, QStringLiteral("Varování"), text);
}

// typ 1 loads the sender rectangle and any other value loads the addressee one. It returns false
// with a warning when no own template exists. It returns true with a warning when the template
// cannot be used, and then leaves BrelkPozice unchanged.
bool TDopisHromadne::NactiPozici(int typ)
{
    int okno[4] = {0, 0, 0, 0};
    bool platna = false;
    if (!NactiVlastniOkno(m_sql.FDCon(), typ, okno, platna)) {
        Varuj(THromadnePodani::MsgSablonaChybi());
        return false;
    }
    if (!platna) {
        Varuj(THromadnePodani::MsgSablonaNelze());
        return true;
    }
    TBrelkPozice& p = m_dm.BrelkPozice;
    if (typ == 1) {
        p.ODS_x = quint16(okno[0]);
        p.ODS_y = quint16(okno[1]);
        p.ODS_width = quint16(okno[2]);
        p.ODS_height = quint16(okno[3]);
    } else {
        p.ADR_x = quint16(okno[0]);
        p.ADR_y = quint16(okno[1]);
        p.ADR_width = quint16(okno[2]);
        p.ADR_height = quint16(okno[3]);
    }
    return true;
}

void TDopisHromadne::NastavAdrRezim(int rezim)
{
    if (cbAdresat->currentIndex() != rezim) {
        const QSignalBlocker b(cbAdresat);
        cbAdresat->setCurrentIndex(rezim);
    }
    // Position mode needs the addressee rectangle; if it cannot be loaded, both the logic and the
    // combo drop back to the window mode.
    if (rezim == arPozice && !NactiPozici(2)) {
        // Without an own template the window it is.
        rezim = arVyrez;
        const QSignalBlocker b(cbAdresat);
        cbAdresat->setCurrentIndex(arVyrez);
    }
    m_logika.NastavAdrRezim(rezim);
    m_dopisyModel->ObnovHodnoty();
}

void TDopisHromadne::NastavOdsRezim(int rezim)
{
    if (cbOdesilatel->currentIndex() != rezim) {
        const QSignalBlocker b(cbOdesilatel);
        cbOdesilatel->setCurrentIndex(rezim);
    }
    if (rezim == orPozice && !NactiPozici(1)) {
        rezim = orVyrez;
        const QSignalBlocker b(cbOdesilatel);
        cbOdesilatel->setCurrentIndex(orVyrez);
    }
    m_logika.odsRezim = rezim;
    // Text and logo modes open the picker at once; the label is rewritten afterwards in either
    // case.
    if (rezim == orText || rezim == orLogo)
        VyberOdesilateleRezimu();
    PopisOdesilatele();
}

void TDopisHromadne::VyberOdesilateleRezimu()
{
    if (m_logika.odsRezim == orText) {
        // A cancelled picker leaves the previous sender or logo as it was; fOdsSelected is set
        // only when a sender is actually chosen.
        if (auto d = m_pickSender()) {
            TZasilkaHromadna& z = m_logika.Zasilka;
            z.Ods_firma = d->Firma;
            z.Ods_osoba = d->Osoba;
            z.Ods_ulice = d->Ulice;
            z.Ods_cp = d->CP;
            z.Ods_co = d->CO;
            z.Ods_obec = d->Obec;
            z.Ods_psc = d->PSC;
            m_logika.fOdsSelected = true;
        }
    } else if (m_logika.odsRezim == orLogo) {
        if (auto logo = m_pickLogo())
            m_logika.Zasilka.Ods_Logo = *logo;
    }
    PopisOdesilatele();
}

void TDopisHromadne::PopisOdesilatele()
{
    const TZasilkaHromadna& z = m_logika.Zasilka;
    QString text;
    // Only non-blank parts are kept: firm "A", blank person and town "B" give "A, B".
    if (m_logika.odsRezim == orText)
        text = m_logika.fOdsSelected ? QStringList{z.Ods_firma.str(), z.Ods_osoba.str(), z.Ods_obec.str()}
                                           .filter(QRegularExpression(QStringLiteral("\\S")))
                                           .join(QStringLiteral(", "))
                                     : QStringLiteral("Odesílatel nevybrán");
    else if (m_logika.odsRezim == orLogo)
        text = z.Ods_Logo.trimmed().isEmpty() ? QStringLiteral("Logo nevybráno")
                                              : QStringLiteral("Logo: ") + z.Ods_Logo;
    lblOdesilatel->setText(text);
}

void TDopisHromadne::VyberAdresata(int row)
{
    if (row < 0 || row >= m_logika.dopisy.size())
        return;
    if (auto a = m_pickRecipient()) {
        m_logika.NastavAdresata(row, *a);
        m_dopisyModel->ObnovHodnoty();
    }
}

void TDopisHromadne::UkazNahled(int row)
{
    // Letters whose PDF failed to load get no preview.
    if (row < 0 || row >= m_logika.dopisy.size() || m_logika.dopisy[row].data.aPdfError)
        return;
    const TPdfFiles& n = m_logika.dopisy[row].data;
    const TBrelkPozice& p = m_dm.BrelkPozice;
    TBrelkNahledObalky dlg(m_dm, this);
    dlg.PathFile = n.cPathFileName;
    dlg.Logo = m_logika.Zasilka.Ods_Logo;
    // Position modes take their rectangles from m_dm.BrelkPozice as NactiPozici loaded them; text
    // modes pass the address lines instead.
    switch (m_logika.adrRezim) {
    case arPozice:
        dlg.TypAdr = aPozice;
        dlg.SetAdrPoz(p.ADR_x, p.ADR_y, p.ADR_width, p.ADR_height);
        break;
    case arText:
        dlg.TypAdr = aText;
        dlg.mmoAdr = THromadnePodani::RadkyAdresata(n.aAdrAdresa);
        break;
    default:
        dlg.TypAdr = aVyrez;
    }
    switch (m_logika.odsRezim) {
    case orText:
        dlg.TypOds = oText;
        dlg.mmoOds = m_logika.RadkyOdesilatele();
        break;
    case orLogo:
        dlg.TypOds = oLogo;
        break;
    case orPozice:
        dlg.TypOds = oPozice;
        dlg.SetOdsPoz(p.ODS_x, p.ODS_y, p.ODS_width, p.ODS_height);
        break;
    default:
        dlg.TypOds = oVyrez;
    }
    if (m_nahledHook)
        m_nahledHook(dlg);
    dlg.exec();
    // An error reported by the preview is stored on the letter as file error 1 and shown in the
    // grid.
    if (!dlg.ErrorMessage().isEmpty() && row < m_logika.dopisy.size()) {
        m_logika.dopisy[row].data.NastavChybuSouboru(1, dlg.ErrorMessage());
        m_dopisyModel->ObnovHodnoty();
    }
}

void TDopisHromadne::Seradit(int column)
{
    // A click on the same column flips the direction, and a new column starts ascending: the first
    // click on Dokument sorts ascending, the second descending.
    m_razeniVzestupne = column == m_razeniSloupec ? !m_razeniVzestupne : true;
    m_razeniSloupec = column;
    m_logika.Seradit(column, m_razeniVzestupne);
    m_zahlavi->setSortIndicatorShown(true);
    m_zahlavi->setSortIndicator(column, m_razeniVzestupne ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Obnov rather than ObnovHodnoty, because the row order changed.
    m_dopisyModel->Obnov();
}

THromadnyVstup TDopisHromadne::Vstup() const
{
    THromadnyVstup v;
    v.carovyKod = edtCarovyKod->text();
    v.obalkaC4 = chkC4->isChecked();
    // With no country chosen, statVybran is false and iso is empty; with no kind chosen, vyplatne
    // is null.
    v.statVybran = cbStat->currentIndex() >= 0;
    v.iso = VybranyStat() ? VybranyStat()->iso.str() : QString();
    v.vyplatne =
        cbDruh->currentIndex() >= 0 ? VyplatneZaznam(m_sql, cbDruh->currentData().toLongLong()) : nullptr;
    return v;
}

bool TDopisHromadne::PridatDoKosiku()
{
    const THromadnyVstup v = Vstup();
    bool cervenyStat = false;
    // An empty message means the input passed. cervenyStat puts a red border on the country combo,
    // and it is cleared again when the check passes.
    const QString zprava = m_logika.Zkontroluj(v, m_sql.FDCon(), m_dm.BrelkPozice, &cervenyStat);
    cbStat->setStyleSheet(cervenyStat ? QStringLiteral("QComboBox { border: 1px solid #d00000; }")
                                      : QString());
    if (!zprava.isEmpty()) {
        Varuj(zprava);
        return false;
    }
    // One batch of the installation at a time; rows a killed run left in 30 go first.
    TZamekDavky zamek(m_dm.DataDir());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor covers taking the lock, which may first clear rows left by an earlier run.
    const bool mame = zamek.Zacni(m_sql.FDCon(), m_dm.DataDir());
    QApplication::restoreOverrideCursor();
    if (!mame) {
        Varuj(zamek.Chyba());
        return false;
    }

    QStringList keys;
    for (int i = 0; i < m_logika.dopisy.size(); ++i) {
        // Each letter gets a new key, and keys collects only the ones saved. On the first failed
        // write the saved ones are closed out and nothing is sent.
        const QString key = NovyKlic(m_sql.FDCon());
        QString chyba;
        if (ZapisPrikazy(m_sql.FDCon(),
                         PrikazyPolozky(m_logika.Polozka(i, v, m_dm.dataApl, key),
                                        m_logika.SouboryPolozky(i, m_dm.BrelkPozice), TFormular::Hromadny,
                                        m_dm.dataApl.Kodzak),
                         chyba) != 0) {
            // Items saved in this run would stay behind unseen; they go too.
            UzavriDavku(m_sql.FDCon(), m_dm.DataDir(), keys);
            UkazZpravu(this, m_zprava, TZprava::Chyba, QStringLiteral("Chyba při ukládání do DB"), chyba);
            return false;
        }
        keys << key;
    }
    // The worker gets the template path, the data folder and the logo folder.
    TDlgExecuteXML dlg(m_sql, {CestaSablony(m_dm.AppDir()), m_dm.DataDir(), m_dm.LogoDir()}, this);
    dlg.SetMessageHandler(m_zprava);
    dlg.ListXML = keys;
    if (m_batchHook)
        m_batchHook(dlg);
    // Only mrOk counts as done; Cancel and Abort fall through to the partial handling below.
    const bool hotovo = dlg.exec() == TDlgExecuteXML::mrOk;
    // However the batch ended, the page keeps only the letters that did not reach the basket.
    const TKonecDavky konec = UzavriDavku(m_sql.FDCon(), m_dm.DataDir(), keys);
    // Only a full success clears the page and signals a switch of pages.
    if (hotovo && konec.nezapsane.isEmpty()) {
        Vynuluj();
        Q_EMIT fOnSwitchPage();
        return true;
    }
    // keys[i] belongs to row i, because keys were made in row order and all were saved. Removing
    // from the end keeps the earlier indices valid: with k0 and k2 written, row 2 then row 0 go
    // and row 1 stays.
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        if (konec.zapsane.contains(keys[i]) && i < m_logika.dopisy.size())
            m_logika.dopisy.removeAt(i);
    ObnovDopisy();
    if (!konec.zapsane.isEmpty())
        UkazZpravu(this, m_zprava, TZprava::Informace, QStringLiteral("Informace"),
                   QStringLiteral("Do košíku bylo přidáno %1 z %2 dopisů. Dopisy, které přidány nebyly, "
                                  "zůstávají v seznamu.")
                       .arg(konec.zapsane.size())
                       .arg(keys.size()));
    if (!konec.chyba.isEmpty())
        UkazZpravu(this, m_zprava, TZprava::Chyba, QStringLiteral("Chyba při ukládání do DB"), konec.chyba);
    return false;
}

void TDopisHromadne::Vynuluj()
{
    m_logika.dopisy.clear();
    m_logika.prilohy.clear();
    m_zahlavi->NastavZaskrtnuto(false);
    // The postal order and the side go through their setters, so the checkbox, the button, the
    // combo and the logic stay in step.
    NastavPoukazku(false);
    chkC4->setChecked(false);
    edtCarovyKod->clear();
    m_logika.Zasilka.Vyprazdni();
    // The sender went with the record.
    m_logika.fOdsSelected = false;
    NastavStranu(0);
    m_prilohyModel->Obnov(false);
    ObnovPrilohy();
    ObnovDopisy();
    PopisOdesilatele();
}
