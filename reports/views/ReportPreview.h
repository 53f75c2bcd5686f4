#pragma once
// The preview of one report: its pages as they print, and from here printing
// and saving as PDF or CSV.
#include "reports/ReportDocument.h"

#include <QDialog>
#include <QPrinter>

class QAction;
class QLabel;
class QPrintPreviewWidget;
class TTiskReport;

class TReportPreview : public QDialog
{
    Q_OBJECT
public:
    TReportPreview(TTiskReport& module, kres::reports::TReportDocument doc, QWidget* parent = nullptr);

    const kres::reports::TReportDocument& Document() const { return m_doc; }
    QPrintPreviewWidget* View() const { return m_view; }
    int PageCount() const;
    QAction* PrintAction() const { return m_print; }
    QAction* PdfAction() const { return m_pdf; }
    QAction* CsvAction() const { return m_csv; }

public Q_SLOTS:
    void PrintClick();
    // Both ask for a file (TTiskReport::ChooseFile); false when nothing was written.
    bool SavePdf();
    bool SaveCsv();

Q_SIGNALS:
    // A save failed; the message box is about to be shown (tests read the text).
    void SaveFailed(const QString& message);

private:
    void Paint(QPrinter* printer);
    void UpdatePage();
    void Failed(const QString& message);

    TTiskReport& m_module;
    kres::reports::TReportDocument m_doc;
    QPrinter m_printer;
    QPrintPreviewWidget* m_view = nullptr;
    QLabel* m_page = nullptr;
    QAction* m_print = nullptr;
    QAction* m_pdf = nullptr;
    QAction* m_csv = nullptr;
};
