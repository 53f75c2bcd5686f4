/*
 * Shows real widgets and drives them as a user or the network would: the news tab and its HTML
 * browser, which link schemes may leave the program, the custom message dialog, the about box, the
 * change log and the parcel status window. Each link-opening view gets a URL opener that only
 * records its URLs, so the tests can check what would have opened without anything reaching the
 * desktop. Message boxes are answered by timers that find the active modal widget, record what it
 * shows and press a button. The parcel tests run on a temporary installation so that settings
 * written there stay in its own folder.
 */
#include "tests/ui/UiFixture.h"

#include "core/Options.h"
#include "ui/views/Aktuality.h"
#include "ui/views/BusyIndicator.h"
#include "ui/views/HtmlView.h"
#include "ui/views/MessageDialog.h"
#include "ui/views/OProgramu.h"
#include "ui/views/PopisZmen.h"
#include "ui/views/StavZasilky.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

using namespace kres::test;

namespace {

// A news page long enough to scroll, with a link near its end.
QString longNewsPage()
{
    // Forty dated entries make the page taller than the 300-pixel view, so the scroll bar has a
    // range. The link comes last, so it can only be clicked after scrolling to the end.
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < 40; ++i)
        html += QStringLiteral("<h4>%1.2.2025</h4><p>Provozní informace číslo %1.</p><hr />").arg(i + 1);
    html += QStringLiteral(
        "<p>Podrobnosti na <a href=\"https://www.kresvolin.cz/cenik\">stránce ceníku</a>.</p>");
    html += QStringLiteral("</body></html>");
    return html;
}

// Clicks the first link whose text is `text` in the view.
void clickLink(QTextBrowser* view, const QString& text)
{
    // ASSERT_FALSE inside a void helper only returns from the helper; the calling test goes on,
    // and its later checks then fail on their own.
    const QTextCursor found = view->document()->find(text);
    ASSERT_FALSE(found.isNull());
    QTextCursor c(view->document());
    // Two characters into the found text, so the cursor rectangle lies inside the link rather than
    // on its left edge, where the click could land on the text before it.
    c.setPosition(found.selectionStart() + 2);
    const QRect r = view->cursorRect(c);
    // The cursor rectangle is in viewport coordinates, which is why the click is sent to the
    // viewport and not to the browser.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

TEST(NewsView, LinksGoToTheDesktopAndTheViewStaysWhereItWas)
{
    QList<QUrl> opened;
    // The loader fills in the page and reports success, so the view has a page to show on its
    // first try.
    TAktuality view([](QString& page) {
        page = longNewsPage();
        return true;
    });
    view.Browser()->SetUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    // A height of 300 pixels keeps the forty-entry page taller than the view, so the scroll bar
    // gets a non-zero maximum.
    view.resize(600, 300);
    view.show();
    view.ViewBrowser();
    ASSERT_TRUE(view.ViewState());

    QScrollBar* bar = view.Browser()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The scroll position and the HTML are taken at the bottom, where the link is, so the checks
    // below can show that the click neither scrolled nor reloaded the page.
    bar->setValue(bar->maximum());
    const int position = bar->value();
    const QString before = view.Browser()->toHtml();

    clickLink(view.Browser(), QStringLiteral("stránce ceníku"));
    ASSERT_EQ(opened, QList<QUrl>{QUrl("https://www.kresvolin.cz/cenik")});
    EXPECT_EQ(bar->value(), position);
    EXPECT_EQ(view.Browser()->toHtml(), before);
    EXPECT_TRUE(view.Browser()->source().isEmpty()) << "the view never navigates";
}

TEST(NewsView, OnlyWebAndMailLinksLeaveTheProgram)
{
    struct Case
    {
        const char* url;
        bool opened;
    };
    // http, https and mailto reach the opener; file, javascript and smb are dropped without a
    // call.
    for (const Case c : {Case{"https://www.kresvolin.cz/", true}, Case{"http://example.cz/a?b=1", true},
                         Case{"mailto:podpora@kresvolin.cz", true}, Case{"file:///etc/passwd", false},
                         Case{"javascript:alert(1)", false}, Case{"smb://server/share", false}}) {
        SCOPED_TRACE(c.url);
        THtmlView view;
        int calls = 0;
        // The comma operator counts the call and then returns true, the same way the other openers
        // report success.
        view.SetUrlOpener([&calls](const QUrl&) { return ++calls, true; });
        // The signal is emitted directly, which tests only the scheme filter, with no mouse or
        // layout involved.
        Q_EMIT view.anchorClicked(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(calls, c.opened ? 1 : 0);
    }
}

TEST(NewsView, ShowsThePageOnceAndRetriesWhileThereIsNone)
{
    int calls = 0;
    bool haveNews = false;
    TAktuality view([&](QString& page) {
        ++calls;
        // While haveNews is false, the loader gives an empty page and false. Once it is true, the
        // page carries the call count, so the shown text proves which call built it.
        page = haveNews ? QStringLiteral("<p>Aktualita %1</p>").arg(calls) : QString();
        return haveNews;
    });
    // The first activation fails, so nothing is shown; the second, after news arrives, shows the
    // page. The third makes no call, so the count stays at 2 and the text reads "Aktualita 2".
    view.TabActivated();
    EXPECT_FALSE(view.ViewState());
    haveNews = true;
    view.TabActivated();
    EXPECT_TRUE(view.ViewState());
    view.TabActivated();
    EXPECT_EQ(calls, 2) << "a shown page is not rebuilt";
    EXPECT_EQ(view.Browser()->toPlainText().trimmed(), "Aktualita 2");
}

TEST(MessageDialog, ReturnsTheButtonPressedAndSitsOverItsWindow)
{
    struct Case
    {
        TTaskDialogCommonButtons buttons;
        QMessageBox::StandardButton press;
        int icon;
        int result;
        QMessageBox::Icon shown;
    };
    // An icon of 0 is shown as Critical. An empty button set still gets an Ok button, and pressing
    // it returns mrOk.
    const Case cases[] = {
        {tcbYes | tcbNo, QMessageBox::Yes, miQuestion, mrYes, QMessageBox::Question},
        {tcbYes | tcbNo, QMessageBox::No, miWarning, mrNo, QMessageBox::Warning},
        {tcbOk, QMessageBox::Ok, miInformation, mrOk, QMessageBox::Information},
        {tcbOk | tcbCancel, QMessageBox::Cancel, 0, mrCancel, QMessageBox::Critical},
        {{}, QMessageBox::Ok, miError, mrOk, QMessageBox::Critical},
    };
    QWidget window;
    window.setGeometry(200, 150, 900, 640);
    window.show();
    for (const Case& c : cases) {
        QPoint centre;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption;
        // The single shot fires inside the dialog's modal loop. It reads the box's frame centre,
        // icon and title, then presses the row's button, which ends MessageCustomDlg. It is armed
        // again on each pass, before the call that blocks.
        QTimer::singleShot(50, [&]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            centre = box->frameGeometry().center();
            icon = box->icon();
            caption = box->windowTitle();
            box->button(c.press)->click();
        });
        const int result = MessageCustomDlg(&window, &window, c.icon, c.buttons, QStringLiteral("TESSK"),
                                            QStringLiteral("Odeslání podání"),
                                            QStringLiteral("Podání bylo uloženo. Chcete jej odeslat hned?"));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(icon, c.shown);
        EXPECT_EQ(caption, "TESSK");
        // The box must be centred over the 900 by 640 window, allowing 2 pixels in total for
        // rounding.
        EXPECT_LE((centre - window.frameGeometry().center()).manhattanLength(), 2);
    }
}

TEST(AboutBox, ShowsTheVersionAndOpensItsLinksOnTheDesktop)
{
    TOProgramu about;
    EXPECT_EQ(about.windowTitle(), "O programu");
    EXPECT_EQ(about.lblVersion->text(), "1.90");
    QList<QUrl> opened;
    about.SetUrlOpener([&opened](const QUrl& u) { return opened << u, true; });
    // Emitting linkActivated directly checks the link handling without clicking the label's rich
    // text.
    Q_EMIT about.lblInfo->linkActivated(QStringLiteral("https://www.kresvolin.cz/informace-o-sluzbe"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.kresvolin.cz/informace-o-sluzbe")});
}

TEST(ChangeLog, ListsReleasesNewestFirst)
{
    TPopisZmen log;
    const QString text = log.rchedtZmeny->toPlainText();
    EXPECT_TRUE(log.rchedtZmeny->isReadOnly());
    // indexOf gives -1 for a missing entry, so the first check proves that 1.90 is present and the
    // second that 1.89 comes after it.
    const int newest = text.indexOf("Aktualizace 1.90"), older = text.indexOf("Aktualizace 1.89");
    EXPECT_GE(newest, 0);
    EXPECT_GT(older, newest);
    EXPECT_TRUE(text.contains("přidáno") && text.contains("odebráno") && text.contains("opraveno"));
}

TEST(ParcelStatus, UnreachableServerShowsTheErrorAndLeavesTheWindowEmpty)
{
    TempInstall inst;
    // A port nothing listens on.
    inst.dm->xmloptions().WriteValue(QStringLiteral("parcel_history_url"),
                                     QStringLiteral("https://127.0.0.1:9"));
    TStavZasilky w(*inst.dm);
    w.SetRRNumber(QStringLiteral("RR123456785CZ"));
    // The answerer is created before the window is shown, so its 10 ms poll is already running
    // when the connection error box opens, and it closes the box with Ok.
    TBoxAnswerer answerer(QMessageBox::Ok);
    w.show();
    w.activateWindow();
    // Allows up to 20 seconds for the failed connection to open its message box.
    ASSERT_TRUE(WaitFor([&]() { return !answerer.texts.isEmpty(); }, 20000));
    EXPECT_EQ(answerer.texts.first(), "Nepodařilo se připojit k serveru");
    EXPECT_FALSE(w.ViewState());
    EXPECT_TRUE(w.Browser()->toPlainText().isEmpty());
    // The download flag clears only after the box is closed, so the test waits for it before
    // checking that the busy indicator is hidden.
    ASSERT_TRUE(WaitFor([&]() { return !w.Downloading(); }));
    EXPECT_FALSE(w.Indicator()->isVisible());
}

TEST(ParcelStatus, APageIsShownOnlyOnce)
{
    TempInstall inst;
    TStavZasilky w(*inst.dm);
    w.ViewBrowser("<parcelHistory><parcel id=\"RR123456785CZ\"><attributes><parcelType>RR</parcelType>"
                  "</attributes></parcel></parcelHistory>");
    EXPECT_TRUE(w.ViewState());
    // A second page is ignored once one is shown: the first parcel stays on screen and the second
    // never appears.
    w.ViewBrowser("<parcelHistory><parcel id=\"RR999999999CZ\"><attributes/></parcel></parcelHistory>");
    EXPECT_TRUE(w.Browser()->toPlainText().contains("RR123456785CZ"));
    EXPECT_FALSE(w.Browser()->toPlainText().contains("RR999999999CZ"));
    EXPECT_EQ(w.windowTitle(), "Informace o zásilce v poštovní přepravě");
}
