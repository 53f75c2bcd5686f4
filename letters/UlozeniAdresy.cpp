/*
 * Saves an address typed on the form into the recipients' or senders' book and reads a book back
 * for the form's picker. PocetShod counts matching entries; UlozDoAdresare then inserts the
 * address or, after the user agreed, rewrites every match. Both find matches through the same
 * Podminka condition, so the overwrite touches exactly what was counted. Database errors become
 * -1, false with a message, or a shorter list.
 */
#include "letters/UlozeniAdresy.h"

#include "addresses/AddressStore.h"
#include "db/SqlDataModule.h"
#include "db/Sqlite.h"

#include <vector>

namespace kres::letters {

namespace {

// The match condition and its parameters.
QString Podminka(const TAdresaPole& a, QVariantMap& params)
{
    // Blankness is judged after trimming, but the stored values are compared untrimmed. Example:
    // company "A" with a blank person gives firma = :c_firma alone.
    if (a.firma.trimmed().isEmpty()) {
        params.insert(QStringLiteral("c_osoba"), a.osoba);
        return QStringLiteral("osoba = :c_osoba");
    }
    params.insert(QStringLiteral("c_firma"), a.firma);
    QString c = QStringLiteral("firma = :c_firma");
    if (!a.osoba.trimmed().isEmpty()) {
        params.insert(QStringLiteral("c_osoba"), a.osoba);
        c += QStringLiteral(" AND osoba = :c_osoba");
    }
    return c;
}

void BindAll(TDbStatement& st, const QVariantMap& p)
{
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        st.Bind(it.key(), it.value());
}

QString Tabulka(TAdresar k)
{
    return QString::fromLatin1(addr::Kniha(k).tabulka);
}

// Every entry the overwrite replaces: all of them, as the count asked about.
std::vector<qint64> ShodneIds(TDbConnection& conn, TAdresar kniha, const TAdresaPole& a)
{
    QVariantMap p;
    // Errors are not caught here; they reach UlozDoAdresare's try before its Commit.
    TDbStatement st(conn, QStringLiteral("SELECT %1 FROM %2 WHERE ")
                                  .arg(QString::fromLatin1(addr::Kniha(kniha).id), Tabulka(kniha)) +
                              Podminka(a, p));
    BindAll(st, p);
    std::vector<qint64> ids;
    while (st.Step())
        ids.push_back(st.Int(0));
    return ids;
}

} // namespace

int PocetShod(TDbConnection& conn, TAdresar kniha, const TAdresaPole& a)
{
    QVariantMap p;
    const QString sql =
        QStringLiteral("SELECT count(*) AS pocet FROM %1 WHERE ").arg(Tabulka(kniha)) + Podminka(a, p);
    try {
        TDbStatement st(conn, sql);
        BindAll(st, p);
        // No result row gives 0; -1 means the prepare or step failed.
        return st.Step() ? int(st.Int(0)) : 0;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return -1;
    }
}

bool UlozDoAdresare(TDbConnection& conn, TAdresar kniha, const TAdresaPole& a, bool prepsat, QString& chyba)
{
    try {
        TDbTransaction tr(conn);
        // The book's one write path; the form keeps "no country" as NULL.
        addr::TZapisAdres zapis(conn, kniha, addr::TZapisAdres::TBezStatu::Null);
        if (prepsat) {
            // Every match is rewritten with the same fields; with no match nothing is written and
            // the call still returns true.
            for (qint64 id : ShodneIds(conn, kniha, a))
                zapis.Uloz(id, a);
        } else {
            zapis.Vloz(a);
        }
        tr.Commit();
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, e.Sql());
        chyba = e.Message() + QStringLiteral(", ") + TDbError::ClassName();
        return false;
    }
}

QList<TAdresaPole> NactiVyber(TDbConnection& conn, TAdresar kniha)
{
    const bool adresati = kniha == TAdresar::Adresati;
    const QString sql =
        adresati ? QStringLiteral("SELECT osloveni,firma,osoba,ulice,obec,cp,co,psc,iso FROM adresati")
                 : QStringLiteral("SELECT firma,osoba,ulice,obec,cp,co,psc FROM odesilatele");
    QList<TAdresaPole> out;
    // On an error the entries read so far are returned, so the picker may get a partial list.
    try {
        TDbStatement st(conn, sql);
        while (st.Step()) {
            // Trims, then cuts to the form's field width: a 60-character company keeps its first
            // 50.
            auto t = [&](const char* col, int max) {
                return st.Text(QLatin1String(col)).trimmed().left(max);
            };
            TAdresaPole a;
            if (adresati) {
                a.osloveni = t("osloveni", 50);
                a.iso = t("iso", 2);
            }
            a.firma = t("firma", 50);
            a.osoba = t("osoba", 50);
            // Only recipients have salutation and country, and their street is cut at 45 instead
            // of 50.
            a.ulice = t("ulice", adresati ? 45 : 50);
            a.obec = t("obec", 50);
            a.cp = t("cp", 6);
            a.co = t("co", 6);
            // A foreign postcode keeps what the recipient's field holds.
            a.psc = t("psc", adresati ? 10 : 5);
            out << a;
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
    }
    return out;
}

QString TextVyberu(const TAdresaPole& a)
{
    // Uses the texts as read; with both empty the result is empty.
    if (!a.firma.isEmpty() && !a.osoba.isEmpty())
        return a.firma + QStringLiteral(", ") + a.osoba;
    return a.firma.isEmpty() ? a.osoba : a.firma;
}

QString MsgAdresatExistuje()
{
    return QStringLiteral("Adresář již existuje v adresáři, chcete záznam přepsat");
}

QString MsgOdesilatelExistuje()
{
    return QStringLiteral("Odesílatel již existuje v adresáři, chcete záznam přepsat");
}

} // namespace kres::letters
