// The reading half of BrelkStorno.h: the cancellation answer apart from
// the request and the local mark.
#include "letters/BrelkStorno.h"

#include "server/XmlAnswerReader.h"

#include <QDomDocument>
#include <QDomElement>

namespace kres::letters {

bool CtiOdpovedStorna(const QByteArray& answer, QString& stav, QString& popis, QString& chyba)
{
    stav.clear();
    popis.clear();
    QDomDocument doc;
    if (!kres::server::ParseXmlAnswer(answer, doc, &chyba))
        return false;
    const QDomElement root = doc.documentElement();
    stav = root.elementsByTagName(QStringLiteral("stav")).item(0).toElement().text().trimmed();
    popis = root.elementsByTagName(QStringLiteral("popis")).item(0).toElement().text().trimmed();
    return true;
}

} // namespace kres::letters
