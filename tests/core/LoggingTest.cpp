/*
 * Checks the log writer: one file per tag, named from today's date, a two-digit number and the
 * tag, with a fixed line layout. It also covers size rotation that keeps ten older files, lines
 * from many threads, lines that survive a killed process, switching folders after a shutdown, and
 * masking of registered secrets in their encoded forms. The fixture shuts down any writer left
 * over and points logging at a fresh temporary folder, so each test's files start empty. It shuts
 * logging down again afterwards.
 */
#include "core/Logging.h"

#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using kres::test::ReadFile;

namespace {

class Logging : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Shut down before setting the folder; as WriterStartsAfreshInAnotherFolder shows, a new
        // folder takes effect for the writer started after a shutdown.
        ShutdownLogging();
        SetLogsFolder(tmp.path());
    }
    void TearDown() override { ShutdownLogging(); }

    QString fileOf(const QString& tag, int number = 0) const
    {
        // Number 0 is the current file; higher numbers are older rotated files.
        return tmp.path() + "/" + LogFileName(QDate::currentDate().toString("yy-MM-dd"), number, tag);
    }
    QStringList linesOf(const QString& tag, int number = 0) const
    {
        return QString::fromUtf8(ReadFile(fileOf(tag, number))).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir tmp;
};

TEST_F(Logging, OneFilePerTagWithTheLineLayout)
{
    // The number is padded to two digits, so 7 appears as 07 between the date and the tag.
    EXPECT_EQ(LogFileName("26-01-02", 0, "SQL"), "Kresvolin_26-01-02.00.SQL.log");
    EXPECT_EQ(LogFileName("26-12-31", 7, "Synch"), "Kresvolin_26-12-31.07.Synch.log");

    GetLog().Error(kres::logtags::SQL, "chyba zápisu");
    GetLog().Debug(kres::logtags::SQL, "ladění");
    GetLog().Info(kres::logtags::KVARN, "odesláno");
    // Fatal is written with the level word critical.
    GetLog().Log(kres::logtags::Synch, TLogLevel::Fatal, "konec");
    GetLog().Warning(kres::logtags::BRELK, "varování");
    // Flush before reading so every queued line is in its file.
    GetLog().Flush();

    QStringList files = QDir(tmp.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (const char* tag : {"BRELK", "KVARN", "SQL", "Synch"})
        expected << QFileInfo(fileOf(tag)).fileName();
    expected.sort();
    // Only tags that got a line have files, and the debug line lands in the SQL file, so no level
    // is filtered out.
    EXPECT_EQ(files, expected);

    const QRegularExpression layout(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} TID \[(\d+)\] \[(\w+)\] (.*) \[(\w+)\]$)");
    struct Case
    {
        QString tag;
        int line;
        QString level, message;
    } cases[] = {
        {"SQL", 0, "error", "chyba zápisu"}, {"SQL", 1, "debug", "ladění"},
        {"KVARN", 0, "info", "odesláno"},    {"Synch", 0, "critical", "konec"},
        {"BRELK", 0, "warning", "varování"},
    };
    for (const Case& c : cases) {
        const QStringList lines = linesOf(c.tag);
        ASSERT_GT(lines.size(), c.line) << c.tag.toStdString();
        const auto m = layout.match(lines.at(c.line));
        ASSERT_TRUE(m.hasMatch()) << lines.at(c.line).toStdString();
        EXPECT_EQ(m.captured(2), c.level);
        EXPECT_EQ(m.captured(3), c.message);
        EXPECT_EQ(m.captured(4), c.tag);
    }
    EXPECT_EQ(linesOf("SQL").size(), 2);
}

TEST_F(Logging, RotatesAt2048KBAndKeepsTenOlderFiles)
{
    // Each line carries 4000 filler bytes plus a short prefix, just under 4096 bytes.
    // perFile*12+50 lines therefore fill more than eleven files, so the oldest must be dropped and
    // exactly files 0 to 10 remain.
    const QString filler(4000, QLatin1Char('x'));
    const int perFile = int(kLogFileMaxBytes / 4096);
    const int total = perFile * 12 + 50;
    for (int i = 0; i < total; ++i)
        GetLog().Info("ROT", QString::number(i) + " " + filler);
    GetLog().Flush();

    const QStringList files = QDir(tmp.path()).entryList({"*.ROT.log"}, QDir::Files);
    EXPECT_EQ(files.size(), 11) << files.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(fileOf("ROT", 11)));

    // Numbers grow with age: every line of a file is newer than those of the next.
    const QRegularExpression seq(R"(\] (\d+) x)");
    // Walking from the newest file, each file's numbers must be consecutive and its last must be
    // one below the first of the file before it. That way no line is lost or reordered across a
    // rotation, and starting from total makes file 0 end with the last line written.
    int newerFirst = total;
    for (int n = 0; n <= 10; ++n) {
        const QString f = fileOf("ROT", n);
        ASSERT_TRUE(QFileInfo::exists(f)) << n;
        EXPECT_LE(QFileInfo(f).size(), kLogFileMaxBytes);
        const QStringList lines = linesOf("ROT", n);
        ASSERT_FALSE(lines.isEmpty());
        const int first = seq.match(lines.first()).captured(1).toInt();
        const int last = seq.match(lines.last()).captured(1).toInt();
        EXPECT_EQ(last - first + 1, lines.size()) << "gap in file " << n;
        EXPECT_EQ(last + 1, newerFirst) << "file " << n;
        newerFirst = first;
        if (n > 0) {
            // Rotated files must be filled to within two lines of the limit, so rotation happens
            // only when the next line would not fit.
            EXPECT_GT(QFileInfo(f).size(), kLogFileMaxBytes - 8192) << "file " << n << " rotated early";
        }
    }
    EXPECT_EQ(linesOf("ROT", 0).last().contains(QString::number(total - 1) + " x"), true);
}

// Four threads write 800 lines each under one tag. Every line must arrive, each worker's lines
// must carry a single TID, and the four TIDs must differ.
TEST_F(Logging, LinesFromManyThreadsAllArrive)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 800;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                GetLog().Info(kres::logtags::Synch, QStringLiteral("w%1 #%2").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    // Shutting down writes the queued lines before the file is read.
    ShutdownLogging();

    const QRegularExpression re(R"(TID \[(\d+)\] \[info\] w(\d) #(\d+) \[Synch\]$)");
    QSet<QString> seen;
    QHash<int, QSet<QString>> tidsOfWorker;
    for (const QString& line : linesOf("Synch")) {
        const auto m = re.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        seen.insert(m.captured(2) + "/" + m.captured(3));
        tidsOfWorker[m.captured(2).toInt()].insert(m.captured(1));
    }
    EXPECT_EQ(seen.size(), kThreads * kLines);
    QSet<QString> allTids;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(tidsOfWorker[t].size(), 1) << "worker " << t;
        allTids += tidsOfWorker[t];
    }
    EXPECT_EQ(allTids.size(), kThreads);
}

// The child program logs three lines and prints ready without flushing or shutting down. The lines
// must be in their files both while it waits and after kill() ends it.
TEST_F(Logging, LinesAreInTheirFilesWhileTheProgramRunsAndAfterItIsKilled)
{
    QProcess child;
    child.start(QStringLiteral(KRES_ENDING_PROGRAM), {QStringLiteral("kill"), tmp.path()});
    // Blocks until the child prints ready, which it does only after logging.
    ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.readAllStandardOutput(), "ready\n");

    auto expectLines = [this] {
        const QStringList sql = linesOf("SQL");
        ASSERT_EQ(sql.size(), 2);
        EXPECT_TRUE(sql.at(0).endsWith("první řádek [SQL]"));
        EXPECT_TRUE(sql.at(1).endsWith("poslední řádek [SQL]"));
        const QStringList kvarn = linesOf("KVARN");
        ASSERT_EQ(kvarn.size(), 1);
        EXPECT_TRUE(kvarn.at(0).endsWith("[error] chyba před koncem [KVARN]"));
    };
    {
        SCOPED_TRACE("what a diagnostic package built now reads");
        expectLines();
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    {
        SCOPED_TRACE("what is left after the kill");
        expectLines();
    }
}

// After a shutdown the writer reopens in the newly set folder; the first folder keeps only its own
// line.
TEST_F(Logging, WriterStartsAfreshInAnotherFolder)
{
    GetLog().Info("SQL", "first");
    ShutdownLogging();
    QTemporaryDir second;
    SetLogsFolder(second.path());
    GetLog().Info("SQL", "second");
    ShutdownLogging();
    EXPECT_EQ(linesOf("SQL").size(), 1);
    const QString name = QFileInfo(fileOf("SQL")).fileName();
    EXPECT_TRUE(QString::fromUtf8(ReadFile(second.path() + "/" + name)).contains("second [SQL]"));
}

// Each written form of the secret must collapse to one run of eight asterisks, with the text
// around it intact. The secret holds quotes, a backslash, XML and URL specials, a blank, a slash,
// accented letters and an emoji outside the basic plane, so every encoding differs from the raw
// bytes.
TEST(SecretMask, EveryWrittenFormOfASecretIsMasked)
{
    const QString secret = QStringLiteral("Ab\"c\\d<e&f%g+h i/řŽ😀");
    const QByteArray utf8 = secret.toUtf8();
    // eachUnit works on UTF-16 code units, so the emoji becomes two escapes; eachCodePoint works
    // on whole code points, as XML character references do.
    auto eachUnit = [&](const std::function<QString(char16_t)>& form) {
        QString out;
        for (const QChar c : secret)
            out += form(c.unicode());
        return out.toUtf8();
    };
    auto eachCodePoint = [&](const char* pattern) {
        QString out;
        for (const char32_t cp : secret.toUcs4())
            out += QString::asprintf(pattern, uint(cp));
        return out.toUtf8();
    };
    // Compact JSON of a one-element array; mid(2, size-4) strips the leading [" and trailing "] to
    // leave the escaped string body.
    const QByteArray json = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    const QByteArray percent = utf8.toPercentEncoding();
    QByteArray formEncoded;
    // Form encoding: a blank becomes +, and the listed specials plus every byte of a multi-byte
    // character (negative as a signed char) become % with lower-case hex from toHex. Everything
    // else stays.
    for (const char c : utf8)
        formEncoded += c == ' '                                           ? QByteArray("+")
                       : QByteArrayView("\"\\<&%+/").contains(c) || c < 0 ? "%" + QByteArray(1, c).toHex()
                                                                          : QByteArray(1, c);
    struct Case
    {
        const char* name;
        QByteArray written;
    } cases[] = {
        {"as it is", utf8},
        {"JSON string", json.mid(2, json.size() - 4)},
        {"JSON with every character escaped",
         eachUnit([](char16_t u) { return QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')); })},
        {"JSON with escaped slash and upper-case hex", QByteArray(json.mid(2, json.size() - 4))
                                                           .replace("/", "\\/")
                                                           .replace("ř", "\\u0159")
                                                           .replace("Ž", "\\u017D")},
        {"percent-encoded", percent},
        {"percent-encoded, lower-case, blank as +", formEncoded},
        {"XML text", secret.toHtmlEscaped().toUtf8()},
        {"XML decimal references", eachCodePoint("&#%u;")},
        {"XML hexadecimal references", eachCodePoint("&#x%X;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = "před " + c.written + " za";
        EXPECT_EQ(kres::log::MaskSecrets(text, {utf8}), QByteArray("před ********") + " za") << text.data();
    }

    // Anything else stays as it was, escapes included.
    for (const QByteArray& other :
         {QByteArray(R"(Ab\"c\\d<e&f%g+h i/řZ😀)"), QByteArray("Ab%22c%5Cd%3Ce&amp;f"),
          QByteArray(R"(a\u0041\n&lt;%41 + &#x;)")}) {
        SCOPED_TRACE(other.data());
        EXPECT_EQ(kres::log::MaskSecrets(other, {utf8}), other);
    }
}

// AddSecret registers the secret for every later line, and the scope guard clears it even when an
// assertion fails, so other tests see no masking. The line holds the secret percent-encoded and as
// JSON, which gives two masks and no trace of the escaped quote.
TEST_F(Logging, AnEncodedSecretInALogLineIsMasked)
{
    const QString secret = QStringLiteral("Heslo \"s\" háčky");
    kres::log::AddSecret(secret);
    const auto cleared = qScopeGuard([] { kres::log::ClearSecrets(); });
    GetLog().Info("SQL",
                  QStringLiteral("url ?p=") + QString::fromLatin1(secret.toUtf8().toPercentEncoding()) +
                      QStringLiteral(" json ") +
                      QString::fromUtf8(QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact)));
    const QString line = linesOf("SQL").value(0);
    EXPECT_FALSE(line.contains(QStringLiteral("s%22")) || line.contains(QStringLiteral("s\\\"")));
    EXPECT_EQ(line.count(QStringLiteral("********")), 2) << line.toStdString();
}

} // namespace
