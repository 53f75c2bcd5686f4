#pragma once
// Owner of the local database: connection definitions, the main connection
// of the user interface thread, one private connection per worker thread, and
// the statement helpers the rest of the program uses.
#include "core/AppTypes.h"
#include "db/Sqlite.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QThreadStorage>
#include <QVariantMap>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

class TDatModule;

// One postage type (texts cut to their capacity).
struct TTypVyplatneho
{
    qint32 vId = 0;
    qint32 vTyp = 0;
    TFixedText<200> vPopis;
    TFixedText<30> vSluzby;
    quint8 vDruh = 0;
    quint8 vAktivni = 0;
    quint8 VKVARN_aktivni = 0;
    quint8 VKVARN_p_listu = 0;
    quint8 kDodejka = 0;
    quint8 kDoporucene = 0;
    quint8 kUredniPsani = 0;
    quint8 kEu = 0;
    quint8 kCZ = 0;
    quint8 kSvet = 0;
    quint8 kPrioritni = 0;
};

// A text with an attached number, as shown in selectors.
struct TListItem
{
    QString text;
    qint64 value = 0;
    bool operator==(const TListItem&) const = default;
};
using TItemList = QList<TListItem>;

// One candidate for status synchronisation.
struct TSyncTaskData
{
    qint64 TaskId = 0;
    QString Url; // where the status request goes
    QString P1;  // dmID
    QString P2;  // adr_carovy_kod
    QString P3;  // xmlsoubor
    QString P4;  // status_code
    quint8 IType = 2;
};

class TSqlDataModule
{
public:
    // Connects the main connection at once; throws TDbError when the file is
    // missing, damaged or keyed differently.
    explicit TSqlDataModule(TDatModule& dm);
    TSqlDataModule(TDatModule& dm, const QByteArray& key);
    // Opens the main connection on a thread of its own (the key derivation is
    // slow); the first use of the connection waits for it and throws what
    // opening threw. Start-up builds its windows meanwhile.
    struct TDeferredConnect
    {
        // Runs on the opening thread before the open (tests hold it back).
        std::function<void()> beforeOpen;
    };
    TSqlDataModule(TDatModule& dm, TDeferredConnect deferred);
    // Waits for a deferred connection; throws TDbError when it failed.
    void WaitConnected();
    // Runs `ended` once the open has ended, well or not (WaitConnected then
    // returns at once): on the opening thread, or at once on the calling one
    // when it already has. `ended` must be short and must not call back into
    // this object; a window posts itself an event. The id is for CancelWhenConnected.
    int WhenConnected(std::function<void()> ended);
    // After it returns, that `ended` never runs.
    void CancelWhenConnected(int id);
    ~TSqlDataModule();
    TSqlDataModule(const TSqlDataModule&) = delete;
    TSqlDataModule& operator=(const TSqlDataModule&) = delete;

    // The database key setting's default value.
    static QByteArray DefaultKey();
    // The database key setting: "key" in the [database] group of "Kresvolin.ini"
    // in the machine-wide data folder, else the default.
    static QByteArray ConfiguredKey(const TDatModule& dm);
    static QString GetConnectionDefName() { return QStringLiteral("SqlIteKresvolin"); }
    // Parameters of the main definition, or of the worker-thread one.
    TConnectionParams ConnectionDef(bool threadDefinition = false) const;

    TDatModule& Dat() { return m_dm; }

    // Main connection (user interface thread only).
    void pripojDB();
    // A caller-owned connection on the main definition; left alone when open.
    void pripojDB(TDbConnection* aConn);
    void odpojitDB();
    TDbConnection& FDCon()
    {
        WaitConnected();
        return m_main;
    }
    bool Connected()
    {
        try {
            WaitConnected();
        } catch (...) {
        }
        return m_main.IsOpen();
    }

    // The calling thread's own connection on the thread definition.
    TDbConnection& GetThreadConnection();
    void ReleaseThreadConnection();
    bool HasThreadConnection() const;

    // Opens a lost connection again (its file went away, as a removable or
    // network drive does) after 100 ms; false once `aRetries` reached three,
    // so each failed operation is retried three times at most.
    bool FDConRecover(TDbConnection& aConn, int& aRetries);

    // The write helpers run in a transaction of their own, or, on a connection
    // already inside one, in a savepoint of it: a failing helper then undoes
    // only its own part and the caller decides about the rest.
    // Scripts in one transaction: 0 ok, -1 on a database error (rolled back).
    int zapisDoDB(const QStringList& aSql);
    int zapisDoDB(TDbConnection& aConn, const QStringList& aSql);
    int zapisDoDB(const QString& aSql);
    int zapisDoDB(TDbConnection& aConn, const QString& aSql);
    int zapisDoDB(const QStringList& aSql, QString& aErrMessage);
    // One statement with bound parameters (":name" keys), in its own transaction.
    int zapisDoDB(const QString& aSql, const QVariantMap& aParams);
    int zapisDoDB(TDbConnection& aConn, const QString& aSql, const QVariantMap& aParams);

    // The column of the first row as text; empty on no row or any error.
    QString vratHodnotuZDB(const QString& sql, const QString& polozka, const QVariantMap& params = {});
    QString vratHodnotuZDB(TDbConnection& aConn, const QString& sql, const QString& polozka,
                           const QVariantMap& params = {});
    // Appends the first aCount columns of the first row to aList; the row count.
    int vratHodnotuZDB(const QString& aSql, int aCount, QStringList& aList, const QVariantMap& params = {});

    // "1_90", empty on error; and the same as an integer (190, 0 on error).
    QString GetVersionDB();
    QString GetVersionDB(TDbConnection& aConn);
    int GetVersionDBInt();
    static int VersionNumber(const QString& versionText);

    void nactiNastaveni();
    int ulozNastaveni();

    void naplnVyplatne();
    const QList<TTypVyplatneho>& TypVyplatneho() const { return fTypVyplatneho; }
    void vratVyplatne(int druh, TItemList& aList, int aTyp, int aKind, int aFlag) const;
    QString vratVyplatneKategorie(TItemList& aList, int aCZ, int aEu, int aSvet, bool aUredniPsani);
    QString vratVyplatneKategorie(TItemList& aList);

    void GetSynchData(QList<TSyncTaskData>& aData, int aSqlQuery, const QStringList& aParams = {});
    // The same on a caller's connection (a worker thread's own).
    void GetSynchData(TDbConnection& aConn, QList<TSyncTaskData>& aData, int aSqlQuery,
                      const QStringList& aParams = {});

    bool insertLogin(TDbConnection& aConn, const QString& aUser, const QString& aKodzak,
                     const QString& aIDReg, const QString& aLName, const QString& aFName,
                     const QString& aKvarnOpr, const QString& aOpr, const QString& aPasswd);
    bool updateLogin(TDbConnection& aConn, const QString& aUser, const QString& aKvarnOpr,
                     const QString& aOpr, const QString& aPasswd);
    bool loadLogin(TDbConnection& aConn, const QString& aUser, TDataApl& aData);
    QString GetAutoUserNameValue();

    bool insertKVARNSken(TDbConnection& aConn, const QString& admID, qint64 aCRC, const QDateTime& aKonvDatum,
                         const QString& aCisloKrabice, const QString& aDolozka, const QString& aSoubor,
                         const QString& aAdresar);

    // Logs a database error with tag "SQL"; never throws.
    static void ErrLog(const std::exception* E, const QString& aContext = {});
    // Quoted literals replaced by '…', trimmed, cut to 300 characters + "…".
    static QString MaskSqlForLog(const QString& sql);

private:
    // The keys never reach a log (see kres::log::AddSecret).
    void RegisterKeySecrets() const;
    int runScript(TDbConnection& conn, const QString& script, QString* errMessage);
    // 0, or -1 on a database error (that part rolled back and logged).
    int writeGuarded(TDbConnection& conn, const QString& context, const std::function<void()>& body,
                     QString* errMessage = nullptr);
    // Runs a read again on a lost connection; other errors reach the caller.
    template <class F> auto readRecovering(TDbConnection& conn, F&& body) -> decltype(body());

    TDatModule& m_dm;
    QByteArray fPass;
    TDbConnection m_main;
    std::future<void> m_connecting;
    std::mutex m_connectMutex;
    bool m_connectEnded = true;
    int m_lastWaiter = 0;
    std::map<int, std::function<void()>> m_connectWaiters;
    QList<TTypVyplatneho> fTypVyplatneho;
    mutable QThreadStorage<std::shared_ptr<TDbConnection>> m_threadConn;
};
