/*
 * Builds the settings dialog on top of TProxyNastaveni: an update page, a program page with the
 * duplicate check, colour scheme and scan folder, and a page with the sender and addressee windows
 * in millimetres. Every edit calls Changed. The window fields are filled from templates read
 * through Db().FDCon(), and can be reset to the preset or taken over from the PDF position editor.
 * ApplyPages first checks both windows against the envelope limits, then writes the switches,
 * stores the windows, applies the style and saves the options.
 */
#include "ui/views/Nastaveni.h"

#include "core/DatModule.h"
#include "core/Options.h"
#include "core/views/StyleFile.h"
#include "db/SqlDataModule.h"
#include "pdf/BrelkSablona.h"
#include "pdf/views/PDFPoziceAdres.h"
#include "ui/views/FileDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kres::pdf;

namespace {

// More style files than this are no style folder a user made.
constexpr int kMaxStyleFiles = 256;

// Appends one slash unless the text is empty or already ends with one: "C:/skeny" becomes
// "C:/skeny/", and an empty string stays empty so it still reads as no folder.
QString WithTrailingSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString WindowName(TTypOkna typ)
{
    return typ == okOdesilatel ? QStringLiteral("Okno odesílatele") : QStringLiteral("Okno adresáta");
}

} // namespace

TNastaveni::TNastaveni(TDatModule& dm, TSqlDataModule& db, QWidget* parent) : TProxyNastaveni(dm, db, parent)
{
    setObjectName(QStringLiteral("Nastaveni"));
    setMinimumWidth(560);
    // EditInPdf goes through this member instead of calling exec directly, and uses only whether
    // the editor was accepted.
    m_runEditor = [](TPDFPoziceAdres& dlg) { return dlg.exec() == QDialog::Accepted; };

    // LoadWindow fills the window fields after their textChanged is connected, so Changed fires
    // while the pages are built; the apply button is disabled afterwards so the dialog opens with
    // nothing to apply.
    m_loading = true;
    Pages()->addTab(BuildUpdatePage(), QStringLiteral("Aktualizace"));
    Pages()->addTab(BuildProgramPage(), QStringLiteral("Program"));
    Pages()->addTab(BuildWindowsPage(), QStringLiteral("Výřezy"));
    m_loading = false;
    ApplyButton()->setEnabled(false);
}

QWidget* TNastaveni::BuildUpdatePage()
{
    auto* page = new QWidget(Pages());
    auto* layout = new QVBoxLayout(page);
    fAktualizace = new QCheckBox(
        QStringLiteral("Hledat nové aktualizace při spuštění programu a upozorňovat na ně"), page);
    // Only the stored value 1 checks the box; any other value reads as off, and ApplyPages writes
    // back 1 or 0.
    fAktualizace->setChecked(Dat().dataNastaveni.Aktualizace == 1);
    connect(fAktualizace, &QCheckBox::toggled, this, &TNastaveni::Changed);
    layout->addWidget(fAktualizace);
    layout->addStretch(1);
    return page;
}

QWidget* TNastaveni::BuildProgramPage()
{
    auto* page = new QWidget(Pages());
    auto* layout = new QVBoxLayout(page);
    fDuplicita = new QCheckBox(QStringLiteral("Kontrola na duplicitu zásilek u služby Velmora"), page);
    fDuplicita->setChecked(Dat().dataNastaveni.Duplicita);
    connect(fDuplicita, &QCheckBox::toggled, this, &TNastaveni::Changed);
    layout->addWidget(fDuplicita);

    auto* form = new QFormLayout;
    fStyle = new QComboBox(page);
    fStyle->addItem(QString::fromLatin1(kBuiltinStyleName));
    // Style files are the readable *.vsf files of the skin folder, sorted by name ignoring case,
    // and the combo lists them without extension after the built-in scheme.
    const QFileInfoList skins = QDir(Dat().SkinDir())
                                    .entryInfoList({QStringLiteral("*.vsf")}, QDir::Files | QDir::Readable,
                                                   QDir::Name | QDir::IgnoreCase);
    // A folder holding 256 or more style files adds none of them and leaves only the built-in
    // scheme; with 10 files the combo holds 11 entries.
    if (skins.size() < kMaxStyleFiles)
        for (const QFileInfo& f : skins)
            fStyle->addItem(f.completeBaseName());
    const int current = fStyle->findText(Dat().xmloptions().IDEStyle());
    // A stored style that is not listed, because its file is gone or too many files were found,
    // falls back to index 0, the built-in scheme.
    fStyle->setCurrentIndex(current < 0 ? 0 : current);
    connect(fStyle, &QComboBox::currentIndexChanged, this, &TNastaveni::Changed);
    form->addRow(QStringLiteral("Barevné schéma"), fStyle);

    auto* row = new QHBoxLayout;
    fSken = new QLineEdit(page);
    const QString sken = Dat().xmloptions().KVARNXmlSken();
    // The stored scan folder is shown only while it exists as a directory; otherwise the field
    // starts empty.
    if (!sken.isEmpty() && QFileInfo(sken).isDir())
        fSken->setText(sken);
    // textEdited reports only typing, so the setText calls here and in BrowseScanFolder do not
    // trigger Changed on their own.
    connect(fSken, &QLineEdit::textEdited, this, &TNastaveni::Changed);
    fSkenBrowse = new QToolButton(page);
    fSkenBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    fSkenBrowse->setToolTip(QStringLiteral("Vybrat adresář"));
    fSkenBrowse->setAccessibleName(QStringLiteral("Vybrat adresář pro skeny"));
    connect(fSkenBrowse, &QToolButton::clicked, this, &TNastaveni::BrowseScanFolder);
    row->addWidget(fSken, 1);
    row->addWidget(fSkenBrowse);
    auto* skenLabel = new QLabel(QStringLiteral("KVARN - adresář pro ukládání skenů"), page);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(skenLabel);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

QWidget* TNastaveni::BuildWindowsPage()
{
    auto* page = new QWidget(Pages());
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Všechny uvedené pozice jsou v milimetrech."), page));
    auto* groups = new QHBoxLayout;
    groups->addWidget(BuildWindowGroup(okOdesilatel, QStringLiteral("Pozice odesílatele"), page));
    groups->addWidget(BuildWindowGroup(okAdresat, QStringLiteral("Pozice Adresáta"), page));
    layout->addLayout(groups);
    fZPdf = new QPushButton(QStringLiteral("Získat pozice z PDF"), page);
    fZPdf->setAutoDefault(false);
    connect(fZPdf, &QPushButton::clicked, this, &TNastaveni::EditInPdf);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(fZPdf);
    layout->addLayout(bottom);
    layout->addStretch(1);
    // The groups are built above, so their fields exist when the stored windows are written into
    // them; false reads the stored window rather than the preset.
    LoadWindow(okOdesilatel, false);
    LoadWindow(okAdresat, false);
    return page;
}

QWidget* TNastaveni::BuildWindowGroup(TTypOkna typ, const QString& title, QWidget* parent)
{
    // Each group's fields are kept in m_ods or m_adr, which WindowField, WindowFields and
    // SetWindowFields read back later.
    WindowGroup& g = typ == okOdesilatel ? m_ods : m_adr;
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    auto field = [&](const QString& label) {
        auto* e = new QLineEdit(box);
        e->setMaxLength(3);
        // At most three digits, so a field is empty or holds 0 to 999; "1234" or "-5" cannot be
        // typed.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), e));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(70);
        connect(e, &QLineEdit::textChanged, this, &TNastaveni::Changed);
        form->addRow(label, e);
        return e;
    };
    g.y = field(QStringLiteral("Horní okraj"));
    g.x = field(QStringLiteral("Levý okraj"));
    g.height = field(QStringLiteral("Výška rámečku"));
    g.width = field(QStringLiteral("Šířka rámečku"));
    g.preset = new QPushButton(QStringLiteral("Výchozí"), box);
    g.preset->setAutoDefault(false);
    g.preset->setToolTip(QStringLiteral("Načtení defaultní pozice dle šablony pro Velmora"));
    // The preset button reloads only its own group, from the preset template instead of the stored
    // one.
    connect(g.preset, &QPushButton::clicked, this, [this, typ] { LoadWindow(typ, true); });
    form->addRow(g.preset);
    return box;
}

QLineEdit* TNastaveni::WindowField(TTypOkna typ, int index) const
{
    const WindowGroup& g = Group(typ);
    // The index follows the order of the rows in the form: 0 top, 1 left, 2 height, 3 width; any
    // other index gives null.
    QLineEdit* const fields[] = {g.y, g.x, g.height, g.width};
    return index >= 0 && index < 4 ? fields[index] : nullptr;
}

TWindowFields TNastaveni::WindowFields(TTypOkna typ) const
{
    const WindowGroup& g = Group(typ);
    // The texts are trimmed and passed in the order x, y, width, height, which differs from the
    // order of the form's rows.
    return {g.x->text().trimmed(), g.y->text().trimmed(), g.width->text().trimmed(),
            g.height->text().trimmed()};
}

void TNastaveni::SetWindowFields(TTypOkna typ, const TWindowFields& f)
{
    const WindowGroup& g = Group(typ);
    // Each setText emits textChanged, so filling the fields also marks the dialog as changed.
    g.x->setText(f.x);
    g.y->setText(f.y);
    g.width->setText(f.width);
    g.height->setText(f.height);
}

void TNastaveni::LoadWindow(TTypOkna typ, bool preset)
{
    // When no template comes back, the fields keep their current text.
    if (const auto s = NactiSablonu(Db().FDCon(), typ, preset))
        SetWindowFields(typ, s->fields());
}

void TNastaveni::EditInPdf()
{
    TPDFPoziceAdres dlg(Dat().TmpDir(), Dat().xmloptions().PdfDir(), this);
    // The editor starts from the current field texts of both windows, including edits not yet
    // applied.
    dlg.SetFields(okOdesilatel, WindowFields(okOdesilatel));
    dlg.SetFields(okAdresat, WindowFields(okAdresat));
    // On cancel nothing is copied back and the PDF folder stays as it was.
    if (!m_runEditor(dlg))
        return;
    SetWindowFields(okOdesilatel, dlg.Fields(okOdesilatel));
    SetWindowFields(okAdresat, dlg.Fields(okAdresat));
    // The PDF folder is remembered only when the editor reports one.
    if (!dlg.PdfFolder().isEmpty())
        Dat().xmloptions().SetPdfDir(dlg.PdfFolder());
}

void TNastaveni::BrowseScanFolder()
{
    const QString dir = TFileDialogs::GetExistingDirectory(
        this, QStringLiteral("KVARN - adresář pro ukládání skenů"), fSken->text());
    // An empty result means the choice was cancelled, and the field keeps its text.
    if (dir.isEmpty())
        return;
    fSken->setText(WithTrailingSlash(dir));
    // Changed is called directly because setText does not emit textEdited.
    Changed();
}

bool TNastaveni::StoreWindow(TTypOkna typ)
{
    const TWindowFields f = WindowFields(typ);
    if (!PositionsEntered(f.x, f.y, f.width, f.height))
        return true; // empty or zero: the stored window stays as it is
    // A failed database write warns and stops the apply, and the positions held in Dat() are then
    // left untouched.
    if (!UlozVlastniSablonu(Db().FDCon(), typ, f)) {
        Warn(QStringLiteral("Chyba při ukládání do DB"),
             WindowName(typ) + QStringLiteral(" se nepodařilo uložit."));
        return false;
    }
    // The millimetre rectangle is copied into the positions held by Dat() so they match what was
    // just stored.
    const QRect r = f.toMmRect();
    TBrelkPozice& p = Dat().BrelkPozice;
    if (typ == okOdesilatel) {
        p.ODS_x = quint16(r.x());
        p.ODS_y = quint16(r.y());
        p.ODS_width = quint16(r.width());
        p.ODS_height = quint16(r.height());
    } else {
        p.ADR_x = quint16(r.x());
        p.ADR_y = quint16(r.y());
        p.ADR_width = quint16(r.width());
        p.ADR_height = quint16(r.height());
    }
    return true;
}

bool TNastaveni::ApplyPages()
{
    // A window larger than the envelope's would be dropped at the next start;
    // it is refused before anything is stored.
    for (TTypOkna typ : {okOdesilatel, okAdresat}) {
        const TWindowFields f = WindowFields(typ);
        // Only windows with entered values are checked; an empty or zero window passes straight
        // through.
        if (!PositionsEntered(f.x, f.y, f.width, f.height))
            continue;
        const int check = CheckWindowMm(f.x, f.y, f.width, f.height, typ);
        // Only results 2 and 3 refuse the window; every other result lets it go on to storing.
        if (check == 2 || check == 3) {
            const int maxWidth = typ == okOdesilatel ? kOdsMaxWidthMm : kAdrMaxWidthMm;
            Warn(QStringLiteral("Varování"),
                 WindowName(typ) + QStringLiteral(" může být nejvýše %1 mm široké a %2 mm vysoké.")
                                       .arg(maxWidth)
                                       .arg(kMaxHeightMm));
            // The window page was the last one added in the constructor, so switching to the last
            // tab shows the fields in question.
            Pages()->setCurrentIndex(Pages()->count() - 1);
            return false;
        }
    }

    TDataNastaveni& n = Dat().dataNastaveni;
    // The switches are written to Dat() before the windows are stored, so if storing the addressee
    // window fails, the switches and the sender window are already updated.
    n.Aktualizace = fAktualizace->isChecked() ? 1 : 0;
    n.Duplicita = fDuplicita->isChecked();

    for (TTypOkna typ : {okOdesilatel, okAdresat})
        if (!StoreWindow(typ))
            return false;

    TOptions& o = Dat().xmloptions();
    const QString style = fStyle->currentText();
    // A style that cannot be applied only brings a warning: the old style name stays in the
    // options and the apply still succeeds.
    if (ApplyStyleFile(Dat().SkinDir() + style + QStringLiteral(".vsf")))
        o.SetIDEStyle(style);
    else
        Warn(QStringLiteral("Varování"), QStringLiteral("Barevné schéma „%1“ nelze použít.").arg(style));
    const QString sken = fSken->text().trimmed();
    // An empty or non-existing folder leaves the stored scan folder unchanged instead of clearing
    // it.
    if (!sken.isEmpty() && QFileInfo(sken).isDir())
        o.SetKVARNXmlSken(WithTrailingSlash(sken));
    // The style must survive a restart as well, so the options are saved
    // whether or not a scan folder was named.
    o.Save(true);
    return true;
}
