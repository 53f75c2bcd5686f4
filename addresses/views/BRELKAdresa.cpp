/*
 * Edits one address in a modal dialog used in two modes: the recipient mode has a salutation and a
 * country combo, while the sender mode makes the salutation read-only and hides the country.
 * SetPole fills the editors and frames the empty mandatory fields red, and Pole reads them back.
 * accept runs KontrolaAdresy on name, town, postcode and country, frames the fields it names and
 * keeps the dialog open on failure. The frame is kept in a dynamic property, so JeCervene and the
 * textChanged handlers can test it, and typing into a framed field removes the frame.
 */
#include "addresses/views/BRELKAdresa.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Stylesheet of a framed editor; nastavCervene(false) replaces it with an empty stylesheet.
const char* const kCervena = "QLineEdit { border: 1px solid #d00000; border-radius: 2px; padding: 1px; }";
// Name of the dynamic property that records the frame, read by JeCervene and the reset handlers.
constexpr const char* kCerveneProp = "cervene";
} // namespace

TBRELKAdresa::TBRELKAdresa(Rezim rezim, const QList<kres::addr::TStat>& staty, QWidget* parent)
    : QDialog(parent), m_rezim(rezim)
{
    setWindowTitle(QStringLiteral("Adresa"));
    // Each editor is owned by the dialog and carries its member name as object name.
    auto mk = [this](int max, const char* name) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(max);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(280);
        return e;
    };
    eOsloveni = mk(50, "eOsloveni");
    eFirma = mk(50, "eFirma");
    eOsoba = mk(50, "eOsoba");
    eUlice = mk(50, "eUlice");
    eCp = mk(6, "eCp");
    eCo = mk(6, "eCo");
    eObec = mk(50, "eObec");
    ePsc = mk(5, "ePsc");
    eCp->setMinimumWidth(70);
    eCo->setMinimumWidth(70);
    ePsc->setMinimumWidth(90);
    cbStat = new QComboBox(this);
    cbStat->setObjectName(QStringLiteral("cbStat"));
    // Index 0 is a blank entry with empty data; CBISOStaty returns an empty code for it, meaning
    // the home country.
    cbStat->addItem(QString(), QString());
    for (const kres::addr::TStat& s : staty)
        cbStat->addItem(s.nazev, s.iso);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Oslovení"), eOsloveni);
    form->addRow(QStringLiteral("Firma"), eFirma);
    form->addRow(QStringLiteral("Osoba"), eOsoba);
    form->addRow(QStringLiteral("Ulice"), eUlice);
    auto* cisla = new QHBoxLayout;
    cisla->addWidget(eCp);
    cisla->addWidget(new QLabel(QStringLiteral("Č.o"), this));
    cisla->addWidget(eCo);
    cisla->addStretch();
    form->addRow(QStringLiteral("Č.p"), cisla);
    form->addRow(QStringLiteral("Obec"), eObec);
    auto* psc = new QHBoxLayout;
    psc->addWidget(ePsc);
    psc->addStretch();
    form->addRow(QStringLiteral("Psč"), psc);
    form->addRow(QStringLiteral("ISO kód státu"), cbStat);

    auto* poznamka = new QLabel(QStringLiteral("Položky označené červěně jsou povinné pole"), this);
    poznamka->setStyleSheet(QStringLiteral("color: #808080;"));
    lZprava = new QLabel(this);
    lZprava->setObjectName(QStringLiteral("lZprava"));
    lZprava->setStyleSheet(QStringLiteral("color: #d00000; font-weight: bold;"));

    bOk = new QPushButton(QStringLiteral("OK"), this);
    bZrusit = new QPushButton(QStringLiteral("Zrušit"), this);
    // Enter confirms only from the postcode, as users expect from this form.
    bOk->setAutoDefault(false);
    bZrusit->setAutoDefault(false);
    auto* tlacitka = new QHBoxLayout;
    tlacitka->addStretch();
    tlacitka->addWidget(bOk);
    tlacitka->addWidget(bZrusit);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(poznamka);
    lay->addWidget(lZprava);
    lay->addLayout(tlacitka);

    connect(bOk, &QPushButton::clicked, this, &TBRELKAdresa::accept);
    connect(bZrusit, &QPushButton::clicked, this, &TBRELKAdresa::reject);
    // Enter in the postcode runs the overridden accept, so the checks apply exactly as with OK.
    connect(ePsc, &QLineEdit::returnPressed, this, &TBRELKAdresa::accept);
    // A change of country resets the postcode limit; going back to the blank entry also clears the
    // postcode.
    connect(cbStat, &QComboBox::currentIndexChanged, this, &TBRELKAdresa::zmenaStatu);

    // The handler removes the frame only when the field gets text and is framed. druhy is the
    // partner field: firm and person are one requirement, so typing "A" into Osoba also removes
    // the frame from Firma.
    auto reset = [this](QLineEdit* e, QLineEdit* druhy) {
        connect(e, &QLineEdit::textChanged, this, [this, e, druhy](const QString& t) {
            if (t.isEmpty() || !e->property(kCerveneProp).toBool())
                return;
            nastavCervene(e, false);
            if (druhy)
                nastavCervene(druhy, false);
        });
    };
    reset(eFirma, eOsoba);
    reset(eOsoba, eFirma);
    reset(eObec, nullptr);
    reset(ePsc, nullptr);

    // Sender mode has no country, so the form row's label is hidden along with the combo.
    if (m_rezim == Rezim::Odesilatel) {
        eOsloveni->setReadOnly(true);
        eOsloveni->setFocusPolicy(Qt::NoFocus);
        cbStat->hide();
        form->labelForField(cbStat)->hide();
    }
    // Ends in the empty state: all four mandatory fields framed and the postcode limit set for the
    // blank country.
    SetPole({});
}

void TBRELKAdresa::nastavCervene(QLineEdit* e, bool cervene)
{
    e->setProperty(kCerveneProp, cervene);
    // Property and stylesheet always change together; JeCervene reads only the property.
    e->setStyleSheet(cervene ? QString::fromLatin1(kCervena) : QString());
}

void TBRELKAdresa::zmenaStatu()
{
    // An empty code means the blank entry, the home country.
    const bool vybran = !CBISOStaty().isEmpty();
    if (!vybran)
        ePsc->clear();
    ePsc->setMaxLength(PscMaxDelka(vybran));
}

void TBRELKAdresa::SetPole(const TAdresaPole& p)
{
    // The street below is cut to the editor's current limit, so SetUliceMax must be called before
    // SetPole for its limit to apply.
    if (m_rezim == Rezim::Adresat)
        eOsloveni->setText(p.osloveni.left(50));
    else
        eOsloveni->clear();
    eFirma->setText(p.firma.left(50));
    eOsoba->setText(p.osoba.left(50));
    eUlice->setText(p.ulice.left(eUlice->maxLength()));
    // Not cut here; the editors' limit of 6 applies when the text is set.
    eCp->setText(p.cp);
    eCo->setText(p.co);
    eObec->setText(p.obec.left(50));
    // The country is set before the postcode because setCBISO can fire zmenaStatu, which clears
    // the postcode when no country is chosen. In sender mode the combo stays on the blank entry.
    if (m_rezim == Rezim::Adresat)
        setCBISO(p.iso);
    // A stored postcode is shown whole up to the record's width, never cut
    // unseen: the checks on OK decide about it.
    constexpr int sirka = decltype(TAdrAdresar::Adr_psc)::capacity();
    // The limit is the larger of the country limit and the stored length, capped at the record
    // width: with a country limit of 5, a 7-character postcode and a width of at least 7, the
    // limit becomes 7.
    ePsc->setMaxLength(std::max(PscMaxDelka(!CBISOStaty().isEmpty()), std::min(int(p.psc.size()), sirka)));
    ePsc->setText(p.psc);
    // Mandatory fields start framed while they are empty.
    const bool bezJmena = p.firma.trimmed().isEmpty() && p.osoba.trimmed().isEmpty();
    nastavCervene(eFirma, bezJmena);
    nastavCervene(eOsoba, bezJmena);
    nastavCervene(eObec, p.obec.trimmed().isEmpty());
    nastavCervene(ePsc, p.psc.trimmed().isEmpty());
    // Drops the message of an earlier failed OK.
    lZprava->clear();
}

TAdresaPole TBRELKAdresa::Pole() const
{
    TAdresaPole p;
    // Sender mode returns an empty salutation and country, whatever the editors hold.
    p.osloveni = m_rezim == Rezim::Adresat ? eOsloveni->text() : QString();
    p.firma = eFirma->text();
    p.osoba = eOsoba->text();
    p.ulice = eUlice->text();
    p.cp = eCp->text();
    p.co = eCo->text();
    p.obec = eObec->text();
    p.psc = ePsc->text();
    p.iso = m_rezim == Rezim::Adresat ? CBISOStaty() : QString();
    return p;
}

QString TBRELKAdresa::CBISOStaty() const
{
    // Both the blank entry (0) and no selection (-1) give an empty code.
    return cbStat->currentIndex() <= 0 ? QString() : cbStat->currentData().toString();
}

void TBRELKAdresa::setCBISO(const QString& iso)
{
    // A code of whitespace only selects the blank entry.
    const QString kod = iso.trimmed();
    int i = kod.isEmpty() ? 0 : cbStat->findData(kod);
    // A code the country table lacks (it is empty on a new installation) gets
    // an entry of its own: saving must not turn a foreign address into a domestic one.
    if (i < 0) {
        // The added entry has the code as text and as data, so a later call with the same code
        // finds it and adds nothing.
        cbStat->addItem(kod, kod);
        i = cbStat->count() - 1;
    }
    cbStat->setCurrentIndex(i);
}

void TBRELKAdresa::SetUliceMax(int n)
{
    // Only affects later SetPole calls and typing; text already shown is not touched here.
    eUlice->setMaxLength(n);
}

QString TBRELKAdresa::Zprava() const
{
    return lZprava->text();
}

QLineEdit* TBRELKAdresa::Editor(TAdresaPolozka p) const
{
    // Only the four mandatory fields map to an editor; JeCervene and accept use the result without
    // a null check, so callers pass only these four.
    switch (p) {
    case TAdresaPolozka::Firma:
        return eFirma;
    case TAdresaPolozka::Osoba:
        return eOsoba;
    case TAdresaPolozka::Obec:
        return eObec;
    case TAdresaPolozka::Psc:
        return ePsc;
    }
    return nullptr;
}

bool TBRELKAdresa::JeCervene(TAdresaPolozka p) const
{
    return Editor(p)->property(kCerveneProp).toBool();
}

void TBRELKAdresa::accept()
{
    // The country takes part only in recipient mode; the sender mode always checks with an empty
    // code.
    const TAdresaKontrola k = KontrolaAdresy(eFirma->text(), eOsoba->text(), eObec->text(), ePsc->text(),
                                             m_rezim == Rezim::Adresat ? CBISOStaty() : QString());
    if (!k.ok) {
        lZprava->setText(k.zprava);
        // Every field the check names is framed, and focus goes to the first one; this needs the
        // check to name at least one field whenever it fails.
        for (TAdresaPolozka p : k.cervene)
            nastavCervene(Editor(p), true);
        Editor(k.cervene.first())->setFocus();
        return;
    }
    lZprava->clear();
    // On success the message is cleared and the base accept closes the dialog as Accepted.
    QDialog::accept();
}
