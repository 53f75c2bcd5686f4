#pragma once
// The two printed overviews of sent letters: "tisk1", one line per item, and
// "tisk2", the items by basket with the sums of each basket and of the period.
#include "letters/Cena.h"
#include "letters/PrehledModel.h"
#include "reports/ReportDocument.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace kres::letters {

enum class TPrehledSablona
{
    Tisk1,
    Tisk2,
};

class TPrehledTisk
{
public:
    // The report's variables: the total of the listed prices, their count and the period.
    void SetCenaCelkem(TCena v) { m_cenaCelkem = v; }
    void SetPocetKusu(const QString& v) { m_pocetKusu = v; }
    void SetDatumOd(const QString& v) { m_od = v; }
    void SetDatumDo(const QString& v) { m_do = v; }
    void SetLocale(const QLocale& l) { m_locale = l; }

    // The report of `rows` in their order; "tisk2" groups them by basket in
    // the order each basket first appears.
    kres::reports::TReportDocument Dokument(TPrehledSablona sablona, const QList<TPrehledData>& rows) const;

    static inline const QString kPdfNazev = QStringLiteral("Velmora - prehled");
    static inline const QString kProducent = QStringLiteral("Tamborix");

private:
    TCena m_cenaCelkem;
    QString m_pocetKusu;
    QString m_od;
    QString m_do;
    QLocale m_locale;
};

} // namespace kres::letters
