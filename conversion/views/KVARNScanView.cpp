/*
 * A modal dialog whose stacked widget switches between three pages: the PDF viewer, a waiting page
 * with a busy indicator, and an error panel. Init shows an existing local file straight away.
 * Otherwise it starts a background download through TKvarnPozadavek, whose worker fills a shared
 * sken::TVysledek. PoStazeni reads that result on Hotovo and shows the first file or the error.
 * When the PDF cannot be loaded, the panel offers a link that hands the file to m_otevri, the
 * system opener by default.
 */
#include "conversion/views/KVARNScanView.h"

#include "conversion/KvarnPozadavek.h"
#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "platform/Desktop.h"
#include "server/CommonHttp.h"
#include "ui/views/BusyIndicator.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace kres::kvarn;

TKVARNScanView::TKVARNScanView(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_sql(sql), m_otevri(&kres::platform::OpenWithSystem)
{
    setObjectName(QStringLiteral("KVARNScanView"));
    resize(900, 1000);
    m_pozadavek = new TKvarnPozadavek(sql, this);
    connect(m_pozadavek, &TKvarnPozadavek::Hotovo, this, &TKVARNScanView::PoStazeni);

    m_stack = new QStackedWidget(this);
    m_doc = new QPdfDocument(this);
    m_view = new QPdfView(m_stack);
    m_view->setDocument(m_doc);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_stack->addWidget(m_view);

    m_cekani = new QWidget(m_stack);
    auto* cl = new QHBoxLayout(m_cekani);
    m_busy = new TBusyIndicator(32, m_cekani);
    cl->addStretch();
    cl->addWidget(m_busy);
    cl->addWidget(new QLabel(QStringLiteral("Stahuji sken ze serveru…"), m_cekani));
    cl->addStretch();
    m_stack->addWidget(m_cekani);

    m_panel = new QWidget(m_stack);
    auto* pl = new QVBoxLayout(m_panel);
    m_nadpis = new QLabel(QStringLiteral("Problém při stažení / zobrazení skenu"), m_panel);
    QFont f = m_nadpis->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_nadpis->setFont(f);
    m_text = new QLabel(m_panel);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_odkaz = new QLabel(m_panel);
    m_odkaz->setTextFormat(Qt::RichText);
    m_odkaz->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link stays hidden until Chyba receives a file.
    m_odkaz->hide();
    connect(m_odkaz, &QLabel::linkActivated, this, [this] {
        if (m_otevri)
            m_otevri(m_soubor);
    });
    pl->addWidget(m_nadpis);
    pl->addWidget(m_text);
    pl->addWidget(m_odkaz);
    pl->addStretch();
    m_stack->addWidget(m_panel);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_stack);
}

TKVARNScanView::~TKVARNScanView() = default;

void TKVARNScanView::Execute(TDatModule& dm, TSqlDataModule& sql, const QString& dmID, const QString& office,
                             const QString& file, QWidget* parent)
{
    TKVARNScanView v(dm, sql, parent);
    v.Init(dmID, office, file);
    v.exec();
}

bool TKVARNScanView::Stahuje() const
{
    return m_pozadavek->Running();
}

bool TKVARNScanView::PanelViditelny() const
{
    return m_stack->currentWidget() == m_panel;
}

QString TKVARNScanView::ChybaText() const
{
    return m_text->text();
}

void TKVARNScanView::Init(const QString& dmID, const QString& office, const QString& file)
{
    m_dmID = dmID;
    setWindowTitle(QStringLiteral("Sken ") + dmID);
    // Only an existing regular file is shown at once, with no server request.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        Zobraz(file);
        return;
    }
    m_stack->setCurrentWidget(m_cekani);
    m_busy->Start();
    // The worker writes this holder and PoStazeni reads it; each download gets a fresh one.
    auto vysledek = std::make_shared<sken::TVysledek>();
    m_vysledek = vysledek;
    TDatModule& dm = m_dm;
    TSqlDataModule& sql = m_sql;
    m_pozadavek->Spust([vysledek, &dm, &sql, dmID, office](TCommonHttp& http, TDbConnection& conn) {
        *vysledek = sken::StahniSken(http, dm, sql, conn, dmID, office);
    });
}

void TKVARNScanView::PoStazeni()
{
    m_busy->Stop();
    // Without a holder, the default result lands on the error panel.
    const sken::TVysledek v = m_vysledek ? *m_vysledek : sken::TVysledek();
    // Only the first of the downloaded files is shown.
    if (v.ok && !v.soubory.isEmpty())
        Zobraz(v.soubory.first());
    else
        Chyba(v);
    Q_EMIT Hotovo();
}

void TKVARNScanView::Zobraz(const QString& file)
{
    m_soubor = file;
    m_doc->close();
    // A load error or a document with no pages switches to the panel, with a link so the desktop
    // can open the file.
    if (m_doc->load(file) != QPdfDocument::Error::None || m_doc->pageCount() < 1) {
        sken::TVysledek v;
        v.text = QStringLiteral("PDF Reader nemůže být spuštěn. Klikněte na odkaz níže.");
        Chyba(v, file);
        return;
    }
    m_stack->setCurrentWidget(m_view);
}

void TKVARNScanView::Chyba(const sken::TVysledek& v, const QString& file)
{
    QString text;
    // The code is prefixed only when present: kod 404 gives "Kód 404, " followed by the text.
    if (v.maKod)
        text = QStringLiteral("Kód %1, ").arg(v.kod);
    m_text->setText(text + v.text);
    m_odkaz->setVisible(!file.isEmpty());
    // The href is the fully encoded file URL; the visible text is the native path, HTML-escaped.
    if (!file.isEmpty())
        m_odkaz->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
                                  QDir::toNativeSeparators(file).toHtmlEscaped()));
    m_stack->setCurrentWidget(m_panel);
}
