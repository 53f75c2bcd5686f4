// The error report: what an error no code handled shows, the report's
// sections, its mail, file and clipboard, and the support mail of the main window.
#include "diagnostics/ErrorReport.h"
#include "core/views/KresApplication.h"
#include "diagnostics/views/ExceptionDialogMail.h"
#include "tests/db/DbFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

using namespace kres::diag;
using namespace kres::test;

// This test program runs with the program's own application object.
std::unique_ptr<QApplication> KresMakeTestApplication(int& argc, char** argv)
{
    // The caller owns the object through the unique_ptr; TKresApplication is the type whose
    // exception handler the dialog test clears at its end.
    return std::make_unique<TKresApplication>(argc, argv);
}

namespace {

// noinline keeps this as its own stack frame, so a report can name it; ReportSectionsInOrder looks
// for "FailInAnEventHandler(char const*)" together with this file's name.
__attribute__((noinline)) void FailInAnEventHandler(const char* text)
{
    throw std::runtime_error(text);
}

// The body of a mailto link as the mail program will read it.
QString MailBody(const QString& link)
{
    // With no '?', indexOf gives -1 and mid(0) takes the whole link as the query. Splitting on '&'
    // only works if a '&' inside the body is encoded, which the mail test checks. Example:
    // "mailto:x?subject=a&body=b%0d%0a" yields the body "b\r\n".
    const QString query = link.mid(link.indexOf(u'?') + 1);
    for (const QString& item : query.split(u'&'))
        if (item.startsWith(QLatin1String("body=")))
            return QUrl::fromPercentEncoding(item.mid(5).toUtf8());
    // Empty when the link has no body item.
    return {};
}

TErrorInfo SampleError()
{
    // The error is captured inside the catch, while the exception is still current, so
    // CaptureCurrentError can see its class, message and stack.
    try {
        FailInAnEventHandler("Vzorová chyba");
    } catch (...) {
        return CaptureCurrentError();
    }
    // Never reached, because the call above always throws; it only gives every path a return
    // value.
    return {};
}

} // namespace

TEST(ErrorDialog, AnUnhandledErrorShowsTheReportAndOneRaisedMeanwhileThePlainBox)
{
    // Error files go to a temporary folder, so the test can read last_error.json and debug.log
    // from it afterwards.
    QTemporaryDir logs;
    SetErrorFolder(logs.path());
    InstallExceptionDialog();

    QString report, plainText;
    bool secondRaised = false, closed = false;
    // Modal dialogs run their own event loops, so a 20 ms repeating timer acts on whichever one is
    // active instead of the test code waiting for them.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dlg = qobject_cast<TExceptionDialogMail*>(modal)) {
            // The timer does nothing until the report has been built, because the text is read
            // from it.
            if (!dlg->ReportReady())
                return;
            // On the first tick with the report ready, the text is kept and a second error is
            // raised while the dialog is still open. That second error should get a plain message
            // box (checked at 182), not another report dialog.
            if (!secondRaised) {
                secondRaised = true;
                report = dlg->ReportAsText();
                QTimer::singleShot(0, [] { FailInAnEventHandler("Druhá chyba"); });
            } else if (!plainText.isEmpty() && !closed) {
                closed = true;
                dlg->OkButton()->click();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            plainText = box->text();
            box->accept();
        }
    });
    driver.start(20);
    QTimer::singleShot(0, [] { FailInAnEventHandler("První chyba"); });
    // The wait ends only when the dialog has closed and no modal widget is left, or after 30
    // seconds.
    ASSERT_TRUE(WaitFor([&] { return closed && !QApplication::activeModalWidget(); }, 30000));
    // Clears the handler so that errors in later tests do not open the dialog.
    TKresApplication::SetExceptionHandler({});

    EXPECT_TRUE(report.startsWith(QStringLiteral("První chyba\n\nException class: std::runtime_error")))
        << report.left(300).toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("FailInAnEventHandler"))) << "where it was raised";
    EXPECT_EQ(plainText, QStringLiteral("std::runtime_error: Druhá chyba")) << "no second report dialog";
    // Both are kept for the diagnostic package.
    const QJsonObject last =
        QJsonDocument::fromJson(ReadFile(logs.filePath(QStringLiteral("last_error.json")))).object();
    // last_error.json holds the later error, while debug.log still keeps the first one.
    EXPECT_EQ(last["exceptionMessage"].toString(), QStringLiteral("Druhá chyba"));
    EXPECT_TRUE(ReadFile(logs.filePath(QStringLiteral("debug.log"))).contains("První chyba"));
}

TEST(ErrorDialog, ReportSectionsInOrder)
{
    const TErrorInfo error = SampleError();
    // A 1920x1080 display at 24 bpp and two lines of the control hierarchy. They must appear as
    // given in the Display line and at the end of the report.
    const QString report = BuildErrorReport(error, {1920, 1080, 24}, {"QLineEdit editUser", "TFrm \"Okno\""});
    const QStringList captions = {"Exception class: std::runtime_error",
                                  "Exception message: Vzorová chyba",
                                  "Exception address: ",
                                  "Main thread ID = ",
                                  "Stack list, generated ",
                                  "System   : ",
                                  "Processor: ",
                                  "Memory: ",
                                  "Display  : 1920x1080 pixels, 24 bpp",
                                  "List of loaded modules:",
                                  "Active Controls hierarchy:\nQLineEdit editUser\nTFrm \"Okno\""};
    // Each caption must be found at or after the position of the one before it. at only moves
    // forward with qMax, so a missing caption (found is -1) fails its check without moving the
    // search back for the next one.
    qsizetype at = 0;
    for (const QString& c : captions) {
        const qsizetype found = report.indexOf(c, at);
        EXPECT_GE(found, at) << c.toStdString() << "\n" << report.toStdString();
        at = qMax(at, found);
    }
    EXPECT_TRUE(report.contains(
        QStringLiteral("FailInAnEventHandler(char const*) (diagnostics/ErrorReportTest.cpp:")))
        << report.toStdString();
    // A module line is a hex load address of at least eight digits in angle brackets, an absolute
    // path to libQt6Core.so with any numeric suffix, and a version starting with 6.
    EXPECT_TRUE(report.contains(
        QRegularExpression(QStringLiteral("\n<[0-9a-f]{8,}> /\\S+/libQt6Core\\.so[.0-9]* 6\\.\\d+"))))
        << "modules with their versions";
    EXPECT_FALSE(report.contains(QStringLiteral("LC_CTYPE"))) << "only files with code";
    EXPECT_TRUE(report.contains(QStringLiteral("kres_tests_diag_report 1.90"))) << "the program itself";
}

TEST(ErrorDialog, ModulesOfAMapsText)
{
    const QByteArray maps =
        "00400000-00452000 r-xp 00000000 08:02 173521      /opt/kres/Kresvolin\n"
        "00651000-00652000 rw-p 00051000 08:02 173521      /opt/kres/Kresvolin\n"
        "7f0000000000-7f0000001000 r--p 00000000 08:02 1 /usr/lib/a b/libx.so.1.2.3\n"
        "7f0000001000-7f0000002000 r-xp 00001000 08:02 1 /usr/lib/a b/libx.so.1.2.3\n"
        "7f1000000000-7f1000001000 r--p 00000000 08:02 1 /usr/lib/locale/C.utf8/LC_CTYPE\n"
        "7ef000000000-7ef000001000 r--p 00000000 00:00 0 [heap]\n"
        "7ee000000000-7ee000001000 r--p 00000000 00:00 0\n";
    // Two modules are expected. The program's two mappings count once, starting at 0x400000, with
    // the version given here. libx's two mappings count once, with its path kept whole despite the
    // blank and its version taken from the digits after ".so.". The locale file (read-only only),
    // [heap] and the nameless mapping are left out.
    const QList<TModuleInfo> modules = ParseModules(maps, QStringLiteral("/opt/kres/Kresvolin"), "1.90");
    ASSERT_EQ(modules.size(), 2);
    EXPECT_EQ(modules[0].Start, quintptr(0x400000));
    EXPECT_EQ(modules[0].Version, QStringLiteral("1.90"));
    EXPECT_EQ(modules[1].Path, QStringLiteral("/usr/lib/a b/libx.so.1.2.3"));
    EXPECT_EQ(modules[1].Version, QStringLiteral("1.2.3"));
}

TEST(ErrorDialog, SendSaveCopyAndDetails)
{
    TExceptionDialogMail dlg;
    QUrl opened;
    // Captures the mailto URL instead of starting a mail program; returning true reports that it
    // opened.
    dlg.SetUrlOpener([&](const QUrl& u) {
        opened = u;
        return true;
    });
    QTemporaryDir dir;
    // The chooser gives a name without an extension; the save is expected to add ".log" (checked
    // at 269).
    dlg.SetSaveFileChooser([&] { return dir.filePath(QStringLiteral("zprava")); });
    dlg.Prepare(SampleError(), {});
    // Both buttons stay disabled until the report has been built; the dialog has to be shown
    // before it becomes ready.
    EXPECT_FALSE(dlg.OkButton()->isEnabled()) << "until the report is ready";
    EXPECT_FALSE(dlg.DetailsButton()->isEnabled());
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.ReportReady(); }));
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    EXPECT_TRUE(dlg.DetailsButton()->isEnabled());
    // Focus can only be checked when the window is active, which a test display does not
    // guarantee.
    EXPECT_TRUE(dlg.OkButton()->hasFocus() || !dlg.isActiveWindow());
    const QString text = dlg.ReportAsText();

    ASSERT_TRUE(dlg.SendReport());
    EXPECT_EQ(opened.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened.path(), SupportMailAddress());
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("subject", QUrl::FullyDecoded),
              QStringLiteral("Kresvolin verze 1.90"));
    // The mail body uses CRLF line breaks, so they are turned back into LF before comparing with
    // the report text.
    EXPECT_EQ(
        MailBody(opened.toString(QUrl::FullyEncoded)).replace(QLatin1String("\r\n"), QLatin1String("\n")),
        text);

    ASSERT_TRUE(dlg.SaveReport());
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("zprava.log"))), text.toUtf8())
        << "default extension .log";

    // Clearing first means the check cannot pass on text left on the clipboard from earlier.
    QApplication::clipboard()->clear();
    QTest::keyClick(dlg.DetailsMemo(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text) << "Ctrl+C copies the whole report";

    // Showing the details must make the dialog taller, and hiding them must bring it back to
    // exactly the first height.
    const int small = dlg.height();
    dlg.DetailsButton()->click();
    EXPECT_TRUE(dlg.DetailsVisible());
    EXPECT_TRUE(dlg.DetailsMemo()->isVisible());
    EXPECT_GT(dlg.height(), small);
    dlg.DetailsButton()->click();
    EXPECT_FALSE(dlg.DetailsMemo()->isVisible());
    EXPECT_EQ(dlg.height(), small);
}

TEST(ErrorMail, BodyWithEncodedLineBreaksAndTheDebugLogIntact)
{
    const QString log = QStringLiteral("12.5.2024 10:00:00 Start\n12.5.2024 10:00:01 a & b # c 100 % ž\r\n");
    // Total memory 8 << 30 bytes gives "8 GB"; free memory 1536 << 20 bytes gives 1.5 GB, written
    // with the locale's decimal point.
    const QString link = ErrorMailLink(
        QStringLiteral("podpora@example.cz"), QStringLiteral("Kresvolin 1.90 - Nahlášení chyby"), log,
        QStringLiteral("Debian 12"), 8LL << 30, 1536LL << 20, QStringLiteral("CPU X"));
    EXPECT_TRUE(link.startsWith(QStringLiteral(
        "mailto:podpora@example.cz?subject=Kresvolin%201.90%20-%20Nahl%C3%A1%C5%A1en%C3%AD%20chyby&body=")))
        << link.toStdString();
    // The colon is encoded as %3A and each line break as lowercase %0d%0a; three breaks separate
    // the prompt from the log.
    EXPECT_TRUE(link.contains(QStringLiteral("chyby%3A%0d%0a%0d%0a%0d%0a12.5.2024")));
    EXPECT_TRUE(link.contains(QStringLiteral("Start%0d%0a12.5.2024")));
    EXPECT_FALSE(link.contains(u'\n'));
    EXPECT_FALSE(link.contains(u' '));
    // The single '&' is the one between subject and body, so the log's own '&' is percent-encoded.
    EXPECT_EQ(link.count(u'&'), 1) << "an & of the log cannot end the body";
    EXPECT_TRUE(link.endsWith(QStringLiteral("RAM%0d%0a")));
    const QString body = MailBody(link);
    EXPECT_EQ(
        body,
        QStringLiteral("Napište prosím popis chyby:\r\n\r\n\r\n") +
            QStringLiteral(
                "12.5.2024 10:00:00 Start\r\n12.5.2024 10:00:01 a & b # c 100 % ž\r\n\r\nOs: Debian 12\r\n"
                "Total memory: 8 GB, free memory: 1") +
            QLocale().decimalPoint() + QStringLiteral("5 GB, procesor: CPU X, RAM\r\n"));

    // No debug log: that part stays empty. A long one is cut to its newest lines.
    EXPECT_TRUE(MailBody(ErrorMailLink("a@b.cz", "s", QString(), "os", 1, 1, "cpu"))
                    .startsWith(QStringLiteral("Napište prosím popis chyby:\r\n\r\n\r\n\r\n\r\nOs: os")));
    QString longLog;
    for (int i = 0; i < 5000; ++i)
        longLog += QStringLiteral("řádek %1\n").arg(i);
    const QString cut = MailBody(ErrorMailLink("a@b.cz", "s", longLog, "os", 1, 1, "cpu"));
    EXPECT_TRUE(cut.contains(QStringLiteral("řádek 4999\r\n")));
    EXPECT_FALSE(cut.contains(QStringLiteral("řádek 10\r\n")));
    EXPECT_LE(QString(cut).remove(u'\r').size(), kMailLogChars + 200);
}

TEST(ErrorMail, MainWindowActionOpensTheMailWithTheDebugLog)
{
    TempInstall inst;
    // The password is set and also written into the log, so the mail must carry the log with that
    // password masked.
    inst.dm->dataApl.Passwd = QStringLiteral("Heslo-Do-Mailu-77");
    inst.dm->Log(QStringLiteral("přihlášení heslem Heslo-Do-Mailu-77"));
    inst.dm->Log(QStringLiteral("poslední řádek"));
    QUrl opened;
    ASSERT_TRUE(
        ReportErrorByMail(*inst.dm, QStringLiteral("Kresvolin 1.90 - Nahlášení chyby"), [&](const QUrl& u) {
            opened = u;
            return true;
        }));
    const QString body = MailBody(opened.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(body.contains(QStringLiteral("poslední řádek\r\n"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("Heslo-Do-Mailu-77")));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\nOs: ")));
}

TEST(ErrorDialog, ScreenshotErrorReport)
{
    TExceptionDialogMail dlg;
    // With nullptr the hierarchy is built without a starting widget.
    dlg.Prepare(SampleError(), ActiveControlsHierarchy(nullptr));
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.ReportReady(); }));
    dlg.SetDetailsVisible(true);
    // Processing events lets the shown details lay out before the screenshot is taken.
    QApplication::processEvents();
    EXPECT_TRUE(SaveScreenshot(&dlg, QStringLiteral("ExceptionDialogMail")));
}
