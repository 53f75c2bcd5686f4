#pragma once
// A letter's row is in 30 only while the batch that saved it is writing its
// document. Every batch of the installation, the windows' and the command
// line's, holds this lock from saving its rows to its end; rows in 30 found
// while holding it were left by a run that was killed, and are cleared with
// their partial documents.
#include <QLockFile>
#include <QString>
#include <QStringList>

class TDbConnection;

namespace kres::letters {

class TZamekDavky
{
public:
    explicit TZamekDavky(const QString& dataDir);
    // Waits up to `ms` for another process's batch to end.
    bool Ziskej(int ms = 30000);
    // Ziskej, then what killed runs left goes (UklidUviznute).
    bool Zacni(TDbConnection& conn, const QString& dataDir, int ms = 30000);
    // Why the lock could not be had, in Czech.
    QString Chyba() const;

private:
    QLockFile m_lock;
};

// How a batch over `keys` ended, read after it ran.
struct TKonecDavky
{
    QStringList zapsane;   // in 40: in the basket
    QStringList nezapsane; // everything else, in the order given
    QString chyba;         // a database error while clearing, with the engine's text
};

// The rows of `keys` still in 30 go with their partial and finished
// documents (so that adding those letters again makes each once); the
// others are reported as they stand. Runs in one transaction.
TKonecDavky UzavriDavku(TDbConnection& conn, const QString& dataDir, const QStringList& keys);

// With the lock held: rows in 30 of any user and their documents, left by
// killed runs, and partial documents nobody writes. Returns how many rows.
int UklidUviznute(TDbConnection& conn, const QString& dataDir);

} // namespace kres::letters
