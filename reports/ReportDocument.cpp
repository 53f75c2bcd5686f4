/*
 * Small helpers of the report description: the row count, a group without grouping, and the fixed
 * page layout.
 */
#include "reports/ReportDocument.h"

#include <QPageSize>

namespace kres::reports {

int TReportDocument::RowCount() const
{
    int n = 0;
    // Only rows count; group captions and totals do not.
    for (const TReportGroup& g : groups)
        n += int(g.rows.size());
    return n;
}

TReportGroup TReportDocument::PlainGroup(QList<TReportRow> rows)
{
    TReportGroup g;
    g.rows = std::move(rows);
    return g;
}

QPageLayout ReportPageLayout(const TReportDocument& doc)
{
    return QPageLayout(QPageSize(QPageSize::A4), doc.orientation, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

} // namespace kres::reports
