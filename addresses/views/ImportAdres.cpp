/*
 * Imports a CSV or text file of addresses into one book, running the work through a TImportOwner
 * and mirroring its signals onto counters, a progress bar and a message list. Inicializace picks
 * the book from the table name and adjusts the title and the described file structure. Importuj
 * resets the display, hands parameters to the owner and starts it; konec restores the buttons when
 * the owner emits ThreadFinished. Duplicates go to a replaceable resolver, which is the
 * TDuplicitaAdr question by default, and fatal messages go to m_hlaseni. While the owner runs,
 * Escape, the window close button and Zavřít cannot close the dialog.
 */
#include "addresses/views/ImportAdres.h"

#include "addresses/views/DuplicitaAdr.h"
#include "ui/views/FileDialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// These are the field layouts shown to the user, separated by semicolons, with maximum lengths in
// parentheses. The two differ only in the street length: 45 for addressees and 50 for senders.
// Each lists nine fields, matching the eight separators the note requires.
const char* const kStrukturaAdr = "osloveni (25);firma (50);osoba (50);ulice (45);číslo popisné (6);číslo "
                                  "orientační (6);obec (50);psč (10);ISO kód státu (2)";
const char* const kStrukturaOds = "osloveni (25);firma (50);osoba (50);ulice (50);číslo popisné (6);číslo "
                                  "orientační (6);obec (50);psč (10);ISO kód státu (2)";
// Sample lines: the first leaves the country empty and the second leaves the orientation number
// empty. Empty fields still keep their separators.
const char* const kPriklad1 = "Vážená paní;Novák a syn s.r.o.;Jana Nováková;Dlouhá;12;3a;Praha 1;11000;";
const char* const kPriklad2 = "Sehr geehrter Herr;Müller GmbH;Hans Müller;Hauptstraße;5;;Berlin;10115;DE";
} // namespace

TImportAdres::TImportAdres(const TAddressEnv& env, QWidget* parent) : QDialog(parent), m_env(env)
{
    auto* struktura = new QGroupBox(QStringLiteral("Struktura souboru"), this);
    lStruktura = new QLabel(struktura);
    lStruktura->setWordWrap(true);
    lStruktura->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* povinne = new QLabel(QStringLiteral("Povinné položky: firma (nebo osoba), obec, psč."), struktura);
    auto* pozn =
        new QLabel(QStringLiteral("V závorce je zobrazen maximální počet znaků. Počet oddělovačů musí "
                                  "být 8."),
                   struktura);
    pozn->setWordWrap(true);
    lOdesilatele = new QLabel(QStringLiteral("U odeslílatele se položky \"oslovení a ISO kód státu\" "
                                             "neimportují."),
                              struktura);
    auto* priklad = new QLabel(QStringLiteral("Příklad:\n") + QString::fromUtf8(kPriklad1) +
                                   QLatin1Char('\n') + QString::fromUtf8(kPriklad2),
                               struktura);
    priklad->setTextInteractionFlags(Qt::TextSelectableByMouse);
    priklad->setStyleSheet(QStringLiteral("font-family: monospace; color: #204a87;"));
    auto* sl = new QVBoxLayout(struktura);
    sl->addWidget(lStruktura);
    sl->addWidget(povinne);
    sl->addWidget(pozn);
    sl->addWidget(lOdesilatele);
    sl->addWidget(priklad);

    eSoubor = new QLineEdit(this);
    eSoubor->setReadOnly(true);
    bVyber = new QPushButton(QStringLiteral("Vyber soubor"), this);
    auto* souborLay = new QHBoxLayout;
    souborLay->addWidget(new QLabel(QStringLiteral("Soubor:"), this));
    souborLay->addWidget(eSoubor, 1);
    souborLay->addWidget(bVyber);

    auto* stavy = new QGridLayout;
    // Factory for the four counter labels. Each starts at "0", and Importuj resets them to "0"
    // before every run.
    auto hodnota = [this]() {
        auto* l = new QLabel(QStringLiteral("0"), this);
        l->setMinimumWidth(80);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
        return l;
    };
    lPocet = hodnota();
    lDuplicit = hodnota();
    lNaimportovano = hodnota();
    lChyb = hodnota();
    stavy->addWidget(new QLabel(QStringLiteral("Počet záznamů v souboru:"), this), 0, 0);
    stavy->addWidget(lPocet, 0, 1);
    stavy->addWidget(new QLabel(QStringLiteral("Počet duplicit:"), this), 0, 2);
    stavy->addWidget(lDuplicit, 0, 3);
    stavy->addWidget(new QLabel(QStringLiteral("Naimportováno záznamů:"), this), 1, 0);
    stavy->addWidget(lNaimportovano, 1, 1);
    stavy->addWidget(new QLabel(QStringLiteral("Počet chyb:"), this), 1, 2);
    stavy->addWidget(lChyb, 1, 3);
    stavy->setColumnStretch(4, 1);

    pbPrubeh = new QProgressBar(this);
    // A range of 0..1 with value 0 shows an empty bar until ProgressMax sets the real maximum.
    pbPrubeh->setRange(0, 1);
    pbPrubeh->setValue(0);
    lwZpravy = new QListWidget(this);
    lwZpravy->setMinimumHeight(110);
    lwZpravy->setAlternatingRowColors(true);

    bImport = new QPushButton(QStringLiteral("Import"), this);
    bPrerusit = new QPushButton(QStringLiteral("Přerušit"), this);
    bPrerusit->setEnabled(false);
    bZavrit = new QPushButton(QStringLiteral("Zavřít"), this);
    auto* tlacitka = new QHBoxLayout;
    tlacitka->addStretch();
    tlacitka->addWidget(bImport);
    tlacitka->addWidget(bPrerusit);
    tlacitka->addWidget(bZavrit);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(struktura);
    lay->addLayout(souborLay);
    lay->addLayout(stavy);
    lay->addWidget(pbPrubeh);
    lay->addWidget(new QLabel(QStringLiteral("Zprávy k řádkům souboru:"), this));
    lay->addWidget(lwZpravy, 1);
    lay->addLayout(tlacitka);
    resize(720, 560);

    connect(bVyber, &QPushButton::clicked, this, &TImportAdres::vyberSoubor);
    connect(bImport, &QPushButton::clicked, this, &TImportAdres::Importuj);
    // The button is disabled at once so repeated clicks do not call Stop again. The other buttons
    // return only when konec runs after the owner finishes.
    connect(bPrerusit, &QPushButton::clicked, this, [this] {
        bPrerusit->setEnabled(false);
        m_owner.Stop();
    });
    connect(bZavrit, &QPushButton::clicked, this, &TImportAdres::reject);
    connect(&m_owner, &TImportOwner::SetStav, this, &TImportAdres::nastavStav);
    // The first argument of Zprava, a number, is ignored; only the text is listed.
    connect(&m_owner, &TImportOwner::Zprava, this,
            [this](int, const QString& text) { lwZpravy->addItem(text); });
    // The 64-bit counts from the owner are narrowed to int for QProgressBar.
    connect(&m_owner, &TImportOwner::ProgressMax, this, [this](qint64 m) { pbPrubeh->setRange(0, int(m)); });
    connect(&m_owner, &TImportOwner::Progress, this, [this](qint64 v) { pbPrubeh->setValue(int(v)); });
    connect(&m_owner, &TImportOwner::ThreadFinished, this, &TImportAdres::konec);

    // Default reporter: each siChyba status also raises a modal warning. SetHlaseni can replace
    // it, and an empty function suppresses the box while the message still goes to the list.
    m_hlaseni = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral("Varování"), QStringLiteral("Chyba při importu: ") + text);
    };
    // An empty resolver installs the default duplicate dialog. The constructor then configures the
    // addressee table, which a later Inicializace call can change.
    SetResitel({});
    Inicializace(QStringLiteral("adresati"), QStringLiteral("adresati_id"));
}

TImportAdres::~TImportAdres()
{
    m_owner.StopAndWait();
}

// The id argument is ignored; only the book that AdresarZTabulky derives from the table matters.
// For Adresati, the addressee title and structure are used and the sender note is hidden. Any
// other book gets the sender title and structure, with the note shown.
void TImportAdres::Inicializace(const QString& tabulka, const QString&)
{
    m_tabulka = tabulka;
    const bool adr = AdresarZTabulky(tabulka) == TAdresar::Adresati;
    setWindowTitle(adr ? QStringLiteral("Import adresátů") : QStringLiteral("Import odesílatelů"));
    lStruktura->setText(QString::fromUtf8(adr ? kStrukturaAdr : kStrukturaOds));
    lOdesilatele->setVisible(!adr);
}

void TImportAdres::SetResitel(TResitelDuplicit r)
{
    // An empty function is replaced by one that asks through TDuplicitaAdr with this window as
    // parent, so every call hands the owner a callable resolver.
    if (!r)
        r = [this](const TDotazDuplicity& d) { return TDuplicitaAdr::Zeptej(d, this); };
    m_owner.SetResitel(std::move(r));
}

void TImportAdres::SetSoubor(const QString& path)
{
    eSoubor->setText(path);
    // The field holds the full path, while the tooltip shows only the file name.
    eSoubor->setToolTip(QFileInfo(path).fileName());
}

QString TImportAdres::Soubor() const
{
    return eSoubor->text();
}

void TImportAdres::vyberSoubor()
{
    const QString f = TFileDialogs::GetOpenFileName(this, QStringLiteral("Vyber soubor"), QString(),
                                                    QStringLiteral("CSV (*.csv);;TXT (*.txt);;Vse (*.*)"));
    // A cancelled dialog returns an empty name and leaves the current choice unchanged. A path
    // that does not exist is ignored as well.
    if (!f.isEmpty() && QFileInfo::exists(f))
        SetSoubor(f);
}

void TImportAdres::Importuj()
{
    // Without a file the run is refused with a warning prefixed by the window title, which names
    // the current book.
    if (Soubor().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Varování"),
                             windowTitle() + QStringLiteral(": není vybrán soubor."));
        return;
    }
    // Importuj is public, so a call during a run is ignored here rather than starting a second
    // import.
    if (m_owner.Running())
        return;
    for (QLabel* l : {lPocet, lDuplicit, lNaimportovano, lChyb})
        l->setText(QStringLiteral("0"));
    lwZpravy->clear();
    pbPrubeh->setRange(0, 1);
    pbPrubeh->setValue(0);
    // Parameters come from the file field and the environment: the worker database and the
    // duplicate policy.
    TImportParametry p;
    p.soubor = Soubor();
    p.tabulka = m_tabulka;
    p.db = m_env.workerDb;
    p.duplicita = m_env.duplicita;
    m_owner.SetParametry(p);
    povolTlacitka(false);
    m_owner.Start();
}

// With povolit false, only Přerušit is enabled; with true, the other three are enabled and
// Přerušit is not.
void TImportAdres::povolTlacitka(bool povolit)
{
    bVyber->setEnabled(povolit);
    bImport->setEnabled(povolit);
    bZavrit->setEnabled(povolit);
    bPrerusit->setEnabled(!povolit);
}

// typ picks the target. siChyba appends to the list and calls the reporter if one is set, the four
// count kinds replace their label text, and any other kind is dropped.
void TImportAdres::nastavStav(int typ, const QString& text)
{
    switch (typ) {
    case siChyba:
        lwZpravy->addItem(text);
        if (m_hlaseni)
            m_hlaseni(text);
        break;
    case siPocetZaznamu:
        lPocet->setText(text);
        break;
    case siPocetDuplicit:
        lDuplicit->setText(text);
        break;
    case siNaimportovano:
        lNaimportovano->setText(text);
        break;
    case siPocetChyb:
        lChyb->setText(text);
        break;
    default:
        break;
    }
}

// Runs on ThreadFinished whether the import completed or was stopped. Clearing the file field
// means another run needs a new file choice, because Importuj refuses an empty field.
void TImportAdres::konec()
{
    povolTlacitka(true);
    eSoubor->clear();
    eSoubor->setToolTip(QString());
    // The bar is filled only in the dtsFinished state, so an interrupted run leaves the bar where
    // it stopped.
    if (m_owner.State() == dtsFinished)
        pbPrubeh->setValue(pbPrubeh->maximum());
    Q_EMIT ImportSkoncil(m_owner.Souhrn());
}

// Reads back a counter label by status kind; siChyba and unknown kinds give an empty string.
QString TImportAdres::Hodnota(int stav) const
{
    switch (stav) {
    case siPocetZaznamu:
        return lPocet->text();
    case siPocetDuplicit:
        return lDuplicit->text();
    case siNaimportovano:
        return lNaimportovano->text();
    case siPocetChyb:
        return lChyb->text();
    default:
        return {};
    }
}

// Returns the list's messages in display order, including siChyba texts and owner messages.
QStringList TImportAdres::Zpravy() const
{
    QStringList out;
    for (int i = 0; i < lwZpravy->count(); ++i)
        out << lwZpravy->item(i)->text();
    return out;
}

// Closing is ignored while the owner runs, which keeps the dialog, and with it m_owner, alive.
void TImportAdres::closeEvent(QCloseEvent* e)
{
    if (m_owner.Running()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TImportAdres::reject()
{
    // Escape must not leave a running import behind a closed window.
    if (m_owner.Running())
        return;
    // The Zavřít button also ends here, so it is refused during a run in the same way as Escape.
    QDialog::reject();
}
