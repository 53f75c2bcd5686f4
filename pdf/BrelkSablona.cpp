/*
 * Reads and writes the brelk_sablona window templates through the database layer and loads the
 * user's own windows into a TBrelkPozice. Database calls catch any std::exception, log it under
 * the SQL tag with a context label and report failure instead of passing the exception on.
 * UlozVlastniSablonu keeps one own row per window type by counting before it inserts or updates,
 * and NactiVlastniPozice reads back through NactiSablonu.
 */
#include "pdf/BrelkSablona.h"

#include "core/Logging.h"
#include "db/Sqlite.h"

namespace kres::pdf {

namespace {

void LogDbError(const std::exception& e, const QString& context)
{
    GetLog().Error(QString::fromLatin1(kres::logtags::SQL),
                   context + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

} // namespace

QString VlastniNazev(TTypOkna typ)
{
    return typ == okOdesilatel ? QStringLiteral("Vlastní Ods") : QStringLiteral("Vlastní Adr");
}

std::optional<TBrelkSablona> NactiSablonu(TDbConnection& conn, TTypOkna typ, bool prednastavena)
{
    try {
        TDbStatement st(conn, QStringLiteral("SELECT x,y,width,height,nazev FROM brelk_sablona "
                                             "WHERE typ_adresy = :typ AND prednastavena = :pred"));
        st.Bind(QStringLiteral(":typ"), int(typ)).Bind(QStringLiteral(":pred"), prednastavena ? 1 : 0);
        // Only the first row the query yields is read; no row gives an empty result.
        if (!st.Step())
            return std::nullopt;
        TBrelkSablona s;
        s.x = int(st.Int(0));
        s.y = int(st.Int(1));
        s.width = int(st.Int(2));
        s.height = int(st.Int(3));
        s.nazev = st.Text(4);
        return s;
    } catch (const std::exception& e) {
        LogDbError(e, QStringLiteral("brelk_sablona read"));
        return std::nullopt;
    }
}

bool UlozVlastniSablonu(TDbConnection& conn, TTypOkna typ, const TWindowFields& f)
{
    // Validated before the transaction opens, so invalid texts never reach the database.
    if (!PositionsEntered(f.x, f.y, f.width, f.height))
        return false;
    try {
        TDbTransaction tx(conn);
        // The count decides between insert and update: 0 means there is no own row yet for this
        // type.
        qint64 pocet = 0;
        {
            TDbStatement st(conn, QStringLiteral("SELECT count(*) AS pocet FROM brelk_sablona "
                                                 "WHERE typ_adresy = :typ AND prednastavena = 0"));
            st.Bind(QStringLiteral(":typ"), int(typ));
            if (st.Step())
                pocet = st.Int(0);
        }
        const QString sql =
            pocet == 0
                ? QStringLiteral(
                      "INSERT INTO brelk_sablona (nazev,typ_adresy,prednastavena,x,y,width,height) "
                      "VALUES (:nazev,:typ,0,:x,:y,:width,:height)")
                : QStringLiteral("UPDATE brelk_sablona SET x = :x,y = :y,width = :width,height = :height "
                                 "WHERE typ_adresy = :typ AND prednastavena = 0");
        TDbStatement st(conn, sql);
        // Only the insert has a name parameter; the update leaves the stored name as it is.
        if (pocet == 0)
            st.Bind(QStringLiteral(":nazev"), VlastniNazev(typ));
        // The texts passed PositionsEntered, so each FieldValue here is a positive number.
        st.Bind(QStringLiteral(":typ"), int(typ))
            .Bind(QStringLiteral(":x"), FieldValue(f.x))
            .Bind(QStringLiteral(":y"), FieldValue(f.y))
            .Bind(QStringLiteral(":width"), FieldValue(f.width))
            .Bind(QStringLiteral(":height"), FieldValue(f.height));
        st.Execute();
        tx.Commit();
        return true;
    } catch (const std::exception& e) {
        LogDbError(e, QStringLiteral("brelk_sablona write"));
        return false;
    }
}

int NactiVlastniPozice(TDbConnection& conn, TBrelkPozice& pozice)
{
    int taken = 0;
    for (TTypOkna typ : {okOdesilatel, okAdresat}) {
        const auto s = NactiSablonu(conn, typ, false);
        if (!s)
            continue;
        const TWindowFields f = s->fields();
        // CheckWindowMm already bounds width and height (at most 90 and 50 mm), so only x and y
        // need the 16-bit check before the narrowing casts; a window that fails leaves its fields
        // in pozice untouched.
        if (CheckWindowMm(f.x, f.y, f.width, f.height, typ) != 0 || s->x > 0xFFFF || s->y > 0xFFFF)
            continue;
        if (typ == okOdesilatel) {
            pozice.ODS_x = quint16(s->x);
            pozice.ODS_y = quint16(s->y);
            pozice.ODS_width = quint16(s->width);
            pozice.ODS_height = quint16(s->height);
            taken |= 1;
        } else {
            pozice.ADR_x = quint16(s->x);
            pozice.ADR_y = quint16(s->y);
            pozice.ADR_width = quint16(s->width);
            pozice.ADR_height = quint16(s->height);
            taken |= 2;
        }
    }
    // Example: both windows taken gives 3, only the address window 2, none 0.
    return taken;
}

} // namespace kres::pdf
