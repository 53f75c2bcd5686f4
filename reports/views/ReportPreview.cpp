/*
 * Dialog that shows a report through QPrintPreviewWidget and offers printing, PDF and CSV export.
 * The widget asks for its pages via paintRequested, and Paint answers by running PaintReport on
 * the preview's own printer. That printer gets the report's page layout first, so the preview
 * matches the printed result. Printing uses a fresh printer and saving uses a path from the
 * module; failures of both go through Failed, which emits SaveFailed before showing the warning.
 */
#include "reports/views/ReportPreview.h"

#include "reports/ReportExport.h"
#include "reports/ReportPainter.h"
#include "reports/views/TiskReport.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace kres::reports;

// The document is moved in and kept for the lifetime of the dialog, because every repaint and
// export reads it again.
TReportPreview::TReportPreview(TTiskReport& module, TReportDocument doc, QWidget* parent)
    : QDialog(parent), m_module(module), m_doc(std::move(doc)), m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(m_doc.title.isEmpty() ? QStringLiteral("Náhled přehledu")
                                         : QStringLiteral("Náhled – ") + m_doc.title);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The report's page size is applied before the preview widget is made, so the first preview
    // already uses it.
    m_printer.setPageLayout(ReportPageLayout(m_doc));
    m_printer.setDocName(m_doc.pdfTitle);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_view = new QPrintPreviewWidget(&m_printer, this);
    m_view->setObjectName(QStringLiteral("prvNahled"));

    m_print = bar->addAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Tisk…"));
    m_pdf = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Uložit PDF…"));
    m_csv = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Uložit CSV…"));
    bar->addSeparator();
    // Zoom and page actions act on the widget directly; the page steps move one page from the
    // current one.
    bar->addAction(QStringLiteral("Celá stránka"), m_view, &QPrintPreviewWidget::fitInView);
    bar->addAction(QStringLiteral("Na šířku"), m_view, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(QStringLiteral("Zvětšit"), m_view, [this] { m_view->zoomIn(); });
    bar->addAction(QStringLiteral("Zmenšit"), m_view, [this] { m_view->zoomOut(); });
    bar->addSeparator();
    bar->addAction(style()->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Předchozí"), m_view,
                   [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
    m_page = new QLabel(this);
    m_page->setObjectName(QStringLiteral("lblStrana"));
    m_page->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_page);
    bar->addAction(style()->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Další"), m_view,
                   [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
    lay->addWidget(bar);
    lay->addWidget(m_view, 1);

    connect(m_print, &QAction::triggered, this, &TReportPreview::PrintClick);
    connect(m_pdf, &QAction::triggered, this, &TReportPreview::SavePdf);
    connect(m_csv, &QAction::triggered, this, &TReportPreview::SaveCsv);
    // Each repaint of the preview calls Paint, and previewChanged refreshes the page label
    // afterwards.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, &TReportPreview::Paint);
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &TReportPreview::UpdatePage);
    resize(1200, 820);
    // The zoom mode is set before the pages are requested, so the first display fits the width.
    m_view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    m_view->updatePreview();
}

int TReportPreview::PageCount() const
{
    // Counts the pages the widget received from the last Paint.
    return m_view->pageCount();
}

void TReportPreview::Paint(QPrinter* printer)
{
    // The result is not checked; the preview shows whatever was painted. Since no print time is
    // passed, the footers show the time of each repaint.
    PaintReport(m_doc, *printer);
}

void TReportPreview::UpdatePage()
{
    m_page->setText(QStringLiteral("Strana %1 z %2").arg(m_view->currentPage()).arg(m_view->pageCount()));
}

void TReportPreview::PrintClick()
{
    // A separate printer keeps the choices made in the print dialog away from the preview's
    // printer. It is preset to the report's page layout and title. Cancelling the dialog does
    // nothing.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportPageLayout(m_doc));
    printer.setDocName(m_doc.pdfTitle);
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Reports a failure only when painting could not start on the chosen printer.
    if (!TTiskReport::Print(m_doc, printer))
        Failed(QStringLiteral("Přehled se nepodařilo vytisknout."));
}

bool TReportPreview::SavePdf()
{
    const QString path = m_module.ChooseFile(this, QStringLiteral("Uložit přehled jako PDF"),
                                             QStringLiteral("prehled.pdf"), QStringLiteral("PDF (*.pdf)"));
    // An empty path means the user chose no file, so false is returned without a message.
    if (path.isEmpty())
        return false;
    QString error;
    // ExportPdf fills error, and that text is what the user sees.
    if (!ExportPdf(m_doc, path, &error)) {
        Failed(error);
        return false;
    }
    return true;
}

bool TReportPreview::SaveCsv()
{
    const QString path = m_module.ChooseFile(this, QStringLiteral("Uložit přehled jako CSV"),
                                             QStringLiteral("prehled.csv"), QStringLiteral("CSV (*.csv)"));
    // As in SavePdf, an empty path returns false without a warning.
    if (path.isEmpty())
        return false;
    QString error;
    if (!ExportCsv(m_doc, path, &error)) {
        Failed(error);
        return false;
    }
    return true;
}

void TReportPreview::Failed(const QString& message)
{
    // The signal is emitted before the modal box, so a connected handler gets the text before the
    // box blocks.
    Q_EMIT SaveFailed(message);
    QMessageBox::warning(this, QStringLiteral("Varování"), message);
}
