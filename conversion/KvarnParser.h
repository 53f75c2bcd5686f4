#pragma once
// Turns the server's status document into the SQL batch the synchronisation's
// database writer runs later on its own connection: complete statements with
// their values written in as literals.
#include "conversion/DatovaZprava.h"

#include <QStringList>

class QIODevice;
struct TSyncTaskData;

namespace kres::kvarn {

// Literals of the batch, all through the program's one quoting helper.
QString SqlQuote(const QString& text);
QString SqlQuoteOrNull(const QString& text);  // NULL for blank text
QString SqlDateOrNull(const QDateTime& date); // NULL for no date
QString SqlNumberOrNull(const QString& text); // decimal comma or point; NULL when not a number

QString BuildItemUpdate(const TZasilka& z);
QStringList BuildStateStatements(const TZasilka& z);
QStringList BuildFileUpdates(const TZasilka& z);
// The whole batch of one item: its row, its state history (replaced whole when
// the answer has one), its converted files and the synchronisation stamp.
QStringList GenerateInsertStatements(const TZasilka& z);

// Reads the answer to `task`'s status request. True with an empty batch when
// nothing is to be written (the server does not know the item); false with
// the reason in `message`. Only an answer about the item asked for is taken:
// its file name, and its server identifier when both sides have one, must be
// the task's.
bool ParseKvarnToSqlBatch(const TSyncTaskData& task, QIODevice* answer, QStringList& batch, QString& message);

} // namespace kres::kvarn
