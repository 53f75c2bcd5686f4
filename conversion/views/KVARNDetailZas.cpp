/*
 * Builds a read-only dialog for one conversion item. It has three group boxes of value labels,
 * each label named after the kvarn_zasilky column it shows, and three tables for the state
 * history, the files and the scans. The constructor lays everything out. It then loads the item
 * row by xmlsoubor and the history and scans by dmID, all on the shared connection; a database
 * error is logged and leaves that part empty. Every value label offers a context menu that copies
 * its text. A scan row can be passed, together with the item's office, to a scan opener that can
 * be replaced.
 */
#include "conversion/views/KVARNDetailZas.h"

#include "conversion/KVARNPrehledModel.h"
#include "conversion/Kontroly.h"
#include "conversion/views/KVARNScanView.h"
#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "letters/Cena.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace kres::kvarn;

namespace {

// Creates a read-only table whose columns are the given headers, with whole single rows
// selectable, no row numbers and the last column filling the width.
QTableWidget* Tabulka(const QStringList& hlavicky, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(hlavicky.size()), parent);
    t->setHorizontalHeaderLabels(hlavicky);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Appends one row, filling cells left to right from the strings given.
void PridejRadek(QTableWidget* t, const QStringList& bunky)
{
    const int r = t->rowCount();
    t->insertRow(r);
    for (int c = 0; c < bunky.size(); ++c)
        t->setItem(r, c, new QTableWidgetItem(bunky.at(c)));
}

QString TiskDetailu(int typtisku)
{
    // 1 is two-sided, 2 is individual, and any other value, 0 included, is shown as one-sided.
    switch (typtisku) {
    case 1:
        return QStringLiteral("Oboustranně");
    case 2:
        return QStringLiteral("Individuálně");
    default:
        return QStringLiteral("Jednostranně");
    }
}

QString TextArchivace(qint64 typ)
{
    const TItemList typy = ArchiveTypes(true);
    // A negative type shows the first listed archive type; a non-negative type not in the list
    // shows an empty text.
    if (typ < 0)
        return typy.first().text;
    for (const TListItem& i : typy)
        if (i.value == typ)
            return i.text;
    return {};
}

} // namespace

TKVARNDetailZas::TKVARNDetailZas(TDatModule& dm, TSqlDataModule& sql, const QString& xmlsoubor,
                                 const QString& dmID, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_sql(sql), m_dmID(dmID)
{
    setObjectName(QStringLiteral("KVARNDetailZas"));
    setWindowTitle(QStringLiteral("Detail zásilky") + QStringLiteral(" - ") + dmID);
    // The default opener is the scan view with this dialog as parent; SetScanOpener can replace
    // it.
    m_otevriSken = [this](const QString& d, const QString& o, const QString& p) {
        TKVARNScanView::Execute(m_dm, m_sql, d, o, p, this);
    };
    m_menu = new QMenu(this);
    // The single menu copies whichever label opened it, as recorded in m_menuLabel by the handler
    // Pridej connects.
    m_menu->addAction(QStringLiteral("Kopírovat do schránky"), this, [this] { Kopiruj(m_menuLabel); });

    auto* ods = new QGroupBox(QStringLiteral("Odesílatel"), this);
    auto* fo = new QFormLayout(ods);
    Pridej(fo, QStringLiteral("Firma"), QStringLiteral("odsfirma"));
    Pridej(fo, QStringLiteral("Osoba"), QStringLiteral("odsosoba"));
    Pridej(fo, QStringLiteral("Ulice"), QStringLiteral("odsulice"));
    Pridej(fo, QStringLiteral("Číslo popisné"), QStringLiteral("odscp"));
    Pridej(fo, QStringLiteral("Část obce"), QStringLiteral("ods_cast_obce"));
    Pridej(fo, QStringLiteral("Obec"), QStringLiteral("odsobec"));
    Pridej(fo, QStringLiteral("PSČ"), QStringLiteral("odspsc"));
    Pridej(fo, QStringLiteral("Čárový kód"), QStringLiteral("ods_carovy_kod"));
    // Gives the rows ods_dopl_info1 to ods_dopl_info3.
    for (int i = 1; i <= 3; ++i)
        Pridej(fo, QStringLiteral("Doplňující informace %1").arg(i),
               QStringLiteral("ods_dopl_info%1").arg(i));

    auto* adr = new QGroupBox(QStringLiteral("Adresát"), this);
    auto* fa = new QFormLayout(adr);
    Pridej(fa, QStringLiteral("Firma"), QStringLiteral("adrfirma"));
    Pridej(fa, QStringLiteral("Oslovení"), QStringLiteral("adrosloveni"));
    Pridej(fa, QStringLiteral("Osoba"), QStringLiteral("adrosoba"));
    Pridej(fa, QStringLiteral("Náhradní adresát"), QStringLiteral("adr_nahradni_adresat"));
    Pridej(fa, QStringLiteral("Ulice"), QStringLiteral("adrulice"));
    Pridej(fa, QStringLiteral("Číslo popisné"), QStringLiteral("adrcp"));
    Pridej(fa, QStringLiteral("Část obce"), QStringLiteral("adr_cast_obce"));
    Pridej(fa, QStringLiteral("Obec"), QStringLiteral("adrobec"));
    Pridej(fa, QStringLiteral("PSČ"), QStringLiteral("adrpsc"));
    Pridej(fa, QStringLiteral("Stát"), QStringLiteral("stat"));
    Pridej(fa, QStringLiteral("Čárový kód"), QStringLiteral("adr_carovy_kod"));

    auto* zas = new QGroupBox(QStringLiteral("Zásilka"), this);
    auto* fz = new QFormLayout(zas);
    // Each name here must be a column of the query in Nacti for the generic fill; cena, listu,
    // stat, typtisku, typ_archivace, obalka_c4 and the house numbers are written again there.
    Pridej(fz, QStringLiteral("ID datové zprávy"), QStringLiteral("dmID"));
    Pridej(fz, QStringLiteral("Podací číslo"), QStringLiteral("podaci_kod"));
    Pridej(fz, QStringLiteral("Stav"), QStringLiteral("status_message"));
    Pridej(fz, QStringLiteral("Typ poštovného"), QStringLiteral("popis"));
    Pridej(fz, QStringLiteral("Cena"), QStringLiteral("cena"));
    Pridej(fz, QStringLiteral("Listů / stran"), QStringLiteral("listu"));
    Pridej(fz, QStringLiteral("Tisk"), QStringLiteral("typtisku"));
    Pridej(fz, QStringLiteral("Archivace"), QStringLiteral("typ_archivace"));
    Pridej(fz, QStringLiteral("Obálka C4"), QStringLiteral("obalka_c4"));
    for (int i = 1; i <= 3; ++i)
        Pridej(fz, QStringLiteral("Označení písemnosti %1").arg(i),
               QStringLiteral("oznaceni_pisemnosti%1").arg(i));
    Pridej(fz, QStringLiteral("Vytvořeno"), QStringLiteral("zmeneno"));
    Pridej(fz, QStringLiteral("Synchronizováno"), QStringLiteral("datum_synchronizace"));

    m_historie = Tabulka({QStringLiteral("Stav"), QStringLiteral("Detail"), QStringLiteral("Datum")}, this);
    m_soubory = Tabulka({QStringLiteral("Soubor"), QStringLiteral("Stran"), QStringLiteral("Tisk"),
                         QStringLiteral("Konverze"), QStringLiteral("Datum konverze"),
                         QStringLiteral("Číslo doložky")},
                        this);
    m_skeny = Tabulka({QStringLiteral("Datum skenu"), QStringLiteral("Datum konverze"),
                       QStringLiteral("Číslo doložky"), QStringLiteral("Číslo krabice"),
                       QStringLiteral("ID datové zprávy"), QStringLiteral("Soubor")},
                      this);
    auto* skenyPage = new QWidget(this);
    auto* sl = new QVBoxLayout(skenyPage);
    sl->addWidget(m_skeny);
    m_btnSken = new QPushButton(QStringLiteral("Zobrazit sken"), skenyPage);
    m_btnSken->setEnabled(false);
    auto* sb = new QHBoxLayout;
    sb->addStretch();
    sb->addWidget(m_btnSken);
    sl->addLayout(sb);
    // The button is enabled only while a scan row is selected; a double click on a scan does the
    // same as the button.
    connect(m_skeny, &QTableWidget::itemSelectionChanged, this,
            [this] { m_btnSken->setEnabled(!m_skeny->selectedItems().isEmpty()); });
    connect(m_btnSken, &QPushButton::clicked, this, &TKVARNDetailZas::ZobrazSken);
    connect(m_skeny, &QTableWidget::cellDoubleClicked, this, &TKVARNDetailZas::ZobrazSken);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(m_historie, QStringLiteral("Historie stavů"));
    tabs->addTab(m_soubory, QStringLiteral("Soubory"));
    tabs->addTab(skenyPage, QStringLiteral("Skeny"));

    auto* tlacitka = new QDialogButtonBox(QDialogButtonBox::Close, this);
    tlacitka->button(QDialogButtonBox::Close)->setText(QStringLiteral("Zavřít"));
    connect(tlacitka, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(ods, 0, 0);
    grid->addWidget(adr, 0, 1);
    grid->addWidget(zas, 0, 2);
    auto* l = new QVBoxLayout(this);
    l->addLayout(grid);
    l->addWidget(tabs, 1);
    l->addWidget(tlacitka);
    resize(1200, 760);

    // The loaders run after the layout, because they write into the labels and tables created
    // above.
    Nacti(xmlsoubor);
    NactiHistorii();
    NactiSoubory(xmlsoubor);
    NactiSkeny();
}

void TKVARNDetailZas::Execute(TDatModule& dm, TSqlDataModule& sql, const QString& xmlsoubor,
                              const QString& dmID, QWidget* parent)
{
    // exec returns when the dialog is closed, and the dialog is destroyed when Execute returns.
    TKVARNDetailZas d(dm, sql, xmlsoubor, dmID, parent);
    d.exec();
}

QLabel* TKVARNDetailZas::Pridej(QFormLayout* form, const QString& caption, const QString& name)
{
    // The label's parent is the widget that owns the form, which is its group box.
    auto* l = new QLabel(form->parentWidget());
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    l->setMinimumWidth(120);
    // Capturing l lets the one shared menu know which label was right-clicked.
    connect(l, &QLabel::customContextMenuRequested, this, [this, l](const QPoint& p) {
        m_menuLabel = l;
        m_menu->popup(l->mapToGlobal(p));
    });
    form->addRow(caption + QLatin1Char(':'), l);
    // Registered under its column name; Nacti fills the labels through this map.
    m_hodnoty.insert(name, l);
    return l;
}

void TKVARNDetailZas::Kopiruj(QLabel* label)
{
    if (label)
        QApplication::clipboard()->setText(label->text());
}

void TKVARNDetailZas::Nacti(const QString& xmlsoubor)
{
    TDbConnection& conn = m_sql.FDCon();
    // An item whose postage type is no longer listed is still shown.
    const QString sql = QStringLiteral(
        "SELECT h.*, t.popis, s.nazev_statu FROM kvarn_zasilky h "
        "LEFT JOIN typvyplatneho t ON t.typ = h.typvyplatneho AND t.druh_zasilky = h.druh_zasilky "
        "AND t.sluzby = h.sluzba_apost LEFT OUTER JOIN staty s ON s.iso = h.adriso WHERE h.xmlsoubor = ?");
    try {
        TDbStatement st(conn, sql);
        st.Bind(1, xmlsoubor);
        // No such item: every label keeps its empty text and m_pobocka stays empty.
        if (!st.Step())
            return;
        auto t = [&](const char* col) {
            const int i = st.ColumnIndex(QLatin1String(col));
            // A column that is not in the result gives an empty text (and n gives 0), so labels
            // named after no column are blanked by the loop below.
            return i < 0 ? QString() : st.Text(i).trimmed();
        };
        auto n = [&](const char* col) {
            const int i = st.ColumnIndex(QLatin1String(col));
            return i < 0 ? 0 : st.Int(i);
        };
        // Every label first gets its same-named column; the specific labels below overwrite that
        // text, so this order must stay.
        for (auto it = m_hodnoty.cbegin(); it != m_hodnoty.cend(); ++it)
            it.value()->setText(t(it.key().toLatin1().constData()));
        auto cislo = [&](const char* cp, const char* co) {
            // House number and orientation number: "12" and "3" give "12/3"; an empty orientation
            // number gives "12".
            return t(co).isEmpty() ? t(cp) : t(cp) + QLatin1Char('/') + t(co);
        };
        m_hodnoty.value(QStringLiteral("odscp"))->setText(cislo("odscp", "odsco"));
        m_hodnoty.value(QStringLiteral("adrcp"))->setText(cislo("adrcp", "adrco"));
        const QString stat = t("nazev_statu");
        m_hodnoty.value(QStringLiteral("stat"))
            ->setText(stat.isEmpty() || t("adriso").isEmpty() ? QStringLiteral("Česká Republika") : stat);
        m_hodnoty.value(QStringLiteral("typtisku"))->setText(TiskDetailu(int(n("typtisku"))));
        m_hodnoty.value(QStringLiteral("typ_archivace"))->setText(TextArchivace(n("typ_archivace")));
        using kres::letters::TCena;
        // A price text that does not parse counts as TCena(), so the total is still shown when one
        // of the two parts is missing.
        const TCena cena = TCena::ZTextu(t("cena_postovne")).value_or(TCena()) +
                           TCena::ZTextu(t("cena_sluzby")).value_or(TCena());
        m_hodnoty.value(QStringLiteral("cena"))
            ->setText(cena.Zobraz(QLocale(QLocale::Czech, QLocale::CzechRepublic)) + QStringLiteral(" Kč"));
        m_hodnoty.value(QStringLiteral("listu"))
            ->setText(t("pocet_listu") + QLatin1Char('/') + t("pocet_stran"));
        m_hodnoty.value(QStringLiteral("obalka_c4"))
            ->setText(n("obalka_c4") == 1 ? QStringLiteral("Ano") : QStringLiteral("Ne"));
        // Kept for ZobrazSken, which passes it to the scan opener.
        m_pobocka = t("pobocka_id");
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
    }
}

void TKVARNDetailZas::NactiHistorii()
{
    const QString sql = QStringLiteral(
        "SELECT stav_popis,stav_detail,stav_datum FROM kvarn_stav WHERE dmID = ? ORDER BY stav_datum DESC");
    try {
        TDbStatement st(m_sql.FDCon(), sql);
        st.Bind(1, m_dmID);
        while (st.Step())
            PridejRadek(m_historie, {st.Text(0).trimmed(), st.Text(1).trimmed(), st.Text(2).trimmed()});
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
    }
    m_historie->resizeColumnsToContents();
}

void TKVARNDetailZas::NactiSoubory(const QString& xmlsoubor)
{
    const QString sql =
        QStringLiteral("SELECT soubor,pocet_stran,typtisku,konverze,datum_konverze,"
                       "poradove_cislo_dolozky FROM kvarn_soubory WHERE xmlsoubor = ? ORDER BY "
                       "poradi");
    try {
        TDbStatement st(m_sql.FDCon(), sql);
        st.Bind(1, xmlsoubor);
        while (st.Step())
            PridejRadek(m_soubory,
                        {st.Text(0), st.Text(1),
                         st.Int(2) == 1 ? QStringLiteral("Oboustranně") : QStringLiteral("Jednostranně"),
                         TextKonverze(int(st.Int(3))), st.Text(4), st.Text(5)});
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
    }
    m_soubory->resizeColumnsToContents();
}

void TKVARNDetailZas::NactiSkeny()
{
    const QString sql =
        QStringLiteral("SELECT dmID,cesta_adresar,soubor_nazev,sken_datum,poradove_cislo_dolozky,"
                       "datum_konverze,cislo_krabice FROM kvarn_sken WHERE dmID = ? ORDER BY "
                       "sken_datum DESC");
    try {
        TDbStatement st(m_sql.FDCon(), sql);
        st.Bind(1, m_dmID);
        while (st.Step())
            PridejRadek(m_skeny, {st.Text(3), st.Text(5), st.Text(4), st.Text(6), st.Text(0),
                                  st.Text(1).trimmed() + st.Text(2).trimmed()});
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
    }
    m_skeny->resizeColumnsToContents();
}

void TKVARNDetailZas::ZobrazSken()
{
    const int r = m_skeny->currentRow();
    // Nothing is opened without a current row, a selection or an opener.
    if (r < 0 || m_skeny->selectedItems().isEmpty() || !m_otevriSken)
        return;
    // Passes dmID, office and path, in that order.
    m_otevriSken(m_skeny->item(r, 4)->text(), m_pobocka, m_skeny->item(r, 5)->text());
}
