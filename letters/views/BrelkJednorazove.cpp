/*
 * The one-off letter form has three parts. A PDF table shows m_logika's file list through
 * TPrilohyModel. An item panel sets category, country, print mode and options. Sender and
 * addressee fields are registered in m_pole by object name. Country, category and postage type
 * cascade: a new country refills the categories, and a new category refills the postage types.
 * Adding to the basket checks the input through m_logika, takes the installation's batch lock,
 * saves the rows and writes the document in TDlgExecuteXML. It then clears a row that did not
 * reach the basket before the form is reset.
 */
#include "letters/views/BrelkJednorazove.h"

#include "addresses/AddressStore.h"
#include "addresses/views/AddressBooks.h"
#include "core/DatModule.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "letters/UlozeniAdresy.h"
#include "letters/VelmoraXml.h"
#include "letters/Vyplatne.h"
#include "letters/ZamekDavky.h"
#include "letters/views/BrelkPoukazka.h"
#include "letters/views/DlgExecuteXML.h"
#include "letters/views/DropTable.h"
#include "letters/views/PrilohyModel.h"
#include "letters/views/VyberAdresy.h"
#include "ui/views/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kres::letters;

namespace {

// The frame is set as a style sheet; Oznac records it in the "cervene" property so that Cervene
// can report it and an unchanged state is not restyled.
const char* const kCerveny = "QLineEdit { border: 1px solid #d00000; border-radius: 2px; padding: 1px; }";
const QString kVarovani = QStringLiteral("Varování");

} // namespace

TBrelkJednorazove* TBrelkJednorazove::CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm,
                                                      TSqlDataModule& sql)
{
    Q_UNUSED(owner);
    auto* form = new TBrelkJednorazove(dm, sql);
    EmbedAsSubform(form, tab);
    return form;
}

// Every text field is created here and stored in m_pole under its object name, such as
// "edtAdrPsc"; all later reads and writes find fields by these names.
QLineEdit* TBrelkJednorazove::NovePole(const QString& name, int max)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(max);
    m_pole.insert(name, e);
    return e;
}

TBrelkJednorazove::TBrelkJednorazove(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql)
{
    setObjectName(QStringLiteral("BrelkJednorazove"));
    try {
        // Countries are read once here; the country combo's entries and indexes rest on this list.
        fISOStaty = kres::addr::NactiISOStaty(m_sql.FDCon());
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("TBrelkJednorazove"));
        // Without the country list, the combo offers only the home country.
        fISOStaty = {DomaciStat()};
    }

    // ---- files
    auto* btnPridat = new QToolButton(this);
    btnPridat->setObjectName(QStringLiteral("btnPridatPdf"));
    btnPridat->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    btnPridat->setText(QStringLiteral("Přidat PDF"));
    btnPridat->setToolTip(QStringLiteral("Přidat PDF soubor"));
    btnPridat->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* btnOdebrat = new QToolButton(this);
    btnOdebrat->setObjectName(QStringLiteral("btnOdebratPdf"));
    btnOdebrat->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    btnOdebrat->setText(QStringLiteral("Odebrat"));
    btnOdebrat->setToolTip(QStringLiteral("Odebrat PDF"));
    btnOdebrat->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(btnPridat, &QToolButton::clicked, this, &TBrelkJednorazove::PridejSouboryDialogem);
    connect(btnOdebrat, &QToolButton::clicked, this, &TBrelkJednorazove::OdeberOznacene);

    // The model shows m_logika.soubory; edits go to m_logika first and the model is refreshed
    // afterwards, as the handlers below do.
    m_model = new TPrilohyModel(m_logika.soubory, true, this);
    m_tabulka = new TDropTable(this);
    m_tabulka->setObjectName(QStringLiteral("lstvPDF"));
    m_tabulka->setModel(m_model);
    m_tabulka->setItemDelegateForColumn(TPrilohyModel::skStrana, new TStranaDelegate(m_tabulka));
    m_tabulka->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabulka->setDragEnabled(true);
    m_tabulka->setDragDropMode(QAbstractItemView::DragDrop);
    m_tabulka->setDefaultDropAction(Qt::MoveAction);
    m_tabulka->verticalHeader()->hide();
    m_tabulka->verticalHeader()->setDefaultSectionSize(24);
    m_tabulka->horizontalHeader()->setSectionResizeMode(TPrilohyModel::skChyba, QHeaderView::Stretch);
    m_tabulka->setColumnWidth(TPrilohyModel::skZaskrtnuti, 28);
    m_tabulka->setColumnWidth(TPrilohyModel::skSoubor, 300);
    m_tabulka->setColumnWidth(TPrilohyModel::skListuStran, 100);
    m_tabulka->setColumnWidth(TPrilohyModel::skStrana, 130);
    // Cells are never edited through triggers; the side selector stays open as a persistent editor
    // on the current row, moved by OtevriEditorStrany.
    m_tabulka->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_tabulka, &TDropTable::SouboryPusteny, this, &TBrelkJednorazove::PridejSoubory);
    connect(m_tabulka->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { OtevriEditorStrany(); });
    // A side choice updates the logic, repaints the whole row from column 0 to skPocet - 1, and
    // recomputes the sheet and page totals.
    connect(m_model, &TPrilohyModel::StranaZmenena, this, [this](int row, int side) {
        m_logika.NastavStranu(row, side);
        const QModelIndex l = m_model->index(row, 0);
        const QModelIndex r = m_model->index(row, TPrilohyModel::skPocet - 1);
        Q_EMIT m_model->dataChanged(l, r);
        ObnovSoucty();
    });
    // A drag within the table reorders m_logika's list, after which the table is rebuilt from that
    // list.
    connect(m_model, &TPrilohyModel::RadkyPresunuty, this, [this](const QList<int>& rows, int pred) {
        m_logika.Presun(rows, pred);
        ObnovSeznam();
    });

    // ---- the item
    cbKategorie = new QComboBox(this);
    cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
    cbDruh = new QComboBox(this);
    cbDruh->setObjectName(QStringLiteral("cbDruh"));
    cbDruh->setMinimumContentsLength(34);
    cbDruh->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbKategorie->setMinimumContentsLength(30);
    cbKategorie->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbStat = new QComboBox(this);
    cbStat->setObjectName(QStringLiteral("cbStat"));
    cbStat->setToolTip(QStringLiteral("ISO kód státu"));
    // Each entry's data is its index in fISOStaty; lookups use the combo's current index, which
    // matches it because entries are added in order.
    for (int i = 0; i < fISOStaty.size(); ++i)
        cbStat->addItem(fISOStaty[i].nazev, i);
    // This runs before the change handler is connected below, so no category list is loaded during
    // construction; initTypVyplatneho does that later.
    cbStat->setCurrentIndex(0);
    cbTisk = new QComboBox(this);
    cbTisk->setObjectName(QStringLiteral("cbTisk"));
    cbTisk->addItems(
        {QStringLiteral("Individuálně"), QStringLiteral("Jednostranně"), QStringLiteral("Oboustranně")});
    chkC4 = new QCheckBox(QStringLiteral("Obálka C4"), this);
    chkC4->setObjectName(QStringLiteral("chkC4"));
    chkC4->setToolTip(QStringLiteral("Velká obálka pro dokumenty A4 bez složení papíru."));
    chkPoukazka = new QCheckBox(QStringLiteral("Poukázka"), this);
    chkPoukazka->setObjectName(QStringLiteral("chkPoukazka"));
    chkPoukazka->setToolTip(
        QStringLiteral("Přidání poštovní poukázky typu A. Poukázka bude tištěna na samostatném "
                       "listu v zásilce."));
    btnPoukazka = new QPushButton(QStringLiteral("Poukázka"), this);
    btnPoukazka->setObjectName(QStringLiteral("btnPoukazka"));
    btnPoukazka->setEnabled(false);
    QLineEdit* kod = NovePole(QStringLiteral("edtCarovyKod"), kDelkaCarovehoKodu);
    kod->setToolTip(HintCarovyKod());
    lblSoucty = new QLabel(QStringLiteral("0 / 0"), this);
    lblSoucty->setObjectName(QStringLiteral("lblSoucty"));
    QFont tucne = lblSoucty->font();
    tucne.setBold(true);
    lblSoucty->setFont(tucne);

    connect(cbStat, &QComboBox::currentIndexChanged, this, [this] { ZmenaStatu(); });
    connect(cbKategorie, &QComboBox::currentIndexChanged, this, [this] { ZmenaKategorie(); });
    connect(cbTisk, &QComboBox::currentIndexChanged, this, [this](int i) { NastavTisk(i); });
    connect(chkPoukazka, &QCheckBox::toggled, this, [this](bool on) { NastavPoukazku(on); });
    connect(btnPoukazka, &QPushButton::clicked, this, &TBrelkJednorazove::OtevriPoukazku);

    auto* zasilka = new QGroupBox(QStringLiteral("Zásilka"), this);
    auto* zg = new QGridLayout(zasilka);
    zg->addWidget(new QLabel(QStringLiteral("Kategorie zásilky"), zasilka), 0, 0);
    zg->addWidget(cbKategorie, 0, 1);
    zg->addWidget(new QLabel(QStringLiteral("Stát"), zasilka), 0, 2);
    zg->addWidget(cbStat, 0, 3);
    zg->addWidget(new QLabel(QStringLiteral("Tisk"), zasilka), 0, 4);
    zg->addWidget(cbTisk, 0, 5);
    zg->addWidget(new QLabel(QStringLiteral("Druh zásilky"), zasilka), 1, 0);
    zg->addWidget(cbDruh, 1, 1);
    zg->addWidget(new QLabel(QStringLiteral("Čárový kód"), zasilka), 1, 2);
    zg->addWidget(kod, 1, 3);
    auto* volby = new QHBoxLayout;
    volby->addWidget(chkC4);
    volby->addSpacing(12);
    volby->addWidget(chkPoukazka);
    volby->addWidget(btnPoukazka);
    volby->addStretch();
    volby->addWidget(new QLabel(QStringLiteral("Listů / stran:"), zasilka));
    volby->addWidget(lblSoucty);
    zg->addLayout(volby, 1, 4, 1, 2);
    zg->setColumnStretch(1, 2);
    zg->setColumnStretch(3, 1);

    // ---- addresses
    auto adresa = [this](bool ods) {
        // Field names are this prefix plus a suffix: "edtOds" + "Firma" gives "edtOdsFirma", the
        // name the other methods look up.
        const QString p = ods ? QStringLiteral("edtOds") : QStringLiteral("edtAdr");
        auto* g = new QGroupBox(ods ? QStringLiteral("Odesílatel") : QStringLiteral("Adresát"), this);
        auto* f = new QGridLayout(g);
        int row = 0;
        auto radek = [&](const QString& popis, QWidget* w, int span = 3) {
            f->addWidget(new QLabel(popis, g), row, 0);
            f->addWidget(w, row, 1, 1, span);
            ++row;
        };
        // The picker is given a loader that reads the matching address book through m_sql's
        // connection.
        auto* vyber = new TVyberAdresy(
            [this, ods] {
                return NactiVyber(m_sql.FDCon(), ods ? TAdresar::Odesilatele : TAdresar::Adresati);
            },
            g);
        vyber->setObjectName(ods ? QStringLiteral("cbVyberOds") : QStringLiteral("cbVyberAdr"));
        auto* kniha = new QToolButton(g);
        kniha->setObjectName(ods ? QStringLiteral("btnAdresarOds") : QStringLiteral("btnAdresarAdr"));
        kniha->setText(QStringLiteral("…"));
        kniha->setToolTip(ods ? QStringLiteral("Vybrat odesílatele v adresáři")
                              : QStringLiteral("Vybrat adresáta v adresáři"));
        auto* vyberRadek = new QHBoxLayout;
        vyberRadek->addWidget(vyber, 1);
        vyberRadek->addWidget(kniha);
        f->addWidget(new QLabel(QStringLiteral("Z adresáře"), g), row, 0);
        f->addLayout(vyberRadek, row, 1, 1, 3);
        ++row;
        const TDelkyPoli& delky = ods ? kDelkyOdesilatele : kDelkyAdresata;
        radek(QStringLiteral("Osoba"), NovePole(p + QStringLiteral("Osoba"), delky[spOsoba]));
        // Only the addressee has a salutation field.
        if (!ods)
            radek(QStringLiteral("Oslovení"), NovePole(p + QStringLiteral("Osloveni"), delky[spOsloveni]));
        radek(QStringLiteral("Firma"), NovePole(p + QStringLiteral("Firma"), delky[spFirma]));
        radek(QStringLiteral("Ulice"), NovePole(p + QStringLiteral("Ulice"), delky[spUlice]));
        f->addWidget(new QLabel(QStringLiteral("Č.p"), g), row, 0);
        f->addWidget(NovePole(p + QStringLiteral("Cp"), delky[spCp]), row, 1);
        f->addWidget(new QLabel(QStringLiteral("Č.o"), g), row, 2);
        f->addWidget(NovePole(p + QStringLiteral("Co"), delky[spCo]), row, 3);
        ++row;
        radek(QStringLiteral("Obec"), NovePole(p + QStringLiteral("Obec"), delky[spObec]));
        f->addWidget(new QLabel(QStringLiteral("Psč"), g), row, 0);
        f->addWidget(NovePole(p + QStringLiteral("Psc"), delky[spPsc]), row, 1);
        auto* ulozit = new QPushButton(
            ods ? QStringLiteral("Uložit odesílatele") : QStringLiteral("Uložit adresáta"), g);
        ulozit->setObjectName(ods ? QStringLiteral("btnUlozitOds") : QStringLiteral("btnUlozitAdr"));
        f->addWidget(ulozit, row, 2, 1, 2);
        f->setColumnStretch(1, 1);
        f->setColumnStretch(3, 1);
        if (ods) {
            cbVyberOds = vyber;
            connect(vyber, &TVyberAdresy::Vybrano, this, &TBrelkJednorazove::VyberOdesilatele);
            connect(ulozit, &QPushButton::clicked, this, &TBrelkJednorazove::UlozOdesilatele);
            connect(kniha, &QToolButton::clicked, this, [this] {
                if (auto d = kres::addr::PickSender(this, m_dm, m_sql)) {
                    TAdresaPole a;
                    // Values from the address book are cut to 50 characters for names, street and
                    // town, 6 for the house numbers and 5 for the postcode before they fill the
                    // fields.
                    a.firma = d->Firma.left(50);
                    a.osoba = d->Osoba.left(50);
                    a.ulice = d->Ulice.left(50);
                    a.cp = d->CP.left(6);
                    a.co = d->CO.left(6);
                    a.obec = d->Obec.left(50);
                    a.psc = d->PSC.left(5);
                    VyberOdesilatele(a);
                }
            });
        } else {
            cbVyberAdr = vyber;
            connect(vyber, &TVyberAdresy::Vybrano, this, &TBrelkJednorazove::VyberAdresata);
            connect(ulozit, &QPushButton::clicked, this, &TBrelkJednorazove::UlozAdresata);
            connect(kniha, &QToolButton::clicked, this, [this] {
                if (auto r = kres::addr::PickRecipient(this, m_dm, m_sql)) {
                    TAdresaPole a;
                    // Here the street is cut to 45, while house numbers, postcode and country code
                    // are taken as they are; a country code also selects the country in
                    // VyberAdresata.
                    a.osloveni = r->Adr_osloveni.str().left(50);
                    a.firma = r->Adr_firma.str().left(50);
                    a.osoba = r->Adr_osoba.str().left(50);
                    a.ulice = r->Adr_ulice.str().left(45);
                    a.cp = r->Adr_cp;
                    a.co = r->Adr_co;
                    a.obec = r->Adr_obec.str().left(50);
                    a.psc = r->Adr_psc;
                    a.iso = r->Adr_iso;
                    VyberAdresata(a);
                }
            });
        }
        return g;
    };
    QGroupBox* ods = adresa(true);
    QGroupBox* adr = adresa(false);
    // A red frame goes as soon as the field holds something.
    for (const char* n : {"edtOdsFirma", "edtOdsOsoba", "edtOdsObec", "edtOdsPsc", "edtAdrFirma",
                          "edtAdrOsoba", "edtAdrObec", "edtAdrPsc"}) {
        QLineEdit* e = m_pole.value(QLatin1String(n));
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString& t) {
            // Emptying a field does not bring the frame back; only a check does.
            if (t.isEmpty())
                return;
            Oznac(e->objectName(), false);
            const QString n = e->objectName();
            if (n.endsWith(QLatin1String("Firma")) || n.endsWith(QLatin1String("Osoba"))) {
                // n.left(6) is the "edtOds" or "edtAdr" prefix, so typing into "edtAdrFirma" also
                // clears the frame of "edtAdrOsoba"; the company and person fields are cleared
                // together.
                const QString dvojce =
                    n.left(6) +
                    (n.endsWith(QLatin1String("Firma")) ? QStringLiteral("Osoba") : QStringLiteral("Firma"));
                Oznac(dvojce, false);
            }
        });
    }

    // The label shows the mode at construction; nothing in this form updates it later.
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

    auto* nastroje = new QHBoxLayout;
    nastroje->addWidget(btnPridat);
    nastroje->addWidget(btnOdebrat);
    nastroje->addStretch();
    auto* adresy = new QHBoxLayout;
    adresy->addWidget(ods, 1);
    adresy->addWidget(adr, 1);
    auto* spodek = new QHBoxLayout;
    spodek->addWidget(lblStav);
    spodek->addStretch();
    spodek->addWidget(kosik);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(nastroje);
    lay->addWidget(m_tabulka, 1);
    lay->addWidget(zasilka);
    lay->addLayout(adresy);
    lay->addLayout(spodek);
}

TBrelkJednorazove::~TBrelkJednorazove() = default;

void TBrelkJednorazove::initTypVyplatneho()
{
    // Below database version kMinVerzeKategorii the category and postage lists stay empty.
    if (m_sql.GetVersionDBInt() < kMinVerzeKategorii)
        return;
    ZmenaStatu();
}

const TISOStaty* TBrelkJednorazove::VybranyStat() const
{
    const int i = cbStat->currentIndex();
    // Null when no country is selected or the index lies outside fISOStaty.
    return i >= 0 && i < fISOStaty.size() ? &fISOStaty[i] : nullptr;
}

bool TBrelkJednorazove::StatVybran() const
{
    // Unlike VybranyStat, this only asks whether the combo has a selection.
    return cbStat->currentIndex() >= 0;
}

void TBrelkJednorazove::ZmenaStatu()
{
    if (m_sql.GetVersionDBInt() < kMinVerzeKategorii)
        return;
    // With no country selected, the home country's lists are offered.
    const TISOStaty stat = VybranyStat() ? *VybranyStat() : DomaciStat();
    {
        // Blocking keeps the clear and refill from running ZmenaKategorie for each change; it runs
        // once below for the final selection.
        const QSignalBlocker b(cbKategorie);
        cbKategorie->clear();
        for (const TListItem& i : KategorieProStat(m_sql, stat))
            cbKategorie->addItem(i.text, i.value);
        cbKategorie->setCurrentIndex(cbKategorie->count() > 0 ? 0 : -1);
    }
    ZmenaKategorie();
}

void TBrelkJednorazove::ZmenaKategorie()
{
    const TISOStaty stat = VybranyStat() ? *VybranyStat() : DomaciStat();
    // Emptied first, so a category change, or a category without postage types, leaves no stale
    // entries.
    cbDruh->clear();
    if (cbKategorie->currentIndex() < 0)
        return;
    // The category's item value is the `druh` passed to the postage query.
    for (const TListItem& i : VyplatneProKategorii(m_sql, cbKategorie->currentData().toInt(), stat))
        cbDruh->addItem(i.text, i.value);
    if (cbDruh->count() > 0)
        cbDruh->setCurrentIndex(0);
}

void TBrelkJednorazove::PridejSouboryDialogem()
{
    const QStringList files = TFileDialogs::GetOpenFileNames(
        this, QStringLiteral("Přidat PDF soubor"), m_dm.xmloptions().PdfDir(), QStringLiteral("PDF (*.pdf)"));
    if (files.isEmpty())
        return;
    // The folder of the first chosen file is remembered for the next dialog.
    m_dm.xmloptions().SetPdfDir(QFileInfo(files.first()).absolutePath());
    PridejSoubory(files);
}

void TBrelkJednorazove::PridejSoubory(const QStringList& paths)
{
    // All paths go to the logic first, and the table is rebuilt only once.
    for (const QString& p : paths)
        m_logika.PridejSoubor(p);
    ObnovSeznam();
}

void TBrelkJednorazove::OdeberOznacene()
{
    m_logika.Odeber(m_model->Zaskrtnute());
    m_model->Obnov(false);
    ObnovSeznam();
}

void TBrelkJednorazove::ClearLSTVPDF()
{
    m_logika.Vycisti();
    m_model->Obnov(false);
    ObnovSeznam();
}

void TBrelkJednorazove::ObnovSeznam()
{
    // The current row is read before the refresh so that it can be restored afterwards.
    const int radek = m_tabulka->currentIndex().row();
    // The index is forgotten without being closed, so OtevriEditorStrany does not try to close an
    // index of the rows as they were before the refresh.
    m_editor = QModelIndex();
    // The model learns from the logic whether the side can be chosen before it rebuilds its rows.
    m_model->NastavStranuVolnou(m_logika.StranaVolna());
    m_model->Obnov();
    // The selected row keeps its selector across the refresh.
    if (radek >= 0 && radek < m_model->rowCount()) {
        // Blocked so that setting the index does not fire currentRowChanged; the editor is opened
        // once, just below.
        const QSignalBlocker b(m_tabulka->selectionModel());
        m_tabulka->setCurrentIndex(m_model->index(radek, TPrilohyModel::skSoubor));
    }
    OtevriEditorStrany();
    ObnovSoucty();
}

void TBrelkJednorazove::OtevriEditorStrany()
{
    // At most one persistent editor is open: the previous one is closed before a new one opens on
    // the side column of the current row. With no current row, none stays open.
    if (m_editor.isValid())
        m_tabulka->closePersistentEditor(m_editor);
    m_editor = QModelIndex();
    const QModelIndex cur = m_tabulka->currentIndex();
    if (!cur.isValid())
        return;
    m_editor = m_model->index(cur.row(), TPrilohyModel::skStrana);
    m_tabulka->openPersistentEditor(m_editor);
}

void TBrelkJednorazove::ObnovSoucty()
{
    const TSoucty s = m_logika.Soucty();
    lblSoucty->setText(QStringLiteral("%1 / %2").arg(s.listu).arg(s.stran));
    // The text turns red when TSoucty::cervene() is true and returns to the default colour
    // otherwise.
    lblSoucty->setStyleSheet(s.cervene() ? QStringLiteral("color: #d00000;") : QString());
}

void TBrelkJednorazove::NastavTisk(int mode)
{
    // Called from code as well as from the combo. The signal is blocked while the combo is synced,
    // so its handler does not call this method a second time.
    if (cbTisk->currentIndex() != mode) {
        const QSignalBlocker b(cbTisk);
        cbTisk->setCurrentIndex(mode);
    }
    m_logika.NastavTisk(mode);
    ObnovSeznam();
}

void TBrelkJednorazove::NastavPoukazku(bool on)
{
    // The same pattern: the box is synced without toggled firing, so the logic is set once per
    // call.
    if (chkPoukazka->isChecked() != on) {
        const QSignalBlocker b(chkPoukazka);
        chkPoukazka->setChecked(on);
    }
    m_logika.NastavPoukazku(on);
    btnPoukazka->setEnabled(on);
    ObnovSoucty();
}

void TBrelkJednorazove::OtevriPoukazku()
{
    // The dialog opens only with the money order switched on; cancelling leaves m_logika.Zasilka
    // unchanged, since Precist runs only on acceptance.
    if (!chkPoukazka->isChecked())
        return;
    TBrelkPoukazka dlg(this);
    dlg.Naplnit(m_logika.Zasilka);
    // m_poukazkaHook, when set, receives the filled dialog before it is shown.
    if (m_poukazkaHook)
        m_poukazkaHook(dlg);
    if (dlg.exec() == QDialog::Accepted)
        dlg.Precist(m_logika.Zasilka);
}

bool TBrelkJednorazove::Cervene(const QString& pole) const
{
    const QLineEdit* e = m_pole.value(pole);
    return e && e->property("cervene").toBool();
}

void TBrelkJednorazove::Oznac(const QString& pole, bool cervene)
{
    QLineEdit* e = m_pole.value(pole);
    // Unknown names are ignored, and a field already in the requested state keeps its style sheet
    // untouched.
    if (!e || e->property("cervene").toBool() == cervene)
        return;
    e->setProperty("cervene", cervene);
    e->setStyleSheet(cervene ? QLatin1String(kCerveny) : QString());
}

void TBrelkJednorazove::OznacAdresu(bool odesilatel, const QList<TPoleAdresy>& pole)
{
    const QString p = odesilatel ? QStringLiteral("edtOds") : QStringLiteral("edtAdr");
    static const char* const kJmena[] = {"Firma", "Osoba", "Obec", "Psc"};
    // Name i is marked red exactly when `pole` contains TPoleAdresy(i), so the four names follow
    // that enum's order; an empty list clears all four.
    for (int i = 0; i < 4; ++i)
        Oznac(p + QLatin1String(kJmena[i]), pole.contains(TPoleAdresy(i)));
}

TAdresaPole TBrelkJednorazove::PoleOdesilatele() const
{
    TAdresaPole a;
    a.firma = m_pole[QStringLiteral("edtOdsFirma")]->text();
    a.osoba = m_pole[QStringLiteral("edtOdsOsoba")]->text();
    a.ulice = m_pole[QStringLiteral("edtOdsUlice")]->text();
    a.cp = m_pole[QStringLiteral("edtOdsCp")]->text();
    a.co = m_pole[QStringLiteral("edtOdsCo")]->text();
    a.obec = m_pole[QStringLiteral("edtOdsObec")]->text();
    a.psc = m_pole[QStringLiteral("edtOdsPsc")]->text();
    return a;
}

TAdresaPole TBrelkJednorazove::PoleAdresata() const
{
    TAdresaPole a;
    a.osloveni = m_pole[QStringLiteral("edtAdrOsloveni")]->text();
    a.firma = m_pole[QStringLiteral("edtAdrFirma")]->text();
    a.osoba = m_pole[QStringLiteral("edtAdrOsoba")]->text();
    a.ulice = m_pole[QStringLiteral("edtAdrUlice")]->text();
    a.cp = m_pole[QStringLiteral("edtAdrCp")]->text();
    a.co = m_pole[QStringLiteral("edtAdrCo")]->text();
    a.obec = m_pole[QStringLiteral("edtAdrObec")]->text();
    a.psc = m_pole[QStringLiteral("edtAdrPsc")]->text();
    // The home country (or none) is stored without a code.
    const int i = cbStat->currentIndex();
    // Index 0 yields no code, the same as no selection; index 3, for example, gives fISOStaty[3]'s
    // code.
    a.iso = i > 0 && i < fISOStaty.size() ? fISOStaty[i].iso.str() : QString();
    return a;
}

TJednorazovyVstup TBrelkJednorazove::Vstup() const
{
    TJednorazovyVstup v;
    v.carovyKod = m_pole[QStringLiteral("edtCarovyKod")]->text();
    v.obalkaC4 = chkC4->isChecked();
    const TAdresaPole o = PoleOdesilatele();
    // These lists keep the order of the sender and addressee column lists in VelmoraZapis.cpp.
    v.odesilatel = {o.firma, o.osoba, o.ulice, o.cp, o.co, o.obec, o.psc};
    const TAdresaPole a = PoleAdresata();
    v.adresat = {a.osloveni, a.firma, a.osoba, a.ulice, a.cp, a.co, a.obec, a.psc};
    v.statVybran = StatVybran();
    // Unlike PoleAdresata, this passes the first entry's code as well.
    v.iso = VybranyStat() ? VybranyStat()->iso.str() : QString();
    // The postage entry's data is its vId; no selected entry, or a vId without a matching record,
    // gives null.
    v.vyplatne =
        cbDruh->currentIndex() >= 0 ? VyplatneZaznam(m_sql, cbDruh->currentData().toLongLong()) : nullptr;
    return v;
}

void TBrelkJednorazove::Varuj(const QString& text)
{
    UkazZpravu(this, m_zprava, TZprava::Varovani, kVarovani, text);
}

bool TBrelkJednorazove::Zeptej(const QString& titulek, const QString& text)
{
    return UkazZpravu(this, m_zprava, TZprava::Dotaz, titulek, text);
}

void TBrelkJednorazove::VyberAdresata(const TAdresaPole& a)
{
    const QList<QPair<QString, QString>> hodnoty = {{QStringLiteral("edtAdrOsloveni"), a.osloveni},
                                                    {QStringLiteral("edtAdrFirma"), a.firma},
                                                    {QStringLiteral("edtAdrOsoba"), a.osoba},
                                                    {QStringLiteral("edtAdrUlice"), a.ulice},
                                                    {QStringLiteral("edtAdrCp"), a.cp},
                                                    {QStringLiteral("edtAdrCo"), a.co},
                                                    {QStringLiteral("edtAdrObec"), a.obec},
                                                    {QStringLiteral("edtAdrPsc"), a.psc}};
    for (const auto& [pole, text] : hodnoty)
        m_pole[pole]->setText(text);
    // A country code selects the first entry whose code matches regardless of case, and the combo
    // change refills the category and postage lists through ZmenaStatu. With no match, the
    // selected country stays.
    if (!a.iso.isEmpty())
        for (int i = 0; i < fISOStaty.size(); ++i)
            if (fISOStaty[i].iso.str().compare(a.iso, Qt::CaseInsensitive) == 0) {
                cbStat->setCurrentIndex(i);
                break;
            }
}

void TBrelkJednorazove::VyberOdesilatele(const TAdresaPole& a)
{
    const QList<QPair<QString, QString>> hodnoty = {
        {QStringLiteral("edtOdsFirma"), a.firma}, {QStringLiteral("edtOdsOsoba"), a.osoba},
        {QStringLiteral("edtOdsUlice"), a.ulice}, {QStringLiteral("edtOdsCp"), a.cp},
        {QStringLiteral("edtOdsCo"), a.co},       {QStringLiteral("edtOdsObec"), a.obec},
        {QStringLiteral("edtOdsPsc"), a.psc}};
    for (const auto& [pole, text] : hodnoty)
        m_pole[pole]->setText(text);
}

void TBrelkJednorazove::UlozDoAdresare(TAdresar kniha)
{
    const bool ods = kniha == TAdresar::Odesilatele;
    const TAdresaPole a = ods ? PoleOdesilatele() : PoleAdresata();
    // The addressee check also receives whether a country is selected.
    const TKontrolaAdresy k = ods ? KontrolaOdesilatele(a.firma, a.osoba, a.obec, a.psc)
                                  : KontrolaAdresata(a.firma, a.osoba, a.obec, a.psc, StatVybran());
    // Red frames are set from the check's result before a failed check returns, so the user sees
    // which fields failed.
    OznacAdresu(ods, k.cervena);
    if (!k.ok) {
        Varuj(k.zprava);
        return;
    }
    const int shod = PocetShod(m_sql.FDCon(), kniha, a);
    // A negative count ends the save without any message here.
    if (shod < 0)
        return;
    // Saving over existing matches needs the user's consent; `shod > 0` then tells UlozDoAdresare
    // that matches exist.
    if (shod > 0 && !Zeptej(kVarovani, ods ? MsgOdesilatelExistuje() : MsgAdresatExistuje()))
        return;
    QString chyba;
    // The picker is refreshed afterwards, whether or not the save succeeded.
    if (!kres::letters::UlozDoAdresare(m_sql.FDCon(), kniha, a, shod > 0, chyba))
        UkazZpravu(this, m_zprava, TZprava::Chyba, QStringLiteral("Chyba při ukládání do DB"), chyba);
    (ods ? cbVyberOds : cbVyberAdr)->Obnov();
}

void TBrelkJednorazove::UlozAdresata()
{
    UlozDoAdresare(TAdresar::Adresati);
}

void TBrelkJednorazove::UlozOdesilatele()
{
    UlozDoAdresare(TAdresar::Odesilatele);
}

bool TBrelkJednorazove::PridatDoKosiku()
{
    const TJednorazovyVstup v = Vstup();
    const TKontrolaPolozky k = m_logika.Zkontroluj(v);
    // Only sender and addressee results mark fields; the country combo is framed only when the
    // check points at the country, and unframed otherwise.
    if (k.kde == TKontrolaPolozky::kdOdesilatel || k.kde == TKontrolaPolozky::kdAdresat)
        OznacAdresu(k.kde == TKontrolaPolozky::kdOdesilatel, k.cervena);
    cbStat->setStyleSheet(k.kde == TKontrolaPolozky::kdStat
                              ? QStringLiteral("QComboBox { border: 1px solid #d00000; }")
                              : QString());
    if (!k.ok) {
        Varuj(k.zprava);
        return false;
    }
    // Once the check has passed, all red frames are cleared.
    OznacAdresu(true, {});
    OznacAdresu(false, {});

    // One batch of the installation at a time; rows a killed run left in 30 go first.
    TZamekDavky zamek(m_dm.DataDir());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Zacni waits up to its default 30000 ms. The lock stays held until `zamek` is destroyed when
    // this method returns, so saving, writing and closing the batch all happen under it.
    const bool mame = zamek.Zacni(m_sql.FDCon(), m_dm.DataDir());
    QApplication::restoreOverrideCursor();
    if (!mame) {
        Varuj(zamek.Chyba());
        return false;
    }

    QString key;
    QString chyba;
    // A failed save returns before any document is written; the lock is still released along with
    // `zamek`.
    if (!m_logika.Uloz(m_sql.FDCon(), v, m_dm.dataApl, key, chyba)) {
        UkazZpravu(this, m_zprava, TZprava::Chyba, QStringLiteral("Chyba při ukládání do DB"), chyba);
        return false;
    }

    // The batch dialog gets the template, data and logo folders, and a list holding only this key.
    TDlgExecuteXML dlg(m_sql, {CestaSablony(m_dm.AppDir()), m_dm.DataDir(), m_dm.LogoDir()}, this);
    dlg.SetMessageHandler(m_zprava);
    dlg.ListXML = {key};
    // m_batchHook, when set, receives the dialog before it runs.
    if (m_batchHook)
        m_batchHook(dlg);
    const bool hotovo = dlg.exec() == TDlgExecuteXML::mrOk;
    // A letter that did not reach the basket leaves no row behind: the form still holds it.
    const TKonecDavky konec = UzavriDavku(m_sql.FDCon(), m_dm.DataDir(), {key});
    // UzavriDavku runs even when the dialog failed, so a row left in 30 is removed along with its
    // documents; a database error there is shown but does not skip the checks below.
    if (!konec.chyba.isEmpty())
        UkazZpravu(this, m_zprava, TZprava::Chyba, QStringLiteral("Chyba při ukládání do DB"), konec.chyba);
    // Success needs both an accepted dialog and the key in 40; only then is the form reset.
    if (!hotovo || !konec.nezapsane.isEmpty())
        return false;
    Vynuluj();
    return true;
}

void TBrelkJednorazove::Vynuluj()
{
    // The money order is switched off through NastavPoukazku so that the checkbox, the button and
    // the logic stay in step.
    NastavPoukazku(false);
    chkC4->setChecked(false);
    m_pole[QStringLiteral("edtCarovyKod")]->clear();
    m_logika.Zasilka.Vyprazdni();
    // The addressee is cleared, but the sender fields stay for the next letter.
    for (const char* n : {"edtAdrOsloveni", "edtAdrFirma", "edtAdrOsoba", "edtAdrUlice", "edtAdrCp",
                          "edtAdrCo", "edtAdrObec", "edtAdrPsc"})
        m_pole[QLatin1String(n)]->clear();
    cbVyberAdr->ZrusVyber();
    // Keeping the files is the user's choice; answering no empties the table.
    if (!Zeptej(QStringLiteral("Dotaz"),
                QStringLiteral("Přejete si ponechat soubory v tabulce pro další dopis?"))) {
        ClearLSTVPDF();
        lblSoucty->setText(QStringLiteral("0 / 0"));
    }
    // The totals are recomputed either way, replacing the "0 / 0" set above.
    ObnovSoucty();
}
