// No secret leaves the program: a user logs in through a proxy with its own
// password, the program fails, and neither the diagnostic package, nor the
// error report, nor its mail, nor any log holds the password, the proxy
// password, the configured database key or the default key, in any form a
// JSON, URL or XML writer gives it.
#include "core/AppInfo.h"
#include "diagnostics/DiagPackage.h"
#include "diagnostics/ErrorReport.h"
#include "diagnostics/views/ExceptionDialogMail.h"
#include "server/CommonHttp.h"
#include "server/LoginThread.h"
#include "tests/db/DbFixture.h"
#include "tests/diagnostics/DiagTestSupport.h"
#include "tests/server/support/StandinProcess.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScopeGuard>

#include <stdexcept>

using namespace kres::diag;
using namespace kres::test;

namespace {

const QString kUser = QStringLiteral("tajny");
const QString kProxyUser = QStringLiteral("proxyuser");
const QString kDbKey = QStringLiteral("Klic-Databaze-9134");

struct TPasswords
{
    const char* name;
    QString user;
    QString proxy;
};

// Each character that a JSON, URL or XML writer has to escape.
const TPasswords kPasswords[] = {
    {"plain", QStringLiteral("Heslo-Uzivatele-5521"), QStringLiteral("Proxy-Tajemstvi-3307")},
    {"quotes and backslashes", QStringLiteral(R"(He"slo\Uziv"at\)"), QStringLiteral(R"(\"Proxy\"Taj")")},
    {"markup", QStringLiteral("<Heslo&amp;Uziv>"), QStringLiteral("Proxy<&>'Taj")},
    {"percent, plus and blanks", QStringLiteral("Hes%20lo+a b%2B"), QStringLiteral("Pro%xy + taj")},
    {"letters beyond ASCII", QStringLiteral("Heslo žluťoučký kůň"), QStringLiteral("Próxy Tajemství ÆØ")},
};

QString MailBody(const QString& link)
{
    return QUrl::fromPercentEncoding(link.mid(link.indexOf(QLatin1String("&body=")) + 6).toUtf8());
}

QJsonObject ParseObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return o;
}

void NeitherPackageNorReportNorMailNorLogHolds(const TPasswords& passwords)
{
    const QString& password = passwords.user;
    const QString& proxyPass = passwords.proxy;
    // An account with its own password on the stand-in, which also acts as the proxy.
    QTemporaryDir dir;
    const QString accounts = dir.filePath(QStringLiteral("accounts.json"));
    WriteFile(accounts, QJsonDocument(QJsonArray{QJsonObject{{"user", kUser},
                                                             {"password", password},
                                                             {"jmeno", "Jana"},
                                                             {"prijmeni", "Tajná"},
                                                             {"kodzak", "12345"},
                                                             {"idregistrace", "678"},
                                                             {"typzak", "1"},
                                                             {"spojcislo", "1"},
                                                             {"opravneni", "11111111"}}})
                            .toJson());
    TStandinProcess standin;
    ASSERT_TRUE(standin.Start({QStringLiteral("--accounts"), accounts})) << standin.Output().toStdString();
    ASSERT_TRUE(standin.SetProxyCredentials(kProxyUser, proxyPass));
    // The stand-in proxies absolute-form requests only (no tunnel), so the
    // proxy password can travel on this path over plain http alone.
    TCommonHttp::SetAllowPlainHttpForTests(true);
    const auto plainHttpOff = qScopeGuard([] { TCommonHttp::SetAllowPlainHttpForTests(false); });

    // The installation's database is keyed with a key of its own setting.
    TempInstall inst;
    {
        TSqlDataModule plain(*inst.dm);
        plain.FDCon().Exec(QStringLiteral("PRAGMA rekey = '%1';").arg(kDbKey));
    }
    WriteFile(inst.dm->ProgDataDir() + QStringLiteral("Kresvolin.ini"),
              "[database]\nkey=" + kDbKey.toUtf8() + "\n");
    TSqlDataModule& db = inst.Open();
    // The server is reached through the proxy only: its name does not resolve.
    ASSERT_EQ(
        db.zapisDoDB(QStringLiteral("UPDATE nastaveni SET urlseznam = :u, proxy = 1, proxy_ie = 0, "
                                    "proxy_adresa = '127.0.0.1', proxy_port = :p, proxy_uzivatel = :pu, "
                                    "proxy_heslo = :ph"),
                     {{"u", "http://operator.invalid/urlseznam"},
                      {"p", standin.HttpPort()},
                      {"pu", kProxyUser},
                      {"ph", proxyPass}}),
        0);
    db.nactiNastaveni();
    ASSERT_EQ(inst.dm->dataNastaveni.ProxyPass, proxyPass);

    // Log in with the known password.
    QString outcome, error;
    bool finished = false;
    auto* login = new TLoginThread(std::make_unique<TCommonHttp>(), *inst.dm, db, kUser, password);
    login->SetAutoDelete(true);
    QObject::connect(login, &TLoginThread::Message, [&](const QString& s, const QString& e) {
        outcome = s;
        error = e;
    });
    QObject::connect(login, &QThread::finished, [&] { finished = true; });
    login->start();
    ASSERT_TRUE(WaitFor([&] { return finished; }, 20000));
    ASSERT_EQ(outcome, QStringLiteral("OK")) << error.toStdString();
    ASSERT_EQ(QString(inst.dm->dataApl.Passwd), password);
    ASSERT_EQ(standin.Requests(QStringLiteral("login")).size(), 1);

    // The program fails: a database error, an error nobody handled whose
    // text carries both passwords, and careless lines in the logs.
    SetErrorFolder(inst.dm->LogsDir());
    EXPECT_EQ(db.zapisDoDB(QStringList{QStringLiteral("INSERT INTO nikde VALUES ('%1')").arg(password)}), -1);
    GetLog().Error(kres::logtags::BRELK, QStringLiteral("přihlášení %1/%2").arg(kUser, password));
    inst.dm->Log(QStringLiteral("klíč databáze %1, proxy %2").arg(kDbKey, proxyPass));
    TErrorInfo failure;
    try {
        throw std::runtime_error(QStringLiteral("Proxy %1:%2 odmítla spojení uživatele %3/%4")
                                     .arg(kProxyUser, proxyPass, kUser, password)
                                     .toStdString());
    } catch (...) {
        failure = CaptureCurrentError();
    }
    RecordError(failure, QStringLiteral("Neošetřená chyba"));

    // The error report as the dialog shows it, and the support mail.
    TExceptionDialogMail dlg;
    dlg.Prepare(failure, ActiveControlsHierarchy(nullptr));
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.ReportReady(); }));
    const QString report = dlg.ReportAsText();
    EXPECT_TRUE(report.contains(QStringLiteral("odmítla spojení"))) << "the report itself is there";
    const QString mail = MailBody(ErrorMailLink(*inst.dm, kres::app::ErrorReportSubject()));
    EXPECT_TRUE(mail.contains(QStringLiteral("Neošetřená chyba"))) << mail.toStdString();

    // The package with every part it can hold.
    WriteFile(inst.dm->LogsDir() + QStringLiteral("config_sanitized.json"),
              ConfigSanitizedJson(CollectConfigSanitized(*inst.dm, db)).toUtf8());
    GetLog().Flush();
    TDiagContextOptions options;
    options.IncludeLastError = true;
    options.IncludeConfigSanitized = true;
    options.MaxBytes = kDiagMaxBytes;
    options.UserNote = QStringLiteral("Po přihlášení heslem %1 přes proxy s heslem %2 program spadl.")
                           .arg(password, proxyPass);
    const TDiagPackage package =
        BuildDiagPackage(CollectMetaInput(*inst.dm), drLast7d, options, QString::fromLatin1(kDiagSchemaId),
                         inst.dm->TmpDir() + QStringLiteral("KresvolinDiag"), CollectSecrets(*inst.dm));
    const auto zip = ReadZip(package.ZipPath);
    ASSERT_TRUE(zip.contains("context/last_error.json"));
    ASSERT_TRUE(zip.contains("context/config_sanitized.json"));
    ASSERT_TRUE(zip.contains("logs/debug.log"));
    ASSERT_FALSE(zip.keys().filter(QStringLiteral(".SQL.log")).isEmpty());

    // Everything that could leave the program.
    QMap<QString, QByteArray> places;
    for (auto it = zip.cbegin(); it != zip.cend(); ++it)
        places.insert(QStringLiteral("zip:") + it.key(), it.value());
    places.insert(QStringLiteral("report"), report.toUtf8());
    places.insert(QStringLiteral("mail"), mail.toUtf8());
    GetLog().Flush();
    QDirIterator logs(inst.dm->LogsDir(), QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        const QString file = logs.next();
        places.insert(QStringLiteral("file:") + file, ReadFile(file));
    }
    ASSERT_GE(places.size(), 10);
    EXPECT_TRUE(places.value("zip:logs/debug.log").contains("klíč databáze ********"))
        << "the careless line is there, masked";

    // The note and the error are there, masked, and still parse.
    EXPECT_EQ(ParseObject(places.value("zip:meta.json"))["userNote"].toString(),
              QStringLiteral("Po přihlášení heslem ******** přes proxy s heslem ******** program spadl."));
    EXPECT_EQ(ParseObject(places.value("zip:context/last_error.json"))["exceptionMessage"].toString(),
              QStringLiteral("Proxy proxyuser:******** odmítla spojení uživatele tajny/********"));

    QList<QByteArray> forms;
    for (const QString& secret :
         {password, proxyPass, kDbKey, QString::fromUtf8(TSqlDataModule::DefaultKey())})
        forms << WrittenForms(secret);
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        for (const QByteArray& form : std::as_const(forms))
            EXPECT_FALSE(it.value().contains(form)) << form.toStdString() << " in " << it.key().toStdString();
}

} // namespace

TEST(Secrets, NeitherPackageNorReportNorMailNorLogHoldsOne)
{
    for (const TPasswords& passwords : kPasswords) {
        SCOPED_TRACE(passwords.name);
        NeitherPackageNorReportNorMailNorLogHolds(passwords);
        kres::log::ClearSecrets();
    }
}
