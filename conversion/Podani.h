#pragma once
// One submission as collected from the form, and the road of "Uložit XML
// soubor" after the user chose where the file goes: the document, its size,
// the schema, then the database.
#include "conversion/FormField.h"
#include "conversion/PdfPrilohy.h"
#include "conversion/PodaniXml.h"

#include <QList>
#include <QString>

#include <functional>

class TDbConnection;

namespace kres::kvarn {

// Everything a save or a send needs, taken from the form on the user
// interface thread.
struct TPodani
{
    TFormFields fields; // values collected
    QList<TPDFPrilohy> rows;
    QString xmlsoubor;
    QString kodzak;
    QString templatePath;
    QString xsdPath;
    // The schema check; unset: ValidateXmlAgainstXsd against xsdPath.
    std::function<TValidace(const QString& xmlPath)> validace;

    TValidace Validuj(const QString& xmlPath) const
    {
        return validace ? validace(xmlPath) : ValidateXmlAgainstXsd(xmlPath, xsdPath);
    }
};

// The outcome shown to the user.
struct TZprava
{
    bool ok = false;
    QString text;
    int ikona = 16; // message dialog icon value
};

QString MsgNelzeVygenerovat();
QString MsgNelzePrenest();

// Writes the document to `target`, checks its size and schema and stores the
// submission. The file stays where it was written whatever the outcome;
// nothing is stored unless every step before passed.
TZprava UlozXmlSoubor(TDbConnection& conn, const TPodani& p, const QString& target);

} // namespace kres::kvarn
