/*
 * Builds the tracking service address for a posting number and turns the service's XML answer into
 * a self-contained HTML page. ParcelHistoryUrl trims the host and strips its trailing slashes
 * before it appends the path, so the path's leading slash is never doubled. BuildParcelPage writes
 * a fixed head and two tables. The first has one row per parcel element whose first child is
 * attributes. The second has one row per child of the first states element found anywhere under
 * the root. Lines are joined with CRLF.
 */
#include "ui/ParcelPage.h"

#include <QDomDocument>
#include <QStringList>

QUrl ParcelHistoryUrl(const QString& host, const QString& rrNumber)
{
    QString base = host.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QLatin1String(kParcelHistoryPath));
    // toPercentEncoding leaves only letters, digits and -._~ literal, so "A&b" gives
    // idParcel=A%26b; StrictMode takes that already encoded query as it is.
    url.setQuery(QStringLiteral("idParcel=") + QString::fromLatin1(QUrl::toPercentEncoding(rrNumber)),
                 QUrl::StrictMode);
    return url;
}

namespace {

QString childText(const QDomElement& parent, const QString& name)
{
    // A missing child gives a null element whose text is empty, so an absent field yields an empty
    // cell, not a failure.
    return parent.firstChildElement(name).text();
}

void cellRow(QStringList& lines, const QStringList& values)
{
    lines << QStringLiteral("    <tr>");
    for (const QString& v : values)
        lines << QStringLiteral("      <td>%1</td>").arg(v);
    lines << QStringLiteral("    </tr>");
}

} // namespace

QString BuildParcelPage(const QByteArray& data, const kres::server::TCancelled& cancelled)
{
    QStringList l;
    l << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("  <title>Informace o zásilce</title>") << QStringLiteral("  <style>")
      << QStringLiteral("  table {") << QStringLiteral("  border-collapse: collapse; ")
      << QStringLiteral("  width: 100%; ") << QStringLiteral("   }  ") << QStringLiteral("   th, td {")
      << QStringLiteral("     border: 1px solid #dddddd; ") << QStringLiteral("     text-align: left;")
      << QStringLiteral("    padding: 8px;") << QStringLiteral("  }     ") << QStringLiteral("   th {  ")
      << QStringLiteral("     background-color: #f2f2f2;  ") << QStringLiteral("    }      ")
      << QStringLiteral("  </style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
      << QStringLiteral("  <h1>Informace o zásilce</h1>") << QStringLiteral("  <table>")
      << QStringLiteral("    <tr>") << QStringLiteral("      <th>Podací číslo</th>")
      << QStringLiteral("      <th>Typ</th>") << QStringLiteral("      <th>Váha</th>")
      << QStringLiteral("      <th>Cena</th>") << QStringLiteral("      <th>Dobírka</th>")
      << QStringLiteral("      <th>Úložní doba</th>") << QStringLiteral("    </tr>");

    QDomDocument doc;
    // A failed parse leaves root null; the parcel loop then finds no child and both tables keep
    // only their headings.
    const QDomElement root =
        kres::server::ParseXmlAnswer(data, doc, nullptr, cancelled) ? doc.documentElement() : QDomElement();

    for (QDomElement parcel = root.firstChildElement(); !parcel.isNull();
         parcel = parcel.nextSiblingElement()) {
        if (parcel.tagName() != QLatin1String("parcel"))
            continue;
        // Only the parcel's first child element is checked, so a parcel whose first child is
        // something other than attributes gets no row.
        const QDomElement attrs = parcel.firstChildElement();
        if (attrs.tagName() != QLatin1String("attributes"))
            continue;
        cellRow(l, {parcel.attribute(QStringLiteral("id")), childText(attrs, QStringLiteral("parcelType")),
                    childText(attrs, QStringLiteral("weight")), childText(attrs, QStringLiteral("currency")),
                    childText(attrs, QStringLiteral("dobirka")),
                    childText(attrs, QStringLiteral("ulozniDoba"))});
    }
    l << QStringLiteral("  </table>");

    l << QStringLiteral("  <h2>Stavy zásilky</h2>") << QStringLiteral("  <table>")
      << QStringLiteral("    <tr>") << QStringLiteral("      <th>Datum</th>")
      << QStringLiteral("      <th>Text</th>") << QStringLiteral("      <th>Směrovací číslo</th>")
      << QStringLiteral("      <th>Pošta</th>") << QStringLiteral("    </tr>");
    if (!root.isNull()) {
        // Only the first states element in document order is used, at any depth; with none, the
        // element is null and no rows follow.
        const QDomElement states = root.elementsByTagName(QStringLiteral("states")).item(0).toElement();
        for (QDomElement s = states.firstChildElement(); !s.isNull(); s = s.nextSiblingElement())
            cellRow(l,
                    {childText(s, QStringLiteral("date")), childText(s, QStringLiteral("text")),
                     childText(s, QStringLiteral("postcode")), childText(s, QStringLiteral("postoffice"))});
    }
    l << QStringLiteral("  </table>");
    l << QStringLiteral("</body>") << QStringLiteral("</html>");
    // The extra CRLF ends the last line too, so the page is every line followed by CRLF.
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
