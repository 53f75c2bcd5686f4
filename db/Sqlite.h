#pragma once
// Small RAII layer over the SQLCipher C API. Every database helper of the
// program sits on these classes; nothing else includes sqlite3.h.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// An error reported by the database engine.
class TDbError : public std::runtime_error
{
public:
    TDbError(const QString& message, int code, int extendedCode, const QString& sql = {});
    QString Message() const { return m_message; }
    int Code() const { return m_code; }
    int ExtendedCode() const { return m_extended; }
    QString Sql() const { return m_sql; }
    static QString ClassName() { return QStringLiteral("TDbError"); }

private:
    QString m_message;
    int m_code;
    int m_extended;
    QString m_sql;
};

struct TConnectionParams
{
    QString database;
    QByteArray key; // empty: a plain database (tests of foreign files only)
    int busyTimeoutMs = 3000;
    QString journalMode = QStringLiteral("WAL");
    QString synchronous = QStringLiteral("NORMAL");
    bool create = false; // create the file when missing
    bool readOnly = false;
};

class TDbConnection
{
public:
    TDbConnection() = default;
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Opens, keys and checks the key by reading the schema; throws TDbError.
    void Open(const TConnectionParams& params);
    void Close() noexcept;
    bool IsOpen() const { return m_db != nullptr; }
    // True after Open threw, until the next Open or Close.
    bool OpenFailed() const { return m_openFailed; }
    const TConnectionParams& Params() const { return m_params; }
    sqlite3* Handle() const { return m_db; }

    // Executes every statement of `sql` in order; throws on the first failure.
    void Exec(const QString& sql);
    bool InTransaction() const;
    // True while a TDbTransaction on this connection is neither committed nor rolled back.
    bool HasOpenGuard() const { return m_openGuards > 0; }
    qint64 LastInsertRowId() const;
    int Changes() const;

    // Column names of a table (empty when it does not exist).
    QStringList TableColumns(const QString& table);
    bool HasColumn(const QString& table, const QString& column);

private:
    friend class TDbTransaction;
    sqlite3* m_db = nullptr;
    TConnectionParams m_params;
    int m_openGuards = 0; // TDbTransaction objects not yet committed or rolled back
    bool m_openFailed = false;
};

// A prepared statement with named (":name") or positional binding.
class TDbStatement
{
public:
    TDbStatement(TDbConnection& conn, const QString& sql);
    ~TDbStatement();
    TDbStatement(const TDbStatement&) = delete;
    TDbStatement& operator=(const TDbStatement&) = delete;

    TDbStatement& Bind(int index, const QVariant& value);           // 1-based
    TDbStatement& Bind(const QString& name, const QVariant& value); // ":name" or "name"
    TDbStatement& BindNull(int index);
    void ClearBindings();
    int ParameterCount() const;

    // Steps once: true while a row is available.
    bool Step();
    // Runs to completion (for statements without rows).
    void Execute();
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int i) const;
    int ColumnIndex(const QString& name) const; // -1 when missing
    bool IsNull(int i) const;
    QString Text(int i) const;
    QString Text(const QString& name) const;
    qint64 Int(int i) const;
    qint64 Int(const QString& name) const;
    double Double(int i) const;
    QByteArray Blob(int i) const;
    QVariant Value(int i) const;

private:
    [[noreturn]] void Fail(int rc) const;
    TDbConnection& m_conn;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

// Begins on construction, rolls back on destruction unless committed.
// On a connection already inside a transaction it joins it through a
// savepoint: Commit keeps this part for the enclosing transaction to commit,
// a rollback undoes this part alone. Joining fails when the enclosing
// transaction of another guard was already undone by the engine, so that
// later work never runs outside the batch it was meant for.
class TDbTransaction
{
public:
    explicit TDbTransaction(TDbConnection& conn, bool immediate = true);
    ~TDbTransaction();
    void Commit();
    void Rollback() noexcept;
    bool Nested() const { return !m_savepoint.isEmpty(); }

private:
    void finish() noexcept;

    TDbConnection& m_conn;
    QString m_savepoint;
    bool m_active = false;
};

// Result of running a multi-statement script.
struct TScriptResult
{
    int executed = 0;
    int failed = 0;
    QStringList errors;
};

namespace kres::db {

// Splits a script into complete statements (quotes, comments and triggers aware).
QStringList SplitStatements(const QString& script);

// Runs every statement of `script` in order; blanks and comments anywhere are
// fine. Throws TDbError on the first failure, carrying that statement.
void ExecScript(TDbConnection& conn, const QString& script);

// True for errors about the database file rather than the statement: a new
// connection may succeed where this one cannot go on (a removable or network
// drive that went away and came back).
bool IsConnectionLost(const TDbError& e);

// Runs each statement; failures are counted and the run continues. With
// `transaction` the whole run commits only when nothing failed.
TScriptResult RunScript(TDbConnection& conn, const QString& script, bool transaction = true);

// The one quoting helper for SQL text that must carry values as literals:
// NULL for a null value, else the text in single quotes with quotes doubled.
// NUL characters cannot live inside an SQLite text literal and are dropped.
QString Quote(const QString& value);
QString QuoteOrNull(const QString& value); // NULL for empty text

// "yyyy-MM-dd hh:mm:ss", the date format of the database.
QString DateTimeText(const QDateTime& dt);

// Copies the whole database to `targetPath` with the online backup interface;
// the copy is keyed with `targetKey`.
void OnlineBackup(TDbConnection& source, const QString& targetPath, const QByteArray& targetKey);

// Replaces the whole content of the database open on `target` by that of
// the file at `sourcePath` (keyed with `sourceKey`) through the online backup
// interface. The file stays the same: its log, its locks and the connections
// of other threads and processes remain valid, and they see the restored
// content like any other commit.
void RestoreFromFile(TDbConnection& target, const QString& sourcePath, const QByteArray& sourceKey);

// True when the file at `path` starts with the plain SQLite header.
bool IsPlainSqliteFile(const QString& path);

} // namespace kres::db
