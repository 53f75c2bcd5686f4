/*
 * Parses the server's XML answer to a submission with a streaming reader. The text of each direct
 * child of a dataroot document element goes into a fresh TXMLResponse. That result is copied to r
 * only when the whole answer was read and held a numeric status. On any failure r keeps its old
 * value, and the reason goes to chyba when one is given.
 */
#include "conversion/XMLResponse.h"

#include "server/XmlAnswerReader.h"

namespace kres::kvarn {

bool ParseSubmissionResponse(const QByteArray& answer, const QString& xmlsoubor, TXMLResponse& r,
                             QString* chyba)
{
    auto selhani = [chyba](const QString& text) {
        if (chyba)
            *chyba = text;
        return false;
    };
    TXMLResponse out;
    server::TXmlAnswerReader x(answer);
    bool dataroot = false;
    bool status = false;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A start element at depth 1 decides whether the children that follow are read at all.
        if (x.Depth() == 1) {
            dataroot = x.Xml().name() == QLatin1String("dataroot");
            continue;
        }
        // Deeper elements are skipped here; their text is already part of their depth-2 parent's
        // text.
        if (!dataroot || x.Depth() != 2)
            continue;
        const QString name = x.Xml().name().toString();
        // The text of the child with everything below it, as a DOM node gives it.
        const QString text = x.readElementText();
        if (x.hasError())
            break;
        if (name == QLatin1String("status")) {
            bool ok = false;
            // Whitespace around the number is allowed: " 0 " gives 0, while a non-numeric text
            // fails the whole answer.
            out.rStatus = text.trimmed().toInt(&ok);
            if (!ok)
                return selhani(QStringLiteral("Stav „%1“ v odpovědi serveru není číslo.").arg(text));
            status = true;
        } else if (name == QLatin1String("message")) {
            out.rMessage = text;
        } else if (name == QLatin1String("id_hp")) {
            out.rId_hp = text;
        } else if (name == QLatin1String("id_post")) {
            out.rId_post = text;
        } else if (name == QLatin1String("date")) {
            // The trimmed text must match the pattern exactly; any other shape fails the whole
            // answer, not just the date.
            out.rDate = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!out.rDate.isValid())
                return selhani(
                    QStringLiteral("Datum „%1“ v odpovědi serveru nemá tvar rrrr-mm-dd hh:mm:ss.").arg(text));
        } else if (name == QLatin1String("id")) {
            out.rIdDm = text;
        }
    }
    // A malformed document, or one the shared reader stops reading, is reported with the reader's
    // own message.
    if (x.hasError())
        return selhani(x.ErrorMessage());
    if (!dataroot || !status)
        return selhani(QStringLiteral("Odpověď serveru neobsahuje stav zásilky."));
    out.rXMLFile = xmlsoubor;
    // Assigned only here, so a failure anywhere above leaves the caller's r untouched.
    r = out;
    return true;
}

} // namespace kres::kvarn
