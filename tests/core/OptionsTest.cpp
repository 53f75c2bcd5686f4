/*
 * Exercises TOptions, an XML-backed options store, through its file on disk. Each test writes or
 * damages the file, opens it with the constructor or OpenOrRecover, reads and writes values by
 * slash-separated path, saves, and checks the result with a fresh instance. SetUp runs before each
 * test and gives it a new temporary folder whose user subfolder does not exist yet, so creating
 * the file also means creating that folder. A damaged, too deep or too large file makes the
 * constructor throw EOptionsError marked damaged. OpenOrRecover instead copies the file aside as
 * .damaged, writes the defaults and reports through its log callback.
 */
#include "core/Options.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kres::test::ReadFile;
using kres::test::WriteFile;

namespace {

class Options : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The file sits one folder below the temporary root, so tests can remove or replace that
        // folder to make saving fail or to check that it is created again.
        file = tmp.path() + "/user/Kresvolin.xml";
    }
    QTemporaryDir tmp;
    QString file;
};

TEST_F(Options, NewFileHasTheDefaultContentAndDefaults)
{
    // Every line ends in CRLF, and these same bytes are compared with both the new file and
    // DefaultContent, so the two must stay identical.
    const QByteArray expected = "<kresvolin>\r\n<path>\r\n<pdf_dir></pdf_dir>\r\n<pdf_plist></pdf_plist>\r\n"
                                "<kvarn_xml_scan></kvarn_xml_scan>\r\n</path>\r\n"
                                "<auto_load_user>0</auto_load_user>\r\n<IDEStyle>Windows</IDEStyle>\r\n"
                                "</kresvolin>\r\n";
    // Constructing on a path that does not exist writes the default content to disk, creating the
    // user folder on the way.
    TOptions o(file);
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(TOptions::DefaultContent(), expected);
    EXPECT_EQ(o.PdfDir(), "");
    EXPECT_EQ(o.PdfPList(), "");
    EXPECT_EQ(o.KVARNXmlSken(), "");
    EXPECT_EQ(o.AutoLoadUser(), "0");
    EXPECT_EQ(o.IDEStyle(), "Windows");
}

TEST_F(Options, MissingElementsGiveDefaults)
{
    // Only auto_load_user is present, and the getters fall back to the same defaults a new file
    // has, so missing elements are not an error.
    ASSERT_TRUE(WriteFile(file, "<kresvolin><auto_load_user>1</auto_load_user></kresvolin>"));
    TOptions o(file);
    EXPECT_EQ(o.PdfDir(), "");
    EXPECT_EQ(o.KVARNXmlSken(), "");
    EXPECT_EQ(o.AutoLoadUser(), "1");
    EXPECT_EQ(o.IDEStyle(), "Windows");
}

TEST_F(Options, LeadingSegmentsIgnoreCaseTheLastMatchesExactly)
{
    ASSERT_TRUE(WriteFile(
        file, "<kresvolin>"
              "<PATH><PDF_DIR>upper</PDF_DIR><pdf_dir>lower</pdf_dir><Pdf_PList>x</Pdf_PList></PATH>"
              "<path><pdf_plist>second path</pdf_plist></path>"
              "<idestyle>Dark</idestyle>"
              "<Auto_Load_User>1</Auto_Load_User>"
              "</kresvolin>"));
    TOptions o(file);
    struct Case
    {
        QString path, def, value;
    } cases[] = {
        {"path/pdf_dir", "-", "lower"},
        {"Path/pdf_dir", "-", "lower"},
        {"path/PDF_DIR", "-", "upper"},
        {"path/Pdf_Dir", "-", "-"},
        // The first "path" (written PATH) is the one walked into.
        {"path/pdf_plist", "-", "-"},
        {"IDEStyle", "Windows", "Windows"},
        {"auto_load_user", "0", "0"},
        {"path/missing/deeper", "d", "d"},
        {"/path//pdf_dir/", "-", "lower"},
    };
    // Every segment but the last matches ignoring case, and the walk enters the first child that
    // matches; the last segment must match exactly. For example, path/Pdf_Dir enters PATH, finds
    // no child spelled Pdf_Dir and returns "-". Empty segments from leading, trailing or doubled
    // slashes are skipped, and a missing element at any level gives the default.
    for (const Case& c : cases)
        EXPECT_EQ(o.ReadValue(c.path, c.def), c.value) << c.path.toStdString();
    // The getters follow the same exact-case rule for the leaf, so the Pdf_PList and idestyle
    // elements stay invisible to them.
    EXPECT_EQ(o.PdfPList(), "");
    EXPECT_EQ(o.IDEStyle(), "Windows");

    // Writing reuses the case-insensitive match and adds exact-case leaves.
    o.SetPdfPList("/plist");
    o.SetIDEStyle("Light");
    o.Save(false);
    // The new pdf_plist leaf was added under PATH, beside the differently cased Pdf_PList, and the
    // new IDEStyle was added beside idestyle; the old elements keep their values.
    TOptions reread(file);
    EXPECT_EQ(reread.PdfPList(), "/plist");
    EXPECT_EQ(reread.ReadValue("PATH/Pdf_PList", ""), "x");
    EXPECT_EQ(reread.ReadValue("path/pdf_plist", ""), "/plist");
    EXPECT_EQ(reread.IDEStyle(), "Light");
    EXPECT_EQ(reread.ReadValue("idestyle", ""), "Dark");
    const QString text = QString::fromUtf8(ReadFile(file));
    // One element of each spelling, the two originals, shows that writing added no new path
    // element.
    EXPECT_EQ(text.count("<PATH>"), 1);
    EXPECT_EQ(text.count("<path>"), 1);
}

TEST_F(Options, WritingCreatesMissingElements)
{
    // An empty root means every write must create its elements, including the intermediate a and b
    // for a/b/c.
    ASSERT_TRUE(WriteFile(file, "<kresvolin/>"));
    TOptions o(file);
    // The value mixes characters that XML must escape with non-ASCII letters, so both escaping and
    // encoding must survive a save and reload.
    o.SetPdfDir("C:/Dokumenty/Účetní & <výpisy>");
    o.SetKVARNXmlSken("/skeny");
    o.SetAutoLoadUser("1");
    o.WriteValue("a/b/c", "deep");
    // Set values can be read back in memory before Save.
    EXPECT_EQ(o.PdfDir(), "C:/Dokumenty/Účetní & <výpisy>");
    o.Save(false);

    TOptions reread(file);
    EXPECT_EQ(reread.PdfDir(), "C:/Dokumenty/Účetní & <výpisy>");
    EXPECT_EQ(reread.KVARNXmlSken(), "/skeny");
    EXPECT_EQ(reread.AutoLoadUser(), "1");
    EXPECT_EQ(reread.ReadValue("a/b/c", ""), "deep");
    const QByteArray bytes = ReadFile(file);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Both values written under path share one element, and a line break follows its opening tag.
    EXPECT_TRUE(bytes.contains("<path>\r\n"));
    EXPECT_EQ(bytes.count("<path>"), 1);

    // Clearing a value keeps the element with no text.
    reread.SetPdfDir("");
    EXPECT_EQ(reread.PdfDir(), "");
}

// Found by fuzz_options: a file declaring another encoding was saved as
// UTF-8 under that declaration, and its values came back garbled.
TEST_F(Options, SavedFileDeclaresTheEncodingItIsWrittenIn)
{
    // Each declared encoding differs from UTF-8. Whether the file loads as it is or is recovered
    // as damaged, the saved file must read back with the non-ASCII value intact.
    for (const char* declared : {"UTF-7", "ISO-8859-1", "UTF-16"}) {
        SCOPED_TRACE(declared);
        ASSERT_TRUE(
            WriteFile(file, QByteArray("<?xml version=\"1.0\" encoding=\"") + declared +
                                "\"?>\r\n<kresvolin><path><pdf_dir>C:/a</pdf_dir></path></kresvolin>\r\n"));
        std::unique_ptr<TOptions> o = TOptions::OpenOrRecover(file);
        o->SetPdfDir("/home/uživatel/Účty");
        o->Save(false);
        const QByteArray bytes = ReadFile(file);
        // A declaration that does not parse at all makes the file damaged: replaced without one.
        const QByteArray firstLine = bytes.left(bytes.indexOf('\n'));
        // Passes when the first line is no declaration or when it declares UTF-8.
        EXPECT_TRUE(!firstLine.startsWith("<?xml") || firstLine.contains("encoding=\"UTF-8\""))
            << bytes.constData();
        EXPECT_EQ(TOptions(file).PdfDir(), "/home/uživatel/Účty");
    }
}

// Found by fuzz_options: the parser takes a processing instruction holding
// control characters that it refuses once written back, so the next start set
// the saved file aside as damaged and every option was lost.
TEST_F(Options, SavedFileReadsBackWhateverTheParserTook)
{
    // The explicit length of 92 keeps the embedded NUL bytes, which reading the literal as a plain
    // C string would stop at.
    ASSERT_TRUE(WriteFile(file, QByteArray("<?x.\x01\0\0\0m?>\r\n<kresvolin>\r\n<path>\r\n<!-- c -->"
                                           "<pdf_dir>CaaF</pdf_dir>\r\n</path>\r\n</kresvolin>\r\n",
                                           92)));
    std::unique_ptr<TOptions> o = TOptions::OpenOrRecover(file);
    // No .damaged copy means the file was parsed as it stands rather than replaced by defaults.
    ASSERT_FALSE(QFileInfo::exists(file + ".damaged")) << "the file itself opens";
    EXPECT_EQ(o->PdfDir(), "CaaF");
    o->SetPdfDir("/home/uživatel/Účty");
    o->Save(false);
    const std::unique_ptr<TOptions> again = TOptions::OpenOrRecover(file);
    // The saved form must parse on the next open too, or it would be set aside and the new value
    // lost.
    EXPECT_FALSE(QFileInfo::exists(file + ".damaged")) << ReadFile(file).constData();
    EXPECT_EQ(again->PdfDir(), "/home/uživatel/Účty");
}

TEST_F(Options, SaveReplacesALeftOverTemporaryFile)
{
    TOptions o(file);
    // A stale .new file beside the target must not block saving, and none is left afterwards.
    ASSERT_TRUE(WriteFile(file + ".new", "<half written"));
    o.SetIDEStyle("Dark");
    o.Save(false);
    EXPECT_FALSE(QFileInfo::exists(file + ".new"));
    EXPECT_EQ(TOptions(file).IDEStyle(), "Dark");

    // The folder is created again when it disappeared meanwhile.
    ASSERT_TRUE(QDir(tmp.path() + "/user").removeRecursively());
    // o still holds its values in memory, so saving after the folder was removed writes the whole
    // file again.
    o.Save(false);
    EXPECT_EQ(TOptions(file).IDEStyle(), "Dark");
}

TEST_F(Options, SaveFailures)
{
    TOptions o(file);
    o.SetIDEStyle("Dark");

    // Tests run as root: a non-empty folder in place of the file cannot be
    // overwritten, and a regular file in place of the folder cannot hold one.
    ASSERT_TRUE(QFile::remove(file));
    // The file's path is now a folder that holds a file, so the save cannot replace it.
    ASSERT_TRUE(WriteFile(file + "/keep", "x"));
    try {
        o.Save(false);
        ADD_FAILURE() << "no error";
    } catch (const EOptionsError& e) {
        // The message quotes the target path, and no .new file is left behind even though the save
        // failed.
        EXPECT_EQ(e.Message(), "Cannot overwrite file \"" + file + "\".");
    }
    EXPECT_FALSE(QFileInfo::exists(file + ".new"));
    // Save(true) throws nothing on the same failure and leaves the folder in place.
    EXPECT_NO_THROW(o.Save(true));
    EXPECT_TRUE(QFileInfo(file).isDir());

    ASSERT_TRUE(QDir(tmp.path() + "/user").removeRecursively());
    // A regular file now takes the folder's name, so the save fails earlier, with the message
    // about creating the file.
    ASSERT_TRUE(WriteFile(tmp.path() + "/user", "not a folder"));
    try {
        o.Save(false);
        ADD_FAILURE() << "no error";
    } catch (const EOptionsError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + file + "\".");
    }
    EXPECT_NO_THROW(o.Save(true));
    // The quiet save leaves the blocking file's content untouched.
    EXPECT_EQ(ReadFile(tmp.path() + "/user"), "not a folder");
}

TEST_F(Options, DamagedFileIsKeptAsideAndReplacedByDefaults)
{
    // An empty file, an unclosed element, bare text, mismatched tags and raw binary bytes all fail
    // to parse.
    const QByteArray cases[] = {"", "<kresvolin><path>", "Windows", "<a></b>", QByteArray("\x00\xff\xfe", 3)};
    for (const QByteArray& damaged : cases) {
        SCOPED_TRACE(damaged.toHex().constData());
        ASSERT_TRUE(WriteFile(file, damaged));
        try {
            TOptions o(file);
            ADD_FAILURE() << "loaded a damaged file";
        } catch (const EOptionsError& e) {
            // The constructor only reports the damage, so OpenOrRecover still finds the original
            // bytes to copy aside.
            EXPECT_TRUE(e.Damaged());
        }
        QStringList log;
        auto o = TOptions::OpenOrRecover(file, [&](const QString& s) { log << s; });
        ASSERT_TRUE(o);
        EXPECT_EQ(o->IDEStyle(), "Windows");
        EXPECT_EQ(ReadFile(file + ".damaged"), damaged);
        EXPECT_EQ(ReadFile(file), TOptions::DefaultContent());
        // A damaged file yields exactly two log lines; an unwritable folder, in the last test,
        // yields one.
        EXPECT_EQ(log.size(), 2) << log.join(" | ").toStdString();
        // The recovered instance saves normally, and a fresh TOptions reads the saved value back.
        o->SetPdfDir("/after");
        o->Save(false);
        EXPECT_EQ(TOptions(file).PdfDir(), "/after");
    }
}

// A well-formed document whose root holds `depth` levels of nesting in all.
QByteArray nested(int depth, const QByteArray& innermost = "x")
{
    // depth counts the root, so nested(3) gives <kresvolin><a><a>x</a></a></kresvolin>.
    QByteArray open = "<kresvolin>", close = "</kresvolin>";
    for (int i = 1; i < depth; ++i) {
        open += "<a>";
        close.prepend("</a>");
    }
    return open + innermost + close;
}

TEST_F(Options, TooDeepOrTooLargeFileIsDamaged)
{
    // The padding alone is kMaxFileSize bytes, so the padded document goes over the limit by the
    // document's own length.
    const QByteArray padding(TOptions::kMaxFileSize, ' ');
    const struct
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        // Deep enough to overflow the stack of the DOM writer on save.
        {"6000 deep", nested(6000)},
        {"one level too deep", nested(TOptions::kMaxDepth + 1)},
        {"larger than the limit", "<kresvolin><IDEStyle>Dark</IDEStyle></kresvolin>" + padding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(file, c.content));
        try {
            TOptions o(file);
            ADD_FAILURE() << "loaded";
        } catch (const EOptionsError& e) {
            EXPECT_TRUE(e.Damaged()) << e.Message().toStdString();
        }
        QStringList log;
        auto o = TOptions::OpenOrRecover(file, [&](const QString& s) { log << s; });
        ASSERT_TRUE(o);
        EXPECT_EQ(ReadFile(file + ".damaged"), c.content);
        EXPECT_EQ(ReadFile(file), TOptions::DefaultContent());
        o->Save(false);
        // After recovery the saved file is the small default document, not a copy of the damaged
        // content.
        EXPECT_LT(ReadFile(file).size(), 1024);
    }
}

TEST_F(Options, FileAtTheLimitsLoadsAndSaves)
{
    // There are kMaxDepth - 2 a segments, then IDEStyle; with the root, that makes kMaxDepth
    // element levels, exactly as deep as the written file.
    const QString deepest = QStringList(TOptions::kMaxDepth - 2, "a").join('/') + "/IDEStyle";
    ASSERT_TRUE(WriteFile(file, nested(TOptions::kMaxDepth - 1, "<IDEStyle>Dark</IDEStyle>")));
    TOptions deep(file);
    EXPECT_EQ(deep.ReadValue(deepest, "-"), "Dark");
    // One more segment would pass kMaxDepth, so that write throws, while overwriting the leaf at
    // the limit succeeds.
    EXPECT_THROW(deep.WriteValue(deepest + "/b", "v"), EOptionsError);
    deep.WriteValue(deepest, "Light");
    deep.Save(false);
    EXPECT_EQ(TOptions(file).ReadValue(deepest, "-"), "Light");

    QByteArray big = "<kresvolin><IDEStyle>Dark</IDEStyle></kresvolin>";
    // The file is padded to exactly kMaxFileSize bytes and still loads.
    big += QByteArray(TOptions::kMaxFileSize - big.size(), ' ');
    ASSERT_TRUE(WriteFile(file, big));
    EXPECT_EQ(TOptions(file).IDEStyle(), "Dark");
}

TEST_F(Options, ToolRecoversADamagedFileAndRefusesTooDeepPaths)
{
    ASSERT_TRUE(WriteFile(file, nested(6000)));
    // Runs the separate options tool on the same file, waiting up to 30 seconds, and returns its
    // exit code.
    auto tool = [&](const QStringList& args) {
        QProcess p;
        p.start(KRES_OPTIONS_TOOL, QStringList{"--file", file} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    };
    // The tool recovers the 6000-deep file as OpenOrRecover does, then applies its --set.
    EXPECT_EQ(tool({"--set", "IDEStyle=Dark"}), 0);
    EXPECT_EQ(ReadFile(file + ".damaged"), nested(6000));
    EXPECT_EQ(TOptions(file).IDEStyle(), "Dark");

    // The tool refuses a 5000-segment path with exit code 1 and leaves the saved value unchanged.
    EXPECT_EQ(tool({"--set", QStringList(5000, "a").join('/') + "=x"}), 1);
    EXPECT_EQ(TOptions(file).IDEStyle(), "Dark");
}

TEST_F(Options, UnwritableFolderKeepsDefaultsInMemory)
{
    // A regular file takes the folder's name, so the options file can never be created.
    ASSERT_TRUE(WriteFile(tmp.path() + "/user", "not a folder"));
    EXPECT_THROW(TOptions{file}, EOptionsError);
    QStringList log;
    auto o = TOptions::OpenOrRecover(file, [&](const QString& s) { log << s; });
    ASSERT_TRUE(o);
    // A single log line here, against two for a damaged file; the defaults live only in memory.
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(o->AutoLoadUser(), "0");
    o->SetAutoLoadUser("1");
    EXPECT_EQ(o->AutoLoadUser(), "1");
    // Changed values stay in memory, and only the throwing save reports that it cannot write them.
    EXPECT_THROW(o->Save(false), EOptionsError);
    EXPECT_NO_THROW(o->Save(true));
    EXPECT_EQ(ReadFile(tmp.path() + "/user"), "not a folder");
}

} // namespace
