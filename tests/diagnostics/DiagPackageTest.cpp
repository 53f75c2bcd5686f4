/*
 * Tests the diagnostic package code against files on disk. The first tests cover four pieces on
 * their own: choosing log files by time window and byte limit, the meta.json text with its member
 * order and omission rules, text escaping, and the ZIP file name. The fixture then opens a
 * TempInstall, collects its meta input and builds whole packages into a tmp folder, reading each
 * ZIP back to check entries, modes, masking and failures. The free helpers make sparse files with
 * a set modification time, parse JSON while flagging bad text, and recover member order from the
 * raw text.
 */
#include "diagnostics/DiagPackage.h"
#include "core/Migration.h"
#include "tests/db/DbFixture.h"
#include "tests/diagnostics/DiagTestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kres::diag;
using namespace kres::test;

namespace {

// A fixed clock: every call given kNow judges file ages against it rather than the real time, so
// the ages set below stay the same on every run.
const QDateTime kNow = QDateTime(QDate(2024, 5, 13), QTime(8, 30, 0), Qt::UTC);

// A file of `bytes` (sparse, so large ones cost nothing) changed at `modified`.
void MakeFile(const QString& path, qint64 bytes, const QDateTime& modified, const QByteArray& head = {})
{
    // Creates the parent folders so nested paths such as sub/g.log can be made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The head goes in first and resize pads the rest with zeros, so a call with no head gives a
    // file of `bytes` zero bytes, which the hash check in the first test relies on.
    f.write(head);
    // Taking the larger size keeps a head longer than `bytes` from being cut.
    ASSERT_TRUE(f.resize(qMax<qint64>(bytes, head.size())));
    // The time is set after the writes, since writing would move the modification time again.
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// On bad text the failure is recorded without stopping the test, and the returned object is empty.
const QJsonObject ParseObject(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return doc.object();
}

// The member names of an object in the order the text has them.
QStringList KeyOrder(const QString& json, const QStringList& keys)
{
    // QJsonObject::keys() comes back sorted by name, so the order is read from where each "name":
    // first appears in the text. A key that is not found is dropped, and a nested member with the
    // same name that appears earlier would take its place.
    QList<QPair<qsizetype, QString>> found;
    for (const QString& k : keys) {
        const qsizetype at = json.indexOf(QStringLiteral("\"%1\":").arg(k));
        if (at >= 0)
            found << qMakePair(at, k);
    }
    // Pairs sort by text position first, which gives the written order.
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& f : found)
        out << f.second;
    return out;
}

// Decimal megabytes. In the limit walk, 15 MB is taken, adding 10 MB (25,000,000 bytes) would pass
// the limit so that file is skipped, and 4 MB still fits (19,000,000), so a file that does not fit
// is skipped and the walk goes on.
constexpr qint64 MB = 1000 * 1000;

} // namespace

TEST(DiagPickLogs, NewestFirstWithinTheWindowAndTheLimit)
{
    QTemporaryDir dir;
    const QString logs = dir.filePath(QStringLiteral("logs"));
    // The limit walk: 15, 10 and 4 MB, newest first, under 20 MiB.
    MakeFile(logs + QStringLiteral("/a15.log"), 15 * MB, kNow.addSecs(-60));
    MakeFile(logs + QStringLiteral("/b10.log"), 10 * MB, kNow.addSecs(-120));
    MakeFile(logs + QStringLiteral("/c4.log"), 4 * MB, kNow.addSecs(-180));
    // Outside the 24-hour window, inside the 7-day one; outside both; not a log; in a subfolder.
    MakeFile(logs + QStringLiteral("/d2days.log"), 100, kNow.addDays(-2));
    MakeFile(logs + QStringLiteral("/e8days.log"), 100, kNow.addDays(-8));
    MakeFile(logs + QStringLiteral("/f.txt"), 100, kNow.addSecs(-10));
    MakeFile(logs + QStringLiteral("/sub/g.log"), 100, kNow.addSecs(-10));

    // One row per call. Mode 7 is not a known mode: it gets the same files and the same
    // 86400-second window as 24 hours, and RangeModeName(7) gives "unk". maxBytes 0 means no
    // limit, so all three recent logs come. A limit of 1000 is below every recent log, so none
    // fits.
    struct Case
    {
        int mode;
        qint64 maxBytes;
        QStringList names;
        qint64 windowSeconds;
    } cases[] = {
        {drLast24h, kDiagMaxBytes, {"a15.log", "c4.log"}, 86400},
        {drLast7d, kDiagMaxBytes, {"a15.log", "c4.log", "d2days.log"}, 7 * 86400},
        {7, kDiagMaxBytes, {"a15.log", "c4.log"}, 86400},
        {drLast24h, 0, {"a15.log", "b10.log", "c4.log"}, 86400},
        {drLast24h, 1000, {}, 86400},
    };
    for (const Case& c : cases) {
        const TLogPick pick = PickLogFiles(logs, c.mode, c.maxBytes, kNow);
        QStringList names;
        qint64 total = 0;
        for (const TFilePick& f : pick.Files) {
            names << QFileInfo(f.FullPath).fileName();
            EXPECT_EQ(f.ZipPath, QStringLiteral("logs/") + QFileInfo(f.FullPath).fileName());
            // The hash is kept as 64 hex characters.
            EXPECT_EQ(f.SHA256.size(), 64);
            total += f.Bytes;
        }
        EXPECT_EQ(names, c.names) << "mode " << c.mode << " limit " << c.maxBytes;
        // TotalBytes must equal the sum of the picked sizes.
        EXPECT_EQ(pick.TotalBytes, total);
        // The window runs back from NowUtc by exactly the mode's length.
        EXPECT_EQ(pick.FromUtc.secsTo(pick.NowUtc), c.windowSeconds);
    }
    EXPECT_EQ(RangeModeName(7), QStringLiteral("unk"));

    // With no limit every file in the 7-day window is hashed. d2days.log is 100 zero bytes from
    // MakeFile, so its hash must equal that of 100 zero bytes.
    const TLogPick small = PickLogFiles(logs, drLast7d, 0, kNow);
    const auto d2 = std::find_if(small.Files.begin(), small.Files.end(),
                                 [](const TFilePick& f) { return f.ZipPath.endsWith("d2days.log"); });
    ASSERT_NE(d2, small.Files.end());
    QByteArray hundredZeros(100, '\0');
    EXPECT_EQ(d2->SHA256, QString::fromLatin1(
                              QCryptographicHash::hash(hundredZeros, QCryptographicHash::Sha256).toHex()));
    // A logs folder that does not exist gives an empty pick, not an error.
    EXPECT_TRUE(PickLogFiles(dir.filePath(QStringLiteral("missing")), drLast24h, 0, kNow).Files.isEmpty());
}

TEST(DiagMetaJson, MembersInOrderWithTheOmissionRules)
{
    // The inputs are chosen to reach the omission rules: customer 0, a null user name, a blank
    // proxy host and a note of only white space.
    TDiagMetaInput m;
    m.CustomerId = 0;
    m.UserName = QString();
    m.AppName = QStringLiteral("Kresvolin");
    m.StorageMode = QStringLiteral("portable");
    m.OsVersion = QStringLiteral("Debian 6.1 (Build 0)");
    m.CpuCount = 4;
    m.ApiBaseUrl = QStringLiteral("https://server/urlseznam");
    m.ProxyHost = QStringLiteral("   ");
    m.DbKind = QStringLiteral("sqlite");
    TDiagContextOptions o;
    o.UserNote = QStringLiteral("   \t ");
    // fromUtc is set seven days back and the file list is empty.
    const QString json =
        BuildMetaJson(m, drLast7d, o, {}, QString::fromLatin1(kDiagSchemaId), kNow, kNow.addDays(-7));
    const QJsonObject root = ParseObject(json);

    EXPECT_EQ(KeyOrder(json, root.keys()),
              (QStringList{"schema", "createdAtUtc", "range", "customer", "installation", "app",
                           "environment", "network", "db", "files"}))
        << "runtime and paths are empty and left out; a blank note gives no userNote\n"
        << json.toStdString();
    // The layout is checked as well as the content: two-space indentation, and files written last.
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\n  \"schema\": ")));
    EXPECT_TRUE(json.contains(QStringLiteral("\n  \"files\": []\n}")));
    EXPECT_EQ(root["createdAtUtc"].toString(), QStringLiteral("2024-05-13T08:30:00Z"));

    const QJsonObject range = root["range"].toObject();
    EXPECT_EQ(range["mode"].toString(), QStringLiteral("7d"));
    EXPECT_EQ(range["fromUtc"].toString(), QStringLiteral("2024-05-06T08:30:00Z"));
    EXPECT_EQ(range["toUtc"].toString(), QStringLiteral("2024-05-13T08:30:00Z"));
    EXPECT_FALSE(range.contains("maxBytes")) << "0 is left out";

    const QJsonObject customer = root["customer"].toObject();
    EXPECT_EQ(KeyOrder(json, customer.keys()), (QStringList{"customerId", "userName", "loginMethod"}));
    // A default of -1 (or "x" below) shows whether the member is missing, so matching 0 or an
    // empty string proves the member was written with that value.
    EXPECT_EQ(customer["customerId"].toInt(-1), 0);
    EXPECT_EQ(customer["userName"].toString(QStringLiteral("x")), QString()) << "written even when empty";

    const QJsonObject env = root["environment"].toObject();
    EXPECT_EQ(env["os"].toString(), QStringLiteral("Linux"));
    EXPECT_FALSE(env.contains("osBuild"));
    EXPECT_FALSE(env.contains("totalDiskAppMB"));
    EXPECT_TRUE(env.contains("freeDiskAppMB")) << "always written";
    EXPECT_EQ(env["isAdmin"], QJsonValue(false));
    const QJsonObject net = root["network"].toObject();
    EXPECT_EQ(net["proxyDetected"], QJsonValue(false));
    EXPECT_FALSE(net.contains("proxyHost")) << "blank text";
    EXPECT_EQ(net["proxyPort"].toInt(-1), 0) << "always written";
    // Of the installation members, only storageData remains with these inputs.
    EXPECT_EQ(root["installation"].toObject().keys(), QStringList{"storageData"});

    // A note, files and the non-zero members.
    m.ExePath = QStringLiteral("/opt/Kresvolin");
    // The second build sets the members that were zero or empty before, so each one now appears.
    m.OsBuild = 76;
    m.DbSizeMB = 4096;
    o.UserNote = QStringLiteral("  Nejde tisk  ");
    o.MaxBytes = kDiagMaxBytes;
    TFilePick f;
    f.ZipPath = QStringLiteral("logs/a.log");
    f.Bytes = 12;
    f.SHA256 = QString(64, u'a');
    const QJsonObject full =
        ParseObject(BuildMetaJson(m, drLast24h, o, {f, f}, QStringLiteral("s"), kNow, kNow));
    // The note is trimmed at both ends.
    EXPECT_EQ(full["userNote"].toString(), QStringLiteral("Nejde tisk"));
    EXPECT_EQ(full["range"]["maxBytes"].toInteger(), kDiagMaxBytes);
    EXPECT_EQ(full["environment"]["osBuild"].toInt(), 76);
    EXPECT_EQ(full["runtime"].toObject().keys(), QStringList{"exePath"});
    EXPECT_EQ(full["db"]["sizeMB"].toInt(), 4096);
    ASSERT_EQ(full["files"].toArray().size(), 2);
    EXPECT_EQ(full["files"][0].toObject(),
              (QJsonObject{{"path", "logs/a.log"}, {"bytes", 12}, {"sha256", QString(64, u'a')}}));
}

TEST(DiagMetaJson, TextIsEscaped)
{
    TDiagMetaInput m;
    // The value covers a quote, a backslash, a newline, a tab, a control character, accented
    // letters and a character outside the Basic Multilingual Plane (a surrogate pair). All of them
    // must survive being written and parsed again.
    m.UserName = QStringLiteral("a\"b\\c\n\t\x01 žluťoučký 😀");
    const QJsonObject root = ParseObject(BuildMetaJson(m, 0, {}, {}, QStringLiteral("s"), kNow, kNow));
    EXPECT_EQ(root["customer"]["userName"].toString(), m.UserName);
}

TEST(DiagZipName, PatternWithCleanedAppNameAndShortInstallId)
{
    // The time is given in local time and passed as UTC; the names expect 10:15:00, so the stamp
    // is written in local time.
    const QDateTime local(QDate(2024, 5, 13), QTime(10, 15, 0), Qt::LocalTime);
    struct Case
    {
        QString app, install;
        qint64 customer;
        int mode;
        QString name;
    } cases[] = {
        {"Kresvolin", "", 12345, drLast7d, "KresvolinDiag_12345__20240513_101500_7d.zip"},
        {"Kres/vol:in*?", "ab-cd-ef-gh-ij", 0, drLast24h,
         "Kres_vol_in__Diag_0_abcdef_20240513_101500_24h.zip"},
        {"a\\b\"c<d>e|f", "0123456789", 7, 3, "a_b_c_d_e_fDiag_7_01234567_20240513_101500_unk.zip"},
    };
    for (const Case& c : cases) {
        TDiagMetaInput m;
        m.AppName = c.app;
        m.InstallId = c.install;
        m.CustomerId = c.customer;
        EXPECT_EQ(DiagZipName(m, c.mode, local.toUTC()), c.name);
    }
}

class DiagPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database is opened before the meta input is collected from the installation.
        db = &inst.Open();
        meta = CollectMetaInput(*inst.dm);
        out = inst.dir.filePath(QStringLiteral("tmp/KresvolinDiag"));
    }
    // The tests add file names straight to this path, with no separator between them.
    QString Logs() const { return inst.dm->LogsDir(); }

    TempInstall inst;
    TSqlDataModule* db = nullptr;
    TDiagMetaInput meta;
    QString out;
};

TEST_F(DiagPackageTest, NoChangedLogsGivesMetaJsonAndAnEmptyFileList)
{
    // Flushing makes sure the log writer's own file is on disk before its time is set back.
    GetLog().Flush();
    // Every file of the logs folder, the log writer's own included, is older than the window.
    for (const QString& name : QDir(Logs()).entryList(QDir::Files)) {
        QFile f(Logs() + name);
        // Opening for append gives a handle without cutting the file; setFileTime needs an open
        // file.
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(kNow.addDays(-3), QFileDevice::FileModificationTime));
    }
    MakeFile(Logs() + QStringLiteral("old.log"), 10, kNow.addDays(-3));

    // Options and secrets are left empty.
    const TDiagPackage p =
        BuildDiagPackage(meta, drLast24h, {}, QString::fromLatin1(kDiagSchemaId), out, {}, kNow);
    ASSERT_TRUE(p.Ok);
    EXPECT_TRUE(p.ZipPath.startsWith(out + u'/')) << p.ZipPath.toStdString();
    const auto zip = ReadZip(p.ZipPath);
    EXPECT_EQ(zip.keys(), QStringList{"meta.json"});
    // The stored meta.json is the returned MetaJson in UTF-8, byte for byte.
    EXPECT_EQ(zip.value("meta.json"), p.MetaJson.toUtf8());
    EXPECT_EQ(ParseObject(p.MetaJson)["files"].toArray(), QJsonArray());
    // meta.json is stored compressed.
    EXPECT_EQ(ZipEntryMethod(p.ZipPath, QStringLiteral("meta.json")), ZIP_CM_DEFLATE);
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/meta.json"))) << "no temporary file stays";
}

TEST_F(DiagPackageTest, LogsOpenForWritingAndContextFilesGoIn)
{
    // The SQL log is held open by the log writer and written to meanwhile.
    GetLog().Error(kres::logtags::SQL, QStringLiteral("první řádek"));
    GetLog().Flush();
    GetLog().Error(kres::logtags::SQL, QStringLiteral("druhý řádek"));
    GetLog().Flush();
    WriteFile(Logs() + QStringLiteral("last_error.json"), "{\"class\": \"X\"}");
    WriteFile(Logs() + QStringLiteral("config_sanitized.json"),
              ConfigSanitizedJson(CollectConfigSanitized(*inst.dm, *db)).toUtf8());

    TDiagContextOptions o;
    o.IncludeLastError = true;
    o.IncludeConfigSanitized = true;
    o.MaxBytes = kDiagMaxBytes;
    // The real clock is used here, because the log writer stamps its files with the real time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TDiagPackage p =
        BuildDiagPackage(meta, drLast7d, o, QString::fromLatin1(kDiagSchemaId), out, {}, now);
    const auto zip = ReadZip(p.ZipPath);
    // The name is built from today's date in yy-MM-dd form, index 0 and the SQL tag.
    const QString sqlLog = QStringLiteral("logs/") +
                           LogFileName(QDate::currentDate().toString(QStringLiteral("yy-MM-dd")), 0, "SQL");
    ASSERT_TRUE(zip.contains(sqlLog)) << zip.keys().join(' ').toStdString();
    EXPECT_TRUE(zip.value(sqlLog).contains("druhý řádek"));
    EXPECT_EQ(zip.value("context/last_error.json"), "{\"class\": \"X\"}");
    EXPECT_TRUE(zip.contains("context/config_sanitized.json"));
    // Unpacked, no file can be written to by others.
    const auto modes = ZipEntryModes(p.ZipPath);
    EXPECT_EQ(modes.keys(), zip.keys());
    // 0100644 is a regular file that only its owner may write.
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        EXPECT_EQ(it.value(), 0100644u)
            << it.key().toStdString() << " " << QString::number(it.value(), 8).toStdString();

    // meta.json describes exactly what the package holds.
    const QJsonArray files = ParseObject(zip.value("meta.json"))["files"].toArray();
    // The list counts only logs/ entries; meta.json and the context files are not listed.
    EXPECT_EQ(files.size(), zip.keys().filter(QStringLiteral("logs/")).size());
    for (const QJsonValue& v : files) {
        const QByteArray data = zip.value(v["path"].toString());
        // Size and hash are checked against the data as stored in the ZIP.
        EXPECT_EQ(v["bytes"].toInteger(), data.size());
        EXPECT_EQ(v["sha256"].toString(),
                  QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    }

    // Without the options the context files stay out; a missing one never fails.
    QFile::remove(Logs() + QStringLiteral("last_error.json"));
    // The same options with last_error.json removed still build, just without that entry.
    const TDiagPackage again = BuildDiagPackage(meta, drLast7d, o, QStringLiteral("s"), out, {}, now);
    EXPECT_FALSE(ReadZip(again.ZipPath).contains("context/last_error.json"));
    // One second later gives a different package name, since the name carries seconds.
    const TDiagPackage none =
        BuildDiagPackage(meta, drLast7d, {}, QStringLiteral("s"), out, {}, now.addSecs(1));
    EXPECT_TRUE(ReadZip(none.ZipPath).keys().filter(QStringLiteral("context/")).isEmpty());
}

TEST_F(DiagPackageTest, SecretsAreMaskedInEveryEntry)
{
    // The quote and backslash make the JSON-escaped form differ from the raw text, so masking must
    // also catch the escaped form.
    const QString secret = QStringLiteral("Tajné \"Heslo\" \\ 4711");
    WriteFile(Logs() + QStringLiteral("debug.log"), "prihlaseni heslem " + secret.toUtf8() + "\n");
    // As an older program wrote it: escaped, unmasked.
    WriteFile(Logs() + QStringLiteral("last_error.json"),
              QJsonDocument(QJsonObject{{"message", secret}}).toJson());
    meta.UserName = secret;
    TDiagContextOptions o;
    o.IncludeLastError = true;
    o.UserNote = QStringLiteral("note ") + secret;
    // Secrets are passed as UTF-8 bytes, and no time is given.
    const TDiagPackage p = BuildDiagPackage(meta, drLast24h, o, QStringLiteral("s"), out, {secret.toUtf8()});
    const auto zip = ReadZip(p.ZipPath);
    ASSERT_TRUE(zip.contains("logs/debug.log"));
    for (auto it = zip.cbegin(); it != zip.cend(); ++it)
        for (const QByteArray& form : WrittenForms(secret))
            EXPECT_FALSE(it.value().contains(form)) << form.toStdString() << " in " << it.key().toStdString();
    EXPECT_TRUE(zip.value("logs/debug.log").contains("prihlaseni heslem ********"));
    EXPECT_EQ(ParseObject(zip.value("meta.json"))["userNote"].toString(), "note ********");
    // The whole message value is masked even though the file holds it escaped.
    EXPECT_EQ(ParseObject(zip.value("context/last_error.json"))["message"].toString(), "********");
}

TEST_F(DiagPackageTest, UnwritableOutputFails)
{
    WriteFile(inst.dir.filePath(QStringLiteral("file")), "x");
    // "file" is a plain file, so no folder can be made under it, and the build throws TDiagError.
    EXPECT_THROW(BuildDiagPackage(meta, drLast24h, {}, QStringLiteral("s"), inst.dir.filePath("file/sub")),
                 TDiagError);
    // The package's own path is taken by a folder: nothing half-written stays behind.
    const QString zipPath = QDir(out).filePath(DiagZipName(meta, drLast24h, kNow));
    QDir().mkpath(zipPath + QStringLiteral("/inside"));
    EXPECT_THROW(BuildDiagPackage(meta, drLast24h, {}, QStringLiteral("s"), out, {}, kNow), TDiagError);
}

TEST_F(DiagPackageTest, MetaInputOfTheInstallation)
{
    struct Case
    {
        QString kodzak, idreg;
        qint64 id;
    } cases[] = {{"12345", "678", 12345}, {"0", "678", 678}, {"", " 678 ", 678}, {"ABC", "X1", 0}};
    for (const Case& c : cases) {
        inst.dm->dataApl.Kodzak = c.kodzak;
        inst.dm->dataApl.Idregistrace = c.idreg;
        EXPECT_EQ(CollectMetaInput(*inst.dm).CustomerId, c.id) << c.kodzak.toStdString();
    }

    const QString state = inst.dm->ProgDataDir() + QLatin1String(kMigrationStateFile);
    // Line one gives the migration and line two the date. The expected date is the first 20
    // characters of the second line, including the space after the time.
    WriteFile(state, "2\n2024-05-13 10:15:00 and more\n");
    TDiagMetaInput m = CollectMetaInput(*inst.dm);
    EXPECT_EQ(m.AppMigration, QStringLiteral("2"));
    EXPECT_EQ(m.AppMigrationDate, QStringLiteral("2024-05-13 10:15:00 "));
    // With a third line, both values stay empty.
    WriteFile(state, "2\n2024-05-13\nthird\n");
    m = CollectMetaInput(*inst.dm);
    EXPECT_TRUE(m.AppMigration.isEmpty() && m.AppMigrationDate.isEmpty())
        << "only a file of two lines counts";

    EXPECT_EQ(m.StorageMode, QStringLiteral("portable"));
    EXPECT_EQ(m.LogRoot, inst.dm->LogsDir());
    EXPECT_EQ(m.ContextRoot, m.LogRoot);
    EXPECT_EQ(m.DbSizeMB, QFileInfo(inst.dm->DbPath()).size()) << "bytes, as the receiver reads them";
    EXPECT_EQ(m.ExeSha256.size(), 64);
    EXPECT_TRUE(m.OsVersion.contains(QStringLiteral("(Build "))) << m.OsVersion.toStdString();
    EXPECT_GT(m.CpuCount, 0);
    EXPECT_GT(m.RamTotalMB, 0);
}

TEST_F(DiagPackageTest, SanitizedConfigurationNamesNoPassword)
{
    TDataNastaveni& n = inst.dm->dataNastaveni;
    n.Url = QStringLiteral("https://server/urlseznam");
    n.ProxyUse = 1;
    n.ProxyIE = 0;
    n.ProxyName = QStringLiteral("proxy.firma.cz");
    n.ProxyPort = 3128;
    n.ProxyUser = QStringLiteral("novak");
    n.ProxyPass = QStringLiteral("Proxy-Tajne-99");
    n.Aktualizace = 1;
    // Type 1 rows feed the brelkODS_ members and type 2 rows the brelkADR_ ones, as the
    // expectations below show: x 10, y 12 and width 80. The type 2 row has y 0, so that member is
    // left out.
    ASSERT_EQ(
        db->zapisDoDB(QStringLiteral("INSERT INTO brelk_sablona (nazev,typ_adresy,prednastavena,x,y,width,"
                                     "height) VALUES ('moje',1,0,10,12,70,30), ('moje',2,0,100,0,80,35)")),
        0);

    const QString json = ConfigSanitizedJson(CollectConfigSanitized(*inst.dm, *db), kNow);
    EXPECT_FALSE(json.contains(n.ProxyPass));
    const QJsonObject root = ParseObject(json);
    EXPECT_EQ(KeyOrder(json, root.keys()),
              (QStringList{"schema", "createdAtUtc", "connection", "storage", "database", "features"}));
    // A manual proxy names host, port and user, but gives only a flag for the password.
    EXPECT_EQ(root["connection"]["proxy"].toObject(), (QJsonObject{{"mode", "manual"},
                                                                   {"host", "proxy.firma.cz"},
                                                                   {"port", 3128},
                                                                   {"username", "novak"},
                                                                   {"hasPassword", true}}));
    const QJsonObject features = root["features"].toObject();
    EXPECT_EQ(features["brelkODS_X"].toInt(), 10);
    EXPECT_EQ(features["brelkODS_Y"].toInt(), 12);
    EXPECT_EQ(features["brelkADR_width"].toInt(), 80);
    EXPECT_FALSE(features.contains("brelkADR_Y")) << "0 is left out";
    EXPECT_EQ(features["syncIntervalMin"].toInt(), -1);
    EXPECT_EQ(features["autoUpdateEnabled"], QJsonValue(true));
    EXPECT_EQ(features["IDEStyle"].toString(), QStringLiteral("Windows"));
    EXPECT_EQ(root["database"]["kind"].toString(), QStringLiteral("sqlite"));
    // The database path is written as the file name only.
    EXPECT_EQ(root["database"]["path"].toString(), QStringLiteral("Kresvolin.sdb"));

    // The system proxy names nothing more than its mode; no proxy says "none".
    n.ProxyIE = 1;
    EXPECT_EQ(ParseObject(ConfigSanitizedJson(CollectConfigSanitized(*inst.dm, *db)))["connection"]["proxy"]
                  .toObject(),
              (QJsonObject{{"mode", "system"}}));
    // ProxyIE stays 1 here, yet the mode is "none", so ProxyUse 0 decides over the system setting.
    n.ProxyUse = 0;
    EXPECT_EQ(ParseObject(ConfigSanitizedJson(CollectConfigSanitized(*inst.dm, *db)))["connection"]["proxy"]
                  .toObject(),
              (QJsonObject{{"mode", "none"}}));
}
