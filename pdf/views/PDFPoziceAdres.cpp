/*
 * Lets the user place the sender and address windows on page 1 of a PDF, in millimetres.
 * TPageRender renders the page at kPoziceDpi into a TPagePositionView. Dragging in the view writes
 * millimetres into the four fields of the chosen window, and Enter in a field draws both windows
 * back from their fields. The fields are the only record of the positions: Pozice reads them,
 * WindowValid checks them, and SavePositions accepts the dialog only when both windows pass.
 */
#include "pdf/views/PDFPoziceAdres.h"

#include "pdf/GsRender.h"
#include "pdf/PageRender.h"
#include "pdf/views/PagePositionView.h"
#include "ui/views/FileDialogs.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace kres::pdf;

namespace {

QPushButton* PlainButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Enter in a field redraws the windows; it must never press a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QRect FieldsPx(const TWindowFields& f)
{
    // The fields become a millimetre rectangle and then pixels at the render resolution, so the
    // windows line up with the shown page.
    return MmRectToPx(f.toMmRect(), kPoziceDpi);
}

} // namespace

TPDFPoziceAdres::TPDFPoziceAdres(const QString& tmpDir, const QString& pdfFolder, QWidget* parent)
    : QDialog(parent), m_tmpDir(tmpDir), m_pdfFolder(pdfFolder)
{
    setWindowTitle(QStringLiteral("Pozice adres v PDF"));
    // With a trailing slash, InitView can append the bitmap's file name directly.
    if (!m_tmpDir.isEmpty() && !m_tmpDir.endsWith(QLatin1Char('/')))
        m_tmpDir += QLatin1Char('/');
    m_message = [this](const QString& caption, const QString& text) {
        QMessageBox::warning(this, caption, text);
    };

    m_render = new TPageRender(this);
    connect(m_render, &TPageRender::Finished, this, &TPDFPoziceAdres::OnPageRendered);

    // The view has no parent here because setWidget gives its ownership to the scroll area.
    m_view = new TPagePositionView;
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    connect(m_view, &TPagePositionView::WindowDrawn, this, &TPDFPoziceAdres::OnWindowDrawn);

    auto* load = PlainButton(QStringLiteral("Načíst PDF soubor"), this);
    connect(load, &QPushButton::clicked, this, &TPDFPoziceAdres::BrowsePdf);

    m_hint = new QLabel(QStringLiteral("Zvolte okénko a tažením myší jej vyznačte na stránce, "
                                       "nebo vyplňte pozice v milimetrech a stiskněte Enter."),
                        this);
    m_hint->setWordWrap(true);

    auto* save = PlainButton(QStringLiteral("Uložit pozice"), this);
    auto* close = PlainButton(QStringLiteral("Zavřít bez uložení"), this);
    connect(save, &QPushButton::clicked, this, &TPDFPoziceAdres::SavePositions);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(load);
    side->addWidget(m_hint);
    side->addWidget(BuildWindowGroup(okOdesilatel, QStringLiteral("Pozice odesílatele"), m_ods, m_odsButton));
    side->addWidget(BuildWindowGroup(okAdresat, QStringLiteral("Pozice adresáta"), m_adr, m_adrButton));
    side->addStretch(1);
    side->addWidget(save);
    side->addWidget(close);

    auto* sidePanel = new QWidget(this);
    sidePanel->setLayout(side);
    sidePanel->setFixedWidth(270);

    auto* main = new QHBoxLayout(this);
    main->addWidget(m_scroll, 1);
    main->addWidget(sidePanel);
    // Room for the whole width of an A4 page at 150 dpi where the screen allows.
    QSize size(1560, 900);
    // The size is capped at 92 % of the free screen area. For example, 1920 × 1000 available gives
    // 1766 × 920, which then limits the height to 900.
    if (const QScreen* sc = screen())
        size = size.boundedTo(sc->availableSize() * 0.92);
    resize(size);
}

QWidget* TPDFPoziceAdres::BuildWindowGroup(TTypOkna typ, const QString& title, WindowEdits& edits,
                                           QPushButton*& choice)
{
    auto* box = new QGroupBox(title, this);
    auto* form = new QFormLayout;
    choice = PlainButton(typ == okOdesilatel ? QStringLiteral("Odesílatel") : QStringLiteral("Adresát"), box);
    // The button is checkable and coloured like its window in the view. ChooseWindow keeps only
    // one of the two buttons checked.
    choice->setCheckable(true);
    const QColor c = TPagePositionView::WindowColor(typ);
    choice->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid #8a9aa0; "
                       "padding: 5px; border-radius: 3px; }"
                       "QPushButton:checked { border: 2px solid #1d5fa8; font-weight: bold; }")
            .arg(c.name()));
    connect(choice, &QPushButton::clicked, this, [this, typ] { ChooseWindow(typ); });
    form->addRow(choice);

    auto makeField = [&](const QString& label) {
        auto* e = new QLineEdit(box);
        e->setMaxLength(3);
        // Each field takes at most three digits, so values run from 0 to 999 mm. The field may
        // also be left empty.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), e));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(60);
        connect(e, &QLineEdit::returnPressed, this, [this, typ] { OnFieldEnter(typ); });
        auto* row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(new QLabel(QStringLiteral("mm"), box));
        row->addStretch(1);
        form->addRow(label, row);
        return e;
    };
    // The fields are created in the order that Field's indexes 0 to 3 follow: top, left, width,
    // height.
    edits.y = makeField(QStringLiteral("Horní okraj"));
    edits.x = makeField(QStringLiteral("Levý okraj"));
    edits.width = makeField(QStringLiteral("Šířka rámečku"));
    edits.height = makeField(QStringLiteral("Výška rámečku"));
    box->setLayout(form);
    return box;
}

QLineEdit* TPDFPoziceAdres::Field(TTypOkna typ, int index) const
{
    const WindowEdits& e = Edits(typ);
    switch (index) {
    case 0:
        return e.y;
    case 1:
        return e.x;
    case 2:
        return e.width;
    default:
        // Any index other than 0, 1 or 2 gives the height field.
        return e.height;
    }
}

void TPDFPoziceAdres::SetFields(TTypOkna typ, const TWindowFields& f)
{
    const WindowEdits& e = Edits(typ);
    e.x->setText(f.x);
    e.y->setText(f.y);
    e.width->setText(f.width);
    e.height->setText(f.height);
}

TWindowFields TPDFPoziceAdres::Fields(TTypOkna typ) const
{
    const WindowEdits& e = Edits(typ);
    return {e.x->text(), e.y->text(), e.width->text(), e.height->text()};
}

void TPDFPoziceAdres::SetPozice(const TBrelkPozice& p)
{
    SetFields(okOdesilatel, OdsFields(p));
    SetFields(okAdresat, AdrFields(p));
}

TBrelkPozice TPDFPoziceAdres::Pozice() const
{
    const QRect o = Fields(okOdesilatel).toMmRect();
    const QRect a = Fields(okAdresat).toMmRect();
    TBrelkPozice p;
    // Fields hold at most three digits, so each value fits the 16-bit position.
    p.ODS_x = quint16(o.x());
    p.ODS_y = quint16(o.y());
    p.ODS_width = quint16(o.width());
    p.ODS_height = quint16(o.height());
    p.ADR_x = quint16(a.x());
    p.ADR_y = quint16(a.y());
    p.ADR_width = quint16(a.width());
    p.ADR_height = quint16(a.height());
    return p;
}

void TPDFPoziceAdres::InitView(const QString& aFileName)
{
    m_fileName = aFileName;
    m_view->ClearPage();
    setCursor(Qt::BusyCursor);
    // The page is rendered as a 24-bit bitmap named after the PDF in the temporary folder. The
    // busy cursor lasts until OnPageRendered runs.
    m_render->Start(aFileName, m_tmpDir + QFileInfo(aFileName).fileName() + QStringLiteral(".bmp"),
                    QStringLiteral("bmp16m"), kPoziceDpi);
}

bool TPDFPoziceAdres::IsRendering() const
{
    return m_render->Busy();
}

void TPDFPoziceAdres::OnPageRendered(const QString& pdf, int code, const QImage& page)
{
    unsetCursor();
    if (pdf != m_fileName) // a choice made since then is on its way
        return;
    // A page that is too large gets a warning and still takes the failure path, because its code
    // is not gsOk.
    if (code == gsPageTooLarge)
        m_message(QStringLiteral("Varování"), MsgPageTooLarge());
    if (code != gsOk || page.isNull()) {
        Q_EMIT PageRendered(false);
        return;
    }
    m_view->SetPage(page);
    // Windows are drawn only once a page exists, so positions set by SetPozice before rendering
    // appear as soon as it arrives.
    DrawFromFields();
    Q_EMIT PageRendered(true);
}

void TPDFPoziceAdres::LoadPdf(const QString& aFileName)
{
    m_view->ClearPage();
    // A new file clears the drawn windows but keeps the fields. The next browse starts in the new
    // file's folder.
    m_view->SetWindowRect(okOdesilatel, QRect());
    m_view->SetWindowRect(okAdresat, QRect());
    m_pdfFolder = QFileInfo(aFileName).absolutePath();
    InitView(aFileName);
}

void TPDFPoziceAdres::BrowsePdf()
{
    const QString file = TFileDialogs::GetOpenFileName(this, QStringLiteral("Načíst PDF soubor"), m_pdfFolder,
                                                       QStringLiteral("PDF (*.pdf)"));
    if (!file.isEmpty())
        LoadPdf(file);
}

void TPDFPoziceAdres::DrawFromFields()
{
    for (TTypOkna typ : {okOdesilatel, okAdresat}) {
        const TWindowFields f = Fields(typ);
        // A window whose fields fail CheckWindowMm is removed from the view instead of being
        // drawn.
        m_view->SetWindowRect(typ,
                              CheckWindowMm(f.x, f.y, f.width, f.height, typ) == 0 ? FieldsPx(f) : QRect());
    }
}

void TPDFPoziceAdres::ChooseWindow(TTypOkna typ)
{
    m_odsButton->setChecked(typ == okOdesilatel);
    m_adrButton->setChecked(typ == okAdresat);
    m_view->SetDrawingWindow(typ);
}

void TPDFPoziceAdres::OnWindowDrawn(int type, const QRect& px)
{
    // Each side of the dragged pixel rectangle is converted to millimetres separately and written
    // into the chosen window's fields.
    SetFields(TTypOkna(type),
              TWindowFields::fromMm(PxToMm(px.x()), PxToMm(px.y()), PxToMm(px.width()), PxToMm(px.height())));
}

void TPDFPoziceAdres::OnFieldEnter(TTypOkna typ)
{
    // Nothing is redrawn for an invalid window or while its fields are not all entered, so
    // half-typed values leave the drawing as it was.
    if (WindowValid(typ) &&
        PositionsEntered(Fields(typ).x, Fields(typ).y, Fields(typ).width, Fields(typ).height))
        DrawFromFields();
}

bool TPDFPoziceAdres::WindowValid(TTypOkna typ) const
{
    const TWindowFields f = Fields(typ);
    if (!PositionsEntered(f.x, f.y, f.width, f.height))
        return true; // an empty window is simply not used
    // Judged on what the fields say now, not on an older drawing.
    const QRect px = FieldsPx(f);
    // The pixel height comes before the width, in the order CheckWindowPx takes them.
    return CheckWindowPx(f.x, f.y, f.width, f.height, typ, px.height(), px.width()) == 0;
}

bool TPDFPoziceAdres::SavePositions()
{
    // An empty window passes the check, so saving with only one window placed is accepted.
    if (WindowValid(okOdesilatel) && WindowValid(okAdresat)) {
        accept();
        return true;
    }
    m_message(QStringLiteral("Varování"), QStringLiteral("Pozice nejsou validní. Vyberte znovu pozice."));
    return false;
}
