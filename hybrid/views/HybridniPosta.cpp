/*
 * Builds the tab where a hybrid mail order is put together: a standard-order combo filled by a
 * background download, a JOB line, a note capped at kPoznamkaMax characters, and a file list
 * backed by TSouboryZakazky with a tick-box header. Files come in through the file dialog runner
 * or by drag and drop, and both paths end in PridejSoubory. The model's Zmena signal keeps the
 * count and size labels current. ObnovStandZak checks the connection through Pripojeno, shows a
 * centred busy panel over the list and starts TStandZakDownload, whose Downloaded signal refills
 * the combo and hides the panel. Odeslat checks the choice, the file count and the names, stores
 * the order with UlozDoFronty, then resets the form.
 */
#include "hybrid/views/HybridniPosta.h"

#include "core/DatModule.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "hybrid/StandZakDownload.h"
#include "hybrid/views/StavSpojeni.h"
#include "hybrid/views/ZaskrtavaciHlavicka.h"
#include "server/views/Prihlaseni.h"
#include "ui/views/BusyIndicator.h"
#include "ui/views/FileDialogs.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using kres::hybrid::TSouboryZakazky;

namespace {

// Title shared by every warning box on this tab.
const QString kVarovani = QStringLiteral("Varování");

} // namespace

// m_soubory is a member model with this widget as its QObject parent; the default login and file
// dialog runners set below can be replaced through the setters.
THybridniPosta::THybridniPosta(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql), m_soubory(this)
{
    setObjectName(QStringLiteral("HybridniPosta"));
    // Without this, dragEnterEvent and dropEvent below would receive no file drops.
    setAcceptDrops(true);
    // Success means the dialog returned mrOk; Pripojeno still rechecks dataApl.Prihlasen
    // afterwards, so that flag decides.
    m_login = [this](QWidget* okno) { return TPrihlaseni::Execute(m_dm, m_sql, okno) == TPrihlaseni::mrOk; };
    // PridatClick passes the start folder, and whatever list this returns goes straight to
    // PridejSoubory.
    m_fileDialog = [](QWidget* rodic, const QString& slozka) {
        return TFileDialogs::GetOpenFileNames(rodic, QStringLiteral("Přidat soubor"), slozka,
                                              QStringLiteral("Všechny soubory (*)"));
    };

    auto* hlavni = new QVBoxLayout(this);
    hlavni->setContentsMargins(8, 8, 8, 0);

    auto* pole = new QGridLayout;
    pole->setHorizontalSpacing(8);
    m_standZak = new QComboBox(this);
    m_standZak->setObjectName(QStringLiteral("cbStandZak"));
    m_standZak->setMaxVisibleItems(12);
    m_standZak->setMinimumWidth(260);
    m_standZak->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_obnovit = new QToolButton(this);
    m_obnovit->setObjectName(QStringLiteral("btnObnovit"));
    m_obnovit->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_obnovit->setToolTip(QStringLiteral("Načíst standardní zakázky ze serveru"));
    auto* radekZak = new QHBoxLayout;
    radekZak->addWidget(m_standZak);
    radekZak->addWidget(m_obnovit);
    radekZak->addStretch(1);
    m_job = new QLineEdit(this);
    m_job->setObjectName(QStringLiteral("edJob"));
    // The line edit itself stops input beyond kJobMax (100) characters, so no later check is
    // needed.
    m_job->setMaxLength(kJobMax);
    m_poznamka = new QPlainTextEdit(this);
    m_poznamka->setObjectName(QStringLiteral("mmPoznamka"));
    m_poznamka->setTabChangesFocus(true);
    m_poznamka->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height fits five text lines plus the frame and the document margin on both sides,
    // e.g. a 15 px line spacing, 1 px frame and 4 px margin give 75 + 2 + 8 = 85 px.
    m_poznamka->setFixedHeight(m_poznamka->fontMetrics().lineSpacing() * 5 + 2 * m_poznamka->frameWidth() +
                               int(m_poznamka->document()->documentMargin() * 2));
    // QPlainTextEdit has no maximum length, so overlong text is cut back after each change, e.g. a
    // paste reaching 520 characters keeps the first 500.
    connect(m_poznamka, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = m_poznamka->toPlainText();
        if (t.size() > kPoznamkaMax) {
            // Blocks textChanged during the replacement, so this handler does not run again for
            // its own edit.
            QSignalBlocker b(m_poznamka);
            m_poznamka->setPlainText(t.left(kPoznamkaMax));
            // Moves the cursor to the end of the shortened text, so typing goes on after the cut.
            m_poznamka->moveCursor(QTextCursor::End);
        }
    });
    pole->addWidget(new QLabel(QStringLiteral("Standardní zakázka:"), this), 0, 0);
    pole->addLayout(radekZak, 0, 1);
    pole->addWidget(new QLabel(QStringLiteral("JOB:"), this), 1, 0);
    pole->addWidget(m_job, 1, 1);
    auto* lPozn = new QLabel(QStringLiteral("Poznámka:"), this);
    lPozn->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pole->addWidget(lPozn, 2, 0);
    pole->addWidget(m_poznamka, 2, 1);
    pole->setColumnStretch(1, 1);
    hlavni->addLayout(pole);

    m_seznam = new QTreeView(this);
    m_seznam->setObjectName(QStringLiteral("vstSoubory"));
    m_seznam->setRootIsDecorated(false);
    m_seznam->setUniformRowHeights(true);
    m_seznam->setAlternatingRowColors(true);
    m_seznam->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The header asks StavVse for the tick state of all rows when it paints, and calls ZaskrtniVse
    // when its first section is pressed.
    auto* hlavicka = new TZaskrtavaciHlavicka([this] { return m_soubory.StavVse(); },
                                              [this](bool on) { m_soubory.ZaskrtniVse(on); }, m_seznam);
    m_seznam->setHeader(hlavicka);
    m_seznam->setModel(&m_soubory);
    // Sorting stays off in the view; the sectionClicked handler below sorts the model itself and
    // keeps the indicator in step.
    m_seznam->setSortingEnabled(false);
    hlavicka->setSortIndicatorShown(true);
    // Section -1 shows no indicator until a sortable column is clicked.
    hlavicka->setSortIndicator(-1, Qt::AscendingOrder);
    hlavicka->setStretchLastSection(true);
    // The tick-box column keeps a fixed 34 px width so the header's centred tick box lines up with
    // the row boxes.
    hlavicka->setSectionResizeMode(TSouboryZakazky::sZaskrt, QHeaderView::Fixed);
    hlavicka->resizeSection(TSouboryZakazky::sZaskrt, 34);
    hlavicka->resizeSection(TSouboryZakazky::sNazev, 240);
    hlavicka->resizeSection(TSouboryZakazky::sCesta, 320);
    hlavicka->resizeSection(TSouboryZakazky::sVelikost, 110);
    // Every header but the tick box and "Info" sorts, toggling the direction.
    connect(hlavicka, &QHeaderView::sectionClicked, this, [this, hlavicka](int sloupec) {
        if (sloupec == TSouboryZakazky::sZaskrt || sloupec == TSouboryZakazky::sInfo)
            return;
        // A click on the column already sorted ascending turns it descending; any other click,
        // including one on a new column, starts ascending. E.g. Název, Název, Cesta gives
        // ascending, descending, then ascending by Cesta.
        const Qt::SortOrder poradi = hlavicka->sortIndicatorSection() == sloupec &&
                                             hlavicka->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? Qt::DescendingOrder
                                         : Qt::AscendingOrder;
        hlavicka->setSortIndicator(sloupec, poradi);
        m_soubory.sort(sloupec, poradi);
    });
    // The header reads its tick state from the model on every paint, so a change of any row's tick
    // only needs a repaint.
    connect(&m_soubory, &TSouboryZakazky::CheckChanged, hlavicka,
            [hlavicka] { hlavicka->viewport()->update(); });
    // Lets eventFilter recentre the busy panel when the list is resized.
    m_seznam->installEventFilter(this);
    hlavni->addWidget(m_seznam, 1);

    auto* tlacitka = new QHBoxLayout;
    m_pridat = new QPushButton(QStringLiteral("Přidat soubor"), this);
    m_odebrat = new QPushButton(QStringLiteral("Odebrat soubor"), this);
    m_odeslat = new QPushButton(QStringLiteral("Odeslat"), this);
    m_odeslat->setDefault(true);
    tlacitka->addWidget(m_pridat);
    tlacitka->addWidget(m_odebrat);
    tlacitka->addStretch(1);
    tlacitka->addWidget(m_odeslat);
    hlavni->addLayout(tlacitka);

    auto* stav = new QFrame(this);
    stav->setFrameShape(QFrame::StyledPanel);
    auto* stavL = new QHBoxLayout(stav);
    stavL->setContentsMargins(6, 2, 6, 2);
    m_pocet = new QLabel(stav);
    m_velikost = new QLabel(stav);
    m_spojeni = new TStavSpojeni(stav);
    stavL->addWidget(new QLabel(QStringLiteral("Počet souborů:"), stav));
    stavL->addWidget(m_pocet);
    stavL->addSpacing(24);
    stavL->addWidget(new QLabel(QStringLiteral("Velikost:"), stav));
    stavL->addWidget(m_velikost);
    stavL->addStretch(1);
    stavL->addWidget(m_spojeni);
    hlavni->addWidget(stav);

    // The busy panel covers the list while the standard orders load.
    m_nacitani = new QFrame(m_seznam);
    // The panel is a child of the list, so it is placed in the list's coordinates and drawn over
    // the rows; the auto-filled background hides the rows beneath.
    m_nacitani->setFrameShape(QFrame::Box);
    m_nacitani->setAutoFillBackground(true);
    auto* nacL = new QHBoxLayout(m_nacitani);
    m_busy = new TBusyIndicator(32, m_nacitani);
    nacL->addWidget(m_busy);
    nacL->addWidget(new QLabel(QStringLiteral("Načítání standardních zakázek…"), m_nacitani));
    // Sized once here; ZobrazNacitani sizes it again before each show.
    m_nacitani->adjustSize();
    m_nacitani->hide();

    m_download = new TStandZakDownload(m_dm, m_sql, this);
    // On success the combo is refilled with no entry selected, so Odeslat refuses until the user
    // picks one. On failure the old entries stay and the error goes to the log. In both cases the
    // panel hides and StandZakObnoveny reports the outcome.
    connect(m_download, &TStandZakDownload::Downloaded, this,
            [this](bool ok, const QStringList& list, const QString& error) {
                if (ok) {
                    m_standZak->clear();
                    m_standZak->addItems(list);
                    m_standZak->setCurrentIndex(-1);
                } else {
                    m_dm.Log(QStringLiteral("Standardní zakázky: ") + error);
                }
                ZobrazNacitani(false);
                Q_EMIT StandZakObnoveny(ok);
            });
    // If the panel is still shown when the worker thread ends, it is hidden here and the refresh
    // button and combo are enabled again.
    connect(m_download, &TWorkerOwner::ThreadFinished, this, [this] {
        if (m_nacitani->isVisible())
            ZobrazNacitani(false);
    });

    connect(m_obnovit, &QToolButton::clicked, this, [this] { ObnovStandZak(); });
    connect(m_pridat, &QPushButton::clicked, this, &THybridniPosta::PridatClick);
    // Removes the ticked rows directly in the model; its Zmena signal then refreshes the labels.
    connect(m_odebrat, &QPushButton::clicked, &m_soubory, &TSouboryZakazky::OdeberZaskrtnute);
    connect(m_odeslat, &QPushButton::clicked, this, &THybridniPosta::Odeslat);
    connect(&m_soubory, &TSouboryZakazky::Zmena, this, &THybridniPosta::AktualizujStav);

    // The first glyph reflects only offline mode, not whether the user is logged in.
    m_spojeni->Nastav(!m_dm.IsOfflineMode());
    AktualizujStav();
}

THybridniPosta::~THybridniPosta() = default;

THybridniPosta* THybridniPosta::CreateAsSubform(QWidget*, QWidget* tab, TDatModule& dm, TSqlDataModule& sql)
{
    auto* f = new THybridniPosta(dm, sql);
    EmbedAsSubform(f, tab);
    return f;
}

// Reads the worker's running flag, not the busy panel's visibility.
bool THybridniPosta::Nacita() const
{
    return m_download->Running();
}

void THybridniPosta::AktualizujStav()
{
    // The size text is formatted only when files exist; an empty list shows a plain 0.
    m_pocet->setText(QString::number(m_soubory.Pocet()));
    m_velikost->setText(m_soubory.Pocet() ? TSouboryZakazky::VelikostText(m_soubory.FilesSize())
                                          : QStringLiteral("0"));
}

// Silent mode only reports whether the user is logged in and online, with no dialog. Otherwise a
// logged-out user gets the login dialog, and a successful login turns the glyph online. The result
// is false with no warning when the user is still logged out and offline, false with a warning
// when offline, and true otherwise, even when the user stayed logged out while online.
bool THybridniPosta::Pripojeno(bool potichu)
{
    if (potichu)
        return m_dm.dataApl.Prihlasen && !m_dm.IsOfflineMode();
    if (!m_dm.dataApl.Prihlasen) {
        if (m_login && m_login(window()))
            m_spojeni->Nastav(true);
        if (!m_dm.dataApl.Prihlasen && m_dm.IsOfflineMode())
            return false;
    }
    if (m_dm.IsOfflineMode()) {
        QMessageBox::warning(this, kVarovani, QStringLiteral("Nelze se připojit do Internetu."));
        return false;
    }
    return true;
}

void THybridniPosta::ObnovStandZak(bool potichu)
{
    // While a download runs, nothing happens and no signal is sent, because the running download
    // will emit StandZakObnoveny. When the connection check fails, StandZakObnoveny(false) is
    // emitted at once so waiting callers still get an answer.
    if (m_download->Running() || !Pripojeno(potichu)) {
        if (!m_download->Running())
            Q_EMIT StandZakObnoveny(false);
        return;
    }
    // Refreshes the glyph because a login inside Pripojeno may have changed the state.
    m_spojeni->Nastav(!m_dm.IsOfflineMode());
    ZobrazNacitani(true);
    m_download->Start();
}

void THybridniPosta::ZobrazNacitani(bool ano)
{
    // The refresh button and combo are disabled while loading, so the combo cannot be used while
    // its list is about to be replaced.
    m_obnovit->setEnabled(!ano);
    m_standZak->setEnabled(!ano);
    if (ano) {
        m_nacitani->adjustSize();
        // Centres the panel in the list, e.g. a 600×400 list and a 300×60 panel put it at (150,
        // 170); eventFilter repeats this on resize.
        m_nacitani->move((m_seznam->width() - m_nacitani->width()) / 2,
                         (m_seznam->height() - m_nacitani->height()) / 2);
        m_nacitani->show();
        m_nacitani->raise();
        m_busy->Start();
    } else {
        m_busy->Stop();
        m_nacitani->hide();
    }
}

void THybridniPosta::PridatClick()
{
    // The dialog opens in the PDF folder taken from the XML options.
    const QStringList soubory = m_fileDialog(this, m_dm.xmloptions().PdfDir());
    PridejSoubory(soubory);
}

void THybridniPosta::PridejSoubory(const QStringList& cesty)
{
    m_soubory.Pridej(cesty);
}

bool THybridniPosta::Odeslat()
{
    // Both tests are needed: the index is -1 after a reload or a reset, and an entry with empty
    // text also counts as no choice.
    if (m_standZak->currentIndex() < 0 || m_standZak->currentText().isEmpty()) {
        QMessageBox::warning(this, kVarovani, QStringLiteral("Musí být vybraná standardní zakázka."));
        return false;
    }
    if (m_soubory.Pocet() == 0) {
        QMessageBox::warning(this, kVarovani, QStringLiteral("Musí být vybrán alespoň jeden soubor!"));
        return false;
    }
    // The archive holds every file under its bare name: two with one name cannot both go.
    if (const QString nazev = m_soubory.StejnyNazev(); !nazev.isEmpty()) {
        QMessageBox::warning(this, kVarovani,
                             QStringLiteral("Zakázka obsahuje více různých souborů s názvem „%1“. Soubory "
                                            "v zakázce musí mít různé názvy.")
                                 .arg(nazev));
        return false;
    }
    QString chyba;
    // On failure the model fills chyba, which is shown as it is, and the form stays filled so the
    // user can try again.
    if (!m_soubory.UlozDoFronty(m_sql, m_dm.dataApl, m_standZak->currentText(), m_job->text(),
                                m_poznamka->toPlainText(), chyba)) {
        QMessageBox::critical(this, QStringLiteral("Chyba při ukládání do DB."), chyba);
        return false;
    }
    QMessageBox::information(this, QStringLiteral("Potvrzení uložení do fronty"),
                             QStringLiteral("Zakázka byla uložena do fronty k odeslání."));
    // The form is cleared only after a successful store. The combo keeps its list but loses the
    // selection.
    m_soubory.Vycisti();
    m_poznamka->clear();
    m_job->clear();
    m_standZak->setCurrentIndex(-1);
    return true;
}

void THybridniPosta::dragEnterEvent(QDragEnterEvent* e)
{
    // Any drag that carries URLs is accepted; non-local URLs are filtered out on drop.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void THybridniPosta::dropEvent(QDropEvent* e)
{
    QStringList cesty;
    // Only local file paths are kept and other URLs are dropped without a message; an empty list
    // still goes to PridejSoubory.
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile())
            cesty << u.toLocalFile();
    PridejSoubory(cesty);
    e->acceptProposedAction();
}

bool THybridniPosta::eventFilter(QObject* o, QEvent* e)
{
    // Keeps the busy panel centred when the list resizes; the event is still passed on, so the
    // list handles its own resize.
    if (o == m_seznam && e->type() == QEvent::Resize && m_nacitani->isVisible())
        m_nacitani->move((m_seznam->width() - m_nacitani->width()) / 2,
                         (m_seznam->height() - m_nacitani->height()) / 2);
    return QWidget::eventFilter(o, e);
}
