/*
 * Paints the printed money order once into an image and lays single-digit boxes, free-text fields
 * and preview labels over that picture at the same coordinates, taken from the geometry tables
 * below. Widgets are stored in two hashes under their object names, and all lookups go through
 * those names. Boxy builds a group's names from JmenoSkupiny plus an index. Naplnit uses literal
 * prefixes instead, and PosunFokus relies on the index that follows the last underscore. Every
 * user edit calls zobrazLCast, which rebuilds the counterfoil previews from the current boxes and
 * fields.
 */
#include "letters/views/BrelkPoukazka.h"

#include "letters/CastkaSlovy.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace kres::letters;

namespace {

// The stylesheet of the fixed code labels repeats kTisk as a hex string, so the two must change
// together.
const QColor kPapir(0xfd, 0xe9, 0xdd);
const QColor kTisk(0xa8, 0x3e, 0x2f);

// A digit box is kBox wide and starts kKrok after its neighbour, which leaves a 2-pixel gap. For a
// group at x=300, box 3 starts at 300 + 3*18 = 354.
constexpr int kBox = 16;
constexpr int kKrok = 18;
constexpr int kVyska = 22;

// The position of a group's first box; the number of boxes in the group comes from PocetPoli.
struct TSkupinaGeo
{
    TSkupinaPoli s;
    int x, y;
};
// Where the box groups sit on the form.
constexpr TSkupinaGeo kSkupiny[] = {
    {spCastka, 300, 30},     {spPUcet, 300, 62},       {spUcet, 418, 62},     {spKBanky, 610, 62},
    {spVarSymbol, 232, 112}, {spSpecSymbol, 420, 112}, {spKSymbol, 608, 112},
};

// A free-text field's position, width and maximum length. Its height is a fixed 18 both in the
// drawing and in the constructor.
struct TPoleGeo
{
    const char* name;
    int x, y, w, max;
};
constexpr TPoleGeo kTexty[] = {
    {"edtAdr_1", 232, 164, 250, 35},      {"edtAdr_2", 232, 184, 250, 35},
    {"edtAdr_3", 232, 204, 250, 35},      {"edtAdr_4", 232, 224, 250, 35},
    {"edtZprava1", 496, 164, 246, 35},    {"edtZprava2", 496, 184, 246, 35},
    {"edtUcelPlatby", 496, 224, 246, 26}, {"edtOds_1", 232, 270, 250, 35},
    {"edtOds_2", 232, 290, 250, 35},      {"edtOds_3", 232, 310, 250, 35},
    {"edtOds_4", 232, 330, 250, 35},
};

// A preview label's rectangle; the form draws an underline at y + h, so the text sits on that
// line.
struct TPopisekGeo
{
    const char* name;
    int x, y, w, h;
    bool tucne;
};
constexpr TPopisekGeo kNahledy[] = {
    {"lblCena", 40, 30, 168, 20, true},         {"lblCenaSlovy_1", 10, 70, 204, 16, false},
    {"lblCenaSlovy_2", 10, 86, 204, 16, false}, {"lblUcet", 10, 122, 204, 18, true},
    {"lblVS", 34, 146, 176, 16, false},         {"lblSS", 34, 164, 176, 16, false},
    {"lblAdr_1", 10, 202, 204, 16, false},      {"lblAdr_2", 10, 218, 204, 16, false},
    {"lblAdr_3", 10, 234, 204, 16, false},      {"lblAdr_4", 10, 250, 204, 16, false},
};

// A fixed label's object name, its text and its top-left position.
struct TPevnyGeo
{
    const char* name;
    const char* text;
    int x, y;
};
// Codes the operator prints on every form.
constexpr TPevnyGeo kPevne[] = {
    {"cKod1", " 0    3    0    0", 12, 300},
    {"cKod2", "  0    0    0    0    0   0", 12, 326},
    {"cKod3", " 1  1  0", 620, 290},
    {"cKod4", "1  1  0", 620, 320},
};

// Every text on the picture and on its widgets takes its font from here, so one family is used
// throughout.
QFont Pismo(qreal pt, bool tucne = false)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSizeF(pt);
    f.setBold(tucne);
    return f;
}

} // namespace

// Antialiasing is off so that the 1-pixel lines fall on whole pixels. The outer rectangle uses
// width-1 and height-1 because a 1-pixel pen makes drawRect cover one pixel more than the given
// size.
QImage TBrelkPoukazka::KresbaFormulare()
{
    const QSize sz = VelikostFormulare();
    QImage img(sz, QImage::Format_RGB32);
    img.fill(kPapir);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kTisk, 1));
    p.drawRect(0, 0, sz.width() - 1, sz.height() - 1);
    // The counterfoil is torn off along this line.
    p.setPen(QPen(kTisk, 1, Qt::DashLine));
    // Everything left of x=220 is the counterfoil; the preview labels and their captions sit
    // there.
    p.drawLine(220, 4, 220, sz.height() - 5);

    // drawText at a point places the text's baseline at y. The lambda resets the solid pen on each
    // call because the dash pen is still active at this point.
    auto text = [&](int x, int y, const QString& t, qreal pt = 7, bool tucne = false) {
        p.setFont(Pismo(pt, tucne));
        p.setPen(kTisk);
        p.drawText(QPoint(x, y), t);
    };
    text(10, 18, QStringLiteral("ÚSTŘIŽEK PRO PLÁTCE"), 8, true);
    text(10, 44, QStringLiteral("Kč"), 9, true);
    text(10, 66, QStringLiteral("Kč slovy"));
    text(10, 118, QStringLiteral("Účet příjemce"));
    text(10, 158, QStringLiteral("VS"));
    text(10, 176, QStringLiteral("SS"));
    text(10, 198, QStringLiteral("Majitel účtu"));
    text(10, 292, QStringLiteral("Druh"));
    text(230, 18, QStringLiteral("POŠTOVNÍ POUKÁZKA A"), 10, true);
    text(560, 18, QStringLiteral("pro placení na účet"), 7);
    text(232, 46, QStringLiteral("Částka Kč"), 8, true);
    text(232, 78, QStringLiteral("Číslo účtu"), 8, true);
    text(408, 78, QStringLiteral("–"), 10, true);
    text(600, 78, QStringLiteral("/"), 10, true);
    text(448, 46, QStringLiteral(",–"), 10, true);
    text(232, 106, QStringLiteral("Variabilní symbol"));
    text(420, 106, QStringLiteral("Specifický symbol"));
    text(608, 106, QStringLiteral("Konst. symbol"));
    text(232, 158, QStringLiteral("Adresa majitele účtu"));
    text(496, 158, QStringLiteral("Zpráva pro příjemce"));
    text(496, 218, QStringLiteral("Účel platby"));
    text(232, 264, QStringLiteral("Odesílatel (plátce)"));
    text(620, 282, QStringLiteral("Kód"));

    // White boxes under the single-character edits.
    p.setPen(QPen(kTisk, 1));
    p.setBrush(Qt::white);
    // Each frame is drawn one pixel up and left and one larger, so the edit fits inside it. For
    // the amount group at 300,30, the frame of box 0 spans 299..316 across, while the edit covers
    // 300..315.
    for (const TSkupinaGeo& g : kSkupiny)
        for (int i = 0; i < PocetPoli(g.s); ++i)
            p.drawRect(g.x + i * kKrok - 1, g.y - 1, kBox + 1, kVyska + 1);
    // Same framing for the free-text fields, using their fixed height of 18.
    for (const TPoleGeo& t : kTexty)
        p.drawRect(t.x - 1, t.y - 1, t.w + 1, 18 + 1);
    // The counterfoil's lines for the previews.
    p.setBrush(Qt::NoBrush);
    // Only the underline is drawn for previews; the brush is cleared so no filled boxes appear
    // here.
    for (const TPopisekGeo& l : kNahledy)
        p.drawLine(l.x, l.y + l.h, l.x + l.w, l.y + l.h);
    // The frame around the fixed code labels, which are placed at 620,290 and 620,320 inside it.
    p.drawRect(616, 286, 70, 44);
    return img;
}

TBrelkPoukazka::TBrelkPoukazka(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Poukázka"));
    // The edits and labels are children of this picture label, so their geometries are in form
    // coordinates.
    auto* platno = new QLabel(this);
    platno->setObjectName(QStringLiteral("imgPoukazka"));
    platno->setPixmap(QPixmap::fromImage(KresbaFormulare()));
    platno->setFixedSize(VelikostFormulare());

    // A single validator owned by the dialog serves every digit box and lets the user type one
    // digit per box.
    const auto* cislice = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]")), this);
    for (const TSkupinaGeo& g : kSkupiny) {
        for (int i = 0; i < PocetPoli(g.s); ++i) {
            auto* e = new QLineEdit(platno);
            const QString name = JmenoSkupiny(g.s) + QString::number(i);
            e->setObjectName(name);
            e->setMaxLength(1);
            e->setValidator(cislice);
            e->setFrame(false);
            e->setAlignment(Qt::AlignCenter);
            e->setFont(Pismo(10, true));
            e->setGeometry(g.x + i * kKrok, g.y, kBox, kVyska);
            e->setStyleSheet(QStringLiteral("QLineEdit { background: white; padding: 0; }"));
            e->installEventFilter(this);
            // textEdited fires only for user input, not for setText. Naplnit therefore moves no
            // focus and has to call zobrazLCast itself. A typed digit moves focus to the next box;
            // clearing a box leaves focus where it is.
            connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) {
                if (!t.isEmpty())
                    PosunFokus(e, 1);
                zobrazLCast();
            });
            m_pole.insert(name, e);
        }
    }
    // The free-text fields are created from the same kTexty entries the picture used for their
    // white frames.
    for (const TPoleGeo& t : kTexty) {
        auto* e = new QLineEdit(platno);
        e->setObjectName(QLatin1String(t.name));
        e->setMaxLength(t.max);
        e->setFrame(false);
        e->setFont(Pismo(8));
        e->setGeometry(t.x, t.y, t.w, 18);
        e->setStyleSheet(QStringLiteral("QLineEdit { background: white; padding: 0 2px; }"));
        connect(e, &QLineEdit::textEdited, this, [this] { zobrazLCast(); });
        m_pole.insert(e->objectName(), e);
    }
    for (const QString& n : {QStringLiteral("edtAdr_1"), QStringLiteral("edtAdr_2"),
                             QStringLiteral("edtAdr_3"), QStringLiteral("edtAdr_4")})
        m_pole[n]->setPlaceholderText(QStringLiteral("Adresa majitele účtu"));
    for (const QString& n : {QStringLiteral("edtZprava1"), QStringLiteral("edtZprava2")})
        m_pole[n]->setPlaceholderText(QStringLiteral("Zpráva pro příjemce"));
    // Bold previews use 9 pt and the others 7.5 pt.
    for (const TPopisekGeo& l : kNahledy) {
        auto* lbl = new QLabel(platno);
        lbl->setObjectName(QLatin1String(l.name));
        lbl->setGeometry(l.x, l.y, l.w, l.h);
        lbl->setFont(Pismo(l.tucne ? 9 : 7.5, l.tucne));
        m_popisky.insert(lbl->objectName(), lbl);
    }
    // These names start with 'c', so PrazdnaPoukazka, which clears only names starting with 'l',
    // keeps the printed codes.
    for (const TPevnyGeo& c : kPevne) {
        auto* lbl = new QLabel(QString::fromUtf8(c.text), platno);
        lbl->setObjectName(QLatin1String(c.name));
        lbl->move(c.x, c.y);
        lbl->setFont(Pismo(8, true));
        lbl->setStyleSheet(QStringLiteral("color: #a83e2f;"));
        m_popisky.insert(lbl->objectName(), lbl);
    }

    auto* prazdna = new QPushButton(QStringLiteral("Prázdná poukázka"), this);
    prazdna->setObjectName(QStringLiteral("btnPrazdna"));
    auto* prilozit = new QPushButton(QStringLiteral("Přiložit a zavřít"), this);
    prilozit->setObjectName(QStringLiteral("btnPrilozit"));
    prilozit->setDefault(true);
    connect(prazdna, &QPushButton::clicked, this, &TBrelkPoukazka::PrazdnaPoukazka);
    connect(prilozit, &QPushButton::clicked, this, &QDialog::accept);
    auto* tlacitka = new QHBoxLayout;
    tlacitka->addWidget(prazdna);
    tlacitka->addStretch();
    tlacitka->addWidget(prilozit);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(platno);
    lay->addLayout(tlacitka);
    // The dialog is fixed to the size of the picture plus the button row.
    lay->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns nullptr for a name that is not registered.
QLineEdit* TBrelkPoukazka::Pole(const QString& name) const
{
    return m_pole.value(name);
}

QLabel* TBrelkPoukazka::Popisek(const QString& name) const
{
    return m_popisky.value(name);
}

// Dereferences every box of the group without a check, so each name JmenoSkupiny(s)+i below
// PocetPoli(s) must exist.
QStringList TBrelkPoukazka::Boxy(TSkupinaPoli s) const
{
    QStringList out;
    for (int i = 0; i < PocetPoli(s); ++i)
        out << m_pole.value(JmenoSkupiny(s) + QString::number(i))->text();
    return out;
}

// lastIndex is inclusive, so lastIndex 3 covers name0..name3. Missing boxes are read as empty and
// skipped on write-back. Any alignment other than "P" is passed to the helper as false.
void TBrelkPoukazka::rozlozEdtPole(const QString& name, const QString& value, const QString& alignment,
                                   int lastIndex)
{
    QStringList boxes;
    for (int i = 0; i <= lastIndex; ++i) {
        QLineEdit* e = m_pole.value(name + QString::number(i));
        boxes << (e ? e->text() : QString());
    }
    kres::letters::rozlozEdtPole(boxes, value, alignment == QLatin1String("P"));
    for (int i = 0; i <= lastIndex; ++i)
        if (QLineEdit* e = m_pole.value(name + QString::number(i)))
            e->setText(boxes[i]);
}

// kPoradi is not the order of kSkupiny: index 4 is the constant symbol, while kSkupiny lists it
// last. An index outside 0..6 yields an empty string.
QString TBrelkPoukazka::GetByIndex(int index) const
{
    static const TSkupinaPoli kPoradi[] = {spCastka,  spPUcet,     spUcet,      spKBanky,
                                           spKSymbol, spVarSymbol, spSpecSymbol};
    if (index < 0 || index > 6)
        return {};
    const TSkupinaPoli s = kPoradi[index];
    return SpojPole(Boxy(s), JeSymbol(s));
}

void TBrelkPoukazka::zobrazLCast()
{
    const QString castka = Castka();
    m_popisky[QStringLiteral("lblCena")]->setText(castka);
    // Amount words are only produced for a non-empty amount; RozdelSlova splits them over the two
    // counterfoil lines.
    const auto [prvni, druhy] = RozdelSlova(castka.isEmpty() ? QString() : CastkaSlovy(castka));
    m_popisky[QStringLiteral("lblCenaSlovy_1")]->setText(prvni);
    m_popisky[QStringLiteral("lblCenaSlovy_2")]->setText(druhy);
    m_popisky[QStringLiteral("lblUcet")]->setText(UcetRadek(PUcet(), Ucet(), KBanky()));
    m_popisky[QStringLiteral("lblVS")]->setText(SymbolNahled(Boxy(spVarSymbol)));
    m_popisky[QStringLiteral("lblSS")]->setText(SymbolNahled(Boxy(spSpecSymbol)));
    for (int i = 1; i <= 4; ++i) {
        const QString t = m_pole[QStringLiteral("edtAdr_%1").arg(i)]->text().trimmed();
        // An emptied field leaves the counterfoil as it was.
        if (!t.isEmpty())
            m_popisky[QStringLiteral("lblAdr_%1").arg(i)]->setText(t);
    }
}

// clear() does not emit textEdited, so the previews are not rebuilt from the empty boxes; they are
// cleared directly instead.
void TBrelkPoukazka::PrazdnaPoukazka()
{
    for (QLineEdit* e : std::as_const(m_pole))
        e->clear();
    for (auto it = m_popisky.cbegin(); it != m_popisky.cend(); ++it)
        if (it.key().startsWith(u'l'))
            it.value()->clear();
}

// The last indices are 7, 5, 9, 3, 9, 9 and 3, meaning 8, 6, 10, 4, 10, 10 and 4 boxes per group.
// Because setText emits no textEdited, the previews are refreshed once at the end.
void TBrelkPoukazka::Naplnit(const TPoukazka& z)
{
    rozlozEdtPole(QStringLiteral("edtCastka_"), z.PK_castka, QStringLiteral("P"), 7);
    rozlozEdtPole(QStringLiteral("edtPUcet_"), z.PK_pred_ucet, QStringLiteral("P"), 5);
    rozlozEdtPole(QStringLiteral("edtUcet_"), z.PK_ucet, QStringLiteral("P"), 9);
    rozlozEdtPole(QStringLiteral("edtKBanky_"), z.PK_kodbanky, QString(), 3);
    rozlozEdtPole(QStringLiteral("edtVS_"), z.PK_varsymbol, QString(), 9);
    rozlozEdtPole(QStringLiteral("edtSS_"), z.PK_specsymbol, QString(), 9);
    rozlozEdtPole(QStringLiteral("edtKSymbol_"), z.PK_konstsymbol, QString(), 3);
    m_pole[QStringLiteral("edtZprava1")]->setText(z.PK_zprava1);
    m_pole[QStringLiteral("edtZprava2")]->setText(z.PK_zprava2);
    m_pole[QStringLiteral("edtAdr_1")]->setText(z.PK_adr1);
    m_pole[QStringLiteral("edtAdr_2")]->setText(z.PK_adr2);
    m_pole[QStringLiteral("edtAdr_3")]->setText(z.PK_adr3);
    m_pole[QStringLiteral("edtAdr_4")]->setText(z.PK_adr4);
    m_pole[QStringLiteral("edtOds_1")]->setText(z.PK_ods1);
    m_pole[QStringLiteral("edtOds_2")]->setText(z.PK_ods2);
    m_pole[QStringLiteral("edtOds_3")]->setText(z.PK_ods3);
    m_pole[QStringLiteral("edtOds_4")]->setText(z.PK_ods4);
    m_pole[QStringLiteral("edtUcelPlatby")]->setText(z.PK_ucelplatby);
    zobrazLCast();
}

// The group values go through the same GetByIndex accessors that the previews use.
void TBrelkPoukazka::Precist(TPoukazka& z) const
{
    z.PK_castka = Castka();
    z.PK_pred_ucet = PUcet();
    z.PK_ucet = Ucet();
    z.PK_kodbanky = KBanky();
    z.PK_varsymbol = VarSymbol();
    z.PK_specsymbol = SpecSymbol();
    z.PK_konstsymbol = KSymbol();
    z.PK_zprava1 = m_pole[QStringLiteral("edtZprava1")]->text();
    z.PK_zprava2 = m_pole[QStringLiteral("edtZprava2")]->text();
    z.PK_adr1 = m_pole[QStringLiteral("edtAdr_1")]->text();
    z.PK_adr2 = m_pole[QStringLiteral("edtAdr_2")]->text();
    z.PK_adr3 = m_pole[QStringLiteral("edtAdr_3")]->text();
    z.PK_adr4 = m_pole[QStringLiteral("edtAdr_4")]->text();
    z.PK_ods1 = m_pole[QStringLiteral("edtOds_1")]->text();
    z.PK_ods2 = m_pole[QStringLiteral("edtOds_2")]->text();
    z.PK_ods3 = m_pole[QStringLiteral("edtOds_3")]->text();
    z.PK_ods4 = m_pole[QStringLiteral("edtOds_4")]->text();
    z.PK_ucelplatby = m_pole[QStringLiteral("edtUcelPlatby")]->text();
}

// For a name ending in "_3", a step of 1 looks up the same prefix with "_4". Past the last box, or
// before box 0, no name matches and focus stays. A name without an underscore is ignored.
void TBrelkPoukazka::PosunFokus(QLineEdit* e, int krok)
{
    const QString name = e->objectName();
    const qsizetype us = name.lastIndexOf(u'_');
    if (us < 0)
        return;
    const int i = name.mid(us + 1).toInt() + krok;
    if (QLineEdit* dalsi = m_pole.value(name.left(us + 1) + QString::number(i))) {
        dalsi->setFocus();
        dalsi->selectAll();
    }
}

bool TBrelkPoukazka::eventFilter(QObject* o, QEvent* e)
{
    // Backspace in an empty box goes back to the box before it.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Backspace)
        if (auto* le = qobject_cast<QLineEdit*>(o); le && le->text().isEmpty())
            PosunFokus(le, -1);
    // The key press is not consumed. It still reaches the empty box, where there is nothing to
    // delete, so the box now focused keeps its selected digit.
    return QDialog::eventFilter(o, e);
}
