/*
 * Downloads the address list and the code lists. Each napln* method builds its request fields, and
 * Fetch runs one transfer on a fresh TCommonHttp configured from this object's own settings. A
 * parser then turns the answer into bound statements, and Replace runs them on the object's own
 * connection. Every failure goes through Fail, so LastErrorMsg holds the reason and the method
 * returns false. AbortTransfer may be called from another thread: m_currentMutex guards the
 * pointer to the running transfer, and m_aborted stops later transfers as well as the parsers,
 * through Cancelled().
 */
#include "server/InitAPLList.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"

TInitAPLList::TInitAPLList(TDatModule& dm, TSqlDataModule& db) : m_dm(dm), m_db(db)
{
    // Copies the settings into this object's TCommonHttp base; Fetch later reads Timeouts,
    // CaBundle and MaxAnswerSize from it.
    SetOptions(dm);
    m_db.pripojDB(&fFDCon);
}

TInitAPLList::~TInitAPLList() = default;

int TInitAPLList::VersionDB()
{
    return TSqlDataModule::VersionNumber(m_db.GetVersionDB(fFDCon));
}

kres::server::TCancelled TInitAPLList::Cancelled()
{
    // Captures `this`, so parsers may call it only while this object exists, which holds for the
    // synchronous parser calls below.
    return [this] { return m_aborted.load(); };
}

bool TInitAPLList::Fail(const QString& message)
{
    SetLastErrorMsg(message);
    return false;
}

bool TInitAPLList::Fetch(const QString& url, THttpMethod method, const QList<QPair<QString, QString>>& fields,
                         QByteArray& data)
{
    // Each request uses a new TCommonHttp, so MIME fields from an earlier request never carry over
    // into the next one.
    TCommonHttp http;
    http.SetOptions(m_dm);
    http.SetTimeouts(Timeouts());
    http.SetCaBundle(CaBundle());
    http.SetMaxAnswerSize(MaxAnswerSize());
    http.CreateMime();
    for (const auto& [name, value] : fields)
        http.SetMime(name, value);
    SetLastUrl(url);
    {
        // The abort flag is checked, and m_current is published, under the same lock that
        // AbortTransfer takes. Either the abort sees the transfer and stops it, or Fetch sees the
        // flag and never starts. An abort arriving between the check and the assignment therefore
        // cannot be lost.
        QMutexLocker lock(&m_currentMutex);
        if (m_aborted)
            return Fail(QStringLiteral("Přenos byl přerušen"));
        m_current = &http;
    }
    const bool ok = http.DownloadPage(url, data, method);
    {
        // Cleared before `http` goes out of scope, so AbortTransfer never reaches an object that
        // was destroyed.
        QMutexLocker lock(&m_currentMutex);
        m_current = nullptr;
    }
    if (!ok)
        return Fail(http.LastErrorMsg());
    // A success clears the error text left by an earlier failure.
    SetLastErrorMsg({});
    return true;
}

void TInitAPLList::AbortTransfer()
{
    // The flag is set even when nothing is running, so the next Fetch refuses to start.
    QMutexLocker lock(&m_currentMutex);
    m_aborted = true;
    if (m_current)
        m_current->AbortTransfer();
}

bool TInitAPLList::Replace(const QList<TBoundSql>& statements)
{
    // A list with one statement or none is treated as an answer without rows: nothing runs, and
    // the table keeps its content.
    if (statements.size() <= 1)
        return true;
    try {
        TDbTransaction tx(fFDCon);
        for (const TBoundSql& s : statements) {
            TDbStatement st(fFDCon, s.sql);
            // Bind positions are 1-based: values[0] goes to position 1.
            for (int i = 0; i < s.values.size(); ++i)
                st.Bind(i + 1, s.values.at(i));
            st.Execute();
        }
        tx.Commit();
        return true;
    } catch (const TDbError& e) {
        // The log names the first statement of the list, whichever one actually failed.
        TSqlDataModule::ErrLog(&e, statements.first().sql);
        return Fail(e.Message());
    }
}

bool TInitAPLList::naplnUrl()
{
    QByteArray data;
    if (!Fetch(m_dm.dataNastaveni.Url, hmPOST, {{QStringLiteral("type"), QStringLiteral("1")}}, data))
        return false;
    // Parses into a copy, so dataNastaveni changes only when the parser succeeded and no abort
    // arrived while it was reading.
    TDataNastaveni n = m_dm.dataNastaveni;
    QString error;
    if (!kres::server::CtiUrlSeznam(data, n, error, Cancelled()))
        return Fail(error);
    if (m_aborted)
        return Fail(QStringLiteral("Přenos byl přerušen"));
    m_dm.dataNastaveni = n;
    return true;
}

bool TInitAPLList::naplnPostovne()
{
    const int v = VersionDB();
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    // The request type depends on the database version: version 163 asks for type "6", and version
    // 164 asks for "7".
    if (!Fetch(n.Url_web + n.Url_cisl, hmPOST,
               {{QStringLiteral("type"), v < 164 ? QStringLiteral("6") : QStringLiteral("7")}}, data))
        return false;
    QList<TBoundSql> list;
    QString error;
    if (!kres::server::CtiPostovne(data, v, list, error, Cancelled()))
        return Fail(error);
    return Replace(list);
}

bool TInitAPLList::naplnStaty()
{
    // Versions up to 132 skip the download and report success.
    if (VersionDB() <= 132)
        return true;
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_cisl_staty, hmPOST,
               {{QStringLiteral("typciselniku"), QStringLiteral("iso")}}, data))
        return false;
    QList<TBoundSql> list;
    QString error;
    if (!kres::server::CtiStaty(data, list, error, Cancelled()))
        return Fail(error);
    return Replace(list);
}

bool TInitAPLList::naplnAktuality()
{
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_aktuality + QStringLiteral("?pocet=5&kodovani=utf-8"), hmGET, {}, data))
        return false;
    // Handed to the parser as a function, so the stored hash is read from this object's connection
    // only through the parser's call.
    const auto storedHash = [this] {
        return m_db.vratHodnotuZDB(fFDCon, QStringLiteral("SELECT aktuality_hash FROM nastaveni"),
                                   QStringLiteral("aktuality_hash"));
    };
    QList<TBoundSql> list;
    QString error;
    if (!kres::server::CtiAktuality(data, storedHash, list, error, Cancelled()))
        return Fail(error);
    return Replace(list);
}

bool TInitAPLList::naplnStandZak(const QString& aUser, const QString& aPasswd, QStringList& aList)
{
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_api_hybrid, hmPOST,
               {{QStringLiteral("type"), QStringLiteral("7")},
                {QStringLiteral("user"), aUser},
                {QStringLiteral("passwd"), aPasswd},
                {QStringLiteral("typvystupu"), QStringLiteral("xml")},
                {QStringLiteral("krok"), QStringLiteral("7")}},
               data))
        return false;
    QString error;
    if (!kres::server::CtiStandZak(data, aList, error, Cancelled()))
        return Fail(error);
    return true;
}
