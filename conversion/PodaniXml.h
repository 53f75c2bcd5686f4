#pragma once
// The submission's XML document: made from the template "KVARN.xml" (each
// child of the document element named by a field gets its value, and
// "soubory" gets one "soubor" per file with the file streamed in as Base64),
// then checked against the schema "KVARN.xsd".
#include "conversion/FormField.h"
#include "conversion/PdfPrilohy.h"

#include <QList>
#include <QString>

namespace kres::kvarn {

// "template/KVARN.xml" and "template/KVARN.xsd" below the program folder.
QString CestaSablony(const QString& appDir);
QString CestaSchematu(const QString& appDir);

// Writes the document to `target` (replacing it only once the whole document
// is written). False with `chyba` (also logged under "KVARN").
bool BuildSubmissionXml(const QString& templatePath, const TFormFields& fields,
                        const QList<TPDFPrilohy>& rows, const QString& target, QString* chyba = nullptr);

// Larger than 20 MB (20,971,520 bytes).
bool XmlPrilisVelky(const QString& path);
QString MsgXmlPrilisVelky();

enum TStavValidace
{
    svNedostupna = 0, // no validator: the document goes on unchecked
    svPlatny = 1,
    svNeplatny = 2
};

struct TValidace
{
    bool ok = false;
    int status = svNeplatny;
    QString message;
    int line = 0;
    int column = 0;
};

// Parses `xml` and validates it against `xsd`. A parse error and a schema
// error each give their reason, line, column and the text of that line.
// `ns` is the schema's target namespace (empty: none).
TValidace ValidateXmlAgainstXsd(const QString& xml, const QString& xsd, const QString& ns = QString());

} // namespace kres::kvarn
