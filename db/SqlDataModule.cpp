/*
 * Gives the program its access to the encrypted SQLite database at TDatModule::DbPath. A main
 * connection is opened in the constructor or on a background thread whose end can be waited for or
 * announced to callbacks; every other thread gets its own connection on demand. Writes go through
 * writeGuarded, which wraps them in a transaction and repeats them only when the connection was
 * lost before anything could land; reads go through readRecovering under the same reopening rule.
 * Settings, postage types and categories, synchronisation candidates, login and scan rows are
 * built on these, and failures are logged by ErrLog with literals masked and a stack.
 */
#include "db/SqlDataModule.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "diagnostics/StackTrace.h"
#include "kres_config.h"
#include "platform/ThreadPriority.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>

namespace {

// The file went away, or an attempt to open it again failed.
bool lostConnection(const TDbError& e, const TDbConnection& conn)
{
    // OpenFailed covers a reopen by FDConRecover that itself failed, so the next error is still
    // treated as a lost connection until the retries run out.
    return kres::db::IsConnectionLost(e) || conn.OpenFailed();
}

// Keys are parameter names without the colon, as "cz" for ":cz".
void bindAll(TDbStatement& st, const QVariantMap& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.Bind(it.key(), it.value());
}

} // namespace

QByteArray TSqlDataModule::DefaultKey()
{
    return QByteArrayLiteral(KRES_DB_KEY_DEFAULT);
}

// Reads database/key from Kresvolin.ini in the program-data folder; a missing file or empty value
// falls back to DefaultKey.
QByteArray TSqlDataModule::ConfiguredKey(const TDatModule& dm)
{
    const QString file = dm.ProgDataDir() + QStringLiteral("Kresvolin.ini");
    if (!QFile::exists(file))
        return DefaultKey();
    QSettings ini(file, QSettings::IniFormat);
    const QByteArray key = ini.value(QStringLiteral("database/key")).toString().toUtf8();
    return key.isEmpty() ? DefaultKey() : key;
}

// Both the configured and the default key reach kres::log::AddSecret before any opening can fail
// and log.
void TSqlDataModule::RegisterKeySecrets() const
{
    kres::log::AddSecret(QString::fromUtf8(fPass));
    kres::log::AddSecret(QString::fromUtf8(DefaultKey()));
}

TSqlDataModule::TSqlDataModule(TDatModule& dm) : TSqlDataModule(dm, ConfiguredKey(dm)) {}

// Opens at once; an opening error leaves the constructor through pripojDB.
TSqlDataModule::TSqlDataModule(TDatModule& dm, const QByteArray& key) : m_dm(dm), fPass(key)
{
    RegisterKeySecrets();
    pripojDB();
}

TSqlDataModule::TSqlDataModule(TDatModule& dm, TDeferredConnect deferred)
    : m_dm(dm), fPass(ConfiguredKey(dm)), m_connectEnded(false)
{
    RegisterKeySecrets();
    // The future in m_connecting keeps any opening error until WaitConnected collects it.
    m_connecting = std::async(std::launch::async, [this, beforeOpen = std::move(deferred.beforeOpen)] {
        // Whoever waits is told however the open ends.
        const auto tell = qScopeGuard([this] {
            std::lock_guard lock(m_connectMutex);
            m_connectEnded = true;
            for (auto& [id, ended] : m_connectWaiters)
                ended();
            m_connectWaiters.clear();
        });
        // The key derivation is long; the login dialog's first paint goes first.
        kres::platform::LowerCurrentThreadPriority();
        // beforeOpen also runs on the background thread, after the priority is lowered and before
        // the open.
        if (beforeOpen)
            beforeOpen();
        m_main.Open(ConnectionDef(false));
    });
}

void TSqlDataModule::WaitConnected()
{
    // std::future::get works once: afterwards valid() is false, so later calls return at once and
    // an opening error reaches only the first caller.
    if (m_connecting.valid())
        m_connecting.get(); // rethrows the opening's TDbError once
}

int TSqlDataModule::WhenConnected(std::function<void()> ended)
{
    std::unique_lock lock(m_connectMutex);
    // Ids grow by one per call, so each registration can be cancelled on its own.
    const int id = ++m_lastWaiter;
    // An open that already ended runs the callback here, on the caller's thread after the lock is
    // released; it is not stored, so cancelling its id does nothing.
    if (m_connectEnded) {
        lock.unlock();
        ended();
    } else {
        m_connectWaiters.emplace(id, std::move(ended));
    }
    return id;
}

void TSqlDataModule::CancelWhenConnected(int id)
{
    std::lock_guard lock(m_connectMutex);
    // Erasing an id that already ran or was never stored does nothing.
    m_connectWaiters.erase(id);
}

TSqlDataModule::~TSqlDataModule()
{
    try {
        // The background thread uses this object, so it must be done before m_main closes; its
        // error is of no use here.
        WaitConnected();
    } catch (...) {
    }
    odpojitDB();
}

TConnectionParams TSqlDataModule::ConnectionDef(bool threadDefinition) const
{
    TConnectionParams p;
    p.database = m_dm.DbPath();
    p.key = fPass;
    // Thread connections wait up to 15000 ms on a busy database, the main one 3000 ms; create =
    // false makes a missing file an error instead of a new empty database.
    p.busyTimeoutMs = threadDefinition ? 15000 : 3000;
    p.journalMode = QStringLiteral("WAL");
    p.synchronous = QStringLiteral("NORMAL");
    p.create = false;
    return p;
}

void TSqlDataModule::pripojDB()
{
    // Waiting first keeps this from opening m_main beside the background open; a failed background
    // open is rethrown here once, and a later call opens again.
    WaitConnected();
    if (m_main.IsOpen())
        return;
    m_main.Open(ConnectionDef(false));
}

void TSqlDataModule::pripojDB(TDbConnection* aConn)
{
    if (!aConn)
        throw std::invalid_argument("pripojDB: aConn is nil");
    if (aConn->IsOpen())
        return;
    aConn->Open(ConnectionDef(false));
}

void TSqlDataModule::odpojitDB()
{
    try {
        WaitConnected();
    } catch (...) {
    }
    m_main.Close();
}

TDbConnection& TSqlDataModule::GetThreadConnection()
{
    // Opened lazily on a thread's first use with the thread definition and kept until
    // ReleaseThreadConnection; if Open throws, the slot stays empty and the next call tries again.
    if (!m_threadConn.hasLocalData() || !m_threadConn.localData()) {
        auto conn = std::make_shared<TDbConnection>();
        conn->Open(ConnectionDef(true));
        m_threadConn.setLocalData(conn);
    }
    return *m_threadConn.localData();
}

void TSqlDataModule::ReleaseThreadConnection()
{
    if (!m_threadConn.hasLocalData())
        return;
    auto conn = m_threadConn.localData();
    // The slot is cleared whatever happens to the connection.
    m_threadConn.setLocalData(nullptr);
    if (conn) {
        // A transaction left open is rolled back before closing; a rollback error is ignored since
        // the connection closes anyway.
        if (conn->InTransaction()) {
            try {
                conn->Exec(QStringLiteral("ROLLBACK;"));
            } catch (...) {
            }
        }
        conn->Close();
    }
}

bool TSqlDataModule::HasThreadConnection() const
{
    return m_threadConn.hasLocalData() && m_threadConn.localData() != nullptr;
}

bool TSqlDataModule::FDConRecover(TDbConnection& aConn, int& aRetries)
{
    // Allows three reopens per operation: aRetries 0, 1 and 2 pass and become 1, 2 and 3, and the
    // fourth call returns false, so the body runs at most four times, 100 ms apart, each reopen
    // using the connection's own parameters.
    if (aRetries > 2)
        return false;
    ++aRetries;
    QThread::msleep(100);
    const TConnectionParams params = aConn.Params();
    try {
        aConn.Close();
        aConn.Open(params);
    } catch (const TDbError& e) {
        // The next attempt fails the same way and comes back here.
        ErrLog(&e);
    }
    return true;
}

template <class F> auto TSqlDataModule::readRecovering(TDbConnection& conn, F&& body) -> decltype(body())
{
    // The body is repeated after a TDbError only when the connection holds no transaction or guard
    // and was lost; otherwise, or after three reopens, the error goes to the caller.
    int retries = 0;
    for (;;) {
        try {
            return body();
        } catch (const TDbError& e) {
            // A caller's transaction cannot be taken over by a new connection.
            if (conn.InTransaction() || conn.HasOpenGuard() || !lostConnection(e, conn) ||
                !FDConRecover(conn, retries))
                throw;
        }
    }
}

// ---------------------------------------------------------------- writes

int TSqlDataModule::writeGuarded(TDbConnection& conn, const QString& context,
                                 const std::function<void()>& body, QString* errMessage)
{
    // Returns 0 once body's work is committed and -1 after logging; TDbError never leaves here,
    // other exceptions do.
    int retries = 0;
    for (;;) {
        // Worked out before tx exists: an open transaction or guard belongs to a caller, and then
        // the body is never repeated.
        const bool joined = conn.InTransaction() || conn.HasOpenGuard();
        bool committing = false;
        try {
            TDbTransaction tx(conn);
            body();
            committing = true;
            tx.Commit();
            return 0;
        } catch (const TDbError& e) {
            // Only what certainly did not land is repeated: never a caller's
            // transaction, never a commit that may have reached the file.
            if (!joined && !committing && lostConnection(e, conn) && FDConRecover(conn, retries))
                continue;
            if (errMessage)
                *errMessage = e.Message() + QStringLiteral(", ") + TDbError::ClassName();
            // The failing statement says more than the whole script.
            ErrLog(&e, e.Sql().isEmpty() ? context : e.Sql());
            return -1;
        }
    }
}

int TSqlDataModule::runScript(TDbConnection& conn, const QString& script, QString* errMessage)
{
    return writeGuarded(
        conn, script, [&] { kres::db::ExecScript(conn, script); }, errMessage);
}

int TSqlDataModule::zapisDoDB(const QStringList& aSql)
{
    // The lines are joined by line breaks and run as one script, sharing one transaction and one
    // retry.
    return runScript(FDCon(), aSql.join(u'\n'), nullptr);
}

int TSqlDataModule::zapisDoDB(TDbConnection& aConn, const QStringList& aSql)
{
    return runScript(aConn, aSql.join(u'\n'), nullptr);
}

int TSqlDataModule::zapisDoDB(const QString& aSql)
{
    return runScript(FDCon(), aSql, nullptr);
}

int TSqlDataModule::zapisDoDB(TDbConnection& aConn, const QString& aSql)
{
    return runScript(aConn, aSql, nullptr);
}

int TSqlDataModule::zapisDoDB(const QStringList& aSql, QString& aErrMessage)
{
    return runScript(FDCon(), aSql.join(u'\n'), &aErrMessage);
}

int TSqlDataModule::zapisDoDB(const QString& aSql, const QVariantMap& aParams)
{
    return zapisDoDB(FDCon(), aSql, aParams);
}

int TSqlDataModule::zapisDoDB(TDbConnection& aConn, const QString& aSql, const QVariantMap& aParams)
{
    // A single statement whose values are bound from the map, never pasted into the text.
    return writeGuarded(aConn, aSql, [&] {
        TDbStatement st(aConn, aSql);
        bindAll(st, aParams);
        st.Execute();
    });
}

// ---------------------------------------------------------------- reads

QString TSqlDataModule::vratHodnotuZDB(const QString& sql, const QString& polozka, const QVariantMap& params)
{
    return vratHodnotuZDB(FDCon(), sql, polozka, params);
}

QString TSqlDataModule::vratHodnotuZDB(TDbConnection& aConn, const QString& sql, const QString& polozka,
                                       const QVariantMap& params)
{
    // Only the first row is read and polozka names its column; no row and any error, after
    // retries, both give an empty string.
    try {
        return readRecovering(aConn, [&]() -> QString {
            TDbStatement st(aConn, sql);
            bindAll(st, params);
            if (!st.Step())
                return {};
            return st.Text(polozka);
        });
    } catch (...) {
        return {};
    }
}

int TSqlDataModule::vratHodnotuZDB(const QString& aSql, int aCount, QStringList& aList,
                                   const QVariantMap& params)
{
    try {
        TDbConnection& conn = FDCon();
        QStringList first;
        const int rows = readRecovering(conn, [&] {
            // Cleared on each attempt so a retried read does not add the first row twice; aList
            // grows only after a whole read succeeds.
            first.clear();
            TDbStatement st(conn, aSql);
            bindAll(st, params);
            int n = 0;
            while (st.Step()) {
                if (n == 0) {
                    // At most aCount columns of the first row: aCount 2 on a five-column result
                    // gives two texts, on a one-column result one. The return value counts every
                    // row.
                    const int cols = std::min(aCount, st.ColumnCount());
                    for (int i = 0; i < cols; ++i)
                        first << st.Text(i);
                }
                ++n;
            }
            return n;
        });
        aList << first;
        return rows;
    } catch (...) {
        return 0;
    }
}

QString TSqlDataModule::GetVersionDB()
{
    return GetVersionDB(FDCon());
}

QString TSqlDataModule::GetVersionDB(TDbConnection& aConn)
{
    return vratHodnotuZDB(aConn, QStringLiteral("SELECT verzeDB FROM nastaveni"), QStringLiteral("verzeDB"));
}

int TSqlDataModule::VersionNumber(const QString& versionText)
{
    // "1_76" gives 176; empty or non-numeric text, which a failed read of verzeDB also gives,
    // becomes 0.
    QString digits = versionText.trimmed();
    digits.remove(u'_');
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : 0;
}

int TSqlDataModule::GetVersionDBInt()
{
    return VersionNumber(GetVersionDB());
}

// ---------------------------------------------------------------- settings

void TSqlDataModule::nactiNastaveni()
{
    try {
        // The duplicita column is read only above version 131, where the layout has it.
        const int version = GetVersionDBInt();
        TDbStatement st(FDCon(), QStringLiteral("SELECT * FROM nastaveni"));
        if (!st.Step())
            return;
        // Filled into a copy; m_dm.dataNastaveni changes only after the row is read and no second
        // row follows.
        TDataNastaveni n = m_dm.dataNastaveni;
        n.ProxyUse = quint8(st.Int(QStringLiteral("proxy")));
        n.ProxyIE = quint8(st.Int(QStringLiteral("proxy_ie")));
        n.ProxyName = st.Text(QStringLiteral("proxy_adresa"));
        n.ProxyPort = quint16(st.Int(QStringLiteral("proxy_port")));
        n.ProxyUser = st.Text(QStringLiteral("proxy_uzivatel"));
        n.ProxyPass = st.Text(QStringLiteral("proxy_heslo"));
        n.Aktualizace = quint8(st.Int(QStringLiteral("aktualizace")));
        n.Url = st.Text(QStringLiteral("urlseznam"));
        if (version > 131)
            n.Duplicita = st.Int(QStringLiteral("duplicita")) != 0;
        if (st.Step())
            return; // only a single settings row is trusted
        // The proxy password is registered as a log secret before it joins the settings.
        kres::log::AddSecret(n.ProxyPass);
        m_dm.dataNastaveni = n;
    } catch (const TDbError& e) {
        ErrLog(&e, QStringLiteral("SELECT * FROM nastaveni"));
    }
}

int TSqlDataModule::ulozNastaveni()
{
    const bool withDuplicita = GetVersionDBInt() > 131;
    // The UPDATE has no WHERE, so it sets every row of nastaveni, of which nactiNastaveni accepts
    // just one.
    QString sql =
        QStringLiteral("UPDATE nastaveni SET proxy = :proxy,proxy_ie = :pie,proxy_adresa = :padresa,"
                       "proxy_port = :pport,proxy_uzivatel =:puzivatel,proxy_heslo=:pheslo,"
                       "aktualizace=:akt");
    if (withDuplicita)
        sql += QStringLiteral("\n,duplicita=:dupl");
    const TDataNastaveni& n = m_dm.dataNastaveni;
    kres::log::AddSecret(n.ProxyPass);
    QVariantMap p{{QStringLiteral("proxy"), int(n.ProxyUse)}, {QStringLiteral("pie"), int(n.ProxyIE)},
                  {QStringLiteral("padresa"), n.ProxyName},   {QStringLiteral("pport"), int(n.ProxyPort)},
                  {QStringLiteral("puzivatel"), n.ProxyUser}, {QStringLiteral("pheslo"), n.ProxyPass},
                  {QStringLiteral("akt"), int(n.Aktualizace)}};
    if (withDuplicita)
        p.insert(QStringLiteral("dupl"), n.Duplicita ? 1 : 0);
    try {
        // Returns 1 on success and -1 on failure, not zapisDoDB's 0 and -1.
        return zapisDoDB(sql, p) == 0 ? 1 : -1;
    } catch (...) {
        return -1;
    }
}

// ---------------------------------------------------------------- postage types

namespace {
struct DerivedFlags
{
    int druh;
    quint8 dodejka, doporucene, uredni, eu, cz, prioritni;
};
// Category flags for layouts below 132, which have no category columns to select; naplnVyplatne
// copies the entry whose druh equals the type's druh_zasilky.
constexpr DerivedFlags kDerived[] = {
    {0, 0, 0, 0, 0, 1, 1}, {1, 0, 1, 0, 0, 1, 1}, {2, 0, 0, 0, 0, 0, 1},
    {3, 0, 1, 0, 0, 0, 1}, {4, 1, 1, 0, 0, 1, 1}, {6, 1, 1, 0, 0, 0, 1},
};
} // namespace

void TSqlDataModule::naplnVyplatne()
{
    // Rebuilt from scratch on each call; vId is each entry's position in this list.
    fTypVyplatneho.clear();
    const int v = GetVersionDBInt();
    QString sql;
    // Below 120 every type is read, from 120 only rows with prevod = 0, from 132 joined with
    // brelk_kategorie_zasilky, and from 170 with four more columns; the column indexes read below
    // follow this select order.
    if (v < 120) {
        sql = QStringLiteral("SELECT typ,popis,sluzby,druh_zasilky FROM typvyplatneho ORDER BY druh_zasilky");
    } else if (v < 132) {
        sql = QStringLiteral(
            "SELECT typ,popis,sluzby,druh_zasilky FROM typvyplatneho WHERE prevod = 0 ORDER BY druh_zasilky");
    } else {
        sql =
            QStringList{
                QStringLiteral("SELECT"),
                QStringLiteral(" typvyplatneho.typ,typvyplatneho.popis,typvyplatneho.sluzby,typvyplatneho."
                               "druh_zasilky,"),
                QStringLiteral(" brelk_kategorie_zasilky.kategorie_dodejka,brelk_kategorie_zasilky.kategorie_"
                               "doporucene,"),
                QStringLiteral(
                    " brelk_kategorie_zasilky.kategorie_uredni_psani,brelk_kategorie_zasilky.kategorie_eu,"
                    "brelk_kategorie_zasilky.kategorie_cz,brelk_kategorie_zasilky.kategorie_prioritni"),
                v >= 170
                    ? QStringLiteral(" ,typvyplatneho.aktivni,typvyplatneho.kvarn_aktivni,"
                                     "typvyplatneho.kvarn_pocet_listu,brelk_kategorie_zasilky.kategorie_svet")
                    : QString(),
                QStringLiteral(
                    " FROM typvyplatneho INNER JOIN brelk_kategorie_zasilky brelk_kategorie_zasilky ON "
                    "typvyplatneho.druh_zasilky = brelk_kategorie_zasilky.druh_zasilky"),
                QStringLiteral(" WHERE prevod = 0")}
                .join(u'\n');
    }
    try {
        TDbStatement st(FDCon(), sql);
        int id = 0;
        while (st.Step()) {
            TTypVyplatneho r;
            r.vId = id++;
            r.vTyp = qint32(st.Int(0));
            r.vPopis = st.Text(1).trimmed();
            r.vSluzby = st.Text(2).trimmed();
            r.vDruh = quint8(st.Int(3));
            if (v >= 132) {
                r.kDodejka = quint8(st.Int(4));
                r.kDoporucene = quint8(st.Int(5));
                r.kUredniPsani = quint8(st.Int(6));
                r.kEu = quint8(st.Int(7));
                r.kCZ = quint8(st.Int(8));
                r.kPrioritni = quint8(st.Int(9));
                if (v >= 170) {
                    r.vAktivni = quint8(st.Int(10));
                    r.VKVARN_aktivni = quint8(st.Int(11));
                    r.VKVARN_p_listu = quint8(st.Int(12));
                    r.kSvet = quint8(st.Int(13));
                }
            } else {
                // A druh with no entry here leaves the flags as TTypVyplatneho sets them.
                for (const auto& d : kDerived) {
                    if (d.druh == r.vDruh) {
                        r.kDodejka = d.dodejka;
                        r.kDoporucene = d.doporucene;
                        r.kUredniPsani = d.uredni;
                        r.kEu = d.eu;
                        r.kCZ = d.cz;
                        r.kPrioritni = d.prioritni;
                    }
                }
            }
            fTypVyplatneho << r;
        }
    } catch (const TDbError& e) {
        ErrLog(&e, sql);
    }
}

// A negative druh adds every type. Otherwise a type of that druh must be active for aTyp (vAktivni
// for 1, VKVARN_aktivni for 2, any other aTyp adds nothing); CZ types are then added, except with
// aTyp 2 when vSluzby holds 'O', and other types need foreignRule. Example: an active non-CZ type
// with vSluzby "18", aTyp 1, aKind 2, aFlag 0 fails foreignRule and is left out.
void TSqlDataModule::vratVyplatne(int druh, TItemList& aList, int aTyp, int aKind, int aFlag) const
{
    for (const TTypVyplatneho& t : fTypVyplatneho) {
        bool add = false;
        if (druh < 0) {
            add = true;
        } else if (t.vDruh == druh) {
            const bool foreignRule =
                !t.vSluzby.str().contains(u'8') || aKind == 1 || (aKind == 2 && aFlag == 1);
            if (aTyp == 1 && t.vAktivni == 1)
                add = t.kCZ != 0 ? true : foreignRule;
            else if (aTyp == 2 && t.VKVARN_aktivni == 1)
                add = t.kCZ != 0 ? !t.vSluzby.str().contains(u'O') : foreignRule;
        }
        if (add)
            aList << TListItem{t.vPopis, t.vId};
    }
}

namespace {
QString listText(const TItemList& list)
{
    // Every item's text plus CRLF, so it covers what aList held before the call as well.
    QString out;
    for (const TListItem& i : list)
        out += i.text + QStringLiteral("\r\n");
    return out;
}
} // namespace

QString TSqlDataModule::vratVyplatneKategorie(TItemList& aList, int aCZ, int aEu, int aSvet,
                                              bool aUredniPsani)
{
    QString sql = QStringLiteral(
        "SELECT druh_zasilky,kategorie_nazev FROM brelk_kategorie_zasilky WHERE (kategorie_cz = :cz) ");
    QVariantMap p{{QStringLiteral("cz"), aCZ}};
    // eu and svet are filtered only when aCZ is not 1, and categories marked
    // kategorie_uredni_psani appear only when aUredniPsani is true.
    if (aCZ != 1) {
        sql += QStringLiteral("AND (kategorie_eu = :eu) AND (kategorie_svet = :svet) ");
        p.insert(QStringLiteral("eu"), aEu);
        p.insert(QStringLiteral("svet"), aSvet);
    }
    if (!aUredniPsani)
        sql += QStringLiteral("AND (kategorie_uredni_psani = 0)");
    sql += QStringLiteral(" ORDER BY poradi_na_web");
    try {
        TDbStatement st(FDCon(), sql);
        bindAll(st, p);
        // Appended with druh_zasilky as id, in poradi_na_web order.
        while (st.Step())
            aList << TListItem{st.Text(1).trimmed(), st.Int(0)};
    } catch (const TDbError& e) {
        ErrLog(&e, sql);
    }
    return listText(aList);
}

QString TSqlDataModule::vratVyplatneKategorie(TItemList& aList)
{
    const QString sql =
        QStringLiteral("SELECT druh_zasilky,kategorie_nazev FROM brelk_kategorie_zasilky WHERE "
                       "(kategorie_uredni_psani = 0) ORDER BY poradi_na_web");
    try {
        TDbStatement st(FDCon(), sql);
        while (st.Step())
            aList << TListItem{st.Text(1).trimmed(), st.Int(0)};
    } catch (const TDbError& e) {
        ErrLog(&e, sql);
    }
    return listText(aList);
}

// ---------------------------------------------------------------- synchronisation candidates

void TSqlDataModule::GetSynchData(QList<TSyncTaskData>& aData, int aSqlQuery, const QStringList& aParams)
{
    GetSynchData(FDCon(), aData, aSqlQuery, aParams);
}

void TSqlDataModule::GetSynchData(TDbConnection& aConn, QList<TSyncTaskData>& aData, int aSqlQuery,
                                  const QStringList& aParams)
{
    const QString head =
        QStringLiteral("SELECT xmlsoubor, dmID, adr_carovy_kod,datum_synchronizace,status_code\n"
                       "FROM kvarn_zasilky\n");
    QString sql;
    QVariantMap p;
    // An unknown aSqlQuery, or too few parameters for 2 or 3, returns with aData unchanged.
    switch (aSqlQuery) {
    case 1:
        // The synchronisation stamp is written in local time (what the item's
        // detail shows and what every stored row holds); it is turned into UTC
        // here so that two hours are two hours, across a change of summer time too.
        sql = head +
              QStringLiteral("WHERE\n(zmeneno >= DATETIME('now', '-2 months'))\nAND (\n"
                             "(CAST(status_code AS INT) NOT BETWEEN 1000 AND 9900)\n"
                             "OR (status_code = '8000')\n)\nAND (status_code != '-1')\nAND (\n"
                             "(datum_synchronizace IS NULL)\nOR (\n"
                             "DATETIME(datum_synchronizace, 'utc') < DATETIME('now', '-2 hours')\n)\n);");
        break;
    case 2:
        if (aParams.size() < 2)
            return;
        sql = head + QStringLiteral("WHERE\n(\n(CAST(status_code AS INT) NOT BETWEEN 1000 AND 9900)\n"
                                    "OR (status_code = '8000')\n)\nAND (status_code != '-1')\n"
                                    "AND (status_code NOT IN ('0091', '00I1','0002','009V','0041','008E'))\n"
                                    "AND (\n(zmeneno BETWEEN :od AND :do)\n"
                                    "AND (zmeneno >= DATETIME('now', '-12 months'))\n);");
        // The day texts are widened to whole days, so the last day counts up to 23:59:59.
        p.insert(QStringLiteral("od"), aParams[0] + QStringLiteral(" 00:00:00"));
        p.insert(QStringLiteral("do"), aParams[1] + QStringLiteral(" 23:59:59"));
        break;
    case 3:
        if (aParams.isEmpty())
            return;
        // Bound, not quoted: a double-quoted name equal to a column would compare the column with itself.
        sql = head + QStringLiteral("WHERE (status_code != '-1')\nAND (xmlsoubor = :xml)\n;");
        p.insert(QStringLiteral("xml"), aParams[0]);
        break;
    default:
        return;
    }
    try {
        TDbStatement st(aConn, sql);
        bindAll(st, p);
        // TaskId counts from 1 on each call; P1 is dmID, P2 adr_carovy_kod, P3 xmlsoubor, P4
        // status_code, and IType is 1 when dmID is blank, else 2. Rows read before an error stay
        // in aData.
        qint64 id = 0;
        while (st.Step()) {
            TSyncTaskData t;
            t.TaskId = ++id;
            t.P1 = st.Text(1);
            t.P2 = st.Text(2);
            t.P3 = st.Text(0);
            t.P4 = st.Text(4);
            t.IType = t.P1.trimmed().isEmpty() ? 1 : 2;
            aData << t;
        }
    } catch (const TDbError& e) {
        ErrLog(&e, sql);
    }
}

// ---------------------------------------------------------------- login rows

bool TSqlDataModule::insertLogin(TDbConnection& aConn, const QString& aUser, const QString& aKodzak,
                                 const QString& aIDReg, const QString& aLName, const QString& aFName,
                                 const QString& aKvarnOpr, const QString& aOpr, const QString& aPasswd)
{
    const QString sql =
        QStringList{
            QStringLiteral("INSERT INTO prihlasovani (uzivatel,heslo,jmeno,prijmeni,opravneni,idreg,kodzak,"
                           "datum_prihlaseni,kvarn_opravneni) VALUES ("),
            QStringLiteral(":user,"),
            QStringLiteral(":psw,"),
            QStringLiteral(":fname,"),
            QStringLiteral(":lname,"),
            QStringLiteral(":opr,"),
            QStringLiteral(":idreg,"),
            QStringLiteral(":kzak,"),
            QStringLiteral(":dat,"),
            QStringLiteral(":kvarnopr)")}
            .join(u'\n');
    // idreg and kodzak are bound as integers, trimmed text that is no number giving 0;
    // datum_prihlaseni is the current local time, which GetAutoUserNameValue orders by.
    return zapisDoDB(aConn, sql,
                     {{QStringLiteral("user"), aUser},
                      {QStringLiteral("psw"), aPasswd},
                      {QStringLiteral("fname"), aFName},
                      {QStringLiteral("lname"), aLName},
                      {QStringLiteral("opr"), aOpr},
                      {QStringLiteral("idreg"), aIDReg.trimmed().toLongLong()},
                      {QStringLiteral("kzak"), aKodzak.trimmed().toLongLong()},
                      {QStringLiteral("dat"), QDateTime::currentDateTime()},
                      {QStringLiteral("kvarnopr"), aKvarnOpr}}) == 0;
}

bool TSqlDataModule::updateLogin(TDbConnection& aConn, const QString& aUser, const QString& aKvarnOpr,
                                 const QString& aOpr, const QString& aPasswd)
{
    const QString sql = QStringLiteral("UPDATE prihlasovani SET\n"
                                       "heslo = :psw, opravneni = :opr, kvarn_opravneni = :kvarnopr, "
                                       "datum_prihlaseni = :dat\nWHERE uzivatel = :uziv");
    // Rows are matched by uzivatel; an unknown user updates nothing and still returns true.
    return zapisDoDB(aConn, sql,
                     {{QStringLiteral("psw"), aPasswd},
                      {QStringLiteral("opr"), aOpr},
                      {QStringLiteral("kvarnopr"), aKvarnOpr},
                      {QStringLiteral("dat"), QDateTime::currentDateTime()},
                      {QStringLiteral("uziv"), aUser}}) == 0;
}

bool TSqlDataModule::loadLogin(TDbConnection& aConn, const QString& aUser, TDataApl& aData)
{
    try {
        TDbStatement st(
            aConn,
            QStringLiteral(
                "SELECT jmeno,prijmeni,opravneni,kodzak,idreg FROM prihlasovani WHERE uzivatel = :uziv"));
        st.Bind(QStringLiteral("uziv"), aUser);
        if (!st.Step())
            return false;
        // aData changes only when exactly one row has this user; a second row or any error gives
        // false and leaves it as it was.
        TDataApl d = aData;
        d.User = aUser;
        // jmeno and prijmeni, each trimmed, joined by one blank.
        d.JmenoZak = st.Text(0).trimmed() + u' ' + st.Text(1).trimmed();
        d.Opravneni = st.Text(2);
        d.Kodzak = st.Text(3);
        d.Idregistrace = st.Text(4);
        if (st.Step())
            return false;
        aData = d;
        return true;
    } catch (...) {
        return false;
    }
}

QString TSqlDataModule::GetAutoUserNameValue()
{
    try {
        // The user with the latest datum_prihlaseni; empty when there is none or the read fails.
        TDbStatement st(
            FDCon(),
            QStringLiteral("SELECT uzivatel FROM prihlasovani ORDER BY datum_prihlaseni DESC LIMIT 1"));
        if (!st.Step())
            return {};
        return st.Text(0).trimmed();
    } catch (...) {
        return {};
    }
}

// ---------------------------------------------------------------- scans

bool TSqlDataModule::insertKVARNSken(TDbConnection& aConn, const QString& admID, qint64 aCRC,
                                     const QDateTime& aKonvDatum, const QString& aCisloKrabice,
                                     const QString& aDolozka, const QString& aSoubor, const QString& aAdresar)
{
    // No upsert before SQLite 3.24: insert-or-ignore plus update on the same
    // unique key, in one transaction, gives the same result.
    const bool withDolozka = !aDolozka.isEmpty();
    // The optional columns enter the insert only with a dolozka, so without one a new row takes
    // their defaults.
    QString insert =
        QStringLiteral("INSERT OR IGNORE INTO kvarn_sken (dmID,cesta_adresar,soubor_nazev,sken_datum,"
                       "souborCRC,cislo_krabice");
    if (withDolozka)
        insert += QStringLiteral(",poradove_cislo_dolozky,datum_konverze");
    insert += QStringLiteral(")\n VALUES (:dm,:adr,:fname,:datum,:crc,:cbal");
    if (withDolozka)
        insert += QStringLiteral(",:dolozka,:dkonv");
    insert += u')';
    QString update =
        QStringLiteral("UPDATE kvarn_sken SET cesta_adresar=:adr,sken_datum=:datum,cislo_krabice=:cbal,"
                       "poradove_cislo_dolozky=:dolozka,datum_konverze=:dkonv\n"
                       "WHERE dmID=:dm AND soubor_nazev=:fname AND souborCRC=:crc");
    const QDateTime now = QDateTime::currentDateTime();
    // The update always sets both columns, so an existing row loses its dolozka and conversion
    // date when none is given.
    const QVariant dolozka = withDolozka ? QVariant(aDolozka) : QVariant();
    // No valid date is NULL, not an empty text.
    const QVariant dkonv = withDolozka && aKonvDatum.isValid() ? QVariant(aKonvDatum) : QVariant();
    // Both statements run inside one writeGuarded call, so a retry repeats the pair.
    return writeGuarded(aConn, insert, [&] {
               TDbStatement ins(aConn, insert);
               ins.Bind(QStringLiteral("dm"), admID)
                   .Bind(QStringLiteral("adr"), aAdresar)
                   .Bind(QStringLiteral("fname"), aSoubor)
                   .Bind(QStringLiteral("datum"), now)
                   .Bind(QStringLiteral("crc"), aCRC)
                   .Bind(QStringLiteral("cbal"), aCisloKrabice);
               if (withDolozka)
                   ins.Bind(QStringLiteral("dolozka"), aDolozka).Bind(QStringLiteral("dkonv"), dkonv);
               ins.Execute();
               // A change means the insert added the row; none means a row with that key exists
               // and is updated instead.
               if (aConn.Changes() > 0)
                   return;
               TDbStatement upd(aConn, update);
               upd.Bind(QStringLiteral("dm"), admID)
                   .Bind(QStringLiteral("adr"), aAdresar)
                   .Bind(QStringLiteral("fname"), aSoubor)
                   .Bind(QStringLiteral("datum"), now)
                   .Bind(QStringLiteral("crc"), aCRC)
                   .Bind(QStringLiteral("cbal"), aCisloKrabice)
                   .Bind(QStringLiteral("dolozka"), dolozka)
                   .Bind(QStringLiteral("dkonv"), dkonv);
               upd.Execute();
           }) == 0;
}

// ---------------------------------------------------------------- error log

QString TSqlDataModule::MaskSqlForLog(const QString& sql)
{
    // Each quoted literal, doubled quotes included, becomes '…', keeping quoted values out of the
    // log. Example: "WHERE a = 'it''s'\n  AND b = 1" gives "WHERE a = '…' AND b = 1".
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString masked = sql;
    masked.replace(literal, QStringLiteral("'…'"));
    // One log line per error, whatever the statement's layout.
    masked.replace(lineBreaks, QStringLiteral(" "));
    masked = masked.trimmed();
    // Text longer than 300 characters is cut there and ends in an ellipsis.
    if (masked.size() > 300)
        masked = masked.left(300) + QStringLiteral("…");
    return masked;
}

void TSqlDataModule::ErrLog(const std::exception* E, const QString& aContext)
{
    // Any error here is swallowed, so logging from a catch handler never throws a second
    // exception.
    try {
        if (!E)
            return;
        QString line;
        if (const auto* db = dynamic_cast<const TDbError*>(E)) {
            line =
                QStringLiteral("Chyba při ukládání dat. (%1) %2").arg(TDbError::ClassName(), db->Message());
            // Code goes out as FDCode and ExtendedCode as ErrorCode.
            line += QStringLiteral(" [FDCode=%1, ErrorCode=%2]").arg(db->Code()).arg(db->ExtendedCode());
        } else {
            line = QStringLiteral("Chyba při ukládání dat. (std::exception) %1")
                       .arg(QString::fromUtf8(E->what()));
        }
        if (!aContext.isEmpty())
            line += QStringLiteral(" SQL: ") + MaskSqlForLog(aContext);
        // Where the error was raised, else where it was caught.
        kres::diag::TRawStack stack;
        // Falls back to a stack captured here when neither the exception nor the one being handled
        // carries one.
        if (!kres::diag::ThrowStackOf(E, stack) && !kres::diag::CurrentExceptionStack(stack))
            stack = kres::diag::CaptureStack(0);
        for (const QString& frame : kres::diag::StackLines(stack))
            line += QStringLiteral("\n    ") + frame;
        GetLog().Error(QString::fromLatin1(kres::logtags::SQL), line);
    } catch (...) {
    }
}
