#pragma once
// One login attempt on its own thread: optionally the code-list refresh,
// then the login request; on success the answer is processed and the user
// stored, otherwise the locally stored account decides about an offline login.
#include "core/Worker.h"
#include "db/Sqlite.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TCommonHttp;
class TDatModule;
class TInitAPLList;
class TSqlDataModule;

class TLoginThread : public TWorkerThread
{
    Q_OBJECT
public:
    // Takes ownership of `http`. Call start() to run; the object deletes itself
    // after it finished when `autoDelete` is set.
    TLoginThread(std::unique_ptr<TCommonHttp> http, TDatModule& dm, TSqlDataModule& db, const QString& user,
                 const QString& passwd, QObject* parent = nullptr);
    ~TLoginThread() override;

    // Runs the address list and code-list refresh first (as before every login).
    void SetRefreshCodeLists(bool on) { m_refresh = on; }
    void SetAutoDelete(bool on);
    // Stops the running download; the attempt then ends as a failed request.
    void Abort() { RequestStop(); }

    // Leaves a running attempt behind for a dialog that is going away, without
    // waiting for it: aborts it, and it deletes itself once it has ended.
    static void Release(TLoginThread* thread);
    // Waits for every released attempt to end (they use the application data
    // and the database, so the program calls this before freeing them).
    // False when `ms` ran out first.
    static bool WaitForReleased(unsigned long ms = ULONG_MAX);

    // Processes the answer held in the buffer; fires Message.
    bool ProcessXml();
    void SetAnswer(const QByteArray& xml) { fXMLStruct = xml; }

    QString MError() const { return fMError; }
    QString StrMessage() const { return fStrMessage; }

    // Lowercase hexadecimal SHA-1 of the UTF-8 password, as stored.
    static QString PasswordHash(const QString& password);

    inline static const QString kWrongCredentials =
        QStringLiteral("Chybně zadané uživatelské jméno, nebo heslo.");
    inline static const QString kNoAccess =
        QStringLiteral("nemáte dostatečné oprávnění k přístupu ke službám.");
    inline static const QString kBadAnswer = QStringLiteral("Chybně zpracovaný požadavek");
    inline static const QString kOfflineRefused =
        QStringLiteral("Nepodařilo se ověřit uživatelské jméno, nebo heslo.");
    inline static const QString kAborted = QStringLiteral("Přihlášení bylo přerušeno");

Q_SIGNALS:
    // After a successful exchange with the server, before the answer is processed.
    void Processing();
    // Exactly once per attempt, with the outcome ("OK", "KO" or empty) and the error text.
    void Message(const QString& strMessage, const QString& mError);

protected:
    void Execute() override;

private:
    void Attempt();
    bool OpenConnection();
    void OfflineCheck();
    void Finish();

    std::unique_ptr<TCommonHttp> fCommonHttp;
    QByteArray fXMLStruct;
    QString fMError;
    QString fStrMessage;
    QString fUser;
    QString fPasswd;
    TDbConnection fFDCon;
    TDatModule& m_dm;
    TSqlDataModule& m_db;
    bool m_refresh = false;
};
