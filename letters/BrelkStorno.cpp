#include "letters/BrelkStorno.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "db/Sqlite.h"
#include "server/XmlAnswerReader.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>

TBrelkStorno::TBrelkStorno(TDatModule& dm, TSqlDataModule& sql) : m_dm(dm), m_sql(sql)
{
    SetOptions(dm);
}

TBrelkStorno::~TBrelkStorno() = default;

bool TBrelkStorno::Storno()
{
    fState.clear();
    fStateCaption.clear();
    CreateMime();
    SetMime(QStringLiteral("typ"), QStringLiteral("1"));
    SetMime(QStringLiteral("user"), m_dm.dataApl.User.str());
    SetMime(QStringLiteral("password"), m_dm.dataApl.Passwd);
    SetMime(QStringLiteral("zasilka"), fIdOrder);
    QByteArray answer;
    const bool ok = DownloadPage(m_dm.dataNastaveni.Url_web + m_dm.dataNastaveni.Url_storno, answer);
    ClearMime(false);
    if (!ok) {
        if (!LastErrorMsg().isEmpty())
            GetLog().Error(QStringLiteral("BRELK"),
                           QStringLiteral("Storno zásilky %1: %2").arg(fIdOrder, LastErrorMsg()));
        return false;
    }
    QDomDocument doc;
    QString chyba;
    if (!kres::server::ParseXmlAnswer(answer, doc, &chyba)) {
        SetLastErrorMsg(chyba);
        GetLog().Error(QStringLiteral("BRELK"), QStringLiteral("Storno zásilky %1: %2").arg(fIdOrder, chyba));
        return false;
    }
    const QDomElement root = doc.documentElement();
    fState = root.elementsByTagName(QStringLiteral("stav")).item(0).toElement().text().trimmed();
    if (fState == kStornovano)
        ZapisStorno();
    fStateCaption = root.elementsByTagName(QStringLiteral("popis")).item(0).toElement().text().trimmed();
    return true;
}

void TBrelkStorno::ZapisStorno()
{
    // The server has cancelled the item already; a failed write here only
    // leaves the local row behind, which the log records.
    try {
        TDbConnection& conn = m_sql.FDCon();
        TDbTransaction t(conn);
        TDbStatement st(conn, QStringLiteral("UPDATE velmora SET zpracovani = 46,storno_pracovnik = :uziv,"
                                             "storno_datum = :dat WHERE kodpodzak= :podzak"));
        st.Bind(QStringLiteral(":uziv"), m_dm.dataApl.User.str());
        st.Bind(QStringLiteral(":dat"), QDateTime::currentDateTime());
        st.Bind(QStringLiteral(":podzak"), fIdOrder);
        st.Execute();
        t.Commit();
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Storno zásilky ") + fIdOrder);
    }
}
