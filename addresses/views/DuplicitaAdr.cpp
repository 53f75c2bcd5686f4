/*
 * Builds a modal question that shows an imported address beside the one already in the book and
 * returns one of four answers. zaznam makes a read-only panel for one record; the constructor
 * places two such panels, the source row number and four buttons, each wired to odpovez. odpovez
 * stores the answer and closes the dialog. Zeptej builds the dialog, runs exec and reads the
 * answer; m_odpoved starts as Ne, so closing the window without a button gives Ne.
 */
#include "addresses/views/DuplicitaAdr.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds one record panel. sIso adds the Stát row. Labels are plain text, so values containing
// markup characters show literally, and they are selectable so the user can copy a value.
QGroupBox* zaznam(const QString& titulek, const TAdresaPole& p, bool sIso, QWidget* parent)
{
    auto* box = new QGroupBox(titulek, parent);
    auto* form = new QFormLayout(box);
    auto radek = [&](const QString& popis, const QString& hodnota) {
        auto* l = new QLabel(hodnota, box);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setMinimumWidth(220);
        l->setTextFormat(Qt::PlainText);
        form->addRow(popis, l);
    };
    radek(QStringLiteral("Oslovení:"), p.osloveni);
    radek(QStringLiteral("Firma:"), p.firma);
    radek(QStringLiteral("Osoba:"), p.osoba);
    radek(QStringLiteral("Ulice:"), p.ulice);
    radek(QStringLiteral("Č.p.:"), p.cp);
    radek(QStringLiteral("Č.o.:"), p.co);
    radek(QStringLiteral("Obec:"), p.obec);
    radek(QStringLiteral("Psč:"), p.psc);
    if (sIso)
        radek(QStringLiteral("Stát:"), p.iso);
    return box;
}

} // namespace

TDuplicitaAdr::TDuplicitaAdr(const TDotazDuplicity& d, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Byla nalezena duplicita záznamu"));
    // The country row appears only for the Adresati book; for any other book both panels leave out
    // Stát.
    const bool sIso = d.adresar == TAdresar::Adresati;
    auto* zaznamy = new QHBoxLayout;
    zaznamy->addWidget(zaznam(QStringLiteral("Imporotvaný záznam"), d.importovany, sIso, this));
    zaznamy->addWidget(zaznam(QStringLiteral("Aktuální záznam"), d.aktualni, sIso, this));

    auto* radek = new QLabel(QStringLiteral("Řádek %1 importovaného souboru").arg(d.radek), this);
    radek->setStyleSheet(QStringLiteral("color: #606060;"));
    auto* otazka = new QLabel(QStringLiteral("Přejete si aktuální záznam přepsat?"), this);
    otazka->setStyleSheet(QStringLiteral("font-weight: bold;"));

    bAno = new QPushButton(QStringLiteral("Ano"), this);
    bNe = new QPushButton(QStringLiteral("Ne"), this);
    bAnoVsem = new QPushButton(QStringLiteral("Ano všem"), this);
    bNeVsem = new QPushButton(QStringLiteral("Ne všem"), this);
    bAnoVsem->setToolTip(QStringLiteral("Přepsat i všechny další nalezené duplicity bez ptaní"));
    bNeVsem->setToolTip(QStringLiteral("Ponechat i všechny další nalezené duplicity bez ptaní"));
    // Ne is the default button, so pressing Enter keeps the current record rather than overwriting
    // it.
    bNe->setDefault(true);
    auto* tlacitka = new QHBoxLayout;
    tlacitka->addStretch();
    for (QPushButton* b : {bAno, bNe, bAnoVsem, bNeVsem})
        tlacitka->addWidget(b);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(radek);
    lay->addLayout(zaznamy);
    lay->addWidget(otazka);
    lay->addLayout(tlacitka);

    connect(bAno, &QPushButton::clicked, this, [this] { odpovez(TOdpovedDuplicity::Ano); });
    connect(bNe, &QPushButton::clicked, this, [this] { odpovez(TOdpovedDuplicity::Ne); });
    connect(bAnoVsem, &QPushButton::clicked, this, [this] { odpovez(TOdpovedDuplicity::AnoVsem); });
    connect(bNeVsem, &QPushButton::clicked, this, [this] { odpovez(TOdpovedDuplicity::NeVsem); });
}

// The answer is stored before closing, so Odpoved is valid once exec returns. Ano and AnoVsem end
// in accept, while Ne and NeVsem end in reject. The exec result therefore tells overwrite from
// keep, but only m_odpoved tells whether the choice covers later duplicates.
void TDuplicitaAdr::odpovez(TOdpovedDuplicity o)
{
    m_odpoved = o;
    if (o == TOdpovedDuplicity::Ano || o == TOdpovedDuplicity::AnoVsem)
        accept();
    else
        reject();
}

// Maps an answer to its button so callers can reach and press it. nullptr is returned only for a
// value outside the four enumerators.
QPushButton* TDuplicitaAdr::Tlacitko(TOdpovedDuplicity o) const
{
    switch (o) {
    case TOdpovedDuplicity::Ano:
        return bAno;
    case TOdpovedDuplicity::Ne:
        return bNe;
    case TOdpovedDuplicity::AnoVsem:
        return bAnoVsem;
    case TOdpovedDuplicity::NeVsem:
        return bNeVsem;
    }
    return nullptr;
}

// The dialog lives on the stack only for the duration of exec, and its answer is read before it is
// destroyed.
TOdpovedDuplicity TDuplicitaAdr::Zeptej(const TDotazDuplicity& d, QWidget* parent)
{
    TDuplicitaAdr dlg(d, parent);
    dlg.exec();
    return dlg.Odpoved();
}
