/*
 * Builds the form for submitting one conversion item. It holds sender and recipient address
 * fields, and item options that follow one another from country to category to postage type. It
 * also has a table of PDF attachments, held by TPrilohyModel, with a print and a conversion combo
 * box laid over the current row only. Input fields are created by NovePole and found again by
 * object name, which is also the key Vstupy sends. Saving an XML file and sending both pass
 * CheckSubmission, after which Podani gathers fixed values and form inputs into a TPodani. Sending
 * runs through TKvarnOdeslani, whose result returns in PoOdeslani.
 */
#include "conversion/views/KVARNPodani.h"

#include "addresses/AddressStore.h"
#include "conversion/KvarnZapis.h"
#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "letters/Kontroly.h"
#include "letters/UlozeniAdresy.h"
#include "letters/Vyplatne.h"
#include "platform/FileUtils.h"
#include "ui/views/BusyIndicator.h"
#include "ui/views/FileDialogs.h"
#include "ui/views/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace kres::kvarn;

namespace {

// Rows in error are drawn red, selected or not.
class TChybaDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option first; only rows the model flags with ChybaRole get red
        // text, with a light red for the text of a selected row.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(TPrilohyModel::ChybaRole).toBool()) {
            option->palette.setColor(QPalette::Text, Qt::red);
            option->palette.setColor(QPalette::HighlightedText, QColor(255, 200, 200));
        }
    }
};

// Dynamic property marking a line edit as framed red, so Oznac touches the style sheet only when
// that state changes.
const char* const kCervena = "cervena";

QString TextAdresy(const TAdresaPole& a)
{
    // The label of an address book entry: the non-blank firm, person and town, trimmed and joined;
    // " ABC ", "" and "Obec" give "ABC, Obec".
    QStringList parts;
    for (const QString& s : {a.firma, a.osoba, a.obec})
        if (!s.trimmed().isEmpty())
            parts << s.trimmed();
    return parts.join(QStringLiteral(", "));
}

} // namespace

TKVARNPodani::TKVARNPodani(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql)
{
    setObjectName(QStringLiteral("KVARNPodani"));
    // The model and the sender exist before the groups are built, because the table and the combo
    // boxes connect to the model.
    m_model = new TPrilohyModel(this);
    m_odeslani = new TKvarnOdeslani(dm, sql, this);
    connect(m_odeslani, &TKvarnOdeslani::Odeslano, this, &TKVARNPodani::PoOdeslani);

    auto* top = new QHBoxLayout;
    top->addWidget(SkupinaOdesilatel(), 1);
    top->addWidget(SkupinaAdresat(), 1);
    top->addWidget(SkupinaZasilka(), 1);

    auto* akce = new QHBoxLayout;
    // Shows the offline or online mode as it was when the form was made.
    lblStav = new QLabel(dm.IsOfflineMode() ? QStringLiteral("Offline") : QStringLiteral("Online"), this);
    lblStav->setObjectName(QStringLiteral("lblStav"));
    m_busy = new TBusyIndicator(24, this);
    btnGenXML = new QPushButton(QStringLiteral("Uložit XML soubor"), this);
    btnGenXML->setObjectName(QStringLiteral("btnGenXML"));
    btnOdeslat = new QPushButton(QStringLiteral("Odeslat"), this);
    btnOdeslat->setObjectName(QStringLiteral("btnOdeslat"));
    btnOdeslat->setToolTip(QStringLiteral("Odeslat zásilku"));
    btnOdeslat->setDefault(true);
    akce->addWidget(lblStav);
    akce->addStretch(1);
    akce->addWidget(m_busy);
    akce->addWidget(btnGenXML);
    akce->addWidget(btnOdeslat);
    connect(btnGenXML, &QPushButton::clicked, this, &TKVARNPodani::btnGenXMLClick);
    connect(btnOdeslat, &QPushButton::clicked, this, &TKVARNPodani::btnOdeslatClick);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(SkupinaSoubory(), 1);
    main->addLayout(akce);

    NactiStaty();
    NactiAdresare();
    // The archive types depend on the user's archive right; index 0 is the entry the form falls
    // back to whenever the postage type allows no archiving.
    cbArchivace->clear();
    for (const TListItem& i : ArchiveTypes(m_dm.isAccessUser(hArchivace)))
        cbArchivace->addItem(i.text, i.value);
    cbArchivace->setCurrentIndex(0);
    cbArchivace->setEnabled(false);
    // The domestic limit applies until ZmenaStatu sets it from the chosen country.
    Pole(QStringLiteral("edtAdrPsc"))->setMaxLength(5);
    for (const QString& n : VolitelneVstupy())
        Pole(n)->setEnabled(false);
    // Fills categories and postage types for the first country, and only with a database new
    // enough to have categories.
    initTypVyplatneho();
    ObnovSoucty();
}

TKVARNPodani::~TKVARNPodani() = default;

TKVARNPodani* TKVARNPodani::CreateAsSubform(QWidget* owner, QWidget* tab, TDatModule& dm, TSqlDataModule& sql)
{
    Q_UNUSED(owner);
    // The form is made without a parent and owner is not used; EmbedAsSubform places it in the
    // tab.
    auto* form = new TKVARNPodani(dm, sql);
    EmbedAsSubform(form, tab);
    return form;
}

QLineEdit* TKVARNPodani::NovePole(const QString& name, int max)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    // Each field gets its own length limit; the same name is then used by Pole, by Oznac and as
    // the key in Vstupy.
    e->setMaxLength(max);
    m_pole.insert(name, e);
    // A red frame goes as soon as the field holds something.
    connect(e, &QLineEdit::textChanged, this, [this, name](const QString& t) {
        // Emptying the field again does not re-mark it; only Zkontroluj sets the red frame.
        if (!t.trimmed().isEmpty())
            Oznac(name, false);
    });
    return e;
}

QWidget* TKVARNPodani::SkupinaOdesilatel()
{
    auto* box = new QGroupBox(QStringLiteral("Odesílatel"), this);
    auto* f = new QFormLayout(box);
    cbOdesilatele = new QComboBox(box);
    cbOdesilatele->setObjectName(QStringLiteral("cbOdesilatele"));
    cbOdesilatele->setPlaceholderText(QStringLiteral("Vyberte z adresáře…"));
    // activated fires on a user's choice only, so refilling the list in NactiAdresare does not
    // overwrite the fields.
    connect(cbOdesilatele, &QComboBox::activated, this, &TKVARNPodani::VyberOdesilatele);
    f->addRow(QStringLiteral("Z adresáře"), cbOdesilatele);
    f->addRow(QStringLiteral("Firma"), NovePole(QStringLiteral("edtOdsFirma")));
    f->addRow(QStringLiteral("Osoba"), NovePole(QStringLiteral("edtOdsOsoba")));
    f->addRow(QStringLiteral("Ulice"), NovePole(QStringLiteral("edtOdsUlice")));
    auto* cisla = new QHBoxLayout;
    // House number and orientation number share one row, each at most 20 characters.
    cisla->addWidget(NovePole(QStringLiteral("edtOdsCP"), 20));
    cisla->addWidget(new QLabel(QStringLiteral("Č. o."), box));
    cisla->addWidget(NovePole(QStringLiteral("edtOdsCO"), 20));
    f->addRow(QStringLiteral("Č. p."), cisla);
    f->addRow(QStringLiteral("Obec"), NovePole(QStringLiteral("edtOdsObec")));
    f->addRow(QStringLiteral("Část obce"), NovePole(QStringLiteral("edtOdsCastObce")));
    f->addRow(QStringLiteral("PSČ"), NovePole(QStringLiteral("edtOdsPsc"), 10));
    f->addRow(QStringLiteral("Čárový kód"), NovePole(QStringLiteral("edtOdsCarKod"), 30));
    for (int i = 1; i <= 3; ++i)
        f->addRow(QStringLiteral("Doplňující údaj %1").arg(i),
                  NovePole(QStringLiteral("edtOdsDopln%1").arg(i)));
    auto* uloz = new QPushButton(QStringLiteral("Uložit odesílatele"), box);
    uloz->setObjectName(QStringLiteral("btnUlozitOds"));
    // The sender and the recipient are each saved to their own address book through
    // UlozDoAdresare.
    connect(uloz, &QPushButton::clicked, this, &TKVARNPodani::UlozOdesilatele);
    f->addRow(QString(), uloz);
    return box;
}

QWidget* TKVARNPodani::SkupinaAdresat()
{
    auto* box = new QGroupBox(QStringLiteral("Adresát"), this);
    auto* f = new QFormLayout(box);
    cbAdresati = new QComboBox(box);
    cbAdresati->setObjectName(QStringLiteral("cbAdresati"));
    cbAdresati->setPlaceholderText(QStringLiteral("Vyberte z adresáře…"));
    connect(cbAdresati, &QComboBox::activated, this, &TKVARNPodani::VyberAdresata);
    f->addRow(QStringLiteral("Z adresáře"), cbAdresati);
    f->addRow(QStringLiteral("Oslovení"), NovePole(QStringLiteral("edtAdrOsloveni"), 50));
    f->addRow(QStringLiteral("Firma"), NovePole(QStringLiteral("edtAdrFirma")));
    f->addRow(QStringLiteral("Osoba"), NovePole(QStringLiteral("edtAdrOsoba")));
    f->addRow(QStringLiteral("Náhradní adresát"), NovePole(QStringLiteral("edtAdrNahradni")));
    f->addRow(QStringLiteral("Ulice"), NovePole(QStringLiteral("edtAdrUlice")));
    auto* cisla = new QHBoxLayout;
    cisla->addWidget(NovePole(QStringLiteral("edtAdrCP"), 20));
    cisla->addWidget(new QLabel(QStringLiteral("Č. o."), box));
    cisla->addWidget(NovePole(QStringLiteral("edtAdrCO"), 20));
    f->addRow(QStringLiteral("Č. p."), cisla);
    f->addRow(QStringLiteral("Obec"), NovePole(QStringLiteral("edtAdrObec")));
    f->addRow(QStringLiteral("Část obce"), NovePole(QStringLiteral("edtAdrCastObce")));
    f->addRow(QStringLiteral("PSČ"), NovePole(QStringLiteral("edtAdrPsc"), 10));
    rzcbISO = new QComboBox(box);
    rzcbISO->setObjectName(QStringLiteral("rzcbISO"));
    // Changing the country rebuilds the categories and with them the postage types.
    connect(rzcbISO, &QComboBox::currentIndexChanged, this, &TKVARNPodani::ZmenaStatu);
    f->addRow(QStringLiteral("Stát"), rzcbISO);
    QLineEdit* kod = NovePole(QStringLiteral("edtAdrCarKod"), 30);
    kod->setToolTip(kres::letters::HintCarovyKod());
    f->addRow(QStringLiteral("Čárový kód adresáta"), kod);
    auto* uloz = new QPushButton(QStringLiteral("Uložit adresáta"), box);
    uloz->setObjectName(QStringLiteral("btnUlozitAdr"));
    connect(uloz, &QPushButton::clicked, this, &TKVARNPodani::UlozAdresata);
    f->addRow(QString(), uloz);
    return box;
}

QWidget* TKVARNPodani::SkupinaZasilka()
{
    auto* box = new QGroupBox(QStringLiteral("Zásilka"), this);
    auto* f = new QFormLayout(box);
    cbKategorie = new QComboBox(box);
    cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
    // A new category rebuilds the postage types; a new postage type changes which optional inputs
    // are open.
    connect(cbKategorie, &QComboBox::currentIndexChanged, this, &TKVARNPodani::ZmenaKategorie);
    f->addRow(QStringLiteral("Kategorie zásilky"), cbKategorie);
    cbDruh = new QComboBox(box);
    cbDruh->setObjectName(QStringLiteral("cbDruh"));
    cbDruh->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDruh->setMinimumContentsLength(20);
    connect(cbDruh, &QComboBox::currentIndexChanged, this, &TKVARNPodani::ZmenaVyplatneho);
    f->addRow(QStringLiteral("Druh zásilky"), cbDruh);
    cbTisk = new QComboBox(box);
    cbTisk->setObjectName(QStringLiteral("cbTisk"));
    // The index, not the text, goes to the model: 0 individual, 1 one-sided, 2 two-sided. Podani
    // sends the same index as typtisku.
    cbTisk->addItems(
        {QStringLiteral("Individuálně"), QStringLiteral("Jednostranně"), QStringLiteral("Oboustranně")});
    // The form-level choice decides whether the per-row combo boxes may be changed, so their
    // enabled state is updated at once.
    connect(cbTisk, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_model->NastavTiskFormulare(i);
        NastavVolnostVyberu();
    });
    f->addRow(QStringLiteral("Tisk"), cbTisk);
    cbKonverze = new QComboBox(box);
    cbKonverze->setObjectName(QStringLiteral("cbKonverze"));
    // Indexes: 0 chosen per file, 1 without conversion, 2 with conversion; passed to the model
    // like the print choice.
    cbKonverze->addItems(
        {QStringLiteral("Inviduálně"), QStringLiteral("Bez konverze"), QStringLiteral("S konverzí")});
    connect(cbKonverze, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_model->NastavKonverziFormulare(i);
        NastavVolnostVyberu();
    });
    f->addRow(QStringLiteral("Konverze"), cbKonverze);
    cbArchivace = new QComboBox(box);
    cbArchivace->setObjectName(QStringLiteral("cbArchivace"));
    cbArchivace->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbArchivace->setMinimumContentsLength(20);
    f->addRow(QStringLiteral("Archivace"), cbArchivace);
    chckC4 = new QCheckBox(QStringLiteral("Obálka C4"), box);
    chckC4->setObjectName(QStringLiteral("chckC4"));
    chckC4->setToolTip(QStringLiteral("Velká obálka pro dokumenty A4 bez složení papíru."));
    f->addRow(QString(), chckC4);
    for (int i = 1; i <= 3; ++i)
        f->addRow(QStringLiteral("Označení písemnosti %1").arg(i),
                  NovePole(QStringLiteral("edtOznaceniPS%1").arg(i)));
    return box;
}

QWidget* TKVARNPodani::SkupinaSoubory()
{
    auto* box = new QGroupBox(QStringLiteral("PDF soubory"), this);
    auto* v = new QVBoxLayout(box);
    auto* tlacitka = new QHBoxLayout;
    auto* pridat = new QPushButton(QStringLiteral("Přidat PDF"), box);
    pridat->setObjectName(QStringLiteral("btnPridat"));
    auto* odebrat = new QPushButton(QStringLiteral("Odebrat PDF"), box);
    odebrat->setObjectName(QStringLiteral("btnOdebrat"));
    auto* smazat = new QPushButton(QStringLiteral("Smazat vše"), box);
    smazat->setObjectName(QStringLiteral("btnSmazat"));
    connect(pridat, &QPushButton::clicked, this, &TKVARNPodani::PridejSouboryDialogem);
    connect(odebrat, &QPushButton::clicked, this, &TKVARNPodani::OdeberOznacene);
    connect(smazat, &QPushButton::clicked, this, &TKVARNPodani::SmazatVse);
    tlacitka->addWidget(pridat);
    tlacitka->addWidget(odebrat);
    tlacitka->addWidget(smazat);
    tlacitka->addStretch(1);
    v->addLayout(tlacitka);

    m_tabulka = new QTableView(box);
    m_tabulka->setObjectName(QStringLiteral("lstvPDF"));
    m_tabulka->setModel(m_model);
    m_tabulka->setItemDelegate(new TChybaDelegate(m_tabulka));
    m_tabulka->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabulka->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tabulka->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabulka->verticalHeader()->hide();
    // Rows are taller than the text, so that a combo box laid over a cell fits.
    m_tabulka->verticalHeader()->setDefaultSectionSize(m_tabulka->fontMetrics().height() + 14);
    m_tabulka->setAcceptDrops(true);
    m_tabulka->viewport()->setAcceptDrops(true);
    // The filter on the viewport takes dropped PDFs and moves the row combo boxes when the
    // viewport is resized.
    m_tabulka->viewport()->installEventFilter(this);
    QHeaderView* h = m_tabulka->horizontalHeader();
    h->setSectionResizeMode(TPrilohyModel::slSoubor, QHeaderView::Interactive);
    h->resizeSection(TPrilohyModel::slSoubor, 320);
    h->resizeSection(TPrilohyModel::slListyStrany, 100);
    h->resizeSection(TPrilohyModel::slTisk, 140);
    h->resizeSection(TPrilohyModel::slKonverze, 140);
    h->setStretchLastSection(true);
    v->addWidget(m_tabulka, 1);

    // Each inserted row gets its combo boxes; a removal or a reset deletes those whose row is
    // gone.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { VytvorVybery(first, last); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TKVARNPodani::ZrusVybery);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TKVARNPodani::ZrusVybery);
    // Any change that can move the current row's cells moves the overlaid combo boxes with them:
    // data, current row, column width and both scroll bars.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TKVARNPodani::UmistiVybery);
    // The model reports changes to its totals, which the labels below show.
    connect(m_model, &TPrilohyModel::SouctyZmeneny, this, &TKVARNPodani::ObnovSoucty);
    connect(m_tabulka->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TKVARNPodani::UmistiVybery);
    connect(h, &QHeaderView::sectionResized, this, &TKVARNPodani::UmistiVybery);
    connect(m_tabulka->verticalScrollBar(), &QScrollBar::valueChanged, this, &TKVARNPodani::UmistiVybery);
    connect(m_tabulka->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TKVARNPodani::UmistiVybery);

    auto* soucty = new QHBoxLayout;
    // Adds a caption and a bold value label, storing the label through the reference so
    // ObnovSoucty can update it later.
    auto pridejSoucet = [&](const QString& text, QLabel*& label, const char* name) {
        soucty->addWidget(new QLabel(text, box));
        label = new QLabel(QStringLiteral("0"), box);
        label->setObjectName(QLatin1String(name));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        soucty->addWidget(label);
        soucty->addSpacing(18);
    };
    pridejSoucet(QStringLiteral("Počet souborů:"), lblSouboru, "lblSouboru");
    pridejSoucet(QStringLiteral("Velikost:"), lblVelikost, "lblVelikost");
    pridejSoucet(QStringLiteral("Listů:"), lblListu, "lblListu");
    pridejSoucet(QStringLiteral("Stran:"), lblStran, "lblStran");
    soucty->addStretch(1);
    v->addLayout(soucty);
    return box;
}

// ---------------------------------------------------------------- lists

void TKVARNPodani::NactiStaty()
{
    // On a database error the list holds only the home country, and the error is logged.
    try {
        fISOStaty = kres::addr::NactiISOStaty(m_sql.FDCon());
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("NactiISOStaty"));
        fISOStaty = {kres::letters::DomaciStat()};
    }
    // Filling with signals blocked keeps ZmenaStatu from running while the form is still being
    // built; initTypVyplatneho runs it afterwards.
    const QSignalBlocker block(rzcbISO);
    rzcbISO->clear();
    for (const TISOStaty& s : fISOStaty)
        rzcbISO->addItem(s.nazev, s.iso.str());
    rzcbISO->setCurrentIndex(0);
}

void TKVARNPodani::NactiAdresare()
{
    // Both lists are cleared first, so after a database error they hold only the entries read
    // before it, and the combo boxes show the same.
    m_adresati.clear();
    m_odesilatele.clear();
    try {
        TDbConnection& conn = m_sql.FDCon();
        for (const TAdresatRadek& r : kres::addr::NactiAdresaty(conn, kres::addr::AdresatiIds(conn)))
            m_adresati << r.pole;
        // Senders carry no greeting and no country.
        for (const TODSData& d : kres::addr::NactiOdesilatele(conn, kres::addr::OdesilateleIds(conn))) {
            TAdresaPole p;
            p.firma = d.Firma;
            p.osoba = d.Osoba;
            p.ulice = d.Ulice;
            p.cp = d.CP;
            p.co = d.CO;
            p.obec = d.Obec;
            p.psc = d.PSC;
            m_odesilatele << p;
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Adresáře TESSK"));
    }
    auto fill = [](QComboBox* cb, const QList<TAdresaPole>& list) {
        const QSignalBlocker block(cb);
        cb->clear();
        for (const TAdresaPole& a : list)
            cb->addItem(TextAdresy(a));
        // With nothing selected, choosing any entry fires activated; the combo index is the list
        // index used by VyberAdresata and VyberOdesilatele.
        cb->setCurrentIndex(-1);
    };
    fill(cbAdresati, m_adresati);
    fill(cbOdesilatele, m_odesilatele);
}

void TKVARNPodani::VyberAdresata(int index)
{
    // An index outside the loaded list, such as -1, is ignored.
    if (index < 0 || index >= m_adresati.size())
        return;
    const TAdresaPole& a = m_adresati.at(index);
    // The entry goes through ToAdrAdresar for the texts written into the fields.
    const TAdrAdresar r = ToAdrAdresar(a);
    const QList<QPair<const char*, QString>> values{
        {"edtAdrOsloveni", r.Adr_osloveni}, {"edtAdrFirma", r.Adr_firma}, {"edtAdrOsoba", r.Adr_osoba},
        {"edtAdrUlice", r.Adr_ulice},       {"edtAdrCP", r.Adr_cp},       {"edtAdrCO", r.Adr_co},
        {"edtAdrObec", r.Adr_obec},
    };
    for (const auto& [name, value] : values)
        Pole(QLatin1String(name))->setText(value);
    // The stored country first: it sets the postcode's capacity.
    int stat = 0;
    // The last country whose ISO code equals the stored one wins; an entry without a code, or with
    // a code not listed, gets index 0.
    for (int i = 0; i < fISOStaty.size(); ++i)
        if (!a.iso.isEmpty() && fISOStaty.at(i).iso.str() == a.iso)
            stat = i;
    // Setting the index it already has emits nothing, so ZmenaStatu is called directly. Either way
    // the postcode limit is set before the postcode is written. For example, a 7-character foreign
    // postcode written while the domestic limit of 5 still applied would be cut.
    if (rzcbISO->currentIndex() == stat)
        ZmenaStatu();
    else
        rzcbISO->setCurrentIndex(stat);
    Pole(QStringLiteral("edtAdrPsc"))->setText(r.Adr_psc);
}

void TKVARNPodani::VyberOdesilatele(int index)
{
    if (index < 0 || index >= m_odesilatele.size())
        return;
    const TAdresaPole& a = m_odesilatele.at(index);
    const QList<QPair<const char*, QString>> values{
        {"edtOdsFirma", a.firma}, {"edtOdsOsoba", a.osoba}, {"edtOdsUlice", a.ulice}, {"edtOdsCP", a.cp},
        {"edtOdsCO", a.co},       {"edtOdsObec", a.obec},   {"edtOdsPsc", a.psc},
    };
    // Only the address fields are filled; the sender has no greeting or country.
    for (const auto& [name, value] : values)
        Pole(QLatin1String(name))->setText(value);
}

const TISOStaty* TKVARNPodani::VybranyStat() const
{
    const int i = rzcbISO->currentIndex();
    // Null when nothing is selected or the index lies past the loaded list.
    return i >= 0 && i < fISOStaty.size() ? &fISOStaty.at(i) : nullptr;
}

const TTypVyplatneho* TKVARNPodani::Vyplatne() const
{
    if (cbDruh->currentIndex() < 0)
        return nullptr;
    // Looked up by the id stored as cbDruh's item data; callers treat a null result as "no postage
    // type".
    return kres::letters::VyplatneZaznam(m_sql, cbDruh->currentData().toLongLong());
}

void TKVARNPodani::initTypVyplatneho()
{
    // A database without categories has nothing to fill, so the chain from country to postage is
    // not started.
    if (m_sql.GetVersionDBInt() < kres::letters::kMinVerzeKategorii)
        return;
    ZmenaStatu();
}

void TKVARNPodani::ZmenaStatu()
{
    const TISOStaty* stat = VybranyStat();
    QLineEdit* psc = Pole(QStringLiteral("edtAdrPsc"));
    // No country counts as domestic. The postcode limit is 5 for the home country and 10 for any
    // other country.
    const bool domaci = !stat || stat->iso.str() == QLatin1String("CZ");
    psc->setMaxLength(domaci ? 5 : 10); // a longer text is cut
    {
        const QSignalBlocker b1(cbKategorie);
        const QSignalBlocker b2(cbDruh);
        cbKategorie->clear();
        cbDruh->clear();
    }
    // Without a country, or with an older database, nothing is offered; ZmenaVyplatneho still puts
    // the options into the no-postage state.
    if (!stat || m_sql.GetVersionDBInt() < kres::letters::kMinVerzeKategorii) {
        ZmenaVyplatneho();
        return;
    }
    const TItemList kategorie = kres::letters::KategorieProStat(m_sql, *stat);
    {
        const QSignalBlocker block(cbKategorie);
        for (const TListItem& i : kategorie)
            cbKategorie->addItem(i.text, i.value);
        // The first category is chosen, or none when the list is empty.
        cbKategorie->setCurrentIndex(kategorie.isEmpty() ? -1 : 0);
    }
    // Called directly, because the blocker kept currentIndexChanged from doing it.
    ZmenaKategorie();
}

void TKVARNPodani::ZmenaKategorie()
{
    const TISOStaty* stat = VybranyStat();
    {
        const QSignalBlocker block(cbDruh);
        cbDruh->clear();
        if (stat && cbKategorie->currentIndex() >= 0) {
            TItemList list;
            // The category id together with the country's dolv and dodejka values selects the
            // postage types listed.
            m_sql.vratVyplatne(int(cbKategorie->currentData().toLongLong()), list, 2, stat->dolv,
                               stat->dodejka);
            for (const TListItem& i : list)
                cbDruh->addItem(i.text, i.value);
            // The first postage type is chosen, or none when there is none.
            cbDruh->setCurrentIndex(list.isEmpty() ? -1 : 0);
        }
    }
    // Runs even when the list stayed empty, so the options fall back to the no-postage state.
    ZmenaVyplatneho();
}

void TKVARNPodani::ZmenaVyplatneho()
{
    // Every optional input is disabled first, and only those PovoleniProTyp lists for the chosen
    // type are enabled again, so no input stays open from a previous type.
    for (const QString& n : VolitelneVstupy())
        Pole(n)->setEnabled(false);
    const TTypVyplatneho* typ = Vyplatne();
    if (typ) {
        const TPovoleni p = PovoleniProTyp(*typ);
        cbArchivace->setEnabled(p.archivace);
        // When the type does not allow archiving, the archive choice goes back to the first entry.
        if (!p.archivace)
            cbArchivace->setCurrentIndex(0);
        for (const QString& n : p.vstupy)
            Pole(n)->setEnabled(true);
    } else {
        cbArchivace->setCurrentIndex(0);
        cbArchivace->setEnabled(false);
    }
    // The sheet limit follows the type (including none), and the totals are redrawn because going
    // over the limit turns them red.
    m_model->NastavLimitListu(MaxSheetsPerEnvelope(typ));
    ObnovSoucty();
}

// ---------------------------------------------------------------- files

void TKVARNPodani::PridejSouboryDialogem()
{
    const QStringList files = TFileDialogs::GetOpenFileNames(
        this, QStringLiteral("Přidat PDF"), m_dm.xmloptions().PdfDir(), QStringLiteral("PDF (*.pdf)"));
    if (files.isEmpty())
        return;
    // The folder of the first chosen file is remembered for the next dialog.
    m_dm.xmloptions().SetPdfDir(QFileInfo(files.first()).absolutePath());
    PridejSoubory(files);
}

void TKVARNPodani::PridejSoubory(const QStringList& paths)
{
    bool prekroceno = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // When the model sets prekroceno, its own message is shown after the wait cursor is restored.
    m_model->PridejSoubory(paths, &prekroceno);
    QApplication::restoreOverrideCursor();
    if (prekroceno)
        ShowMsgBox(TPrilohyModel::MsgMocSouboru(), miError, false);
}

void TKVARNPodani::OdeberOznacene()
{
    // Removes the rows the model reports as marked.
    m_model->Odeber(m_model->Oznacene());
}

void TKVARNPodani::SmazatVse()
{
    // An empty table is cleared without asking.
    if (m_model->rowCount() == 0)
        return;
    TZpravaDialogu z;
    z.nadpis = QStringLiteral("Otázka");
    z.text = QStringLiteral("Opravdu chcete vymazat celou tabulku?");
    z.ikona = miQuestion;
    z.dotaz = true;
    if (Zprava(z) == mrYes)
        ClearLSTVPDF();
}

void TKVARNPodani::ClearLSTVPDF()
{
    m_model->ClearLSTVPDF();
}

void TKVARNPodani::MainWindowClosing()
{
    // Closing the main window empties the attachment table.
    ClearLSTVPDF();
}

bool TKVARNPodani::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_tabulka->viewport()) {
        switch (e->type()) {
        // Any drag carrying URLs is accepted while it moves; PDFs are picked out only on the drop.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            if (d->mimeData()->hasUrls()) {
                d->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            QStringList files;
            // Only local files that the model recognises as PDF are kept; any others are left out
            // without a message.
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile() && TPrilohyModel::JePdf(u.toLocalFile()))
                    files << u.toLocalFile();
            // The drop is accepted and consumed even when no file qualified.
            d->acceptProposedAction();
            if (!files.isEmpty())
                PridejSoubory(files);
            return true;
        }
        // A viewport resize can move the current row's cells; the event still goes on to the base
        // filter.
        case QEvent::Resize:
            UmistiVybery();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TKVARNPodani::VytvorVybery(int first, int last)
{
    // Combo boxes are keyed by the row's cisloVyberu, not its row index, because removing a row
    // shifts the indexes of the rows below it.
    for (int row = first; row <= last; ++row) {
        const TPDFPrilohy& r = m_model->Radek(row);
        const int cislo = r.cisloVyberu;
        TVybery v;
        v.tisk = new QComboBox(m_tabulka->viewport());
        v.tisk->setObjectName(QStringLiteral("strana_%1").arg(cislo));
        v.tisk->addItems({QStringLiteral("Jednostranně"), QStringLiteral("Oboustranně")});
        v.konverze = new QComboBox(m_tabulka->viewport());
        v.konverze->setObjectName(QStringLiteral("stranakonv_%1").arg(cislo));
        v.konverze->addItems({QStringLiteral("Bez konverze"), QStringLiteral("S konverzí")});
        v.tisk->hide();
        v.konverze->hide();
        // Finds the row again at each choice, giving -1 once the row has gone.
        auto radek = [this, cislo] {
            for (int i = 0; i < m_model->rowCount(); ++i)
                if (m_model->Radek(i).cisloVyberu == cislo)
                    return i;
            return -1;
        };
        // activated fires only on a user's choice, so setCurrentIndex in UmistiVybery does not
        // write back into the model.
        connect(v.tisk, &QComboBox::activated, this,
                [this, radek](int i) { m_model->NastavTisk(radek(), i); });
        connect(v.konverze, &QComboBox::activated, this,
                [this, radek](int i) { m_model->NastavKonverzi(radek(), i); });
        m_vybery.insert(cislo, v);
    }
    NastavVolnostVyberu();
    // After rows are inserted into a table with no current row, the last new row becomes current,
    // so its combo boxes appear at once.
    if (!m_tabulka->currentIndex().isValid() && m_model->rowCount() > 0)
        m_tabulka->setCurrentIndex(m_model->index(last, 0));
    UmistiVybery();
}

void TKVARNPodani::ZrusVybery()
{
    QSet<int> zive;
    for (const TPDFPrilohy& r : m_model->Radky())
        zive.insert(r.cisloVyberu);
    // Keeps the pairs whose number still belongs to a row and deletes the rest.
    for (auto it = m_vybery.begin(); it != m_vybery.end();) {
        if (zive.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted by hand, since the combo boxes are children of the viewport and would otherwise
        // live on.
        delete it->tisk.data();
        delete it->konverze.data();
        it = m_vybery.erase(it);
    }
    m_zobrazenyRadek = -1;
    UmistiVybery();
}

void TKVARNPodani::NastavVolnostVyberu()
{
    // The form-level print and conversion choices decide whether each row's combo boxes can be
    // used.
    for (const TVybery& v : std::as_const(m_vybery)) {
        if (v.tisk)
            v.tisk->setEnabled(m_model->TiskRadkuVolny());
        if (v.konverze)
            v.konverze->setEnabled(m_model->KonverzeRadkuVolna());
    }
    UmistiVybery();
}

QComboBox* TKVARNPodani::VyberTisku(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return m_vybery.value(m_model->Radek(row).cisloVyberu).tisk;
}

QComboBox* TKVARNPodani::VyberKonverze(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return m_vybery.value(m_model->Radek(row).cisloVyberu).konverze;
}

void TKVARNPodani::UmistiVybery()
{
    // -1 when no row is current, which hides every pair.
    const int row = m_tabulka->currentIndex().isValid() ? m_tabulka->currentIndex().row() : -1;
    for (auto it = m_vybery.cbegin(); it != m_vybery.cend(); ++it) {
        const bool tento =
            row >= 0 && row < m_model->rowCount() && m_model->Radek(row).cisloVyberu == it.key();
        if (!tento) {
            if (it->tisk)
                it->tisk->hide();
            if (it->konverze)
                it->konverze->hide();
            continue;
        }
        const TPDFPrilohy& r = m_model->Radek(row);
        const QRect t = m_tabulka->visualRect(m_model->index(row, TPrilohyModel::slTisk));
        const QRect k = m_tabulka->visualRect(m_model->index(row, TPrilohyModel::slKonverze));
        // The combo boxes are set from the row's stored choices before they are shown, so each row
        // shows its own values when it becomes current again.
        it->tisk->setCurrentIndex(r.aCBStrana);
        it->konverze->setCurrentIndex(r.aKonvStrana);
        it->tisk->setGeometry(t);
        it->konverze->setGeometry(k);
        // A cell without a valid visual rect hides its box.
        it->tisk->setVisible(t.isValid());
        it->konverze->setVisible(k.isValid());
    }
    m_zobrazenyRadek = row;
}

void TKVARNPodani::ObnovSoucty()
{
    const TSoucty s = m_model->Soucty();
    lblSouboru->setText(QString::number(s.souboru));
    lblVelikost->setText(kres::platform::FormatFileSize(s.velikost));
    lblListu->setText(QString::number(s.listu));
    lblStran->setText(QString::number(s.stran));
    for (QLabel* l : {lblListu, lblStran}) {
        QPalette p = l->palette();
        // Sheets and pages turn red while the model reports the limit exceeded, and otherwise use
        // the form's normal text colour.
        p.setColor(QPalette::WindowText,
                   s.nadLimit ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        l->setPalette(p);
    }
}

// ---------------------------------------------------------------- checks

void TKVARNPodani::Oznac(const QString& pole, bool cervene)
{
    QLineEdit* e = Pole(pole);
    // No field of that name, or no change: nothing to do.
    if (!e || e->property(kCervena).toBool() == cervene)
        return;
    e->setProperty(kCervena, cervene);
    e->setStyleSheet(cervene ? QStringLiteral("QLineEdit { border: 2px solid #d00000; }") : QString());
}

bool TKVARNPodani::Cervene(const QString& pole) const
{
    const QLineEdit* e = Pole(pole);
    return e && e->property(kCervena).toBool();
}

TAdresaVstup TKVARNPodani::Adresa(TDruhAdresy druh) const
{
    const QString p = druh == daOdesilatel ? QStringLiteral("edtOds") : QStringLiteral("edtAdr");
    // Field order: firm, person, town, postcode.
    return {Pole(p + QStringLiteral("Firma"))->text(), Pole(p + QStringLiteral("Osoba"))->text(),
            Pole(p + QStringLiteral("Obec"))->text(), Pole(p + QStringLiteral("Psc"))->text()};
}

bool TKVARNPodani::Zkontroluj(const TKontrola& k)
{
    // Only address checks mark fields; a check that passes clears all four marks of that address.
    if (k.kde == kdOdesilatel || k.kde == kdAdresat) {
        const QString p = k.kde == kdOdesilatel ? QStringLiteral("edtOds") : QStringLiteral("edtAdr");
        using namespace kres::letters;
        const QList<QPair<TPoleAdresy, QString>> pole{{paFirma, QStringLiteral("Firma")},
                                                      {paOsoba, QStringLiteral("Osoba")},
                                                      {paObec, QStringLiteral("Obec")},
                                                      {paPsc, QStringLiteral("Psc")}};
        for (const auto& [kod, jmeno] : pole)
            Oznac(p + jmeno, !k.ok && k.cervena.contains(kod));
    }
    if (k.ok)
        return true;
    TZpravaDialogu z;
    // A plain dialog gets the generic warning title instead of the check's own.
    z.nadpis = k.prostyDialog ? QStringLiteral("Varování") : k.nadpis;
    z.text = k.zprava;
    z.ikona = k.ikona;
    Zprava(z);
    QLineEdit* fokus = nullptr;
    // A barcode failure puts the cursor into the barcode field concerned.
    if (k.kde == kdOdsCarKod)
        fokus = Pole(QStringLiteral("edtOdsCarKod"));
    else if (k.kde == kdAdrCarKod)
        fokus = Pole(QStringLiteral("edtAdrCarKod"));
    if (fokus)
        fokus->setFocus();
    return false;
}

bool TKVARNPodani::CheckSubmission()
{
    TPodaniVstup v;
    v.soucty = m_model->Soucty();
    v.limitListu = m_model->LimitListu();
    v.odesilatel = Adresa(daOdesilatel);
    v.adresat = Adresa(daAdresat);
    v.statVybran = VybranyStat() != nullptr;
    v.iso = VybranyStat() ? VybranyStat()->iso.str() : QString();
    v.typ = Vyplatne();
    v.odsCarKod = Pole(QStringLiteral("edtOdsCarKod"))->text();
    v.adrCarKod = Pole(QStringLiteral("edtAdrCarKod"))->text();
    // The checking itself is kres::kvarn::CheckSubmission; this method only gathers its input and
    // shows the verdict.
    return Zkontroluj(kres::kvarn::CheckSubmission(v));
}

// ---------------------------------------------------------------- values

QHash<QString, QString> TKVARNPodani::Vstupy() const
{
    QHash<QString, QString> out;
    // Every named descendant widget gives its value under its object name, and the first widget
    // found with a name wins. The per-row combo boxes are descendants too and are included.
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || out.contains(name))
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // An input the postage type does not offer sends nothing.
            out.insert(name, e->isEnabled() ? e->text() : QString());
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            // A check box sends "1" or "0".
            out.insert(name, c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // A combo box sends its visible text, not its item data.
            out.insert(name, c->currentText());
        }
    }
    return out;
}

TPodani TKVARNPodani::Podani(int typZalozeni)
{
    TPodani p;
    try {
        // The field list comes from the database; on an error it stays as constructed and the
        // error is logged.
        p.fields = LoadFormFields(m_sql.FDCon());
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("LoadFormFields"));
    }
    TPevneHodnoty h;
    // Without a postage type these three values stay empty.
    if (const TTypVyplatneho* t = Vyplatne()) {
        h.typvyplatneho = QString::number(t->vTyp);
        h.druh_zasilky = QString::number(t->vDruh);
        h.sluzba_apost = t->vSluzby;
    }
    h.typtisku = cbTisk->currentIndex();
    // No archive entry selected sends 0.
    h.archivace = cbArchivace->currentIndex() >= 0 ? int(cbArchivace->currentData().toLongLong()) : 0;
    // The page and sheet counts are taken from the total labels, as shown.
    h.pstran = lblStran->text();
    h.plistu = lblListu->text();
    h.kodzak = m_dm.dataApl.Kodzak;
    h.uzivatel = m_dm.dataApl.User;
    h.iso = VybranyStat() ? VybranyStat()->iso.str() : QString();
    h.xmlsoubor = NovyXmlSoubor();
    h.typZalozeni = typZalozeni;
    CollectFieldValues(p.fields, Vstupy(), h);
    // The name is read back from the collected fields; an empty name stops both actions that call
    // Podani.
    p.xmlsoubor = FieldValue(p.fields, QStringLiteral("xmlsoubor"));
    p.rows = m_model->Radky();
    p.kodzak = m_dm.dataApl.Kodzak;
    p.templatePath = CestaSablony(m_dm.AppDir());
    p.xsdPath = CestaSchematu(m_dm.AppDir());
    return p;
}

// ---------------------------------------------------------------- actions

void TKVARNPodani::btnGenXMLClick()
{
    if (!CheckSubmission())
        return;
    const TPodani p = Podani(tzUlozeniXml);
    if (p.xmlsoubor.isEmpty())
        return;

    QLineEdit* kodPole = Pole(QStringLiteral("edtAdrCarKod"));
    const QString kod = kodPole->text().trimmed();
    bool existuje = false;
    try {
        // Looked up only when a code was entered; a code already stored counts as unusable.
        existuje = !kod.isEmpty() && CarovyKodExistuje(m_sql.FDCon(), kod);
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Čárový kód adresáta"));
        ShowMsgBox(e.Message(), miError, false, QStringLiteral("Chyba databáze"));
        return;
    }
    // An empty code and a code already stored get the same warning, and the field gets the focus.
    if (kod.isEmpty() || existuje) {
        TZpravaDialogu z;
        z.nadpis = QStringLiteral("Varování");
        z.text = QStringLiteral("Pro uložení XML souboru musí být zadán čárový kód adresáta");
        z.ikona = miWarning;
        Zprava(z);
        kodPole->setFocus();
        return;
    }

    // The proposed file lies in the remembered PDF folder.
    const QString navrh = QDir(m_dm.xmloptions().PdfDir()).filePath(p.xmlsoubor);
    // m_ulozitDialog, when set, replaces the save dialog; an empty answer cancels.
    const QString cil = m_ulozitDialog
                            ? m_ulozitDialog(navrh)
                            : TFileDialogs::GetSaveFileName(this, QStringLiteral("Uložit XML soubor"), navrh,
                                                            QStringLiteral("XML (*.xml)"));
    if (cil.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TZprava z = UlozXmlSoubor(m_sql.FDCon(), p, cil);
    QApplication::restoreOverrideCursor();
    ShowMsgBox(z.text, z.ikona, false);
    // The recipient is cleared only after a successful save, so a failure keeps the form for
    // another try.
    if (z.ok)
        ResetRecipient();
}

void TKVARNPodani::btnOdeslatClick()
{
    // Odesila() stops a second send while one is running.
    if (Odesila() || !CheckSubmission())
        return;
    const TPodani p = Podani(tzOdeslani);
    if (p.xmlsoubor.isEmpty()) {
        ShowMsgBox(QStringLiteral("Nepodařilo se vygenerovat XML název"), miInformation, false);
        btnOdeslat->setEnabled(true);
        return;
    }
    // The form stays busy until PoOdeslani: the indicator runs and the button is relabelled and
    // disabled.
    m_busy->Start();
    btnOdeslat->setText(QStringLiteral("Odesílám"));
    btnOdeslat->setEnabled(false);
    // Odesli returns at once; the outcome arrives through the Odeslano signal.
    m_odeslani->Odesli(p);
}

void TKVARNPodani::PoOdeslani(const TVysledekOdeslani& v)
{
    // The indicator keeps turning while the outcome is shown.
    ShowMsgBox(v.zprava.text, v.zprava.ikona, true);
    // Sent clears the attachments and the recipient; refused clears only the recipient; any other
    // outcome leaves the form as it was.
    if (v.krok == koOdeslano)
        ClearLSTVPDF();
    if (v.krok == koOdeslano || v.krok == koOdmitnuto)
        ResetRecipient();
    m_busy->Stop();
    btnOdeslat->setText(QStringLiteral("Odeslat"));
    btnOdeslat->setEnabled(true);
    // Emitted after the form has been reset and the button is usable again.
    Q_EMIT OdeslaniSkoncilo(v);
}

void TKVARNPodani::ResetRecipient()
{
    // Clears the recipient fields, the sender's additional info and barcode, and the document
    // labels; the sender address and the attachment rows stay.
    for (const char* n :
         {"edtAdrOsloveni", "edtAdrFirma", "edtAdrOsoba", "edtAdrUlice", "edtAdrCP", "edtAdrCO", "edtAdrObec",
          "edtAdrPsc", "edtAdrCarKod", "edtAdrNahradni", "edtAdrCastObce", "edtOdsDopln1", "edtOdsDopln2",
          "edtOdsDopln3", "edtOdsCarKod", "edtOznaceniPS1", "edtOznaceniPS2", "edtOznaceniPS3"})
        Pole(QLatin1String(n))->clear();
    // The totals follow the rows that stay.
    ObnovSoucty();
    // No address book entry is selected, so choosing the same recipient again fires activated.
    cbAdresati->setCurrentIndex(-1);
}

void TKVARNPodani::UlozAdresata()
{
    UlozDoAdresare(TAdresar::Adresati);
}

void TKVARNPodani::UlozOdesilatele()
{
    UlozDoAdresare(TAdresar::Odesilatele);
}

void TKVARNPodani::UlozDoAdresare(TAdresar kniha)
{
    const bool adresat = kniha == TAdresar::Adresati;
    const TDruhAdresy druh = adresat ? daAdresat : daOdesilatel;
    const TISOStaty* stat = VybranyStat();
    // Runs the same address check as a submission, for the chosen book; a failure marks the fields
    // and shows the message.
    if (!Zkontroluj(CheckAddress(druh, Adresa(druh), stat != nullptr, stat ? stat->iso.str() : QString())))
        return;
    const QString p = adresat ? QStringLiteral("edtAdr") : QStringLiteral("edtOds");
    TAdresaPole a;
    if (adresat)
        a.osloveni = Pole(QStringLiteral("edtAdrOsloveni"))->text();
    a.firma = Pole(p + QStringLiteral("Firma"))->text();
    a.osoba = Pole(p + QStringLiteral("Osoba"))->text();
    a.ulice = Pole(p + QStringLiteral("Ulice"))->text();
    a.cp = Pole(p + QStringLiteral("CP"))->text();
    a.co = Pole(p + QStringLiteral("CO"))->text();
    a.obec = Pole(p + QStringLiteral("Obec"))->text();
    a.psc = Pole(p + QStringLiteral("Psc"))->text();
    // The home country is stored as no country.
    if (adresat && rzcbISO->currentIndex() > 0 && stat)
        a.iso = stat->iso;

    TDbConnection& conn = m_sql.FDCon();
    // The number of matching entries; a negative value means the book could not be read.
    const int shod = kres::letters::PocetShod(conn, kniha, a);
    if (shod < 0) {
        ShowMsgBox(QStringLiteral("Adresář nelze přečíst."), miError, false,
                   QStringLiteral("Chyba při ukládání do DB"));
        return;
    }
    bool prepsat = false;
    if (shod > 0) {
        TZpravaDialogu z;
        z.nadpis = QStringLiteral("Varování");
        z.text = adresat ? kres::letters::MsgAdresatExistuje() : kres::letters::MsgOdesilatelExistuje();
        z.ikona = miQuestion;
        z.dotaz = true;
        // Anything but an explicit yes leaves the book unchanged.
        if (Zprava(z) != mrYes)
            return;
        prepsat = true;
    }
    QString chyba;
    if (!kres::letters::UlozDoAdresare(conn, kniha, a, prepsat, chyba)) {
        ShowMsgBox(chyba, miError, false, QStringLiteral("Chyba při ukládání do DB"));
        return;
    }
    // Reloaded so the saved entry appears in both combo boxes.
    NactiAdresare();
}

// ---------------------------------------------------------------- messages

int TKVARNPodani::Zprava(const TZpravaDialogu& z)
{
    // A set hook replaces the dialog, and its result is taken as the answer.
    if (m_zpravaHook)
        return m_zpravaHook(z);
    // A question offers yes and no; anything else offers OK only.
    return MessageCustomDlg(this, this, z.ikona, z.dotaz ? (tcbYes | tcbNo) : TTaskDialogCommonButtons(tcbOk),
                            kres::app::Caption(), z.nadpis, z.text);
}

int TKVARNPodani::ShowMsgBox(const QString& text, int icon, bool animation, const QString& nadpis)
{
    // The busy indicator runs during the message only when animation is asked for, and is stopped
    // otherwise.
    if (animation)
        m_busy->Start();
    else
        m_busy->Stop();
    TZpravaDialogu z;
    z.ikona = icon;
    // A short message is the dialog's main line; a long one (a validator's) its content.
    if (!nadpis.isEmpty()) {
        z.nadpis = nadpis;
        z.text = text;
    } else if (text.size() <= 100 && !text.contains(u'\n')) {
        z.nadpis = text;
    } else {
        z.nadpis = icon == miInformation ? QStringLiteral("Informace") : QStringLiteral("Chyba");
        z.text = text;
    }
    return Zprava(z);
}
