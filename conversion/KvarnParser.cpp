/*
 * Converts the server's status answer for one item into SQL text. ParseKvarnToSqlBatch reads the
 * JSON, takes only the first item and checks it against the task, then GenerateInsertStatements
 * assembles the statements. The Sql helpers write each value as a quoted literal or NULL, so the
 * batch needs no parameter binding. Nothing is executed here; the caller only receives the
 * statement list.
 */
#include "conversion/KvarnParser.h"

#include "db/SqlDataModule.h"
#include "db/Sqlite.h"

#include <QIODevice>

#include <cmath>

namespace kres::kvarn {

QString SqlQuote(const QString& text)
{
    // A null string is quoted as an empty one, so the quoting helper never receives a null
    // QString.
    return kres::db::Quote(text.isNull() ? QStringLiteral("") : text);
}

QString SqlQuoteOrNull(const QString& text)
{
    // Blankness is tested on the trimmed text, but non-blank text is quoted untrimmed.
    return text.trimmed().isEmpty() ? QStringLiteral("NULL") : SqlQuote(text);
}

QString SqlDateOrNull(const QDateTime& date)
{
    if (!date.isValid())
        return QStringLiteral("NULL");
    return SqlQuote(date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
}

QString SqlNumberOrNull(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("NULL");
    QString s = t;
    // Example: " 12,50 " is trimmed and becomes "12.50", which reads as 12.5 and is written
    // "12.5". "abc" or "inf" give NULL.
    s.replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    // "nan" and "inf" read as numbers but are no value a price can have.
    if (!ok || !std::isfinite(v))
        return QStringLiteral("NULL");
    // Keeps up to 15 significant digits.
    return QString::number(v, 'g', 15);
}

QString BuildItemUpdate(const TZasilka& z)
{
    // Example: the description "Doručeno" with the detail "X" gives "Doručeno (X)"; a blank detail
    // leaves the description alone.
    QString zprava = z.FStavPopis;
    if (!z.FStavDetail.trimmed().isEmpty())
        zprava += QStringLiteral(" (") + z.FStavDetail + QStringLiteral(")");
    // Only type 1 also sets dmID and odeslano; other types leave those columns as they are.
    if (z.FType == 1)
        return QStringLiteral(
                   "    UPDATE kvarn_zasilky SET dmID = %1, odeslano=%2, status_code=%3,status_message=%4,"
                   "podaci_kod=%5,cena_postovne=%6,cena_sluzby=%7,datum_synchronizace=DATETIME('now', "
                   "'localtime') WHERE xmlsoubor = %8;")
            .arg(SqlQuoteOrNull(z.FDmID), SqlDateOrNull(z.FOdeslano), SqlQuoteOrNull(z.FStavKod),
                 SqlQuoteOrNull(zprava), SqlQuoteOrNull(z.FPodCislo), SqlNumberOrNull(z.FCenaPostovne),
                 SqlNumberOrNull(z.FCenaSluzby), SqlQuoteOrNull(z.FXmlName));
    return QStringLiteral("    UPDATE kvarn_zasilky SET status_code=%1,status_message=%2,podaci_kod=%3,"
                          "cena_postovne=%4,cena_sluzby=%5,datum_synchronizace=DATETIME('now', 'localtime') "
                          "WHERE xmlsoubor = %6;")
        .arg(SqlQuoteOrNull(z.FStavKod), SqlQuoteOrNull(zprava), SqlQuoteOrNull(z.FPodCislo),
             SqlNumberOrNull(z.FCenaPostovne), SqlNumberOrNull(z.FCenaSluzby), SqlQuoteOrNull(z.FXmlName));
}

QStringList BuildStateStatements(const TZasilka& z)
{
    QStringList out;
    // An answer without states keeps the stored history. Otherwise the item's rows are deleted and
    // rebuilt from the answer.
    if (z.FStavy.isEmpty())
        return out;
    out << QStringLiteral("DELETE FROM kvarn_stav WHERE dmID=") + SqlQuoteOrNull(z.FDmID) +
               QStringLiteral(";");
    for (const TStav& s : z.FStavy)
        out << QStringLiteral(
                   "   INSERT INTO kvarn_stav (dmID,podaci_cislo,kvarn_stav,stav_popis,stav_detail,"
                   "stav_datum) VALUES (%1,%2,%3,%4,%5,%6);")
                   .arg(SqlQuoteOrNull(z.FDmID), SqlQuoteOrNull(z.FPodCislo), SqlQuoteOrNull(s.FKvarnStav),
                        SqlQuoteOrNull(s.FStavPopis), SqlQuoteOrNull(s.FStavDetail), SqlDateOrNull(s.FDatum));
    return out;
}

QStringList BuildFileUpdates(const TZasilka& z)
{
    QStringList out;
    for (const TSoubor& f : z.FSoubory) {
        // Only files whose conversion flag is 1 are updated.
        if (f.FKonverze != 1)
            continue;
        out << QStringLiteral("UPDATE kvarn_soubory SET datum_konverze=%1, poradove_cislo_dolozky=%2 WHERE "
                              "xmlsoubor=%3 AND soubor=%4;")
                   .arg(SqlDateOrNull(f.FDatumKonverze), SqlQuoteOrNull(f.FPoradoveCisloDolozky),
                        SqlQuoteOrNull(z.FXmlName), SqlQuoteOrNull(f.FJmenoSouboru));
    }
    return out;
}

QStringList GenerateInsertStatements(const TZasilka& z)
{
    QStringList out;
    // Statement order: the item row, its state history, its files, then the synchronisation stamp.
    out << BuildItemUpdate(z);
    out << BuildStateStatements(z);
    out << BuildFileUpdates(z);
    out << QStringLiteral(
               "    UPDATE kvarn_zasilky SET datum_synchronizace=DATETIME('now', 'localtime') WHERE "
               "xmlsoubor = %1;")
               .arg(SqlQuoteOrNull(z.FXmlName));
    return out;
}

bool ParseKvarnToSqlBatch(const TSyncTaskData& task, QIODevice* answer, QStringList& batch, QString& message)
{
    // The batch is cleared first, so every failure leaves it empty.
    batch.clear();
    if (!answer) {
        message = QStringLiteral("ParseKvarnToSqlBatch: Data=nil");
        return false;
    }
    // Reading starts from the beginning, wherever the device's position was left.
    answer->seek(0);
    TDatovaZprava doc;
    QString error;
    if (!LoadJson(*answer, doc, error)) {
        message = QStringLiteral("JSON parse failed: ") + error;
        return false;
    }
    if (doc.FZasilky.isEmpty()) {
        message = QStringLiteral("Seznam k synchronizaci je prázdný");
        return false;
    }
    const TZasilka& z = doc.FZasilky.constFirst();
    // A state of "-1" returns true with an empty batch.
    if (z.FStavKod.trimmed() == QLatin1String("-1"))
        return true;
    // The batch names its rows by what the answer says; an answer about another
    // item than the one asked for must not reach that item's rows.
    if (!task.P3.isEmpty() && z.FXmlName != task.P3) {
        // left(64) keeps a long file name from swelling the message.
        message = QStringLiteral("Odpověď se týká jiné zásilky (%1, očekáváno %2)")
                      .arg(z.FXmlName.left(64), task.P3);
        return false;
    }
    // The identifiers are compared, trimmed, only when both the task and the answer have a
    // non-blank one.
    if (!task.P1.trimmed().isEmpty() && !z.FDmID.trimmed().isEmpty() &&
        z.FDmID.trimmed() != task.P1.trimmed()) {
        message =
            QStringLiteral("Odpověď se týká jiné zásilky (%1, očekáváno %2)").arg(z.FDmID.left(64), task.P1);
        return false;
    }
    QStringList out = GenerateInsertStatements(z);
    batch = out;
    return true;
}

} // namespace kres::kvarn
