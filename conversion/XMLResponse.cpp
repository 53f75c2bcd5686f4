#include "conversion/XMLResponse.h"

#include <QXmlStreamReader>

namespace kres::kvarn {

namespace {

// Answers are shallow; anything deeper is broken or hostile.
constexpr int kMaxHloubka = 64;

} // namespace

bool ParseSubmissionResponse(const QByteArray& answer, const QString& xmlsoubor, TXMLResponse& r,
                             QString* chyba)
{
    auto selhani = [chyba](const QString& text) {
        if (chyba)
            *chyba = text;
        return false;
    };
    TXMLResponse out;
    QXmlStreamReader x(answer);
    bool dataroot = false;
    bool status = false;
    int depth = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (++depth > kMaxHloubka)
            return selhani(QStringLiteral("Odpověď serveru je vnořena příliš hluboko."));
        if (depth == 1) {
            dataroot = x.name() == QLatin1String("dataroot");
            if (!dataroot) {
                x.skipCurrentElement();
                --depth;
            }
            continue;
        }
        if (depth != 2)
            continue;
        const QString name = x.name().toString();
        // The text of the child with everything below it, as a DOM node gives it.
        int inner = 0;
        QString text;
        while (!x.atEnd()) {
            const auto u = x.readNext();
            if (u == QXmlStreamReader::StartElement && ++inner + depth > kMaxHloubka)
                return selhani(QStringLiteral("Odpověď serveru je vnořena příliš hluboko."));
            if (u == QXmlStreamReader::Characters)
                text += x.text();
            if (u == QXmlStreamReader::EndElement && inner-- == 0)
                break;
        }
        --depth;
        if (name == QLatin1String("status")) {
            bool ok = false;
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
            out.rDate = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!out.rDate.isValid())
                return selhani(
                    QStringLiteral("Datum „%1“ v odpovědi serveru nemá tvar rrrr-mm-dd hh:mm:ss.").arg(text));
        } else if (name == QLatin1String("id")) {
            out.rIdDm = text;
        }
    }
    if (x.hasError())
        return selhani(QStringLiteral("Odpověď serveru není platné XML: %1 (řádek %2, sloupec %3)")
                           .arg(x.errorString())
                           .arg(x.lineNumber())
                           .arg(x.columnNumber()));
    if (!dataroot || !status)
        return selhani(QStringLiteral("Odpověď serveru neobsahuje stav zásilky."));
    out.rXMLFile = xmlsoubor;
    r = out;
    return true;
}

} // namespace kres::kvarn
