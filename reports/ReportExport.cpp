/*
 * Turns a TReportDocument into file contents. ReportPdf paints the pages with PaintReport into an
 * in-memory PDF, then rewrites its document information with qpdf. ReportCsv builds its lines by
 * hand. The Export functions write those bytes through Save, which uses QSaveFile.
 */
#include "reports/ReportExport.h"

#include "reports/ReportPainter.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QSaveFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace kres::reports {
namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// QPdfWriter names itself the producer and has no subject: both are set
// in the document information afterwards.
QByteArray SetDocumentInfo(const QByteArray& pdf, const TReportDocument& doc)
{
    QPDF q;
    // qpdf throws on a text it cannot read; ReportPdf catches that.
    q.processMemoryFile("report", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle trailer = q.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    // A missing /Info is created as an indirect dictionary and linked from the trailer.
    if (!info.isDictionary()) {
        info = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    auto put = [&](const char* key, const QString& value) {
        // Empty values leave whatever the writer put there, for example its own producer name.
        if (!value.isEmpty())
            info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
    };
    put("/Title", doc.pdfTitle);
    put("/Subject", doc.pdfSubject);
    put("/Producer", doc.pdfProducer);
    QPDFWriter w(q);
    w.setOutputMemory();
    // False makes qpdf generate a document ID instead of writing a fixed one.
    w.setStaticID(false);
    w.write();
    std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

QByteArray CsvField(const QString& text)
{
    QByteArray f = text.toUtf8();
    // Only these characters force quotes, since ";" is the separator. a"b;c becomes "a""b;c",
    // while a comma stays bare.
    if (f.contains(';') || f.contains('"') || f.contains('\n') || f.contains('\r')) {
        f.replace("\"", "\"\"");
        f = '"' + f + '"';
    }
    return f;
}

bool Save(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile f(path);
    // A short write counts as failure, and the error names the path with QSaveFile's reason.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        SetError(error, QStringLiteral("Soubor %1 se nepodařilo uložit: %2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

} // namespace

QByteArray ReportPdf(const TReportDocument& doc, QString* error, QDateTime printed)
{
    QByteArray raw;
    {
        QBuffer buf(&raw);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter w(&buf);
        w.setResolution(600);
        w.setTitle(doc.pdfTitle);
        w.setCreator(doc.pdfProducer);
        // A zero result from PaintReport counts as failure.
        if (PaintReport(doc, w, printed) == 0) {
            SetError(error, QStringLiteral("Přehled se nepodařilo vykreslit."));
            return {};
        }
    }
    try {
        return SetDocumentInfo(raw, doc);
    } catch (const std::exception& e) {
        SetError(error,
                 QStringLiteral("PDF přehledu se nepodařilo dokončit: %1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

bool ExportPdf(const TReportDocument& doc, const QString& path, QString* error)
{
    const QByteArray pdf = ReportPdf(doc, error);
    return !pdf.isEmpty() && Save(path, pdf, error);
}

QByteArray ReportCsv(const TReportDocument& doc)
{
    QByteArray out("\xEF\xBB\xBF");
    const bool key = !doc.groupKeyCaption.isEmpty();
    auto line = [&](const QStringList& fields) {
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ';';
            out += CsvField(fields.at(i));
        }
        out += "\r\n";
    };
    QStringList head;
    if (key)
        head << doc.groupKeyCaption;
    for (const TReportColumn& c : doc.columns)
        head << c.caption;
    line(head);
    for (const TReportGroup& g : doc.groups) {
        for (const TReportRow& r : g.rows) {
            QStringList f;
            if (key)
                f << g.key;
            // Each line has exactly one field per column: missing cells become empty and extra
            // cells are dropped. With groupKeyCaption "ID košík", key "42", cells A and B and
            // three columns, the line is "42;A;B;". Group captions, totals and the summary are not
            // exported.
            for (int c = 0; c < doc.columns.size(); ++c)
                f << (c < r.cells.size() ? r.cells.at(c) : QString());
            line(f);
        }
    }
    return out;
}

bool ExportCsv(const TReportDocument& doc, const QString& path, QString* error)
{
    return Save(path, ReportCsv(doc), error);
}

} // namespace kres::reports
