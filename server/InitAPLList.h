#pragma once
// Downloads the server's address list and code lists (postage types,
// countries, news, standard hybrid orders). Each list replaces its local table
// in one transaction with bound values; an answer without rows, or one that
// cannot be read, leaves the table as it was. Runs on the thread that calls
// it, with its own database connection.
#include "db/Sqlite.h"
#include "server/CodeListParser.h"
#include "server/CommonHttp.h"

#include <QMutex>
#include <QStringList>
#include <QVariantList>

class TDatModule;
class TSqlDataModule;

class TInitAPLList : public TCommonHttp
{
public:
    // Opens the object's own connection; throws TDbError when it cannot.
    TInitAPLList(TDatModule& dm, TSqlDataModule& db);
    ~TInitAPLList() override;

    // Address list (request type 1) into TDatModule::dataNastaveni; keys that
    // are missing keep their previous address.
    bool naplnUrl();
    // Postage types into `typvyplatneho` (type 6 below version 164, else 7).
    bool naplnPostovne();
    // Countries into `staty` (only for versions above 132).
    bool naplnStaty();
    // News into `aktuality`, the news hash and the changed marker into `nastaveni`.
    bool naplnAktuality();
    // Standard hybrid order codes appended to `aList`.
    bool naplnStandZak(const QString& aUser, const QString& aPasswd, QStringList& aList);

    // Stops the running download and every later one of this object (any thread).
    void AbortTransfer() override;

    TDbConnection& Connection() { return fFDCon; }
    // Database version of the object's connection (190 for "1_90").
    int VersionDB();

    using TBoundSql = kres::server::TBoundSql;

private:
    bool Fetch(const QString& url, THttpMethod method, const QList<QPair<QString, QString>>& fields,
               QByteArray& data);
    // Runs the statements in one transaction when there is more than the first one.
    bool Replace(const QList<TBoundSql>& statements);
    bool Fail(const QString& message);
    kres::server::TCancelled Cancelled();

    TDatModule& m_dm;
    TSqlDataModule& m_db;
    TDbConnection fFDCon;
    QMutex m_currentMutex;
    TCommonHttp* m_current = nullptr;
    std::atomic<bool> m_aborted{false};
};
