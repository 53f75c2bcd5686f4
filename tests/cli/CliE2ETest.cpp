// kresvolin-cli against the stand-in, as a script runs it: log in, import
// addresses, add letters from a CSV file and a folder of PDFs, price, send,
// export the overview, download a receipt, cancel a letter. The same work is
// then done through the windows on a second installation, and both databases
// must hold the same rows.
#include "addresses/views/AddressEnv.h"
#include "addresses/views/ImportAdres.h"
#include "cli/KresCli.h"
#include "core/Options.h"
#include "core/Termination.h"
#include "letters/BrelkStorno.h"
#include "letters/views/Kosik.h"
#include "server/CommonHttp.h"
#include "server/LoginThread.h"
#include "tests/cli/CliFormDriver.h"
#include "tests/db/DbFixture.h"
#include "tests/letters/LettersFixtures.h"
#include "tests/server/support/StandinProcess.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

using namespace kres::cli;
using namespace kres::test;
using kres::test::cli::PresFormular;
using kres::test::letters::TPdfSpec;
using kres::test::letters::WritePdf;

namespace {

// The account name and password shared by the accounts file, the environment of each run and the
// checks that the password appears in no output or log.
const QString kUser = QStringLiteral("skript");
const QString kHeslo = QStringLiteral("Tajne-Heslo-7391");

// A portable installation of layout 1_90 pointed at a stand-in.
struct TInstalace
{
    // Builds a portable installation in its own temporary folder. It copies the layout 1_90
    // database and makes it readable and writable by the owner, adds the letter template, points
    // the urlseznam setting at this server's URL list, and saves the server's CA file as the
    // ca_bundle option.
    explicit TInstalace(const TStandinProcess& standin)
    {
        app = dir.filePath(QStringLiteral("app")) + u'/';
        QDir().mkpath(app + QStringLiteral("template"));
        QFile::copy(LayoutFile(QStringLiteral("1_90")), app + QStringLiteral("Kresvolin.sdb"));
        QFile::setPermissions(app + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);
        QFile::copy(QStringLiteral(KRES_TEMPLATE_DIR "/VelmoraNew.xml"),
                    app + QStringLiteral("template/VelmoraNew.xml"));
        TDbConnection conn;
        // The database is opened with TSqlDataModule::DefaultKey(), which is the same key Rows
        // uses later.
        conn.Open({app + QStringLiteral("Kresvolin.sdb"), TSqlDataModule::DefaultKey()});
        TDbStatement st(conn, QStringLiteral("UPDATE nastaveni SET urlseznam = :u"));
        st.Bind(QStringLiteral(":u"), standin.UrlList(true)).Execute();
        TOptions options(app + QStringLiteral("Kresvolin.xml"));
        options.WriteValue(QStringLiteral("ca_bundle"), TStandinProcess::CaFile());
        options.Save(false);
    }
    // Opens a new connection on each call, so it reads whatever another process has written by
    // then. Each result row becomes a map from column name to value, in step order.
    QList<QVariantMap> Rows(const QString& sql)
    {
        TDbConnection conn;
        conn.Open({app + QStringLiteral("Kresvolin.sdb"), TSqlDataModule::DefaultKey()});
        QList<QVariantMap> out;
        TDbStatement st(conn, sql);
        while (st.Step()) {
            QVariantMap m;
            for (int i = 0; i < st.ColumnCount(); ++i)
                m.insert(st.ColumnName(i), st.Value(i));
            out << m;
        }
        return out;
    }
    // Owns the installation's files; app is the folder path ending in a slash, so file names can
    // be appended directly.
    QTemporaryDir dir;
    QString app;
};

// The result of one program run: kod stays -1 unless the process ended normally.
struct TBeh
{
    int kod = -1;
    QString out;
    QString err;
};

// Runs the command-line program on an installation. The password goes into the environment unless
// the arguments ask for --password-stdin. --app-dir and --user are always appended. Standard input
// is always closed, so a program that reads it gets end of input. The run may take up to 180
// seconds.
TBeh Cli(const TInstalace& in, const QStringList& args, const QByteArray& vstup = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!args.contains(QStringLiteral("--password-stdin")))
        env.insert(QString::fromLatin1(kPasswordEnv), kHeslo);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KRES_CLI_PATH),
            args + QStringList{QStringLiteral("--app-dir"), in.app, QStringLiteral("--user"), kUser});
    EXPECT_TRUE(p.waitForStarted());
    if (!vstup.isEmpty())
        p.write(vstup);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(180000)) << args.join(u' ').toStdString();
    // A crashed process reports -1 instead of an exit code that carries no meaning.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Lets a failed expectation print the whole run with << b: exit code, standard output and standard
// error.
std::ostream& operator<<(std::ostream& os, const TBeh& b)
{
    return os << "exit " << b.kod << "\nstdout:\n"
              << b.out.toStdString() << "\nstderr:\n"
              << b.err.toStdString();
}

// The letters of the CSV file as the test writes them, one TCliDopis each.
struct TRadek
{
    // One name, or several joined by '|', which the windows part later splits back into separate
    // files.
    QString pdf; // the "pdf" column
    // Non-zero means the letter refers to an imported address; zero means the inline adresat
    // fields are used instead.
    qint64 adresatId = 0;
    TAdresaPole adresat;
};

// Removes the given columns from every row. Missing columns are ignored, so one list can serve
// tables that lack some of them.
void Vynech(QList<QVariantMap>& rows, const QStringList& sloupce)
{
    for (QVariantMap& r : rows)
        for (const QString& s : sloupce)
            r.remove(s);
}

} // namespace

class CliE2E : public ::testing::Test
{
protected:
    // Both servers share one accounts file holding the single script account. Each server must
    // start, or the test stops and prints the server's output.
    void SetUp() override
    {
        const QString accounts = dir.filePath(QStringLiteral("accounts.json"));
        WriteFile(
            accounts,
            QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("user"), kUser},
                                                 {QStringLiteral("password"), kHeslo},
                                                 {QStringLiteral("jmeno"), QStringLiteral("Jana")},
                                                 {QStringLiteral("prijmeni"), QStringLiteral("Skriptová")},
                                                 {QStringLiteral("opravneni"), QStringLiteral("10000100")}}})
                .toJson());
        for (TStandinProcess* s : {&standinCli, &standinOkna})
            ASSERT_TRUE(s->Start({QStringLiteral("--accounts"), accounts})) << s->Output().toStdString();
    }
    void TearDown() override
    {
        // Waits for any login thread to release before the next test. The default CA bundle set by
        // the windows part is reset so it does not leak into other tests.
        TLoginThread::WaitForReleased();
        TCommonHttp::SetDefaultCaBundle({});
    }

    QTemporaryDir dir;
    TStandinProcess standinCli;
    TStandinProcess standinOkna;
};

TEST_F(CliE2E, AScriptDoesTheWindowsWorkAndLeavesTheSameRows)
{
    TInstalace cli(standinCli);
    const QString pdfDir = dir.filePath(QStringLiteral("pdf"));
    QDir().mkpath(pdfDir);

    // ---- the password stays out of the argument vector while the program runs
    {
        // Reads the child's /proc cmdline while it waits on standard input, to show that the
        // password is passed only through the pipe.
        QProcess p;
        p.start(QStringLiteral(KRES_CLI_PATH),
                {QStringLiteral("login"), QStringLiteral("--password-stdin"), QStringLiteral("--app-dir"),
                 cli.app, QStringLiteral("--user"), kUser});
        ASSERT_TRUE(p.waitForStarted());
        // The child may still show the test's own arguments until its exec is through.
        QByteArray argv;
        bool opened = true;
        // Retries until the child's own arguments appear or the file can no longer be opened. If
        // it cannot be opened, the process is gone and the check fails at the next assertion.
        WaitFor(
            [&] {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
                opened = cmdline.open(QIODevice::ReadOnly);
                argv = cmdline.readAll();
                return !opened || argv.contains("--password-stdin");
            },
            10000);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(argv.contains("--password-stdin"));
        EXPECT_FALSE(argv.contains(kHeslo.toUtf8()));
        // The password is written only after the argument vector has been checked, so the program
        // is still waiting for it while its argv is read.
        p.write(kHeslo.toUtf8() + '\n');
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().startsWith("Přihlášen: Jana Skriptová"));
    }
    QList<TBeh> behy;
    // Records every run so that its output can be searched for the password at the end.
    auto spust = [&](const QStringList& args, const QByteArray& vstup = {}) {
        behy << Cli(cli, args, vstup);
        return behy.last();
    };
    {
        const TBeh b = spust({QStringLiteral("login")});
        EXPECT_EQ(b.kod, 0) << b;
    }
    {
        // A wrong password is a refused check, said in the dialog's words.
        QProcess p;
        // Uses a bad password through the environment: exit code 2 and the login dialog's own
        // wrong-credentials text must come back on standard error.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kPasswordEnv), QStringLiteral("spatne-heslo"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KRES_CLI_PATH), {QStringLiteral("login"), QStringLiteral("--app-dir"), cli.app,
                                                QStringLiteral("--user"), kUser});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).trimmed(), TLoginThread::kWrongCredentials);
    }

    // ---- 1,000 addresses
    const QString adresy = dir.filePath(QStringLiteral("adresy.csv"));
    {
        QByteArray data;
        // 1,000 address lines with house numbers i % 300 + 1, which run from 1 to 300 (i = 1 gives
        // 2, i = 299 gives 300, i = 300 gives 1). The lines use CRLF endings.
        for (int i = 1; i <= 1000; ++i)
            data += QStringLiteral("Vážení;Firma %1 s.r.o.;Jan Novák %1;Dlouhá;%2;;Praha;11000;\r\n")
                        .arg(i)
                        .arg(i % 300 + 1)
                        .toUtf8();
        WriteFile(adresy, data);
    }
    {
        // The import's JSON summary must count all 1,000 rows as inserted.
        const TBeh b =
            spust({QStringLiteral("addresses"), QStringLiteral("import"), adresy, QStringLiteral("--json")});
        ASSERT_EQ(b.kod, 0) << b;
        const QJsonObject o = QJsonDocument::fromJson(b.out.toUtf8()).object();
        EXPECT_EQ(o.value(QStringLiteral("inserted")).toInt(), 1000);
        EXPECT_EQ(o.value(QStringLiteral("exitCode")).toInt(), 0);
    }
    // The imported ids in ascending order; the even-numbered letters pick their recipients from
    // this list.
    const QList<QVariantMap> ids =
        cli.Rows(QStringLiteral("SELECT adresati_id AS id FROM adresati ORDER BY adresati_id"));
    ASSERT_EQ(ids.size(), 1000);

    // ---- the postage type the form offers first at home
    qint64 postovne = 0;
    {
        // Takes the first postage type from the JSON list and uses it for every letter, both here
        // and in the windows run.
        const TBeh b =
            spust({QStringLiteral("letters"), QStringLiteral("postage"), QStringLiteral("--json")});
        ASSERT_EQ(b.kod, 0) << b;
        const QJsonArray a =
            QJsonDocument::fromJson(b.out.toUtf8()).object().value(QStringLiteral("postage")).toArray();
        ASSERT_FALSE(a.isEmpty()) << b;
        postovne = a.first().toObject().value(QStringLiteral("postage")).toInteger();
    }

    // ---- 50 letters: two in error, one with two files
    TPdfSpec letter;
    // A 612 by 792 page, listed as the second file of letter 17 so that this letter is refused.
    letter.width = 612;
    letter.height = 792;
    WritePdf(QDir(pdfDir).filePath(QStringLiteral("letter.pdf")), letter);
    QList<TRadek> radky;
    QByteArray csv =
        "pdf;recipient_id;salutation;company;person;street;house_no;orientation_no;town;postcode;country\r\n";
    for (int i = 1; i <= 50; ++i) {
        TPdfSpec s;
        // Page counts cycle through 1, 2 and 3 (i = 1 gives 2, i = 2 gives 3, i = 3 gives 1).
        s.pages = i % 3 + 1;
        // One name begins with a space, as a person may save it.
        const QString nazev = QStringLiteral("%1dopis%2.pdf")
                                  .arg(i == 3 ? QStringLiteral(" ") : QString())
                                  .arg(i, 2, 10, QLatin1Char('0'));
        WritePdf(QDir(pdfDir).filePath(nazev), s);
        TRadek r;
        r.pdf = nazev;
        // Letter 5 has two files; the second is letter 1's PDF.
        if (i == 5)
            r.pdf += QStringLiteral("|dopis01.pdf");
        if (i == 17)
            r.pdf += QStringLiteral("|letter.pdf");
        if (i % 2 == 0) {
            // Even letters use an imported address: i = 50 gives index 350, well inside the 1,000
            // ids.
            r.adresatId = ids[i * 7].value(QStringLiteral("id")).toLongLong();
        } else {
            // The company contains a semicolon, so the field must be quoted below or the CSV
            // columns would shift.
            r.adresat.firma = QStringLiteral("Odběratel %1; a syn").arg(i);
            r.adresat.ulice = QStringLiteral("Krátká");
            r.adresat.cp = QString::number(i);
            // Letter 33 has no town, which is the second refusal.
            r.adresat.obec = i == 33 ? QString() : QStringLiteral("Brno");
            r.adresat.psc = QStringLiteral("60200");
        }
        radky << r;
        const TAdresaPole& a = r.adresat;
        QStringList pole = {r.pdf,      r.adresatId ? QString::number(r.adresatId) : QString(),
                            a.osloveni, a.firma,
                            a.osoba,    a.ulice,
                            a.cp,       a.co,
                            a.obec,     a.psc,
                            a.iso};
        // Quotes only the fields that contain the separator; no field written here contains a
        // double quote.
        for (QString& p : pole)
            if (p.contains(u';'))
                p = u'"' + p + u'"';
        csv += pole.join(u';').toUtf8() + "\r\n";
    }
    const QString csvSoubor = dir.filePath(QStringLiteral("dopisy.csv"));
    WriteFile(csvSoubor, csv);
    const QStringList odesilatel = {QStringLiteral("--from-company"),  QStringLiteral("Alfa s.r.o."),
                                    QStringLiteral("--from-street"),   QStringLiteral("Nádražní"),
                                    QStringLiteral("--from-house-no"), QStringLiteral("7"),
                                    QStringLiteral("--from-town"),     QStringLiteral("Brno"),
                                    QStringLiteral("--from-postcode"), QStringLiteral("60200")};
    {
        const TBeh b = spust(QStringList{QStringLiteral("letters"), QStringLiteral("add-bulk"),
                                         QStringLiteral("--csv"), csvSoubor, QStringLiteral("--pdf-dir"),
                                         pdfDir, QStringLiteral("--postage"), QString::number(postovne)} +
                             odesilatel);
        EXPECT_EQ(b.kod, 2) << b;
        EXPECT_EQ(b.err.split(u'\n', Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("line 18: letter.pdf: ") + kres::letters::MsgNeniA4(),
                               QStringLiteral(
                                   "line 18: Musí být připojen PDF soubor a musí být tento soubor validní!"),
                               QStringLiteral("line 34: Musí být zadaná obec")}))
            << b;
        EXPECT_TRUE(b.out.contains(QStringLiteral("Přidáno do košíku: 48 z 50"))) << b;
    }
    // The 48 stored letters sit in the database with zpracovani 40, the value the checks test also
    // expects after a batch.
    EXPECT_EQ(cli.Rows(QStringLiteral("SELECT 1 FROM velmora WHERE zpracovani = 40")).size(), 48);

    // ---- price, a dry run, send
    {
        // Pricing must leave no letter with a total price of zero or less.
        const TBeh b = spust({QStringLiteral("basket"), QStringLiteral("price")});
        EXPECT_EQ(b.kod, 0) << b;
        EXPECT_TRUE(b.out.contains(QStringLiteral("Celková cena: "))) << b;
    }
    EXPECT_TRUE(cli.Rows(QStringLiteral("SELECT 1 FROM velmora WHERE cena_celkem <= 0")).isEmpty());
    {
        // The dry run must not change any letter's zpracovani.
        const TBeh b = spust({QStringLiteral("basket"), QStringLiteral("send"), QStringLiteral("--dry-run")});
        EXPECT_EQ(b.kod, 0) << b;
        EXPECT_EQ(cli.Rows(QStringLiteral("SELECT 1 FROM velmora WHERE zpracovani = 40")).size(), 48);
    }
    {
        // After the real send, all 48 letters move to zpracovani 50, and standard error stays
        // empty because the output is not a terminal.
        const TBeh b = spust({QStringLiteral("basket"), QStringLiteral("send")});
        EXPECT_EQ(b.kod, 0) << b;
        EXPECT_TRUE(b.out.contains(QStringLiteral("Odesláno: 48 z 48"))) << b;
        // Not a terminal: no progress on standard error.
        EXPECT_TRUE(b.err.isEmpty()) << b;
    }
    EXPECT_EQ(cli.Rows(QStringLiteral("SELECT 1 FROM velmora WHERE zpracovani = 50")).size(), 48);

    // ---- the overview, a receipt, a cancellation
    const QString json = dir.filePath(QStringLiteral("prehled.json"));
    QJsonArray prehled;
    {
        // The JSON overview covers a wide date range, so it lists every sent letter, each with a
        // 13-character posting number.
        const TBeh b =
            spust({QStringLiteral("overview"), QStringLiteral("export"), QStringLiteral("--from"),
                   QStringLiteral("2000-01-01"), QStringLiteral("--to"), QStringLiteral("2100-12-31"),
                   QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--output"), json});
        ASSERT_EQ(b.kod, 0) << b;
        prehled = QJsonDocument::fromJson(ReadFile(json)).array();
        ASSERT_EQ(prehled.size(), 48);
        for (const QJsonValue& v : prehled)
            EXPECT_EQ(v.toObject().value(QStringLiteral("postingNumber")).toString().size(), 13);
    }
    // The first letter is used for the receipt and the second for the cancellation.
    const QString cislo = prehled.at(0).toObject().value(QStringLiteral("postingNumber")).toString();
    const QString rusene = prehled.at(1).toObject().value(QStringLiteral("postingNumber")).toString();
    const QString listky = dir.filePath(QStringLiteral("listky"));
    QDir().mkpath(listky);
    {
        // Cancels the second letter by its posting number and expects the confirmation text on
        // standard output.
        const TBeh b = spust({QStringLiteral("cancel"), rusene});
        EXPECT_EQ(b.kod, 0) << b;
        EXPECT_EQ(b.out.trimmed(), QStringLiteral("Zásilka byla stornována"));
    }
    // The receipt exists once the letter is posted, hours later on the stand-in's clock.
    ASSERT_FALSE(
        standinCli.Control(QStringLiteral("clock"), QJsonObject{{QStringLiteral("advance"), 6 * 3600}})
            .isEmpty());
    {
        const TBeh b = spust({QStringLiteral("receipt"), listky, cislo});
        EXPECT_EQ(b.kod, 0) << b;
        // The receipt is saved under the posting number with a .pdf suffix and must be at least
        // 8,000 bytes.
        EXPECT_GE(QFileInfo(QDir(listky).filePath(cislo + QStringLiteral(".pdf"))).size(), 8000) << b;
    }
    // Keeps the cancelled letter's rowid as poradi, so the windows run can cancel the letter at
    // the same position.
    const QList<QVariantMap> zruseny =
        cli.Rows(QStringLiteral("SELECT rowid AS poradi, zpracovani FROM velmora WHERE podcislo = '") +
                 rusene + QStringLiteral("'"));
    ASSERT_EQ(zruseny.size(), 1);
    EXPECT_EQ(zruseny[0].value(QStringLiteral("zpracovani")).toInt(), 46);
    {
        // With no --output the CSV goes to standard output: a header plus 48 rows gives 49 lines,
        // and exactly one row contains ";Ano".
        const TBeh b =
            spust({QStringLiteral("overview"), QStringLiteral("export"), QStringLiteral("--from"),
                   QStringLiteral("2000-01-01"), QStringLiteral("--to"), QStringLiteral("2100-12-31"),
                   QStringLiteral("--format"), QStringLiteral("csv")});
        EXPECT_EQ(b.kod, 0) << b;
        const QStringList lines = b.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 49) << b;
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Datum podání;Datum odeslání;Číslo košíku;")));
        EXPECT_EQ(lines.filter(QStringLiteral(";Ano")).size(), 1);
    }

    {
        // One pass of the status synchronisation: this account has no conversion items due.
        const TBeh b = spust({QStringLiteral("sync"), QStringLiteral("--json")});
        EXPECT_EQ(b.kod, 0) << b;
        // toInt(-1) makes a missing "items" key fail the check instead of reading as 0.
        EXPECT_EQ(QJsonDocument::fromJson(b.out.toUtf8()).object().value(QStringLiteral("items")).toInt(-1),
                  0)
            << b;
    }

    // ---- the password: in no output and no log line
    for (const TBeh& b : std::as_const(behy)) {
        EXPECT_FALSE(b.out.contains(kHeslo));
        EXPECT_FALSE(b.err.contains(kHeslo));
    }
    int logu = 0;
    // Scans every file of the installation except the database. logu counts the .log files, so the
    // search cannot pass just because no log was written.
    for (QDirIterator it(cli.app, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        if (f.endsWith(QLatin1String(".sdb")))
            continue;
        logu += f.endsWith(QLatin1String(".log")) ? 1 : 0;
        EXPECT_FALSE(ReadFile(f).contains(kHeslo.toUtf8())) << f.toStdString();
    }
    EXPECT_GT(logu, 0);

    // ---- the same work through the windows
    TInstalace okna(standinOkna);
    TPlatformFolders f;
    f.appDir = okna.app;
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = okna.dir.filePath(QStringLiteral("roaming")) + u'/';
    f.localAppData = okna.dir.filePath(QStringLiteral("local")) + u'/';
    f.commonAppData = okna.dir.filePath(QStringLiteral("common")) + u'/';
    {
        TDatModule dm(f);
        // Logging is set up here as the application does it and shut down by the guard on every
        // exit from this block, including failed assertions.
        SetLogsFolder(dm.LogsDir());
        InitLogging();
        const auto konecLogu = qScopeGuard([] { ShutdownLogging(); });
        TSqlDataModule sql(dm);
        sql.nactiNastaveni();
        // The windows classes take the server's CA file from the process-wide default; TearDown
        // clears it again.
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        {
            // The login dialog's attempt.
            TLoginThread login(std::make_unique<TCommonHttp>(), dm, sql, kUser, kHeslo);
            login.SetRefreshCodeLists(true);
            // Reaches this thread as it reaches the dialog: queued, not on the login thread.
            QObject tady;
            QStringList zprava;
            QObject::connect(&login, &TLoginThread::Message, &tady,
                             [&zprava](const QString& s, const QString& e) {
                                 zprava = {s, e};
                             });
            login.start();
            ASSERT_TRUE(WaitFor([&] { return !zprava.isEmpty(); }, 60000));
            ASSERT_EQ(zprava.at(0), QStringLiteral("OK")) << zprava.at(1).toStdString();
        }
        // What the main window reads once it opens.
        sql.naplnVyplatne();
        {
            // Imports the same 1,000-line file through the import dialog and waits until it stops
            // running.
            TAddressEnv env{&sql.FDCon(), sql.ConnectionDef(true), dm.LogoDir(), dm.dataNastaveni.Duplicita};
            TImportAdres dlg(env);
            dlg.Inicializace(QStringLiteral("adresati"), {});
            dlg.SetSoubor(adresy);
            dlg.Importuj();
            ASSERT_TRUE(WaitFor([&] { return !dlg.Bezi(); }, 60000));
        }
        // i counts from zero, so i = 16 and i = 32 are CSV letters 17 and 33, the two expected
        // refusals.
        for (int i = 0; i < radky.size(); ++i) {
            TCliDopis d;
            // Splits the "pdf" column back into separate files, so letter 5 again has two files.
            for (const QString& n : radky[i].pdf.split(u'|'))
                d.pdf << QDir(pdfDir).filePath(n);
            if (radky[i].adresatId)
                d.adresatId = radky[i].adresatId;
            d.adresat = radky[i].adresat;
            d.odesilatel.firma = QStringLiteral("Alfa s.r.o.");
            d.odesilatel.ulice = QStringLiteral("Nádražní");
            d.odesilatel.cp = QStringLiteral("7");
            d.odesilatel.obec = QStringLiteral("Brno");
            d.odesilatel.psc = QStringLiteral("60200");
            d.vyplatne = postovne;
            const auto f = PresFormular(dm, sql, d);
            EXPECT_EQ(f.ok, i != 16 && i != 32) << i << ": " << f.zprava.toStdString();
        }
        {
            // The handler answers true to every message the basket raises. Pricing must reach a
            // final state and stop running before sending starts, and the send gets up to 120
            // seconds.
            TKosik kosik(dm, sql);
            kosik.SetMessageHandler([](TZprava, const QString&, const QString&) { return true; });
            kosik.InitBasket();
            kosik.PriceClick();
            ASSERT_TRUE(WaitFor(
                [&] {
                    return kosik.Price() && IsFinalState(kosik.Price()->State()) && !kosik.Price()->Running();
                },
                60000));
            kosik.StartClick();
            ASSERT_TRUE(WaitFor(
                [&] {
                    return kosik.BrelkSend() && IsFinalState(kosik.BrelkSend()->State()) &&
                           !kosik.BrelkSend()->Running();
                },
                120000));
        }
        {
            // The overview's cancellation of the same letter (by its place in the order of adding).
            TDbStatement st(sql.FDCon(), QStringLiteral("SELECT kodpodzak FROM velmora WHERE rowid = :r"));
            st.Bind(QStringLiteral(":r"), zruseny[0].value(QStringLiteral("poradi")));
            ASSERT_TRUE(st.Step());
            TBrelkStorno storno(dm, sql);
            storno.SetIdOrder(st.Text(0));
            TBrelkStornoRun beh(storno);
            ASSERT_TRUE(beh.Proved());
            EXPECT_EQ(storno.State(), TBrelkStorno::kStornovano);
        }
    }

    // ---- both databases hold the same rows
    // Keys drawn at random, times, and what each server numbers on its own.
    const QStringList serverove = {QStringLiteral("xmlsoubor"),     QStringLiteral("xmlsoubor_dodzak"),
                                   QStringLiteral("soubor_dodzak"), QStringLiteral("zmeneno"),
                                   QStringLiteral("kodpodzak"),     QStringLiteral("podcislo"),
                                   QStringLiteral("id_kosik"),      QStringLiteral("odeslano"),
                                   QStringLiteral("datum_podani"),  QStringLiteral("storno_datum")};
    // Addresses, letters and their files, each read in insertion order, so rows pair by position.
    for (const QString& dotaz :
         {QStringLiteral("SELECT * FROM adresati ORDER BY adresati_id"),
          QStringLiteral("SELECT * FROM velmora ORDER BY rowid"),
          QStringLiteral("SELECT s.* FROM brelk_soubory s JOIN velmora v ON v.xmlsoubor = s.xmlsoubor "
                         "ORDER BY v.rowid, s.poradi")}) {
        QList<QVariantMap> a = cli.Rows(dotaz);
        QList<QVariantMap> b = okna.Rows(dotaz);
        Vynech(a, serverove);
        Vynech(b, serverove);
        ASSERT_EQ(a.size(), b.size()) << dotaz.toStdString();
        // Compares column by column over a's columns. A column missing from b gives an invalid
        // QVariant and fails, and the message names the query, row, column and both values.
        for (int i = 0; i < a.size(); ++i)
            for (auto it = a[i].cbegin(); it != a[i].cend(); ++it)
                EXPECT_EQ(it.value(), b[i].value(it.key()))
                    << dotaz.toStdString() << " row " << i << " column " << it.key().toStdString() << ": "
                    << it.value().toString().toStdString() << " / "
                    << b[i].value(it.key()).toString().toStdString();
    }
}

TEST_F(CliE2E, SigtermWhileTheServerIsAwaitedEndsTheCommandInOrder)
{
    TInstalace in(standinCli);
    // The login's answer is late: the program waits in its event loop meanwhile.
    ASSERT_TRUE(standinCli.SetRule(QStringLiteral("login"), {{QStringLiteral("delay_ms"), 60000}}));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPasswordEnv), kHeslo);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KRES_CLI_PATH),
            {QStringLiteral("login"), QStringLiteral("--json"), QStringLiteral("--app-dir"), in.app,
             QStringLiteral("--user"), kUser});
    ASSERT_TRUE(p.waitForStarted());
    // Waits until the server has actually received the login request, so the signal arrives during
    // the wait and not during start-up.
    ASSERT_TRUE(WaitFor([&] { return !standinCli.Requests(QStringLiteral("login")).isEmpty(); }, 30000));

    // Given up, not waited for: a program still in the login would be ended after the grace time
    // without its result or its last log line.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The exit status is normal, not a crash, and the exit code is kTerminatedExitCode in both the
    // process result and the JSON printed to standard output.
    EXPECT_EQ(p.exitCode(), kTerminatedExitCode);
    const QJsonObject result = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(result[QStringLiteral("exitCode")].toInt(), kTerminatedExitCode);
    EXPECT_TRUE(result[QStringLiteral("errors")].toArray().contains(
        QStringLiteral("kresvolin-cli: ended by the signal SIGTERM")))
        << QJsonDocument(result).toJson().toStdString();
    const QStringList debugLog = QString::fromUtf8(ReadFile(in.app + QStringLiteral("logs/debug.log")))
                                     .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(debugLog.isEmpty());
    // The debug log's last line must record the signal, which shows the log was closed in order.
    EXPECT_TRUE(debugLog.last().endsWith(QStringLiteral(" Program ukončen signálem SIGTERM")))
        << debugLog.last().toStdString();
}

TEST_F(CliE2E, SyncEndsWhenItemsEndWithoutAFinalEvent)
{
    // A scheduled run with items due that the server does not know: they are
    // answered "-1" and end without a final event.
    TInstalace cli(standinCli);
    ASSERT_EQ(Cli(cli, {QStringLiteral("login")}).kod, 0);
    // Only this file name is given to the server as a conversion item, with data for it.
    const QString znama = QStringLiteral("240513093001abcdef.xml");
    ASSERT_FALSE(
        standinCli
            .Control(QStringLiteral("items?kind=conversion&id=-"),
                     {{"items",
                       QJsonArray{QJsonObject{
                           {"kind", "conversion"},
                           {"id", "DM00000001"},
                           {"user", kUser},
                           {"file_name", znama},
                           {"barcode", "BC1"},
                           {"posting_number", "RR000000017CZ"},
                           {"accepted", QDateTime::currentDateTimeUtc().addSecs(-5400).toString(Qt::ISODate)},
                           {"state", "0000"},
                           {"data", QJsonObject{{"pocet_listu", "3"}}}}}}})
            .isEmpty());
    {
        TDbConnection conn;
        conn.Open({cli.app + QStringLiteral("Kresvolin.sdb"), TSqlDataModule::DefaultKey()});
        // Three local rows, all with status '10': the first matches the server's item, the second
        // has a dmID the server was not given, and the third has no dmID.
        conn.Exec(QStringLiteral(
            "INSERT INTO kvarn_zasilky (xmlsoubor, dmID, adr_carovy_kod, status_code, uzivatel) VALUES "
            "('240513093001abcdef.xml', 'DM00000001', 'BC1', '10', 'skript'), "
            "('240513093002abcdef.xml', 'DM00000002', 'BC2', '10', 'skript'), "
            "('240513093003abcdef.xml', NULL, 'BC3', '10', 'skript')"));
    }
    const TBeh b = Cli(cli, {QStringLiteral("sync"), QStringLiteral("--json")});
    EXPECT_EQ(b.kod, 0) << b;
    const QJsonObject o = QJsonDocument::fromJson(b.out.toUtf8()).object();
    // All three rows count as items and each gets a conversion-status request; only the first is
    // written, the other two stay unchanged, and none fail.
    EXPECT_EQ(o.value(QStringLiteral("items")).toInt(-1), 3) << b;
    EXPECT_EQ(o.value(QStringLiteral("written")).toInt(-1), 1) << b;
    EXPECT_EQ(o.value(QStringLiteral("unchanged")).toInt(-1), 2) << b;
    EXPECT_EQ(o.value(QStringLiteral("failed")).toInt(-1), 0) << b;
    EXPECT_EQ(standinCli.Requests(QStringLiteral("conversion-status")).size(), 3);
    const QList<QVariantMap> rows =
        cli.Rows(QStringLiteral("SELECT xmlsoubor, status_code FROM kvarn_zasilky ORDER BY xmlsoubor"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(QStringLiteral("status_code")).toString(), QStringLiteral("0010"));
    EXPECT_EQ(rows[1].value(QStringLiteral("status_code")).toString(), QStringLiteral("10"));
    EXPECT_EQ(rows[2].value(QStringLiteral("status_code")).toString(), QStringLiteral("10"));
}

TEST(CliUsage, HelpIsCompleteAndMistakesEndWithOneLine)
{
    // Every command's help names each of its options and the exit codes.
    const QStringList prikazy = TKresCli::Prikazy();
    for (const QString& p : prikazy) {
        SCOPED_TRACE(p.toStdString());
        QProcess proc;
        proc.start(QStringLiteral(KRES_CLI_PATH), p.split(u' ') + QStringList{QStringLiteral("--help")});
        ASSERT_TRUE(proc.waitForFinished(30000));
        EXPECT_EQ(proc.exitCode(), 0);
        const QString help = QString::fromUtf8(proc.readAllStandardOutput());
        // The printed help must match Napoveda for that command, start with its usage line, and
        // list the shared options, the password variable and every exit code.
        EXPECT_EQ(help.trimmed(), TKresCli::Napoveda(p).trimmed());
        EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: kresvolin-cli ") + p));
        for (const char* c :
             {"  0  done", "  1  usage", "  2  checks failed", "  3  server or network failure",
              "  4  database failure", "  143  ended by the signal SIGTERM", "--user NAME",
              "--password-stdin", "KRESVOLIN_PASSWORD"})
            EXPECT_TRUE(help.contains(QLatin1String(c))) << c;
    }
    QProcess proc;
    proc.start(QStringLiteral(KRES_CLI_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 0);
    const QString help = QString::fromUtf8(proc.readAllStandardOutput());
    // The general help lists each command at the start of its own indented line.
    for (const QString& p : prikazy)
        EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + p)) << p.toStdString();
    for (const char* c : {"  2  checks failed", "  4  database failure"})
        EXPECT_TRUE(help.contains(QLatin1String(c))) << c;

    // Each mistake: exit code 1 and one line naming it, before anything is opened.
    QTemporaryDir dir;
    // Each case must end with exit code 1, exactly this one line on standard error, and nothing on
    // standard output. Cases that check a file also pass --user, so only the missing file is
    // reported.
    const struct
    {
        QStringList args;
        QString line;
    } chyby[] = {
        {{}, QStringLiteral("kresvolin-cli: no command given (see kresvolin-cli --help)")},
        {{QStringLiteral("odeslat")},
         QStringLiteral("kresvolin-cli: unknown command \"odeslat\" (see kresvolin-cli --help)")},
        {{QStringLiteral("basket")},
         QStringLiteral("kresvolin-cli basket: unknown or missing sub-command (see kresvolin-cli --help)")},
        {{QStringLiteral("login"), QStringLiteral("--password=tajne")},
         QStringLiteral("kresvolin-cli login: Unknown option 'password'. (see --help)")},
        {{QStringLiteral("addresses"), QStringLiteral("import"), dir.filePath(QStringLiteral("chybi.csv")),
          QStringLiteral("--user"), QStringLiteral("u")},
         QStringLiteral("kresvolin-cli addresses import: no such file: ") +
             dir.filePath(QStringLiteral("chybi.csv"))},
        {{QStringLiteral("addresses"), QStringLiteral("import")},
         QStringLiteral("kresvolin-cli addresses import: missing FILE (see --help)")},
        {{QStringLiteral("letters"), QStringLiteral("add"), QStringLiteral("--pdf"),
          dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("--user"), QStringLiteral("u")},
         QStringLiteral("kresvolin-cli letters add: no such file: ") + dir.filePath(QStringLiteral("a.pdf"))},
        {{QStringLiteral("overview"), QStringLiteral("export"), QStringLiteral("--from"),
          QStringLiteral("včera")},
         QStringLiteral("kresvolin-cli overview export: --from: not a date: včera")},
        {{QStringLiteral("overview"), QStringLiteral("export"), QStringLiteral("--from"),
          QStringLiteral("2025-01-01"), QStringLiteral("--format"), QStringLiteral("xml")},
         QStringLiteral("kresvolin-cli overview export: --format must be csv or json, not \"xml\"")},
        {{QStringLiteral("cancel"), QStringLiteral("RR1"), QStringLiteral("RR2")},
         QStringLiteral("kresvolin-cli cancel: unexpected argument \"RR2\"")},
        {{QStringLiteral("sync")}, QStringLiteral("kresvolin-cli sync: --user is required")},
    };
    for (const auto& c : chyby) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(KRES_CLI_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), c.line + u'\n');
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

TEST(CliUsage, TheProgramNeedsQtCoreOnly)
{
    QProcess p;
    // readelf -d lists the binary's dynamic section. Qt6Core must be among the needed libraries,
    // and none of the GUI, widget, print or PDF libraries may appear.
    p.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(KRES_CLI_PATH)});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString needed = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core"))) << needed.toStdString();
    for (const char* lib : {"libQt6Gui", "libQt6Widgets", "libQt6PrintSupport", "libQt6Pdf"})
        EXPECT_FALSE(needed.contains(QLatin1String(lib))) << lib << "\n" << needed.toStdString();
}
