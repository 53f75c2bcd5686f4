/*
 * Coordinates batches across processes and clears what interrupted batches leave behind.
 * TZamekDavky wraps a QLockFile in the data folder; Zacni takes it and then runs UklidUviznute.
 * UzavriDavku settles one batch's keys afterwards. SmazRadky30 removes rows in state 30 together
 * with their `brelk_soubory` rows in one transaction, and their document files are deleted only
 * after that commit.
 */
#include "letters/ZamekDavky.h"

#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "db/Sqlite.h"
#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>

namespace kres::letters {

namespace {

void SmazDokumenty(const QString& dataDir, const QString& key)
{
    const QString cesta = kres::platform::FileInFolder(dataDir, key);
    if (cesta.isEmpty())
        return;
    // Both the ".part" file and the finished document are removed; either one may already be
    // missing.
    QFile::remove(cesta + QStringLiteral(".part"));
    QFile::remove(cesta);
}

// Deletes the rows of `keys` that are still in 30; the keys deleted.
QStringList SmazRadky30(TDbConnection& conn, const QStringList& keys)
{
    QStringList smazane;
    TDbTransaction t(conn);
    TDbStatement stav(conn, QStringLiteral("SELECT zpracovani FROM velmora WHERE xmlsoubor = :k"));
    TDbStatement soubory(conn, QStringLiteral("DELETE FROM brelk_soubory WHERE xmlsoubor = :k"));
    TDbStatement radek(conn, QStringLiteral("DELETE FROM velmora WHERE xmlsoubor = :k AND zpracovani = 30"));
    for (const QString& k : keys) {
        stav.Reset();
        stav.Bind(QStringLiteral(":k"), k);
        // The state is read first, so only keys still in 30 are deleted and returned; a key with
        // no row is skipped.
        if (!stav.Step() || stav.Int(0) != 30)
            continue;
        soubory.Reset();
        soubory.Bind(QStringLiteral(":k"), k).Execute();
        radek.Reset();
        radek.Bind(QStringLiteral(":k"), k).Execute();
        smazane << k;
    }
    t.Commit();
    return smazane;
}

} // namespace

// dataDir is concatenated directly, so it must already end with a separator.
TZamekDavky::TZamekDavky(const QString& dataDir) : m_lock(dataDir + QStringLiteral("xmlbatch.lock"))
{
    // A batch of a thousand letters outlasts any age limit; a dead holder is found by its process.
    m_lock.setStaleLockTime(0);
}

// True once this object holds the lock; QLockFile releases it when the object is destroyed.
bool TZamekDavky::Ziskej(int ms)
{
    return m_lock.tryLock(ms);
}

bool TZamekDavky::Zacni(TDbConnection& conn, const QString& dataDir, int ms)
{
    if (!Ziskej(ms))
        return false;
    UklidUviznute(conn, dataDir);
    return true;
}

QString TZamekDavky::Chyba() const
{
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("Jiný proces programu právě připravuje zásilky do košíku. Zkuste to prosím za "
                              "chvíli znovu.");
    case QLockFile::PermissionError:
        return QStringLiteral("Do složky dat programu nelze zapisovat.");
    default:
        return QStringLiteral("Přípravu zásilek nelze zahájit (zámek dávky nelze vytvořit).");
    }
}

TKonecDavky UzavriDavku(TDbConnection& conn, const QString& dataDir, const QStringList& keys)
{
    TKonecDavky k;
    QStringList smazane;
    try {
        // A failure here leaves `smazane` empty, so no documents are deleted, but the states are
        // still read below.
        smazane = SmazRadky30(conn, keys);
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Úklid nedokončené dávky"));
        k.chyba = e.Message();
    }
    for (const QString& key : smazane)
        SmazDokumenty(dataDir, key);
    try {
        TDbStatement stav(conn, QStringLiteral("SELECT zpracovani FROM velmora WHERE xmlsoubor = :k"));
        for (const QString& key : keys) {
            stav.Reset();
            stav.Bind(QStringLiteral(":k"), key);
            (stav.Step() && stav.Int(0) == 40 ? k.zapsane : k.nezapsane) << key;
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Stav dávky"));
        k.chyba = e.Message();
        k.zapsane.clear();
        // When the states cannot be read, every key counts as not written.
        k.nezapsane = keys;
    }
    return k;
}

int UklidUviznute(TDbConnection& conn, const QString& dataDir)
{
    QStringList keys;
    try {
        TDbStatement st(conn, QStringLiteral("SELECT xmlsoubor FROM velmora WHERE zpracovani = 30"));
        while (st.Step())
            keys << st.Text(0);
        // The rows are rechecked inside the transaction, so only those still in 30 are cleared and
        // counted.
        keys = SmazRadky30(conn, keys);
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("Úklid nedokončených dávek"));
        // On a database error nothing is deleted, not even the stray ".part" files.
        return 0;
    }
    for (const QString& key : std::as_const(keys))
        SmazDokumenty(dataDir, key);
    // Partial documents of runs that never got as far as their rows.
    const QStringList casti = QDir(dataDir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& c : casti)
        QFile::remove(QDir(dataDir).filePath(c));
    if (!keys.isEmpty() || !casti.isEmpty())
        GetLog().Info(QStringLiteral("BRELK"),
                      QStringLiteral("Zásilky přerušené přípravy odstraněny: %1, rozepsané dokumenty: %2.")
                          .arg(keys.size())
                          .arg(casti.size()));
    // The count covers rows only, not the ".part" files removed.
    return int(keys.size());
}

} // namespace kres::letters
