/*
 * Runs one login attempt on a worker thread. Attempt optionally refreshes the address and code
 * lists, posts the login request, and hands the answer to ProcessXml. When the request fails,
 * OfflineCheck compares the user name and the password hash with the locally stored account. Each
 * path that reaches Finish emits Message once, with fStrMessage and fMError. Stop requests are
 * checked between the steps, so a stopped attempt stores nothing. Release and WaitForReleased
 * track the attempts a dialog has left behind, in a list used on the user interface thread.
 */
#include "server/LoginThread.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"
#include "server/InitAPLList.h"
#include "server/InitUrl.h"
#include "server/LoginAnswer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QPointer>

#include <stdexcept>

namespace {

// Released attempts; touched on the user interface thread only, where they are deleted too.
QList<QPointer<TLoginThread>>& Released()
{
    // QPointer entries turn null when their thread is deleted; Release and WaitForReleased drop
    // those entries.
    static QList<QPointer<TLoginThread>> list;
    return list;
}

struct TBadAnswer : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

bool IsInteger(const QString& text)
{
    bool ok = false;
    // The text is trimmed first, so " 42 " counts as an integer, while "4a" and an empty string do
    // not.
    text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

TLoginThread::TLoginThread(std::unique_ptr<TCommonHttp> http, TDatModule& dm, TSqlDataModule& db,
                           const QString& user, const QString& passwd, QObject* parent)
    : TWorkerThread(parent), fCommonHttp(std::move(http)), fUser(user), fPasswd(passwd), m_dm(dm), m_db(db)
{
    // Even a mistyped password is nearly the real one.
    kres::log::AddSecret(passwd);
}

TLoginThread::~TLoginThread()
{
    // Before the members the worker uses go.
    RequestStop();
    // Blocks until Execute has returned, after the stop request has cut short any running
    // download.
    wait();
}

void TLoginThread::SetAutoDelete(bool on)
{
    // UniqueConnection keeps repeated calls from connecting deleteLater twice.
    if (on)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TLoginThread::Release(TLoginThread* thread)
{
    if (!thread)
        return;
    thread->Abort();
    thread->SetAutoDelete(true);
    // It may have ended before it was told to delete itself.
    if (thread->isFinished())
        thread->deleteLater();
    auto& list = Released();
    // Entries for threads already deleted are removed before the new one is added, so the list
    // does not grow without bound.
    list.removeAll(nullptr);
    list.append(thread);
}

bool TLoginThread::WaitForReleased(unsigned long ms)
{
    // ULONG_MAX means waiting without limit. Any other value becomes one deadline shared by all
    // the threads, so the whole wait is bounded by `ms`, not `ms` for each thread.
    const QDeadlineTimer deadline =
        ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms));
    bool all = true;
    for (const QPointer<TLoginThread>& t : std::as_const(Released()))
        if (t && !t->wait(deadline))
            all = false;
    // Null entries are pruned only when every thread has ended.
    if (all)
        Released().removeAll(nullptr);
    return all;
}

QString TLoginThread::PasswordHash(const QString& password)
{
    // Hashes the UTF-8 bytes; toHex gives 40 lowercase hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool TLoginThread::OpenConnection()
{
    try {
        // Any std::exception is caught, and the false result lets OfflineCheck and ProcessXml
        // carry on without the connection.
        m_db.pripojDB(&fFDCon);
        return true;
    } catch (const std::exception& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("TLoginThread"));
        return false;
    }
}

void TLoginThread::Execute()
{
    try {
        Attempt();
    } catch (const std::exception&) {
        // Message is still owed to the dialog waiting for it; the text goes to ErrorReported.
        fMError = kBadAnswer;
        fStrMessage = QStringLiteral("KO");
        Finish();
        throw;
    }
}

void TLoginThread::Attempt()
{
    // Refresh failures do not end the attempt: InitUrl's result is ignored, and a TDbError
    // switches to offline mode only when no stop was requested.
    if (m_refresh && !IsStopRequested()) {
        try {
            TInitAPLList list(m_dm, m_db);
            const auto hook = AbortOnStop(list);
            InitUrl(m_dm, list);
        } catch (const TDbError& e) {
            TSqlDataModule::ErrLog(&e, QStringLiteral("InitUrl"));
            if (!IsStopRequested())
                m_dm.SetIsOfflineMode(true);
        }
    }

    fCommonHttp->SetOptions(m_dm);
    fCommonHttp->CreateMime();
    fCommonHttp->SetMime(QStringLiteral("type"), QStringLiteral("2"));
    fCommonHttp->SetMime(QStringLiteral("user"), fUser);
    fCommonHttp->SetMime(QStringLiteral("passwd"), fPasswd);
    const auto hook = AbortOnStop(*fCommonHttp);
    // The stop flag is checked again after the download. An answer that arrives after a stop
    // request is discarded even when the transfer itself succeeded.
    if (!IsStopRequested() && fCommonHttp->DownloadPage(m_dm.dataNastaveni.Url, fXMLStruct, hmPOST) &&
        !IsStopRequested()) {
        m_dm.SetIsOfflineMode(false);
        Q_EMIT Processing();
        ProcessXml();
        return;
    }
    if (IsStopRequested()) {
        fMError = kAborted;
        fStrMessage = QStringLiteral("KO");
    } else {
        fMError = fCommonHttp->LastErrorMsg();
        // OfflineCheck may turn this network failure into an offline login with "OK".
        OfflineCheck();
    }
    Finish();
}

void TLoginThread::OfflineCheck()
{
    // Values are bound: a user name with quotes cannot change the statement.
    QString count;
    if (OpenConnection())
        count = m_db.vratHodnotuZDB(
            fFDCon,
            QStringLiteral("SELECT count(*) AS pocet FROM prihlasovani "
                           "WHERE uzivatel = :uzivatel AND heslo = :heslo"),
            QStringLiteral("pocet"),
            {{QStringLiteral("uzivatel"), fUser}, {QStringLiteral("heslo"), PasswordHash(fPasswd)}});
    // Only a count of exactly "1" passes. Zero, more than one, or an empty string (no connection)
    // all refuse the login.
    if (count != QLatin1String("1")) {
        // An address refused as insecure is a setting to fix, not a wrong password.
        const QString insecure = TCommonHttp::InsecureAddressError(m_dm.dataNastaveni.Url);
        fMError = insecure.isEmpty() ? kOfflineRefused : insecure;
        fStrMessage = QStringLiteral("KO");
        return;
    }
    // What was stored for the user, without password and conversion permissions.
    TDataApl stored;
    // When loading fails or a stop arrives, fStrMessage keeps its previous value and fMError keeps
    // the download error, and that is what Message then reports.
    if (m_db.loadLogin(fFDCon, fUser, stored) && !IsStopRequested()) {
        m_dm.dataApl = stored;
        m_dm.SetIsOfflineMode(true);
        fStrMessage = QStringLiteral("OK");
        fMError.clear();
    }
}

bool TLoginThread::ProcessXml()
{
    // Starts as "KO"; only the path that stores the user sets "OK".
    fStrMessage = QStringLiteral("KO");
    fMError.clear();
    try {
        const kres::server::TLoginAnswer a =
            kres::server::CtiPrihlaseni(fXMLStruct, [this] { return IsStopRequested(); });
        // Thrown so the catch below reports kBadAnswer, or kAborted after a stop.
        if (a.vysledek == kres::server::TLoginAnswer::Necitelna)
            throw TBadAnswer("not XML or incomplete");
        if (a.vysledek == kres::server::TLoginAnswer::Odmitnuto) {
            fMError = kWrongCredentials;
            Finish();
            return true;
        }

        const QString& jmeno = a.jmeno;
        const QString& prijmeni = a.prijmeni;
        const QString& kodzak = a.kodzak;
        const QString& idregistrace = a.idregistrace;
        TDataApl d = m_dm.dataApl;
        // Only the first name is trimmed: jmeno " A " and prijmeni "B" give "A B".
        d.JmenoZak = jmeno.trimmed() + u' ' + prijmeni;
        d.Kodzak = kodzak;
        d.Idregistrace = idregistrace;
        d.Typzak = a.typzak;
        d.Spojsipo = a.spojcislo;
        d.Opravneni = a.opravneni;
        if (a.maKvarnOpravneni)
            d.KvarnOpravneni = a.kvarnOpravneni;
        // Stays false until the user is stored, so the access refusal below keeps the user logged
        // out.
        d.Prihlasen = false;

        // Once the user has given up, nothing of the attempt is kept.
        if (IsStopRequested())
            throw TBadAnswer("aborted");
        // The first character of the permissions decides access: "1010" passes, while "0111" or an
        // empty value gives kNoAccess.
        if (!d.Opravneni.str().startsWith(u'1')) {
            m_dm.dataApl = d;
            fMError = kNoAccess;
            Finish();
            return true;
        }

        d.User = fUser;
        d.Passwd = fPasswd;
        d.Prihlasen = true;
        if (!OpenConnection() || IsStopRequested())
            throw TBadAnswer("no database or aborted");
        const QString hash = PasswordHash(fPasswd);
        const QString count = m_db.vratHodnotuZDB(
            fFDCon, QStringLiteral("SELECT count(*) AS pocet FROM prihlasovani WHERE uzivatel = :uzivatel"),
            QStringLiteral("pocet"), {{QStringLiteral("uzivatel"), fUser}});
        bool stored = false;
        // A known user is updated. A new one is inserted, and only then must both codes be
        // integers.
        if (count != QLatin1String("0")) {
            stored = m_db.updateLogin(fFDCon, fUser, d.KvarnOpravneni, d.Opravneni, hash);
        } else {
            if (!IsInteger(kodzak) || !IsInteger(idregistrace))
                throw TBadAnswer("non-numeric customer code");
            stored = m_db.insertLogin(fFDCon, fUser, kodzak, idregistrace, prijmeni, jmeno.trimmed(),
                                      d.KvarnOpravneni, d.Opravneni, hash);
        }
        if (!stored || IsStopRequested())
            throw TBadAnswer("user not stored or aborted");
        m_dm.dataApl = d;
        fStrMessage = QStringLiteral("OK");
        Finish();
        return true;
    } catch (const std::exception&) {
        fStrMessage = QStringLiteral("KO");
        if (IsStopRequested()) {
            fMError = kAborted;
        } else {
            // A half-done login must not look like a successful one.
            fMError = kBadAnswer;
            m_dm.dataApl.Prihlasen = false;
        }
        Finish();
        return false;
    }
}

void TLoginThread::Finish()
{
    Q_EMIT Message(fStrMessage, fMError);
}
