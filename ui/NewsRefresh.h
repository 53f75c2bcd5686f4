#pragma once
// The news download after start: runs on its own thread and reports whether
// the news changed since the last download.
#include "core/Worker.h"

#include <functional>

class TSqlDataModule;

// Runs on the worker thread; must use its own database connection.
using TNewsRefresh = std::function<bool(TSqlDataModule& sql)>;

// Below this database version the news are not downloaded.
inline constexpr int kNewsMinDbVersion = 150;

class TNewsRefreshThread : public TWorkerThread
{
    Q_OBJECT
public:
    TNewsRefreshThread(TSqlDataModule& sql, TNewsRefresh refresh, QObject* parent = nullptr);

Q_SIGNALS:
    void Refreshed(bool changed);

protected:
    void Execute() override;

private:
    TSqlDataModule& m_sql;
    TNewsRefresh m_refresh;
};
