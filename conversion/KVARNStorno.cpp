/*
 * Cancels one conversion item at the server and, once the server accepts, marks its local row.
 * Storno fills a multipart request of type 9 whose data part is StornoData's JSON, posts it and
 * hands the body to ReadAnswer, which sets fState and fStateCaption. Only state "1" goes on to
 * ZapisStorno. SetdmID must be called before Storno, because fdmID is sent and written as it
 * stands.
 */
#include "conversion/KVARNStorno.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kres::kvarn {

QByteArray StornoData(const QString& dmID)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("dmID"), dmID}}).toJson(QJsonDocument::Compact);
}

bool TKVARNStorno::ReadAnswer(const QByteArray& answer)
{
    QJsonParseError err{};
    // The body is trimmed so that surrounding whitespace does not fail the parse. When parsing
    // fails, object() is empty, so the lookup below finds nothing.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.trimmed(), &err);
    const QJsonValue zpravy = doc.object().value(QStringLiteral("datove_zpravy"));
    if (err.error != QJsonParseError::NoError || !zpravy.isObject()) {
        fStateCaption = QStringLiteral("Chyba, nepodařilo se načíst odpověď ze serveru.");
        return false;
    }
    const QJsonObject o = zpravy.toObject();
    // The state may come as text or as a number.
    const QJsonValue state = o.value(QStringLiteral("state"));
    // A numeric 1 becomes "1", so the comparison in Storno sees the same text whether the server
    // sends a number or a string.
    fState = state.isDouble() ? QString::number(state.toInteger()) : state.toString();
    fStateCaption = o.value(QStringLiteral("text")).toString();
    return true;
}

bool TKVARNStorno::Storno(TDatModule& dm, TDbConnection& conn)
{
    SetOptions(dm);
    CreateMime();
    SetMime(QStringLiteral("type"), QStringLiteral("9"));
    SetMime(QStringLiteral("user"), dm.dataApl.User);
    SetMime(QStringLiteral("passwd"), dm.dataApl.Passwd);
    SetMime(QStringLiteral("data"), QString::fromUtf8(StornoData(fdmID)));
    QByteArray answer;
    const bool ok =
        DownloadPage(dm.dataNastaveni.Url_kvarn + dm.dataNastaveni.Url_kvarn_prehled, answer, hmPOST);
    // The transfer's error text becomes the caption even when DownloadPage returned true, so the
    // caller can show it.
    if (!LastErrorMsg().isEmpty())
        fStateCaption = LastErrorMsg();
    if (!ok)
        return false;
    if (!LastErrorMsg().isEmpty()) {
        GetLog().Error(QString::fromLatin1(kres::logtags::KVARN),
                       QStringLiteral("Storno zásilky %1: %2").arg(fdmID, LastErrorMsg()));
        return false;
    }
    // Any other state, such as "0", leaves the local row untouched.
    if (!ReadAnswer(answer) || fState != QLatin1String("1"))
        return false;
    ZapisStorno(conn, fdmID);
    return true;
}

bool ZapisStorno(TDbConnection& conn, const QString& dmID)
{
    try {
        // The update is committed only after it has executed; an exception skips Commit and
        // reaches the catch below.
        TDbTransaction t(conn);
        TDbStatement st(conn,
                        QStringLiteral("UPDATE kvarn_zasilky SET status_code =:sts,status_message =:stsm "
                                       "WHERE dmID=:dm"));
        st.Bind(QStringLiteral("sts"), QString::fromLatin1(kStavStorno))
            .Bind(QStringLiteral("stsm"), QString::fromUtf8(kTextStorno))
            .Bind(QStringLiteral("dm"), dmID);
        st.Execute();
        t.Commit();
        return true;
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Storno zásilky"));
        return false;
    }
}

} // namespace kres::kvarn
