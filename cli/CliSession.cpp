/*
 * Sends human-readable lines to standard output, and errors, notes and progress to standard error,
 * while TCliVystup collects the errors, the notes and the result members so that Konec can print
 * one compact JSON object when --json is on. TCliSession prepares a command in a fixed order.
 * Otevri builds the data module, starts logging, sets the CA bundle and opens the database,
 * refusing any version mismatch. Prihlas then runs the login thread under a local event loop, and
 * Online is asked only before server requests. The destructor waits for the login thread, then
 * releases the database before the data module, and shuts logging down only if Otevri started it.
 */
#include "cli/CliSession.h"

#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/OnlineLogin.h"
#include "core/Options.h"
#include "core/Termination.h"
#include "db/SqlDataModule.h"
#include "db/Upgrade.h"
#include "server/CommonHttp.h"
#include "server/LoginThread.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace kres::cli {

TCliVystup::TCliVystup(bool json) : m_json(json) {}

void TCliVystup::Ven(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TCliVystup::Err(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool TCliVystup::Terminal() const
{
    return isatty(fileno(stderr)) == 1;
}

void TCliVystup::Radek(const QString& text)
{
    if (!m_json)
        Ven(text);
}

void TCliVystup::Chyba(const QString& text)
{
    // A progress line is written with "\r" and no newline, so it still occupies the terminal line;
    // an empty line ends it first, so the error starts on a line of its own.
    if (m_prubehVypsan) {
        Err(QString());
        m_prubehVypsan = false;
    }
    m_chyby << text;
    Err(text);
}

void TCliVystup::Poznamka(const QString& text)
{
    m_poznamky << text;
    Err(text);
}

void TCliVystup::Hodnota(const QString& key, const QJsonValue& value)
{
    m_vysledek.insert(key, value);
}

void TCliVystup::Prubeh(const QString& co, qint64 hotovo, qint64 celkem)
{
    // When standard error is redirected, no progress is written, so logs do not fill with
    // carriage-return fragments. m_prubehVypsan also stays false, and Chyba and Konec add no blank
    // line.
    if (!Terminal())
        return;
    // Prubeh("items", 3, 10) writes "\ritems 3/10", and with celkem 0 it writes "\ritems 3". The
    // leading carriage return makes each call overwrite the previous one on the same line.
    const QString text = celkem > 0 ? QStringLiteral("\r%1 %2/%3").arg(co).arg(hotovo).arg(celkem)
                                    : QStringLiteral("\r%1 %2").arg(co).arg(hotovo);
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
    m_prubehVypsan = true;
}

int TCliVystup::Konec(int kod)
{
    // A pending SIGTERM overrides whatever code the command returned. The added error also puts
    // the reason into the JSON "errors".
    if (TTerminationWatch::Requested()) {
        Chyba(QStringLiteral("kresvolin-cli: ended by the signal SIGTERM"));
        kod = kTerminatedExitCode;
    }
    if (m_prubehVypsan) {
        Err(QString());
        m_prubehVypsan = false;
    }
    if (m_json) {
        // Works on a copy, so m_vysledek stays as it is. "exitCode" and "errors" are always
        // present, while "notes" appears only when a note was given. Keys inserted here replace
        // any member of the same name set through Hodnota.
        QJsonObject o = m_vysledek;
        o.insert(QStringLiteral("exitCode"), kod);
        o.insert(QStringLiteral("errors"), QJsonArray::fromStringList(m_chyby));
        if (!m_poznamky.isEmpty())
            o.insert(QStringLiteral("notes"), QJsonArray::fromStringList(m_poznamky));
        Ven(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    return kod;
}

TCliSession::TCliSession(TCliVystup& out) : m_out(out) {}

TCliSession::~TCliSession()
{
    // A login that has not ended uses both.
    TLoginThread::WaitForReleased();
    // m_sql was constructed from *m_dm, so it is released first. The login thread is waited for
    // before either is released.
    m_sql.reset();
    // If Otevri failed before creating the data module, m_dm is null and the SIGTERM note cannot
    // be logged.
    if (m_dm && TTerminationWatch::Requested())
        m_dm->Log(QStringLiteral("Program ukončen signálem SIGTERM"));
    m_dm.reset();
    if (m_logovani)
        ShutdownLogging();
}

int TCliSession::Otevri(const TCliPrihlaseni& p)
{
    TPlatformFolders folders = TPlatformFolders::FromSystem();
    if (!p.appDir.isEmpty()) {
        const QFileInfo dir(p.appDir);
        if (!dir.isDir()) {
            m_out.Chyba(QStringLiteral("--app-dir: no such folder: ") + p.appDir);
            return kPouziti;
        }
        // A relative --app-dir becomes absolute, and a '/' is appended to it.
        folders.appDir = QDir(dir.absoluteFilePath()).absolutePath() + u'/';
    }
    // The installation's program, not this one: an upgrade backs up that file.
    folders.exeName = QStringLiteral("Kresvolin");
    m_dm = std::make_unique<TDatModule>(folders);
    SetLogsFolder(m_dm->LogsDir());
    InitLogging();
    m_logovani = true;
    m_dm->Log(QStringLiteral("Spuštěn program kresvolin-cli %1").arg(kres::app::Version()));

    // An empty or missing ca_bundle option leaves the HTTP default as it is.
    const QString caBundle = m_dm->xmloptions().ReadValue(QStringLiteral("ca_bundle"), QString());
    if (!caBundle.isEmpty())
        TCommonHttp::SetDefaultCaBundle(caBundle);

    // A TDbError from either the construction or the settings load ends the command with
    // kDatabaze, naming the database path in native separators.
    try {
        m_sql = std::make_unique<TSqlDataModule>(*m_dm);
        m_sql->nactiNastaveni();
    } catch (const TDbError& e) {
        m_out.Chyba(QStringLiteral("Databázi programu se nepodařilo otevřít. ") + e.Message() +
                    QStringLiteral(" (") + QDir::toNativeSeparators(m_dm->DbPath()) + u')');
        return kDatabaze;
    }
    // The stored version uses '_' where kVersionApl uses '.', so "3_2" is compared as "3.2". A
    // database that is older or newer both refuse the command; only the message differs.
    const QString versionText = m_sql->GetVersionDB();
    QString version = versionText;
    version.replace(u'_', u'.');
    if (version != QLatin1String(kVersionApl)) {
        // The upgrade backs up and rewrites the database with its own dialog;
        // a script must not do that behind the user's back.
        if (TUpgradeDB::IsNewerThanProgram(versionText))
            m_out.Chyba(TUpgradeDB::NewerDatabaseMessage(versionText));
        else
            m_out.Chyba(
                QStringLiteral("The database (version %1) must first be upgraded: start Kresvolin once.")
                    .arg(version));
        return kDatabaze;
    }
    return kHotovo;
}

QString TCliSession::NactiHeslo(bool stdinHeslo, QString& chyba)
{
    QString heslo;
    if (stdinHeslo) {
        std::string line;
        // getline sets failbit only when it extracts nothing, so a final line without a newline is
        // still read. An empty first line succeeds here and then fails below at the generic "No
        // password" check.
        if (!std::getline(std::cin, line) && line.empty()) {
            chyba = QStringLiteral("--password-stdin: no password on standard input");
            return {};
        }
        // Strips the carriage return of a CRLF line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        heslo = QString::fromStdString(line);
    } else {
        heslo = qEnvironmentVariable(kPasswordEnv);
    }
    // Programs this one starts need not see it.
    qunsetenv(kPasswordEnv);
    if (heslo.isEmpty())
        chyba = QStringLiteral("No password: give it on standard input with --password-stdin, or in %1")
                    .arg(QLatin1String(kPasswordEnv));
    return heslo;
}

int TCliSession::Prihlas(const TCliPrihlaseni& p, QString heslo)
{
    if (p.user.trimmed().isEmpty()) {
        m_out.Chyba(QStringLiteral("--user is required"));
        return kPouziti;
    }
    // A password passed in by the caller skips both sources.
    if (heslo.isEmpty()) {
        QString chyba;
        heslo = NactiHeslo(p.passwordStdin, chyba);
        if (heslo.isEmpty()) {
            m_out.Chyba(chyba);
            return kPouziti;
        }
    }
    // The thread gets an HTTP client of its own, and the refresh of the code lists is turned on.
    TLoginThread thread(std::make_unique<TCommonHttp>(), *m_dm, *m_sql, p.user, heslo);
    thread.SetRefreshCodeLists(true);
    QString vysledek;
    QString chyba;
    bool hotovo = false;
    QEventLoop loop;
    // The Message signal carries the result text and the error. The lambda records both and ends
    // the loop.
    QObject::connect(&thread, &TLoginThread::Message, &loop, [&](const QString& s, const QString& e) {
        vysledek = s;
        chyba = e;
        hotovo = true;
        loop.quit();
    });
    thread.start();
    if (!hotovo)
        loop.exec();
    // The loop also ends on SIGTERM, with the login still under way.
    if (!hotovo)
        thread.Abort();
    // The lambda captures locals by reference, so the thread must have ended before they go out of
    // scope.
    thread.wait();
    // Success needs both an empty error and the result exactly "OK". Any other result with no
    // error text is reported as kBadAnswer.
    if (!chyba.isEmpty() || vysledek != QLatin1String("OK")) {
        m_out.Chyba(chyba.isEmpty() ? TLoginThread::kBadAnswer : chyba);
        // A refusal of the account is a failed check; anything else is the server's or the network's.
        const bool odmitnuto = chyba == TLoginThread::kWrongCredentials || chyba == TLoginThread::kNoAccess;
        return odmitnuto ? kKontroly : kServer;
    }
    // What the main window reads once it opens after the login: the postage types of the code list.
    m_sql->naplnVyplatne();
    // An offline login still counts as a success; it only adds a note.
    if (m_dm->IsOfflineMode())
        m_out.Poznamka(QStringLiteral("Nepodařilo se připojit k serveru, jste připojeni v offline režimu."));
    return kHotovo;
}

int TCliSession::Online()
{
    // Both a refused offline state and no connection map to kServer.
    switch (OnlineLogin(*m_dm, nullptr)) {
    case TOnlineLogin::NotLoggedIn:
        m_out.Chyba(TLoginThread::kOfflineRefused);
        return kServer;
    case TOnlineLogin::Offline:
        m_out.Chyba(QStringLiteral("Nelze se připojit do Internetu."));
        return kServer;
    case TOnlineLogin::Online:
        break;
    }
    return kHotovo;
}

} // namespace kres::cli
