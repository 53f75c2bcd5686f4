#pragma once
// The report module of the overviews: shows a report in its preview, from
// where it is printed or saved as PDF or CSV. One per main window, made the
// first time a view prints (Of), so that nothing of printing is loaded
// before it is needed.
//
//     TReportDocument doc;                       // columns, groups, totals: the caller's
//     TTiskReport::Of(window()).Preview(doc, this);
#include "reports/ReportDocument.h"

#include <QObject>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;
class TReportPreview;

class TTiskReport : public QObject
{
    Q_OBJECT
public:
    // The module of `owner` (the main window), made on first use and owned by it.
    static TTiskReport& Of(QObject* owner);

    explicit TTiskReport(QObject* parent = nullptr);

    // Shows the report modally in the preview (print, PDF, CSV from there).
    void Preview(const kres::reports::TReportDocument& doc, QWidget* parent);
    // Paints the report on a printer the user has chosen; false when it could not start.
    static bool Print(const kres::reports::TReportDocument& doc, QPrinter& printer);

    // Folder the save dialogs of the preview start in; follows the last save.
    const QString& SaveFolder() const { return m_saveFolder; }
    void SetSaveFolder(const QString& folder) { m_saveFolder = folder; }

    // Tests and screenshots: the preview is handed here (shown, not modal)
    // instead of running modally; the handler closes it.
    using TPreviewHook = std::function<void(TReportPreview& preview)>;
    void SetPreviewHook(TPreviewHook hook) { m_previewHook = std::move(hook); }
    // Asks for a file name to save to (caption, proposed path, filter); default: a save dialog.
    using TFileChooser = std::function<QString(const QString&, const QString&, const QString&)>;
    void SetFileChooser(TFileChooser chooser) { m_chooser = std::move(chooser); }
    QString ChooseFile(QWidget* parent, const QString& caption, const QString& proposedName,
                       const QString& filter);

private:
    QString m_saveFolder;
    TPreviewHook m_previewHook;
    TFileChooser m_chooser;
};
