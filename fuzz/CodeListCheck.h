#pragma once
// What every code-list target checks of a batch: a refusal says why and
// leaves no statements; a batch begins with its DELETE and every statement
// has exactly as many values as it has marks.
#include "server/CodeListParser.h"

#include <cstdlib>

inline void CheckBatch(bool ok, const QList<kres::server::TBoundSql>& batch, const QString& error,
                       const char* table)
{
    if (!ok) {
        if (error.isEmpty() || !batch.isEmpty())
            std::abort();
        return;
    }
    if (batch.isEmpty() || batch.first().sql != QStringLiteral("DELETE FROM %1;").arg(QLatin1String(table)))
        std::abort();
    for (const kres::server::TBoundSql& s : batch)
        if (s.sql.count(QLatin1Char('?')) != s.values.size())
            std::abort();
}
