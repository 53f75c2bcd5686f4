#pragma once
// Reads the stored news and builds the page the news tab shows.
#include "db/Sqlite.h"

#include <QString>

class TSqlDataModule;

class TAktualityApi
{
public:
    // Opens its own connection on the main definition.
    explicit TAktualityApi(TSqlDataModule& sql);
    // Works on a connection the caller keeps open.
    explicit TAktualityApi(TDbConnection& conn);
    TAktualityApi(const TAktualityApi&) = delete;
    TAktualityApi& operator=(const TAktualityApi&) = delete;

    // nastaveni.aktuality_hash; empty on error.
    QString Hash() const;
    // nastaveni.aktuality_zmena; false without a row or on error.
    bool HashChange() const;

    // The news page, newest first; false (and an empty text) without news.
    bool GetHTML(QString& aText) const;

    // A stored date as the page shows it ("7.3.2025"); unparsable text as it stands.
    static QString FormatDatum(const QString& datum);

private:
    TDbConnection FConn;
    TDbConnection* m_conn;
};
