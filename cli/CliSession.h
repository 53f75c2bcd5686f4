#pragma once
// What every command of kresvolin-cli shares: the installation's application
// data and database opened as the program opens them, the login of the login
// dialog, and the output (lines for people, one JSON object with --json).
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextStream;
class TDatModule;
class TSqlDataModule;
struct TPlatformFolders;

namespace kres::cli {

// The exit codes, as --help lists them.
enum TKod
{
    kHotovo = 0,
    kPouziti = 1,
    kKontroly = 2,
    kServer = 3,
    kDatabaze = 4,
};

// Where a command reports. Results go to standard output, errors and
// progress to standard error; with --json the results and errors are also
// gathered into one object printed at the end.
class TCliVystup
{
public:
    explicit TCliVystup(bool json = false);
    virtual ~TCliVystup() = default;

    bool Json() const { return m_json; }
    // A line of the result (human output only).
    void Radek(const QString& text);
    // A failure or a refused item: one line on standard error, and in "errors".
    void Chyba(const QString& text);
    // A note that is no failure (a warning of the login, an information box).
    void Poznamka(const QString& text);
    // A member of the JSON result.
    void Hodnota(const QString& key, const QJsonValue& value);
    // Progress on standard error, only when it is a terminal; `hotovo` of `celkem`.
    void Prubeh(const QString& co, qint64 hotovo, qint64 celkem);
    // Ends the command: prints the JSON object (with "exitCode") and returns `kod`.
    int Konec(int kod);

    const QStringList& Chyby() const { return m_chyby; }
    const QStringList& Poznamky() const { return m_poznamky; }
    const QJsonObject& Vysledek() const { return m_vysledek; }

protected:
    // Tests capture the streams.
    virtual void Ven(const QString& line);
    virtual void Err(const QString& line);
    virtual bool Terminal() const;

private:
    bool m_json = false;
    bool m_prubehVypsan = false;
    QStringList m_chyby;
    QStringList m_poznamky;
    QJsonObject m_vysledek;
};

// The global options of every command.
struct TCliPrihlaseni
{
    QString appDir; // the program folder (default: this program's folder)
    QString user;   // --user
    bool passwordStdin = false;
};

// The environment variable the password may come in (read once, then removed).
inline constexpr const char* kPasswordEnv = "KRESVOLIN_PASSWORD";

// The installation and the logged-in user for one command.
class TCliSession
{
public:
    explicit TCliSession(TCliVystup& out);
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    // Opens the application data, the log and the database of the
    // installation, as the program does before its login dialog. An exit
    // code; kHotovo when open.
    int Otevri(const TCliPrihlaseni& p);
    // The login of the login dialog (code lists and URL list first, then
    // online, else offline with the stored account). `heslo` is read from
    // standard input or the environment when empty.
    int Prihlas(const TCliPrihlaseni& p, QString heslo = {});
    // Whether a request may go to the server now; says why not.
    int Online();

    TDatModule& dm() { return *m_dm; }
    TSqlDataModule& sql() { return *m_sql; }
    TCliVystup& out() { return m_out; }

    // The password from standard input (one line) or the environment;
    // empty with `chyba` when there is none.
    static QString NactiHeslo(bool stdinHeslo, QString& chyba);

private:
    TCliVystup& m_out;
    std::unique_ptr<TDatModule> m_dm;
    std::unique_ptr<TSqlDataModule> m_sql;
    bool m_logovani = false;
};

} // namespace kres::cli
