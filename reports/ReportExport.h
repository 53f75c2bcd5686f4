#pragma once
// The report's exports: a PDF (the printed pages, with the document
// information the caller names) and a CSV of its rows.
#include "reports/ReportDocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kres::reports {

// The PDF of the report; empty with `error` when it could not be made.
QByteArray ReportPdf(const TReportDocument& doc, QString* error = nullptr, QDateTime printed = {});
// Writes the PDF to `path` (replaced whole or left as it was).
bool ExportPdf(const TReportDocument& doc, const QString& path, QString* error = nullptr);

// One line of column captions, then one line per row: UTF-8 with a byte
// order mark, fields separated by ";" and quoted where they need it, CR LF
// line ends (what a spreadsheet on the customer's desk opens as it is).
QByteArray ReportCsv(const TReportDocument& doc);
bool ExportCsv(const TReportDocument& doc, const QString& path, QString* error = nullptr);

} // namespace kres::reports
