// Wraps the SQLite C library for the program. Connections open with an optional key and prove it
// with a first read, statements bind and read typed values, and transactions nest as savepoints on
// one connection. Failures are thrown as TDbError, carrying the primary code, the extended code
// and the statement text. Before any database is opened, the open, close and fcntl calls of the
// engine's "unix" layer are replaced once, so that record locks go to a descriptor of our own for
// each file. Script helpers split and run text with many statements, and backup helpers copy a
// whole database into or out of a file.
#define SQLITE_HAS_CODEC 1
#include "db/Sqlite.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// The engine locks its files with POSIX record locks, which belong to the
// process: closing any descriptor of a file drops all of them, whoever opened
// it (a file dialog looking at the folder, a copy, a checksum). Another
// process then takes the database for unused and deletes the write-ahead log
// still in use here. So the engine's locks go to an open file description of
// our own instead (Linux "OFD" locks), one per file and process, which only
// its own descriptor can release. Within the process the engine already
// merges the locks of all its connections, as it does for POSIX locks; other
// processes, older versions with POSIX locks included, see them as before.
class TOwnLocks
{
public:
    // Replaces the three calls once per process. When the layer is missing, too old to allow
    // replacement, or lacks any of the three originals, it returns without replacing anything, and
    // the engine keeps its POSIX locks.
    static void Install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
            if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall)
                return;
            // The originals are fetched before any replacement is set, since the layer returns its
            // current function and, once replaced, that would be our own.
            s_open = reinterpret_cast<TOpen>(vfs->xGetSystemCall(vfs, "open"));
            s_close = reinterpret_cast<TClose>(vfs->xGetSystemCall(vfs, "close"));
            s_fcntl = reinterpret_cast<TFcntl>(vfs->xGetSystemCall(vfs, "fcntl"));
            if (!s_open || !s_close || !s_fcntl)
                return;
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&TOwnLocks::open));
            vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&TOwnLocks::close));
            vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&TOwnLocks::fcntl));
        });
    }

private:
    using TOpen = int (*)(const char*, int, int);
    using TClose = int (*)(int);
    using TFcntl = int (*)(int, int, ...);
    using TKey = std::pair<dev_t, ino_t>;

    // Bookkeeping for one file, keyed by device and inode rather than by path, so every descriptor
    // of the same file meets in one entry.
    struct TFileLocks
    {
        int users = 0; // the engine's descriptors of the file
        int fd = -1;   // ours, holding the locks
        // Cleared when the system rejects the OFD commands. From then on, requests for this file
        // go to the engine's own descriptor unchanged.
        bool ofd = true;
    };

    // False when fstat fails; callers then forward the call without any bookkeeping.
    static bool key(int fd, TKey& k)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return false;
        k = {st.st_dev, st.st_ino};
        return true;
    }

    // Only counts the engine's descriptors. The locking descriptor is opened later, on the first
    // lock request.
    static int open(const char* path, int flags, int mode)
    {
        const int fd = s_open(path, flags, mode);
        TKey k;
        if (fd >= 0 && key(fd, k)) {
            const std::lock_guard<std::mutex> lock(mutex());
            // operator[] creates the entry on first sight, with zero users and no descriptor.
            ++files()[k].users;
        }
        return fd;
    }

    static int close(int fd)
    {
        TKey k;
        // The key must be taken before the close, because fstat needs the descriptor still open.
        const bool known = key(fd, k);
        const int rc = s_close(fd);
        if (known) {
            const std::lock_guard<std::mutex> lock(mutex());
            // Whatever the engine still holds of the file now (the index's
            // marker of a user) it meant to release by closing: so does ours.
            const auto it = files().find(k);
            // When the engine's last descriptor of a file goes, ours is closed too, which drops
            // every lock it held, and the entry is removed. Example: two connections on one
            // database give two users; the first close leaves one and keeps the locks, the second
            // reaches zero. The "<= 0" test also covers a descriptor opened before Install, whose
            // open was never counted.
            if (it != files().end() && --it->second.users <= 0) {
                if (it->second.fd >= 0)
                    s_close(it->second.fd);
                files().erase(it);
            }
        }
        return rc;
    }

    // Our description of the file of `fd`, opened on first use.
    static TFileLocks& locksOf(int fd, const TKey& k)
    {
        // Called only with the mutex held. It creates the entry when the file was never counted at
        // open.
        TFileLocks& f = files()[k];
        if (f.fd < 0) {
            // Opened anew for writing where allowed: a write lock needs it,
            // whatever mode the engine's first descriptor has.
            char proc[64];
            // Opening the /proc link gives a new open file description of the same file, with a
            // mode of our choosing.
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
            f.fd = s_open(proc, O_RDWR | O_CLOEXEC, 0);
            // When that open fails, for example because /proc is absent or writing is not allowed,
            // the engine's descriptor is duplicated instead. The copy shares the engine's
            // description and its mode.
            if (f.fd < 0)
                f.fd = s_fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        return f;
    }

    // Every command other than F_SETLK and F_GETLK is forwarded with an int argument. Those two
    // are redirected to our description as their OFD forms.
    static int fcntl(int fd, int cmd, ...)
    {
        va_list ap;
        va_start(ap, cmd);
        // The engine never waits for a lock (F_SETLKW): it retries through its busy handler.
        if (cmd != F_SETLK && cmd != F_GETLK) {
            const int arg = va_arg(ap, int);
            va_end(ap);
            return s_fcntl(fd, cmd, arg);
        }
        auto* request = va_arg(ap, struct flock*);
        va_end(ap);
        TKey k;
        // A descriptor that fstat can't identify keeps the process's lock semantics.
        if (!key(fd, k))
            return s_fcntl(fd, cmd, request);
        const std::lock_guard<std::mutex> lock(mutex());
        TFileLocks& f = locksOf(fd, k);
        if (f.fd < 0 || !f.ofd)
            return s_fcntl(fd, cmd, request);
        struct flock l = *request;
        // The request is copied, so the engine's structure only changes for F_GETLK. The kernel
        // rejects OFD requests whose l_pid is not zero.
        l.l_pid = 0;
        const int rc = s_fcntl(f.fd, cmd == F_GETLK ? F_OFD_GETLK : F_OFD_SETLK, &l);
        // EINVAL means the kernel doesn't know the OFD commands. The flag is stored so later
        // requests skip straight to the process locks.
        if (rc == -1 && errno == EINVAL) {
            // A system without them: the file keeps the process's locks.
            f.ofd = false;
            return s_fcntl(fd, cmd, request);
        }
        // The conflicting lock, or F_UNLCK when there is none, is reported back. rc and errno are
        // passed on as they are.
        if (cmd == F_GETLK)
            *request = l;
        return rc;
    }

    // Null until Install has found all three; the replacements are set only in that case.
    static inline TOpen s_open = nullptr;
    static inline TClose s_close = nullptr;
    static inline TFcntl s_fcntl = nullptr;
    // Never destroyed: connections may still close while the process ends.
    static std::mutex& mutex()
    {
        static auto* m = new std::mutex;
        return *m;
    }
    static std::map<TKey, TFileLocks>& files()
    {
        static auto* f = new std::map<TKey, TFileLocks>;
        return *f;
    }
};

// With a handle, the connection's last message is used. Without one, as when opening failed before
// a handle existed, the generic text for the code is used.
QString errText(sqlite3* db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

[[noreturn]] void throwDb(sqlite3* db, int rc, const QString& sql = {})
{
    // rc & 0xff strips the extended bits, so SQLITE_IOERR_READ (266) is stored as SQLITE_IOERR
    // (10). The extended code comes from the handle when there is one.
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    throw TDbError(errText(db, rc), rc & 0xff, ext, sql);
}

} // namespace

TDbError::TDbError(const QString& message, int code, int extendedCode, const QString& sql)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code), m_extended(extendedCode),
      m_sql(sql)
{
}

// ---------------------------------------------------------------- connection

TDbConnection::~TDbConnection()
{
    // Close is noexcept, so destroying a connection never throws.
    Close();
}

// Any earlier handle is closed first. m_openFailed stays true until every step has succeeded, so a
// throw at any point leaves it set and the handle null.
void TDbConnection::Open(const TConnectionParams& params)
{
    Close();
    m_params = params;
    m_openFailed = true;
    // FULLMUTEX serialises use of one handle from several threads.
    int flags = SQLITE_OPEN_FULLMUTEX;
    flags |= params.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // Creating a file is asked for only on a read-write open, because the engine accepts the
    // create flag only together with read-write.
    if (params.create && !params.readOnly)
        flags |= SQLITE_OPEN_CREATE;
    TOwnLocks::Install();
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(params.database);
    int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg =
            QStringLiteral("Databázi %1 nelze otevřít: %2").arg(params.database, errText(db, rc));
        // A failed open can still return a handle, which carries the message and must be closed.
        sqlite3_close(db);
        throw TDbError(msg, rc, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    if (!params.key.isEmpty()) {
        rc = sqlite3_key(db, params.key.constData(), int(params.key.size()));
        if (rc != SQLITE_OK) {
            const QString msg = errText(db, rc);
            sqlite3_close(db);
            throw TDbError(msg, rc, rc);
        }
    }
    // The key is only checked when the first page is read; do it before any
    // write so that a wrong key leaves the file untouched.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(db);
        QString msg = errText(db, rc);
        if ((rc & 0xff) == SQLITE_NOTADB)
            msg = QStringLiteral("Databázi %1 nelze otevřít: chybný klíč nebo poškozený soubor (%2)")
                      .arg(params.database, msg);
        sqlite3_close(db);
        throw TDbError(msg, rc, ext);
    }
    sqlite3_busy_timeout(db, params.busyTimeoutMs);
    m_db = db;
    try {
        if (!params.readOnly) {
            if (!params.journalMode.isEmpty())
                Exec(QStringLiteral("PRAGMA journal_mode=%1;").arg(params.journalMode));
            if (!params.synchronous.isEmpty())
                Exec(QStringLiteral("PRAGMA synchronous=%1;").arg(params.synchronous));
        }
    } catch (...) {
        Close();
        m_openFailed = true;
        throw;
    }
    m_openFailed = false;
}

void TDbConnection::Close() noexcept
{
    // A plain close is not a failed open. Open's catch sets the flag again after its own Close.
    m_openFailed = false;
    if (m_db) {
        // Statements are owned by their RAII objects; close_v2 defers until they are gone.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void TDbConnection::Exec(const QString& sql)
{
    // Runs every statement in the text through sqlite3_exec and discards their rows.
    if (!m_db)
        throw TDbError(QStringLiteral("Databáze není připojena"), SQLITE_MISUSE, SQLITE_MISUSE, sql);
    char* err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message from sqlite3_exec is preferred over the connection's last error;
        // sqlite3_free accepts null.
        const QString msg = err ? QString::fromUtf8(err) : errText(m_db, rc);
        sqlite3_free(err);
        throw TDbError(msg, rc & 0xff, sqlite3_extended_errcode(m_db), sql);
    }
}

bool TDbConnection::InTransaction() const
{
    // Autocommit off means a BEGIN or a savepoint is open. The result is false when there is no
    // handle.
    return m_db && !sqlite3_get_autocommit(m_db);
}

qint64 TDbConnection::LastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int TDbConnection::Changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

QStringList TDbConnection::TableColumns(const QString& table)
{
    QStringList cols;
    // The table name is passed as a quoted literal, and column 1 of each row is a column name.
    // Example: a table with id and name gives ["id", "name"]; an unknown table gives an empty
    // list.
    TDbStatement st(*this, QStringLiteral("PRAGMA table_info(%1)").arg(kres::db::Quote(table)));
    while (st.Step())
        cols << st.Text(1);
    return cols;
}

bool TDbConnection::HasColumn(const QString& table, const QString& column)
{
    return TableColumns(table).contains(column, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- statement

TDbStatement::TDbStatement(TDbConnection& conn, const QString& sql) : m_conn(conn), m_sql(sql)
{
    // Only the first statement of the text is compiled, because the tail is not asked for. Text
    // holding only blanks or comments compiles to a null statement, which is reported as an empty
    // statement.
    if (!conn.IsOpen())
        throw TDbError(QStringLiteral("Databáze není připojena"), SQLITE_MISUSE, SQLITE_MISUSE, sql);
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(conn.Handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc);
    if (!m_stmt)
        throw TDbError(QStringLiteral("Prázdný příkaz"), SQLITE_MISUSE, SQLITE_MISUSE, sql);
}

TDbStatement::~TDbStatement()
{
    sqlite3_finalize(m_stmt);
}

void TDbStatement::Fail(int rc) const
{
    throwDb(m_conn.Handle(), rc, m_sql);
}

// Picks the storage class from the variant's type. Every integer and bool type binds as a 64-bit
// integer (true gives 1). Float and double bind as REAL, byte arrays as BLOB, date-times as
// "yyyy-MM-dd hh:mm:ss" text and dates as "yyyy-MM-dd" text. Anything else goes through toString
// as UTF-8 text. An invalid or null variant binds NULL. Indexes start at 1.
TDbStatement& TDbStatement::Bind(int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes the engine copy the bytes. The buffers here are temporaries
            // that die before the statement runs.
            rc =
                sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text(m_stmt, index, kres::db::DateTimeText(v.toDateTime()).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDate:
            rc = sqlite3_bind_text(m_stmt, index,
                                   v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray s = v.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, s.constData(), sqlite3_uint64(s.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

TDbStatement& TDbStatement::Bind(const QString& name, const QVariant& value)
{
    // A bare name gets ":" prefixed, so "id" binds ":id". An unknown name throws SQLITE_RANGE
    // rather than being skipped.
    const QString full = name.startsWith(u':') || name.startsWith(u'@') || name.startsWith(u'$')
                             ? name
                             : QStringLiteral(":") + name;
    const int idx = sqlite3_bind_parameter_index(m_stmt, full.toUtf8().constData());
    if (idx == 0)
        throw TDbError(QStringLiteral("Neznámý parametr %1").arg(full), SQLITE_RANGE, SQLITE_RANGE, m_sql);
    return Bind(idx, value);
}

TDbStatement& TDbStatement::BindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

void TDbStatement::ClearBindings()
{
    // Sets every parameter to NULL; Reset leaves the bindings as they are.
    sqlite3_clear_bindings(m_stmt);
}

int TDbStatement::ParameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

bool TDbStatement::Step()
{
    // True for a row and false at the end. On any other code the statement is reset first, so that
    // it can run again, and then Fail throws.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    Fail(rc);
}

void TDbStatement::Execute()
{
    while (Step()) {
    }
}

void TDbStatement::Reset()
{
    sqlite3_reset(m_stmt);
}

int TDbStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString TDbStatement::ColumnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

int TDbStatement::ColumnIndex(const QString& name) const
{
    // A linear search that ignores case; the first of several equal names wins. With -1, Text and
    // Int by name give an empty string or 0, the same as for a NULL value.
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        if (ColumnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TDbStatement::IsNull(int i) const
{
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

QString TDbStatement::Text(int i) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    if (!p)
        return {};
    // The length is read after the text pointer, so the text keeps any embedded NUL characters.
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
}

QString TDbStatement::Text(const QString& name) const
{
    const int i = ColumnIndex(name);
    return i < 0 ? QString() : Text(i);
}

qint64 TDbStatement::Int(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

qint64 TDbStatement::Int(const QString& name) const
{
    const int i = ColumnIndex(name);
    return i < 0 ? 0 : Int(i);
}

double TDbStatement::Double(int i) const
{
    return sqlite3_column_double(m_stmt, i);
}

QByteArray TDbStatement::Blob(int i) const
{
    const void* p = sqlite3_column_blob(m_stmt, i);
    // A zero-length blob has a null pointer and gives an empty array.
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, i)) : QByteArray();
}

QVariant TDbStatement::Value(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return Int(i);
    case SQLITE_FLOAT:
        return Double(i);
    case SQLITE_BLOB:
        return Blob(i);
    case SQLITE_NULL:
        return QVariant();
    default:
        return Text(i);
    }
}

// ---------------------------------------------------------------- transaction

TDbTransaction::TDbTransaction(TDbConnection& conn, bool immediate) : m_conn(conn)
{
    if (conn.InTransaction()) {
        // Depth makes the name unique among the savepoints open at once.
        m_savepoint = QStringLiteral("kres_%1").arg(conn.m_openGuards + 1);
        conn.Exec(QStringLiteral("SAVEPOINT %1;").arg(m_savepoint));
    } else {
        // Guards still counted while the connection is outside a transaction means the engine has
        // ended the outer one. A new BEGIN would let this write commit on its own, so it throws
        // SQLITE_ABORT instead.
        if (conn.m_openGuards > 0)
            throw TDbError(QStringLiteral("Nadřazená transakce byla zrušena, zápis se neprovede"),
                           SQLITE_ABORT, SQLITE_ABORT);
        // IMMEDIATE takes the write lock at once, rather than at the first write.
        conn.Exec(immediate ? QStringLiteral("BEGIN IMMEDIATE;") : QStringLiteral("BEGIN;"));
    }
    // The depth rises only after the statement succeeded. A constructor that throws leaves it
    // unchanged and runs no destructor.
    ++conn.m_openGuards;
    m_active = true;
}

TDbTransaction::~TDbTransaction()
{
    // A guard that was never committed undoes its own part; after Commit it does nothing.
    Rollback();
}

void TDbTransaction::finish() noexcept
{
    m_active = false;
    --m_conn.m_openGuards;
}

void TDbTransaction::Commit()
{
    if (!m_active)
        return;
    // RELEASE merges a savepoint into the enclosing transaction, and only the outermost COMMIT
    // ends it. If the statement throws, the guard stays active and its destructor rolls back.
    m_conn.Exec(Nested() ? QStringLiteral("RELEASE %1;").arg(m_savepoint) : QStringLiteral("COMMIT;"));
    finish();
}

void TDbTransaction::Rollback() noexcept
{
    if (!m_active)
        return;
    // The engine may have undone the whole transaction already.
    if (m_conn.InTransaction()) {
        if (Nested()) {
            // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE follows to remove
            // it. Errors are ignored to keep this noexcept.
            const QByteArray sql = QStringLiteral("ROLLBACK TO %1; RELEASE %1;").arg(m_savepoint).toUtf8();
            sqlite3_exec(m_conn.Handle(), sql.constData(), nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(m_conn.Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
        }
    }
    // The depth drops even when the engine had already ended the transaction.
    finish();
}

// ---------------------------------------------------------------- helpers

namespace kres::db {

// Grows the text one character at a time and cuts after a ";" only when sqlite3_complete says a
// whole statement ends there. Semicolons inside quotes, comments or trigger bodies therefore don't
// split. Example: "INSERT INTO t VALUES('a;b'); SELECT 1" gives the INSERT and "SELECT 1". A lone
// ";" is dropped, and trailing text without ";" is kept as the last entry.
QStringList SplitStatements(const QString& script)
{
    QStringList out;
    QString current;
    for (const QChar c : script) {
        current += c;
        if (c == u';' && sqlite3_complete(current.toUtf8().constData())) {
            const QString s = current.trimmed();
            if (!s.isEmpty() && s != QLatin1String(";"))
                out << s;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// Compiles and runs one statement after another, moving by the tail pointer and discarding rows.
// It stops at the first error without undoing the statements already run.
void ExecScript(TDbConnection& conn, const QString& script)
{
    if (!conn.IsOpen())
        throw TDbError(QStringLiteral("Databáze není připojena"), SQLITE_MISUSE, SQLITE_MISUSE, script);
    const QByteArray utf8 = script.toUtf8();
    const char* pos = utf8.constData();
    const char* const end = pos + utf8.size();
    while (pos < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(conn.Handle(), pos, int(end - pos), &raw, &tail);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        if (rc != SQLITE_OK)
            throwDb(conn.Handle(), rc, SplitStatements(QString::fromUtf8(pos, end - pos)).value(0));
        const QString sql = QString::fromUtf8(pos, tail - pos).trimmed();
        if (!st) {
            // A tail that doesn't move ends the loop, so the script can't spin.
            if (tail <= pos)
                break;
            pos = tail;
            continue; // blanks or a comment
        }
        pos = tail;
        do
            rc = sqlite3_step(st.get());
        while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE)
            throwDb(conn.Handle(), rc, sql);
    }
}

bool IsConnectionLost(const TDbError& e)
{
    // Only I/O errors and failures to open count as a lost file; busy or locked errors do not.
    return e.Code() == SQLITE_IOERR || e.Code() == SQLITE_CANTOPEN;
}

namespace {
// True when the text holds nothing but blanks and comments.
bool onlyComments(TDbConnection& conn, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(conn.Handle(), utf8.constData(), int(utf8.size()), &st, nullptr);
    // A compile error counts as not empty, so the statement is run and its error is recorded.
    const bool empty = rc == SQLITE_OK && st == nullptr;
    sqlite3_finalize(st);
    return empty;
}
} // namespace

// Unlike ExecScript, it goes on after a failing statement, counting runs and failures and
// collecting the messages. With a transaction, everything is committed only when nothing failed,
// and otherwise rolled back. The counts still describe what ran before that. The InTransaction
// checks cover a statement that ended the transaction itself.
TScriptResult RunScript(TDbConnection& conn, const QString& script, bool transaction)
{
    TScriptResult r;
    const QStringList statements = SplitStatements(script);
    if (transaction)
        conn.Exec(QStringLiteral("BEGIN IMMEDIATE;"));
    for (const QString& sql : statements) {
        if (onlyComments(conn, sql))
            continue;
        try {
            TDbStatement st(conn, sql);
            st.Execute();
            ++r.executed;
        } catch (const TDbError& e) {
            ++r.failed;
            r.errors << e.Message();
        }
    }
    if (transaction) {
        if (r.failed == 0 && conn.InTransaction())
            conn.Exec(QStringLiteral("COMMIT;"));
        else if (conn.InTransaction())
            sqlite3_exec(conn.Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    return r;
}

// A null string becomes an unquoted NULL, and an empty one becomes ''. NUL characters are removed
// and quotes are doubled, so it's becomes 'it''s'.
QString Quote(const QString& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    QString v = value;
    v.remove(QChar(0));
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

QString QuoteOrNull(const QString& value)
{
    // Both empty and null strings give NULL.
    return value.isEmpty() ? QStringLiteral("NULL") : Quote(value);
}

QString DateTimeText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void OnlineBackup(TDbConnection& source, const QString& targetPath, const QByteArray& targetKey)
{
    if (!source.IsOpen())
        throw TDbError(QStringLiteral("Databáze není připojena"), SQLITE_MISUSE, SQLITE_MISUSE);
    // Any old target file is deleted, so the copy goes into a newly created database keyed with
    // targetKey.
    QFile::remove(targetPath);
    TOwnLocks::Install();
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(targetPath).constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK && !targetKey.isEmpty())
        rc = sqlite3_key(dest, targetKey.constData(), int(targetKey.size()));
    if (rc != SQLITE_OK) {
        const QString msg = errText(dest, rc);
        sqlite3_close(dest);
        throw TDbError(msg, rc, rc);
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source.Handle(), "main");
    if (!b) {
        const QString msg = errText(dest, sqlite3_errcode(dest));
        const int ext = sqlite3_extended_errcode(dest);
        sqlite3_close(dest);
        QFile::remove(targetPath);
        throw TDbError(msg, ext & 0xff, ext);
    }
    do {
        // Copies 256 pages per step. A busy or locked step sleeps 20 ms and is retried with no
        // limit. Any other failure removes the partial target.
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const QString msg = errText(dest, rc);
        sqlite3_close(dest);
        QFile::remove(targetPath);
        throw TDbError(msg, rc & 0xff, rc);
    }
    sqlite3_close(dest);
}

void RestoreFromFile(TDbConnection& target, const QString& sourcePath, const QByteArray& sourceKey)
{
    if (!target.IsOpen())
        throw TDbError(QStringLiteral("Databáze není připojena"), SQLITE_MISUSE, SQLITE_MISUSE);
    TOwnLocks::Install();
    sqlite3* src = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &src,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    // Closes the source on every exit, the throwing ones included.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> srcGuard(src, sqlite3_close);
    if (rc == SQLITE_OK && !sourceKey.isEmpty())
        rc = sqlite3_key(src, sourceKey.constData(), int(sourceKey.size()));
    // A wrong key or a damaged copy must fail here, before a page of the target changes.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(src, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwDb(src, rc);
    sqlite3_backup* b = sqlite3_backup_init(target.Handle(), "main", src, "main");
    if (!b)
        throwDb(target.Handle(), sqlite3_errcode(target.Handle()));
    // Each busy step has waited the target's busy time-out already.
    int busy = 0;
    do {
        // -1 copies every page in one step, replacing the target's main database.
        rc = sqlite3_backup_step(b, -1);
    } while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < 10);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw TDbError(errText(target.Handle(), rc), rc & 0xff, rc);
}

bool IsPlainSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // False when the file can't be opened, holds fewer than 16 bytes, or starts with anything
    // other than the standard SQLite header.
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace kres::db
