#pragma once
// Lays a report out on pages and paints it on any paged device: the PDF
// writer of the export, the printer of the preview and of printing.
#include "reports/ReportDocument.h"

#include <QDateTime>
#include <QList>

class QPagedPaintDevice;
class QPaintDevice;

namespace kres::reports {

// One horizontal strip of a page.
struct TReportBand
{
    enum TKind
    {
        Title,
        ColumnHeader,
        GroupHeader, // `continued` when the group began on an earlier page
        Row,
        GroupFooter,
        Summary, // `row` indexes doc.summary
    };
    TKind kind = Row;
    int group = -1;
    int row = -1;
    bool continued = false;
    qreal y = 0; // device pixels from the top of the printable area
    qreal height = 0;
};

using TReportPage = QList<TReportBand>;

// The pages of `doc` on a device with this resolution and printable size
// (device pixels). Never empty: a report without rows still has its page.
QList<TReportPage> LayoutReport(const TReportDocument& doc, const QPaintDevice& metrics, QSizeF printable);

// Sets the device to the report's page and paints every page; `printed` is
// the time in the page footer (invalid: now). Returns the page count, 0 when
// painting could not start on the device.
int PaintReport(const TReportDocument& doc, QPagedPaintDevice& device, QDateTime printed = {});

} // namespace kres::reports
