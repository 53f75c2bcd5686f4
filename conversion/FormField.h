#pragma once
// The field table of the conversion submission: which values a submission
// has, the XML element and the column each goes to, and where each value
// comes from (a named input of the form or one of the fixed keys).
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class TDbConnection;

namespace kres::kvarn {

enum TMyFieldType
{
    mftString = 0,
    mftInteger = 1,
    mftDateTime = 2,
    mftBoolean = 3
};

struct TFormField
{
    QString FieldName;
    TMyFieldType FieldType = mftString;
    int FieldLength = 0;
    QString XmlName;
    QString SqlName;
    QString Value;
    quint8 Visible = 0;
};
using TFormFields = QList<TFormField>;

// Rows of kvarn_form in the order the query returns them. Throws TDbError.
TFormFields LoadFormFields(TDbConnection& conn);

// How the submission was made (`typ_zalozeni`).
enum TTypZalozeni
{
    tzUlozeniXml = 1, // saved as an XML file by the user
    tzOdeslani = 2    // sent by the program
};

// The values behind the fixed keys, taken from the form when values are
// collected.
struct TPevneHodnoty
{
    QString typvyplatneho;
    QString druh_zasilky;
    QString sluzba_apost;
    int typtisku = 0;
    int archivace = 0;
    QString pstran;
    QString plistu;
    QString kodzak;
    QString uzivatel;
    QString iso;
    QString xmlsoubor; // the new file name (NovyXmlSoubor)
    int typZalozeni = tzOdeslani;
};

// Fills every Value: rows with Visible 1 from `vstupy` (the named inputs'
// values by trimmed name), the others from the fixed keys; a key found in
// neither stays empty.
void CollectFieldValues(TFormFields& fields, const QHash<QString, QString>& vstupy,
                        const TPevneHodnoty& pevne);

// The Value of the first row named `name` (trimmed), empty when none.
QString FieldValue(const TFormFields& fields, const QString& name);
bool HasField(const TFormFields& fields, const QString& name);

// "yymmddhhnnss" of `now`, six random letters and ".xml". Names handed out by
// this process never repeat, so two submissions in the same second differ.
QString NovyXmlSoubor(const QDateTime& now = QDateTime::currentDateTime());

} // namespace kres::kvarn
