#pragma once
// A printed overview as its caller describes it: columns, rows in groups,
// group totals and a closing summary, all as finished texts. The report
// knows nothing of letters or conversion items; whoever prints through it
// decides what a row, a group and a sum are.
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

namespace kres::reports {

struct TReportColumn
{
    QString caption;
    qreal width = 1; // share of the page width, relative to the others
    Qt::Alignment align = Qt::AlignLeft;
};

struct TReportRow
{
    QStringList cells;      // one per column; missing cells print empty
    bool highlight = false; // printed in red (a cancelled item)
};

// "Cena celkem:" + "1 234,00 Kč".
struct TReportTotal
{
    QString label;
    QString value;
};

struct TReportGroup
{
    QString caption; // printed above the group ("ID košík: 42"); empty: no group line
    QString key;     // the group's value for the CSV export ("42")
    QList<TReportRow> rows;
    QList<TReportTotal> totals; // printed under the group; empty: none
};

struct TReportDocument
{
    QString title; // above the table on the first page; empty: none
    QList<TReportColumn> columns;
    // A plain list is one group without caption and totals.
    QList<TReportGroup> groups;
    QList<TReportTotal> summary; // after the last group
    QString groupKeyCaption;     // CSV: caption of a leading column holding each row's group key; empty: none
    QPageLayout::Orientation orientation = QPageLayout::Landscape;

    // PDF document information.
    QString pdfTitle;
    QString pdfSubject;
    QString pdfProducer;

    int RowCount() const;
    // One group holding `rows`, for reports without grouping.
    static TReportGroup PlainGroup(QList<TReportRow> rows);
};

// The page every report is laid out on: A4 in the document's orientation, 10 mm margins.
QPageLayout ReportPageLayout(const TReportDocument& doc);

} // namespace kres::reports
