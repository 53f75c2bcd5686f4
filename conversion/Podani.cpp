/*
 * Carries out the save of a submission: generate the XML, reject it when too large or invalid
 * against the schema, then store the rows. Each failure returns its message with the error icon.
 */
#include "conversion/Podani.h"

#include "conversion/Kontroly.h"
#include "conversion/KvarnZapis.h"

namespace kres::kvarn {

QString MsgNelzeVygenerovat()
{
    return QStringLiteral("Nepodařilo se vygenerovat XML soubor");
}

QString MsgNelzePrenest()
{
    return QStringLiteral("Chyba, nepodařilo se přenést XML soubor.");
}

TZprava UlozXmlSoubor(TDbConnection& conn, const TPodani& p, const QString& target)
{
    if (!BuildSubmissionXml(p.templatePath, p.fields, p.rows, target))
        return {false, MsgNelzeVygenerovat(), ikChyba};
    if (XmlPrilisVelky(target))
        return {false, MsgXmlPrilisVelky(), ikChyba};
    const TValidace v = p.Validuj(target);
    // Only svNeplatny stops the save; any other status goes on to the database.
    if (v.status == svNeplatny)
        return {false, v.message, ikChyba};
    // StoreSubmission's own reason is not passed on; the user sees the generic message.
    if (!StoreSubmission(conn, p.fields, p.rows, p.xmlsoubor, p.kodzak))
        return {false, MsgNelzePrenest(), ikChyba};
    return {true, QStringLiteral("XML soubor byl vygenerován"), ikInformace};
}

} // namespace kres::kvarn
