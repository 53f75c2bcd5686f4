/*
 * Turns a filled form into database rows and later records what the server answered. SestavVlozeni
 * matches each field's SqlName against the real columns of kvarn_zasilky and builds a
 * numbered-parameter INSERT. StoreSubmission converts each field value by its type, binds it to
 * that statement and adds one kvarn_soubory row per file, all under one transaction.
 * StoreSendResult and OznacNeodeslano update the same row afterwards, finding it by its XML file
 * name.
 */
#include "conversion/KvarnZapis.h"

#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "db/Sqlite.h"

#include <QFileInfo>
#include <QLocale>

namespace kres::kvarn {

QString MsgOdeslano()
{
    return QStringLiteral("Odesláno, čekání na stav zásilky.");
}

QString MsgNeodeslano()
{
    return QStringLiteral("Chyba, nepodařilo se odeslat zásilku.");
}

bool SestavVlozeni(const TFormFields& fields, const QStringList& sloupceTabulky, TVlozeni& out,
                   QString& chyba)
{
    // The output is cleared first, so a failed call never leaves a statement from an earlier call
    // behind.
    out = {};
    // An empty column list is taken to mean the table is absent.
    if (sloupceTabulky.isEmpty()) {
        chyba = QStringLiteral("Tabulka kvarn_zasilky v databázi chybí.");
        return false;
    }
    QString sloupce;
    QString parametry;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = fields.at(i).SqlName.trimmed();
        if (name.isEmpty())
            continue;
        QString sloupec;
        // The table's own spelling is kept for the matching column. For example, SqlName "Jmeno"
        // matching column "jmeno" writes "jmeno" into the statement.
        for (const QString& c : sloupceTabulky)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                sloupec = c;
        if (sloupec.isEmpty()) {
            chyba = QStringLiteral("Pole „%1“ tabulky kvarn_form odkazuje na sloupec „%2“, který tabulka "
                                   "kvarn_zasilky nemá.")
                        .arg(fields.at(i).FieldName, name);
            return false;
        }
        // Two rows whose names differ only in case land on the same table spelling and are
        // rejected here.
        if (out.sloupce.contains(sloupec)) {
            chyba =
                QStringLiteral("Sloupec „%1“ tabulky kvarn_zasilky je v tabulce kvarn_form uveden dvakrát.")
                    .arg(sloupec);
            return false;
        }
        out.sloupce << sloupec;
        // radky records which field row feeds each parameter. This is needed because rows with an
        // empty SqlName are skipped, so parameter numbers and field indexes can differ.
        out.radky << i;
        // Names come from the table itself, so quoting them cannot change the statement.
        sloupce += QLatin1Char('"') + sloupec + QStringLiteral("\", ");
        // Parameters are numbered by the count of columns so far. Fields with SqlName "", "a", "b"
        // give radky {1, 2} and "?1, ?2", and StoreSubmission binds column i at i+1.
        parametry += QStringLiteral("?%1, ").arg(out.sloupce.size());
    }
    if (out.sloupce.isEmpty()) {
        chyba = QStringLiteral("Tabulka kvarn_form neurčuje žádný sloupec tabulky kvarn_zasilky.");
        return false;
    }
    // This is reached only with at least one column, so there is always a trailing ", " to drop.
    sloupce.chop(2);
    parametry.chop(2);
    out.sql = QStringLiteral("INSERT INTO kvarn_zasilky (") + sloupce + QStringLiteral(") VALUES (") +
              parametry + QStringLiteral(")");
    return true;
}

namespace {

// The value of a field as its type binds it; false with `chyba` when the text
// is not of that type.
bool Hodnota(const TFormField& f, QVariant& v, QString& chyba)
{
    // Every type parses the trimmed text, and a string is stored trimmed as well.
    const QString t = f.Value.trimmed();
    switch (f.FieldType) {
    case mftString:
        v = t;
        return true;
    case mftInteger: {
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok) {
            chyba = QStringLiteral("Hodnota „%1“ pole „%2“ není celé číslo.").arg(t, f.FieldName);
            return false;
        }
        v = n;
        return true;
    }
    case mftDateTime: {
        QDateTime d;
        if (t.isEmpty()) {
            // An empty date field stands for the current time.
            d = QDateTime::currentDateTime();
        } else {
            // The formats are tried in order: locale short date-time, "yyyy-MM-dd hh:mm:ss",
            // locale short date at midnight, then "yyyy-MM-dd" at midnight. The first valid result
            // wins.
            d = QLocale::system().toDateTime(t, QLocale::ShortFormat);
            if (!d.isValid())
                d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!d.isValid())
                d = QDateTime(QLocale::system().toDate(t, QLocale::ShortFormat), QTime(0, 0));
            if (!d.isValid())
                d = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        }
        if (!d.isValid()) {
            chyba = QStringLiteral("Hodnota „%1“ pole „%2“ není datum.").arg(t, f.FieldName);
            return false;
        }
        // Dates are stored as text through DateTimeText, not as a date value.
        v = kres::db::DateTimeText(d);
        return true;
    }
    case mftBoolean:
        // Only "1"/"0" and "true"/"false" (any case) are accepted, stored as the integers 1 and 0.
        // Text such as "yes" is an error.
        if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            v = 1;
            return true;
        }
        if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            v = 0;
            return true;
        }
        chyba = QStringLiteral("Hodnota „%1“ pole „%2“ není logická hodnota.").arg(t, f.FieldName);
        return false;
    }
    return false;
}

} // namespace

bool StoreSubmission(TDbConnection& conn, const TFormFields& fields, const QList<TPDFPrilohy>& rows,
                     const QString& xmlsoubor, const QString& kodzak, QString* chyba)
{
    const QString kontext = QStringLiteral("Uložení XML KVARN a zapsaní do DB");
    QString text;
    // Logs under the SQL tag, copies the message to chyba when given, and returns false so each
    // failure can be returned directly.
    auto selhani = [&](const QString& t) {
        GetLog().Error(QString::fromLatin1(kres::logtags::SQL), kontext + QStringLiteral(": ") + t);
        if (chyba)
            *chyba = t;
        return false;
    };
    try {
        TVlozeni vlozeni;
        // The columns are read from the live table on every call, so the statement follows the
        // current schema.
        if (!SestavVlozeni(fields, conn.TableColumns(QStringLiteral("kvarn_zasilky")), vlozeni, text))
            return selhani(text);
        // Commit is reached only after every row is written; an early return or a TDbError skips
        // it.
        TDbTransaction tr(conn);
        {
            // The inner block ends this statement's lifetime before the file statement is
            // prepared.
            TDbStatement st(conn, vlozeni.sql);
            for (int i = 0; i < vlozeni.radky.size(); ++i) {
                QVariant v;
                // A value that does not fit its type stops the whole store, not just that column.
                if (!Hodnota(fields.at(vlozeni.radky.at(i)), v, text))
                    return selhani(text);
                st.Bind(i + 1, v);
            }
            st.Execute();
        }
        TDbStatement soubor(
            conn, QStringLiteral("INSERT INTO kvarn_soubory (soubor,cesta,xmlsoubor,kodzak,poradi,"
                                 "pocet_stran,typtisku,konverze,velikost) VALUES (:soub,:cesta,:xml,"
                                 ":kzak,:poradi,:pstran,:tisk,:konv,:vel)"));
        for (int i = 0; i < rows.size(); ++i) {
            const TPDFPrilohy& r = rows.at(i);
            // The single prepared statement is reused, so it is reset before each file's values
            // are bound.
            soubor.Reset();
            soubor.Bind(QStringLiteral(":soub"), QFileInfo(r.cPathFileName).fileName());
            soubor.Bind(QStringLiteral(":cesta"), r.cPathFileName);
            soubor.Bind(QStringLiteral(":xml"), xmlsoubor);
            soubor.Bind(QStringLiteral(":kzak"), kodzak);
            // poradi is the file's 0-based position in the list.
            soubor.Bind(QStringLiteral(":poradi"), i);
            soubor.Bind(QStringLiteral(":pstran"), r.iPageCount);
            soubor.Bind(QStringLiteral(":tisk"), int(r.aCBStrana));
            soubor.Bind(QStringLiteral(":konv"), int(r.aKonvStrana));
            soubor.Bind(QStringLiteral(":vel"), r.iFileSize);
            soubor.Execute();
        }
        tr.Commit();
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, kontext);
        if (chyba)
            *chyba = e.Message();
        return false;
    }
}

bool CarovyKodExistuje(TDbConnection& conn, const QString& kod)
{
    TDbStatement st(conn,
                    QStringLiteral("SELECT adr_carovy_kod FROM kvarn_zasilky WHERE adr_carovy_kod = :kod "
                                   "LIMIT 1"));
    st.Bind(QStringLiteral(":kod"), kod);
    // Step is true when at least one row matched; LIMIT 1 stops at the first.
    return st.Step();
}

bool StoreSendResult(TDbConnection& conn, const TXMLResponse& r)
{
    const QString sql =
        QStringLiteral("UPDATE kvarn_zasilky SET status_code=:st,status_message=:sm,podaci_kod=:pk,"
                       "dmID=:did,odeslano=:ods WHERE xmlsoubor = :soub");
    try {
        TDbTransaction tr(conn);
        TDbStatement st(conn, sql);
        // The status code is stored as text.
        st.Bind(QStringLiteral(":st"), QString::number(r.rStatus));
        // A negative status keeps the server's message; zero or above stores the generic "sent"
        // message.
        st.Bind(QStringLiteral(":sm"), r.rStatus < 0 ? r.rMessage : MsgOdeslano());
        st.Bind(QStringLiteral(":pk"), r.rId_post);
        st.Bind(QStringLiteral(":did"), r.rIdDm);
        // No date in the answer leaves the time of sending unknown rather than made up.
        if (r.rDate.isValid())
            st.Bind(QStringLiteral(":ods"), kres::db::DateTimeText(r.rDate));
        else
            st.Bind(QStringLiteral(":ods"), QVariant());
        st.Bind(QStringLiteral(":soub"), r.rXMLFile);
        st.Execute();
        // Exactly one row must match the file name. Zero or several matches return false without
        // Commit.
        if (conn.Changes() != 1)
            return false;
        tr.Commit();
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return false;
    }
}

// Unlike StoreSendResult, the count of changed rows is not checked, so a missing row still gives
// true.
bool OznacNeodeslano(TDbConnection& conn, const QString& xmlsoubor)
{
    const QString sql =
        QStringLiteral("UPDATE kvarn_zasilky SET status_code=:st,status_message=:sm WHERE xmlsoubor = :soub");
    try {
        TDbTransaction tr(conn);
        TDbStatement st(conn, sql);
        st.Bind(QStringLiteral(":st"), QString::fromLatin1(kStatusNeodeslano));
        st.Bind(QStringLiteral(":sm"), MsgNeodeslano());
        st.Bind(QStringLiteral(":soub"), xmlsoubor);
        st.Execute();
        tr.Commit();
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        return false;
    }
}

} // namespace kres::kvarn
