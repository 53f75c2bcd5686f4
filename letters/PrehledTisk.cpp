/*
 * Builds the report of the listed items. The columns are fixed, and the summary shows the object's
 * item count and total price. Tisk1 prints the rows in the given order as one plain group. Any
 * other template adds a period title and groups the rows by basket id, with the groups in order of
 * first appearance, each carrying its own price sum and row count.
 */
#include "letters/PrehledTisk.h"

#include <QHash>

using namespace kres::reports;

namespace kres::letters {
namespace {

QList<TReportColumn> Sloupce()
{
    // The headers follow the order of the cells that Radek fills.
    return {{QStringLiteral("PDF soubor"), 2.9},
            {QStringLiteral("Listů / stran"), 1.1, Qt::AlignHCenter},
            {QStringLiteral("Kód objednávky"), 1.5},
            {QStringLiteral("Podací číslo"), 1.5},
            {QStringLiteral("Datum podání"), 1.5},
            {QStringLiteral("Datum odeslání"), 1.8},
            {QStringLiteral("Cena"), 1.0, Qt::AlignRight},
            {QStringLiteral("Poštovné"), 2.2}};
}

TReportRow Radek(const TPrehledData& d, const QLocale& locale)
{
    TReportRow r;
    // The price is formatted with the report's locale, not the grid's text.
    r.cells = {d.pPdf,
               d.pPlistu + QStringLiteral(" / ") + d.pPstran,
               d.pKodZasilky,
               d.pPodCislo,
               d.pDatPodani,
               d.pDatOdeslani,
               d.pCenaN.Zobraz(locale),
               d.pVyplatneZkrac};
    // Only code 46 highlights the row.
    r.highlight = d.pCodeError == 46;
    return r;
}

} // namespace

TReportDocument TPrehledTisk::Dokument(TPrehledSablona sablona, const QList<TPrehledData>& rows) const
{
    TReportDocument doc;
    doc.columns = Sloupce();
    doc.pdfTitle = kPdfNazev;
    doc.pdfSubject = kPdfNazev;
    doc.pdfProducer = kProducent;
    // The overall total comes from the object, not from summing `rows`.
    const QString celkem = m_cenaCelkem.Zobraz(m_locale, false) + QStringLiteral(" Kč");
    doc.summary = {{QStringLiteral("Počet zásilek celkem:"), m_pocetKusu},
                   {QStringLiteral("Cena celkem:"), celkem}};

    // Tisk1 has no title and no grouping.
    if (sablona == TPrehledSablona::Tisk1) {
        QList<TReportRow> out;
        out.reserve(rows.size());
        for (const TPrehledData& d : rows)
            out.append(Radek(d, m_locale));
        doc.groups = {TReportDocument::PlainGroup(std::move(out))};
        return doc;
    }

    doc.title = QStringLiteral("Přehled období od ") + m_od + QStringLiteral(" do ") + m_do;
    doc.groupKeyCaption = QStringLiteral("ID košík");
    // Maps a basket id to its group index. An empty id forms its own group captioned "ID košík: ".
    QHash<QString, int> skupina;
    QList<TCena> soucty;
    for (const TPrehledData& d : rows) {
        auto it = skupina.constFind(d.pIdKosik);
        if (it == skupina.cend()) {
            TReportGroup g;
            g.caption = QStringLiteral("ID košík: ") + d.pIdKosik;
            g.key = d.pIdKosik;
            doc.groups.append(g);
            soucty.append(TCena());
            // The new group is the last one, at the same index as its sum in soucty.
            it = skupina.insert(d.pIdKosik, int(doc.groups.size()) - 1);
        }
        doc.groups[*it].rows.append(Radek(d, m_locale));
        soucty[*it] += d.pCenaN;
    }
    // A group of 2 rows gets "Počet kusů:" 2 and the sum of those two prices.
    for (int g = 0; g < doc.groups.size(); ++g)
        doc.groups[g].totals = {
            {QStringLiteral("Cena celkem:"), soucty[g].Zobraz(m_locale) + QStringLiteral(" Kč")},
            {QStringLiteral("Počet kusů:"), QString::number(doc.groups[g].rows.size())}};
    return doc;
}

} // namespace kres::letters
