/*
 * Runs the news refresh once on the worker thread, between the process and finished states, and
 * signals whether the news changed.
 */
#include "ui/NewsRefresh.h"

TNewsRefreshThread::TNewsRefreshThread(TSqlDataModule& sql, TNewsRefresh refresh, QObject* parent)
    : TWorkerThread(parent), m_sql(sql), m_refresh(std::move(refresh))
{
}

void TNewsRefreshThread::Execute()
{
    SetState(dtsProcess);
    const bool changed = m_refresh && m_refresh(m_sql);
    Q_EMIT Refreshed(changed);
    SetState(dtsFinished);
}
