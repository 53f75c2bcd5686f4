/*
 * Tests the folder helpers. ListFiles and DeleteFiles match a wildcard against plain files
 * directly in one folder, and IsSameFile compares paths by the file they reach. FileInFolder maps
 * an outside name to a path that must stay inside its folder, and FormatFileSize prints byte
 * counts. The fixture fills a temporary folder with files of mixed case, a hidden file and a
 * subfolder whose name matches *.log. It also places a decoy .log file in the parent folder, which
 * tests check is left alone.
 */
#include "platform/FileUtils.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kres::platform;
using kres::test::WriteFile;

namespace {

class FileUtils : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path();
        // Mixed case, a dotted name and a hidden file test how the mask matches.
        for (const char* name : {"a.log", "B.LOG", "c.txt", "Kresvolin_26-01-02.00.SQL.log", ".hidden.log"})
            ASSERT_TRUE(WriteFile(dir + "/" + name, "x"));
        // A folder named like a log file, so matching must skip folders.
        QDir(dir).mkdir("sub.log");
        ASSERT_TRUE(WriteFile(dir + "/sub.log/inner.log", "x"));
        // A .log file beside the temporary folder, named after it so separate runs do not clash;
        // masks leading upward must not reach it.
        ASSERT_TRUE(WriteFile(tmp.path() + "/../outside_" + QFileInfo(dir).fileName() + ".log", "x"));
    }
    void TearDown() override
    {
        // QTemporaryDir removes only its own folder, so the file outside it is deleted here.
        QFile::remove(tmp.path() + "/../outside_" + QFileInfo(dir).fileName() + ".log");
    }

    QStringList names(const QStringList& paths)
    {
        QStringList out;
        for (const QString& p : paths) {
            // Every returned path must sit directly in the fixture folder; only bare names are
            // kept for comparison.
            EXPECT_EQ(QFileInfo(p).absolutePath(), QFileInfo(dir).absoluteFilePath());
            out << QFileInfo(p).fileName();
        }
        return out;
    }

    QTemporaryDir tmp;
    QString dir;
};

TEST_F(FileUtils, ListMatchesFilesOfTheFolderOnly)
{
    // "*.log" matches B.LOG and .hidden.log but not the sub.log folder. An empty mask, or one with
    // a path part, matches nothing.
    struct Case
    {
        QString mask;
        QStringList expected;
    } cases[] = {
        {"*.log", {".hidden.log", "a.log", "B.LOG", "Kresvolin_26-01-02.00.SQL.log"}},
        {"*.SQL.log", {"Kresvolin_26-01-02.00.SQL.log"}},
        {"?.txt", {"c.txt"}},
        {"*.pdf", {}},
        {"", {}},
        {"../*.log", {}},
        {"sub.log/*", {}},
    };
    for (const Case& c : cases) {
        QStringList got = names(ListFiles(dir, c.mask));
        QStringList want = c.expected;
        // Both sides are sorted case-insensitively, so the comparison does not depend on listing
        // order.
        got.sort(Qt::CaseInsensitive);
        want.sort(Qt::CaseInsensitive);
        EXPECT_EQ(got, want) << c.mask.toStdString();
    }
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(ListFiles(dir + "/missing", "*").isEmpty());
}

TEST_F(FileUtils, DeleteRemovesOnlyMatchingFiles)
{
    // Four files go: a.log, B.LOG, .hidden.log and the Kresvolin log. c.txt and the sub.log folder
    // with its contents stay.
    EXPECT_EQ(DeleteFiles(dir, "*.log"), 4);
    EXPECT_EQ(names(ListFiles(dir, "*")), QStringList{"c.txt"});
    EXPECT_TRUE(QFileInfo::exists(dir + "/sub.log/inner.log"));
    // A mask leading out of the folder deletes nothing.
    EXPECT_EQ(DeleteFiles(dir, "../*"), 0);
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/../outside_" + QFileInfo(dir).fileName() + ".log"));
}

TEST_F(FileUtils, SameFileThroughPathsAndLinks)
{
    // A symbolic link to a.log and a hard link to c.txt must each count as the same file as their
    // target.
    ASSERT_TRUE(QFile::link(dir + "/a.log", dir + "/symbolic"));
    ASSERT_EQ(
        ::link(QFile::encodeName(dir + "/c.txt").constData(), QFile::encodeName(dir + "/hard").constData()),
        0);
    const struct
    {
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {dir + "/a.log", dir + "/./sub.log/../a.log", true},
        {dir + "/a.log", dir + "/symbolic", true},
        {dir + "/c.txt", dir + "/hard", true},
        {dir + "/missing", dir + "/missing", true}, // one path, even before the file exists
        {dir + "/a.log", dir + "/B.LOG", false},
        {dir + "/a.log", dir + "/missing", false},
        {dir + "/a.log", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + " | " + c.b).toStdString());
        // Each pair is checked in both orders, so IsSameFile must be symmetric.
        EXPECT_EQ(IsSameFile(c.a, c.b), c.same);
        EXPECT_EQ(IsSameFile(c.b, c.a), c.same);
    }
}

TEST_F(FileUtils, NamesFromOutsideStayInsideTheirFolder)
{
    // A symlink inside the folder that leads to its parent, so resolution must follow links.
    ASSERT_TRUE(QFile::link(tmp.path() + "/..", dir + "/up"));
    const QString base = QDir::cleanPath(QDir(dir).absolutePath());
    // PlainName accepts one component only; SubFolders accepts cleaned relative paths below the
    // folder; FullPath needs an absolute path inside it. The folder itself and anything reached
    // through up count as outside.
    const struct
    {
        QString name;
        TNameForm form;
        QString expected;
    } cases[] = {
        {"a.log", TNameForm::PlainName, dir + "/a.log"},
        {"sub.log/inner.log", TNameForm::PlainName, {}},
        {"..", TNameForm::PlainName, {}},
        {"a\\b", TNameForm::PlainName, {}},
        {"", TNameForm::PlainName, {}},
        {"sub.log/inner.log", TNameForm::SubFolders, base + "/sub.log/inner.log"},
        {"./new//deep/x.txt", TNameForm::SubFolders, base + "/new/deep/x.txt"},
        {"sub.log/", TNameForm::SubFolders, base + "/sub.log"},
        {"../../x", TNameForm::SubFolders, {}},
        {"sub.log/../../x", TNameForm::SubFolders, {}},
        {"/etc/passwd", TNameForm::SubFolders, {}},
        {"up/x", TNameForm::SubFolders, {}}, // a link planted earlier leads out
        {"up", TNameForm::SubFolders, {}},   // nor is the link itself overwritten
        {"./", TNameForm::SubFolders, {}},
        {base + "/sub.log/inner.log", TNameForm::FullPath, base + "/sub.log/inner.log"},
        {base + "/./new//x.txt", TNameForm::FullPath, base + "/new/x.txt"},
        {"sub.log/inner.log", TNameForm::FullPath, {}},
        {base + "/sub.log/../../x", TNameForm::FullPath, {}},
        {base + "x/a.log", TNameForm::FullPath, {}}, // a sibling whose name begins alike
        {base, TNameForm::FullPath, {}},
        {base + "/up/x", TNameForm::FullPath, {}},
        {"/etc/passwd", TNameForm::FullPath, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // An empty string means the name was refused.
        EXPECT_EQ(FileInFolder(dir, c.name, c.form), c.expected);
    }
}

TEST(FileSize, StepsOf1024WithUpToTwoDecimals)
{
    // The C locale uses a decimal point and Czech uses a comma, while "bytes" and the unit names
    // stay the same.
    const QLocale c = QLocale::c();
    const QLocale cs(QLocale::Czech, QLocale::CzechRepublic);
    // Trailing zeros are dropped. 1024*1024-1 bytes is 1023.999 KB, which rounds to 1024 KB
    // without moving up to MB, and GB is the largest unit, so 3 TB prints as 3072 GB.
    struct Case
    {
        qint64 bytes;
        const char* text;
        const char* czech;
    } cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 bytes", "1 bytes"},
        {1023, "1023 bytes", "1023 bytes"},
        {1024, "1 KB", "1 KB"},
        {1536, "1.5 KB", "1,5 KB"},
        {1024 * 1024 - 1, "1024 KB", "1024 KB"},
        {1024 * 1024, "1 MB", "1 MB"},
        {5 * 1024 * 1024 + 1024 * 1024 / 3, "5.33 MB", "5,33 MB"},
        {qint64(1024) * 1024 * 1024, "1 GB", "1 GB"},
        {qint64(3) * 1024 * 1024 * 1024 * 1024, "3072 GB", "3072 GB"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FormatFileSize(k.bytes, c), QString::fromUtf8(k.text)) << k.bytes;
        EXPECT_EQ(FormatFileSize(k.bytes, cs), QString::fromUtf8(k.czech)) << k.bytes;
    }
}

} // namespace

TEST(FileInFolder, PlainNamesOnly)
{
    // The two-argument form takes plain names; a trailing slash on the folder is not doubled, and
    // ..x.pdf is an ordinary name, not a parent reference.
    EXPECT_EQ(kres::platform::FileInFolder("/skeny", "DM1_1.pdf"), "/skeny/DM1_1.pdf");
    EXPECT_EQ(kres::platform::FileInFolder("/skeny/", "..x.pdf"), "/skeny/..x.pdf");
    // Backslashes and drive-style or stream-style colons are refused, as well as separators and
    // dot names.
    for (const char* zly :
         {"", ".", "..", "../x.pdf", "/etc/x", "a/b", "..\\x", "a\\b", "C:x.pdf", "x:stream"})
        EXPECT_TRUE(kres::platform::FileInFolder("/skeny", QString::fromLatin1(zly)).isEmpty()) << zly;
    // An embedded NUL character is refused.
    EXPECT_TRUE(kres::platform::FileInFolder("/skeny", QString("a") + QChar(0) + "b").isEmpty());
}
