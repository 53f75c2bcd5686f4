/*
 * Tests drive the address-position dialog and the envelope preview dialog through their public
 * calls and real mouse and key events. Pages are rendered at 150 pixels per inch, so every pixel
 * and millimetre figure checked here converts at 150/25.4. PoziceDialog gives each test a fresh
 * dialog whose messages are collected into a list, so the tests can check them. EnvelopeRun builds
 * and shows a preview for one EnvelopeCase, then waits for its worker; the parameterised suites
 * run it once per mode. The screenshot tests save pictures of the finished dialogs.
 */
#include "pdf/AddressWindows.h"
#include "pdf/views/BrelkNahledObalky.h"
#include "pdf/views/EnvelopeView.h"
#include "pdf/views/PDFPoziceAdres.h"
#include "pdf/views/PagePositionView.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace kres::pdf;

// Builds the path of a named file in the "pdf" folder under the shared test data directory.
QString Fixture(const char* name)
{
    return QDir(kres::test::TestDataDir()).filePath(QStringLiteral("pdf/") + QLatin1String(name));
}

// One recorded message: the caption and the text that the dialog passed to its message handler.
struct Message
{
    QString caption;
    QString text;
};

// Fixture that owns one TPDFPoziceAdres per test, a temporary folder for its files, and every
// message it reports.
class PoziceDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog gets the temporary folder, so any files it writes are removed with the
        // fixture, and the home folder as its second path.
        dlg = std::make_unique<TPDFPoziceAdres>(tmp.path(), QDir::homePath());
        // The handler records each message in order, so a test can check both how many there were
        // and what they said.
        dlg->SetMessageHandler([this](const QString& c, const QString& t) { messages.push_back({c, t}); });
    }

    // Starts rendering `file` (InitView, or LoadPdf when `load`) and waits
    // for the dialog to show it; the dialog's verdict.
    bool Render(const char* file, bool load = false)
    {
        // Counts every PageRendered signal, so the wait below ends on the first report whether
        // rendering worked or not.
        int reports = 0;
        bool shown = false;
        // The lambda captures the locals by reference, so it must be disconnected before they go
        // out of scope.
        auto c = QObject::connect(dlg.get(), &TPDFPoziceAdres::PageRendered, [&](bool ok) {
            ++reports;
            shown = ok;
        });
        if (load)
            dlg->LoadPdf(Fixture(file));
        else
            dlg->InitView(Fixture(file));
        // Waits for up to 30 seconds; if no report arrives the test fails, and the function
        // returns false.
        EXPECT_TRUE(kres::test::WaitFor([&] { return reports > 0; }, 30000));
        // Disconnecting keeps later renders in the same test from writing to the dead locals of
        // this call.
        QObject::disconnect(c);
        return shown;
    }

    // Draws window `typ` the way a user would: it picks the window with its choice button, then
    // presses, moves and releases on the page view.
    void Drag(TTypOkna typ, QPoint from, QPoint to)
    {
        // The click chooses which window the drag will draw; without it the drag would go to
        // whatever window was chosen last.
        QTest::mouseClick(dlg->ChoiceButton(typ), Qt::LeftButton);
        TPagePositionView* v = dlg->PageView();
        QTest::mousePress(v, Qt::LeftButton, {}, from);
        // The extra move through the midpoint delivers a mouse move between the press and the
        // release, as a real drag does.
        QTest::mouseMove(v, (from + to) / 2);
        QTest::mouseMove(v, to);
        QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    }

    // Declared before dlg, so it is destroyed after the dialog that was given its path.
    QTemporaryDir tmp;
    std::unique_ptr<TPDFPoziceAdres> dlg;
    std::vector<Message> messages;
};

// Checks that a dragged window is clipped to the largest size allowed for its kind and reported
// back in rounded millimetres.
TEST_F(PoziceDialog, DraggedWindowsAreCutToTheEnvelopeAndGiveMillimetres)
{
    ASSERT_TRUE(Render("a4_portrait.pdf"));
    // An A4 page at 150 ppi is 210 x 297 mm times 150/25.4, which gives 1240 x 1754 pixels.
    EXPECT_EQ(dlg->PageView()->Page().size(), QSize(1240, 1754));
    dlg->show();

    // 600 x 300 pixels: cut to 472 x 295, i.e. 80 x 50 mm.
    Drag(okOdesilatel, QPoint(100, 100), QPoint(700, 400));
    EXPECT_EQ(dlg->PageView()->WindowRect(okOdesilatel), QRect(100, 100, 472, 295));
    // 100 px is 16.9 mm, giving "17"; the 472 x 295 pixel window is 79.9 x 49.9 mm, giving "80"
    // and "50".
    EXPECT_EQ(dlg->Fields(okOdesilatel), (TWindowFields{"17", "17", "80", "50"}));
    EXPECT_TRUE(dlg->ChoiceButton(okOdesilatel)->isChecked());
    EXPECT_EQ(dlg->PageView()->cursor().shape(), Qt::CrossCursor);

    // Dragged up and to the left: the same rectangle, width cut to 531 px (90 mm).
    Drag(okAdresat, QPoint(1150, 700), QPoint(550, 600));
    // A drag from the bottom right to the top left is normalised to start at 550,600. Its 600 px
    // width is cut to 531 px, which is round(90 x 150/25.4), and its 100 px height is kept.
    EXPECT_EQ(dlg->PageView()->WindowRect(okAdresat), QRect(550, 600, 531, 100));
    // 550 px is 93.1 mm and 600 px is 101.6 mm, giving "93" and "102"; the width of 531 px gives
    // "90" and the height of 100 px gives "17".
    EXPECT_EQ(dlg->Fields(okAdresat), (TWindowFields{"93", "102", "90", "17"}));
    EXPECT_FALSE(dlg->ChoiceButton(okOdesilatel)->isChecked());
    // Drawing the second window left the first one alone.
    EXPECT_EQ(dlg->PageView()->WindowRect(okOdesilatel), QRect(100, 100, 472, 295));

    // Both windows are inside their limits, so saving accepts the dialog and reports no message.
    EXPECT_TRUE(dlg->SavePositions());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.empty());
}

// Typed millimetres are turned into pixels only when Enter is pressed, and they are not clipped to
// the page.
TEST_F(PoziceDialog, TypedFieldsAreDrawnOnEnterEvenPastThePageEdge)
{
    ASSERT_TRUE(Render("a4_portrait.pdf"));
    dlg->show();
    // The leading zero in "050" still reads as 50 mm.
    dlg->SetFields(okAdresat, {"150", "050", "90", "27"});
    QLineEdit* height = dlg->Field(okAdresat, 3);
    height->setFocus();
    QTest::keyClick(height, Qt::Key_Return);
    // Each value is rounded on its own: 150 mm is 885.8, so 886; 50 mm gives 295; 90 mm gives
    // 531.5, so 531; 27 mm gives 159. The right edge at 1417 lies past the 1240 px page.
    EXPECT_EQ(dlg->PageView()->WindowRect(okAdresat), QRect(886, 295, 531, 159));
    // Enter redraws; it never presses "Uložit pozice".
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // The fields take digits only, three at most.
    QTest::keyClicks(dlg->Field(okOdesilatel, 1), QStringLiteral("a1-2x34"));
    // From "a1-2x34" only the digits are kept, and the field stops at three of them.
    EXPECT_EQ(dlg->Field(okOdesilatel, 1)->text(), QStringLiteral("123"));
}

// Checks the limits that saving applies, without rendering any page. These cases show sender
// windows of up to 80 x 50 mm and address windows of up to 90 x 50 mm being accepted, and a sender
// window that is all zeros or all empty also passes.
TEST_F(PoziceDialog, SavingRefusesWindowsThatDoNotFit)
{
    const struct
    {
        const char* name;
        TWindowFields ods;
        TWindowFields adr;
        bool accepted;
    } cases[] = {
        {"both fit", {"7", "2", "80", "50"}, {"117", "50", "90", "50"}, true},
        {"sender optional (zeros)", {"0", "0", "0", "0"}, {"117", "50", "71", "27"}, true},
        {"sender optional (empty)", {"", "", "", ""}, {"117", "50", "71", "27"}, true},
        {"sender too wide", {"7", "2", "81", "37"}, {"117", "50", "71", "27"}, false},
        {"address too high", {"7", "2", "72", "37"}, {"117", "50", "71", "51"}, false},
        {"address too wide", {"", "", "", ""}, {"117", "50", "91", "27"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Resets the result, so an Accepted from an earlier case cannot make a later case look
        // accepted.
        dlg->setResult(QDialog::Rejected);
        dlg->SetFields(okOdesilatel, c.ods);
        dlg->SetFields(okAdresat, c.adr);
        // Saving returns its verdict and also sets the dialog result; on refusal it reports
        // exactly one warning.
        EXPECT_EQ(dlg->SavePositions(), c.accepted);
        EXPECT_EQ(dlg->result() == QDialog::Accepted, c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].caption, QStringLiteral("Varování"));
            EXPECT_EQ(messages[0].text, QStringLiteral("Pozice nejsou validní. Vyberte znovu pozice."));
        }
    }
}

// A valid drawing is followed by a width typed without pressing Enter; saving judges the 120 mm
// typed value and refuses.
TEST_F(PoziceDialog, SavingJudgesTheFieldsNotAnOlderDrawing)
{
    ASSERT_TRUE(Render("a4_portrait.pdf"));
    dlg->show();
    // 200 x 150 pixels is about 34 x 25 mm, well within the sender limit.
    Drag(okOdesilatel, QPoint(100, 100), QPoint(300, 250));      // a valid drawing
    dlg->Field(okOdesilatel, 2)->setText(QStringLiteral("120")); // then typed, no Enter
    EXPECT_FALSE(dlg->SavePositions());
    EXPECT_EQ(messages.size(), 1u);
}

// Positions set before any page is shown are drawn onto the page that loads later; a failed load
// changes nothing but the remembered folder.
TEST_F(PoziceDialog, LoadingAnotherPdfKeepsTheFieldsAndRemembersTheFolder)
{
    // Only the address window is set; the sender fields stay empty.
    dlg->SetPozice([] {
        TBrelkPozice p;
        p.ADR_x = 117;
        p.ADR_y = 50;
        p.ADR_width = 71;
        p.ADR_height = 27;
        return p;
    }());
    // A file that is not a PDF gives a false report and no page.
    EXPECT_FALSE(Render("notpdf.pdf", true));
    EXPECT_FALSE(dlg->PageView()->HasPage());
    // The folder of the chosen file is remembered even though loading failed.
    EXPECT_EQ(dlg->PdfFolder(), QDir(kres::test::TestDataDir()).filePath(QStringLiteral("pdf")));
    EXPECT_TRUE(messages.empty()); // a file that cannot be rendered shows no page, nothing more

    ASSERT_TRUE(Render("letter.pdf", true));
    // A letter-size page of 8.5 x 11 inches at 150 ppi is 1275 x 1650 pixels.
    EXPECT_EQ(dlg->PageView()->Page().size(), QSize(1275, 1650));
    // The address window is rebuilt from its stored millimetres at the same 150 ppi, so it shows
    // up on the new page.
    EXPECT_EQ(dlg->PageView()->WindowRect(okAdresat), MmRectToPx(QRect(117, 50, 71, 27), 150));
    // The sender fields are empty, so that window draws as an empty rectangle.
    EXPECT_TRUE(dlg->PageView()->WindowRect(okOdesilatel).isEmpty());
    EXPECT_EQ(dlg->Pozice().ADR_width, 71);
}

// InitView returns before the page is ready, and a LoadPdf made meanwhile replaces it, so only one
// report arrives and it is for the second file.
TEST_F(PoziceDialog, PageIsRenderedInTheBackgroundAndItsBitmapRemoved)
{
    int reports = 0;
    // The connection lasts as long as the dialog, which the fixture destroys before this test's
    // locals are gone.
    QObject::connect(dlg.get(), &TPDFPoziceAdres::PageRendered, [&](bool) { ++reports; });
    dlg->show();
    dlg->InitView(Fixture("a4_portrait.pdf"));
    // Back at once, the page still on its way; a later choice supersedes it.
    EXPECT_TRUE(dlg->IsRendering());
    EXPECT_FALSE(dlg->PageView()->HasPage());
    dlg->LoadPdf(Fixture("letter.pdf"));
    ASSERT_TRUE(kres::test::WaitFor([&] { return !dlg->IsRendering() && reports > 0; }, 30000));
    // Exactly one report: the first render that was replaced never announces itself.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(dlg->PageView()->Page().size(), QSize(1275, 1650));
    EXPECT_EQ(dlg->FileName(), Fixture("letter.pdf"));
    // The picture is held in memory; no bitmap is left in the temporary folder.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

// Both hostile pages are refused with the dialog's own page-too-large warning, leave no page shown
// and leave nothing in the temporary folder.
TEST_F(PoziceDialog, PagesBeyondThePixelBudgetAreRefusedWithAMessage)
{
    for (const char* f : {"hostile_page_14400.pdf", "hostile_page_99999.pdf"}) {
        SCOPED_TRACE(f);
        messages.clear();
        EXPECT_FALSE(Render(f, true));
        EXPECT_FALSE(dlg->PageView()->HasPage());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QStringLiteral("Varování"));
        EXPECT_EQ(messages[0].text, TPDFPoziceAdres::MsgPageTooLarge());
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    }
}

// Renders the preview fixture with the standard windows filled in and saves a screenshot of the
// dialog.
TEST(ScreenshotPdf, PoziceAdres)
{
    QTemporaryDir tmp;
    TPDFPoziceAdres dlg(tmp.path(), QDir::homePath());
    // fromMm builds the four text fields from numbers in millimetres.
    dlg.SetFields(okOdesilatel, TWindowFields::fromMm(7, 2, 72, 37));
    dlg.SetFields(okAdresat, TWindowFields::fromMm(117, 50, 71, 27));
    bool shown = false;
    QObject::connect(&dlg, &TPDFPoziceAdres::PageRendered, [&](bool ok) { shown = ok; });
    dlg.InitView(Fixture("preview_address.pdf"));
    ASSERT_TRUE(kres::test::WaitFor([&] { return shown; }, 30000));
    dlg.resize(1560, 900);
    dlg.show();
    // Chooses the address window, so the screenshot shows it selected.
    QTest::mouseClick(dlg.ChoiceButton(okAdresat), Qt::LeftButton);
    // Handles pending events, so the resize, show and click are drawn before the grab.
    QApplication::processEvents();
    EXPECT_TRUE(kres::test::SaveScreenshot(&dlg, QStringLiteral("pdf_pozice_adres")));
}

// ----------------------------------------------------------- envelope preview

struct EnvelopeCase
{
    // Used for the gtest case name, so it must be unique within its suite and use only letters,
    // digits and underscores.
    const char* name;
    const char* fixture;
    TTypeADR adr;
    TTypeODS ods;
    bool logo;
    // Compared with the single message's text after QString::fromUtf8.
    const char* message; // the one message box expected, or nullptr
    // What the address area must end up showing; odsShows is the same for the sender area.
    TEnvelopeView::TAreaContent adrShows;
    TEnvelopeView::TAreaContent odsShows;
};

// Short names for the area contents, to keep the case tables readable.
constexpr auto kNothing = TEnvelopeView::acNothing;
constexpr auto kText = TEnvelopeView::acText;
constexpr auto kImage = TEnvelopeView::acImage;
constexpr auto kNote = TEnvelopeView::acNote;

// Makes gtest print a failing parameter by its name and not as raw bytes.
void PrintTo(const EnvelopeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Counts pixels in `r` whose grey level is below 60. QRect's right() and bottom() are inclusive,
// so the loops cover exactly the width x height pixels.
int DarkPixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 60)
                ++n;
    return n;
}

// Shows the preview dialog for `c` and waits for its worker.
class EnvelopeRun
{
public:
    // Sets up a temporary folder, logo folder, source PDF, area modes, positions and address
    // texts, then shows the dialog and waits up to 30 seconds for it to finish.
    explicit EnvelopeRun(const EnvelopeCase& c)
    {
        // The logo folder always exists, so the logo_missing case lacks only the file and not the
        // folder.
        QDir().mkpath(tmp.filePath(QStringLiteral("loga")));
        // A 200 x 80 dark blue picture, dark enough to pass the DarkPixels count when it is shown.
        if (c.logo) {
            QImage logo(200, 80, QImage::Format_RGB32);
            logo.fill(QColor(0x10, 0x30, 0x80));
            logo.save(tmp.filePath(QStringLiteral("loga/logo.png")));
        }
        dlg = std::make_unique<TBrelkNahledObalky>(tmp.path(), tmp.filePath(QStringLiteral("loga")));
        dlg->SetMessageHandler([this](const QString& cap, const QString& t) {
            messages.push_back({cap, t});
        });
        dlg->PathFile = Fixture(c.fixture);
        // The logo name is set even when no file was written, which is how the logo_missing case
        // arises.
        dlg->Logo = QStringLiteral("logo.png");
        dlg->TypAdr = c.adr;
        dlg->TypOds = c.ods;
        // The millimetre positions used by the aPozice and oPozice modes.
        dlg->SetAdrPoz(20, 46, 88, 30);
        dlg->SetOdsPoz(120, 8, 70, 30);
        dlg->mmoAdr = QStringList{QStringLiteral("Ing. Jana Nováková"), QStringLiteral("Lipová 18"),
                                  QStringLiteral("779 00 Olomouc")};
        dlg->mmoOds = QStringList{QStringLiteral("Kresvolin a.s."), QStringLiteral("Nádražní 1024/7"),
                                  QStringLiteral("602 00 Brno")};
        dlg->show();
        // The timeout is stored and not asserted here, so that each test decides what to do with
        // it.
        finished = kres::test::WaitFor([this] { return dlg->Finished(); }, 30000);
    }

    QTemporaryDir tmp;
    std::unique_ptr<TBrelkNahledObalky> dlg;
    std::vector<Message> messages;
    bool finished = false;
};

// Parameterised by EnvelopeCase; it has no state of its own.
class EnvelopeDialog : public ::testing::TestWithParam<EnvelopeCase>
{
};

// For each mode, checks the message, the recorded area kinds and whether each area of the grabbed
// picture really holds dark content.
TEST_P(EnvelopeDialog, ShowsEachAreaAsAsked)
{
    const EnvelopeCase& c = GetParam();
    EnvelopeRun run(c);
    ASSERT_TRUE(run.finished);
    // The worker has finished, so the view must no longer be busy.
    EXPECT_FALSE(run.dlg->Envelope()->IsBusy());
    if (c.message) {
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0].caption, QStringLiteral("Kresvolin - náhled obálky"));
        EXPECT_EQ(run.messages[0].text, QString::fromUtf8(c.message));
    } else {
        EXPECT_TRUE(run.messages.empty());
    }
    // ErrorMessage is empty in every case except "blank", even in cases that show a message box.
    EXPECT_EQ(run.dlg->ErrorMessage().isEmpty(), std::string(c.name) != "blank");

    TEnvelopeView* env = run.dlg->Envelope();
    EXPECT_EQ(env->AdrContentKind(), c.adrShows);
    EXPECT_EQ(env->OdsContentKind(), c.odsShows);
    // Pictures and text really reach the drawing; empty areas stay light.
    const QImage shot = env->grab().toImage();
    // The envelope view grabs at a fixed 862 x 384 pixels.
    EXPECT_EQ(shot.size(), QSize(862, 384));
    // An area holding an image or text must have more than 40 dark pixels; a note or nothing must
    // have 40 or fewer.
    EXPECT_EQ(DarkPixels(shot, TEnvelopeView::AdrContent()) > 40,
              c.adrShows == kImage || c.adrShows == kText);
    EXPECT_EQ(DarkPixels(shot, TEnvelopeView::OdsContent()) > 40,
              c.odsShows == kImage || c.odsShows == kText);
}

// One case per area mode and per failure; the lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Modes, EnvelopeDialog,
    ::testing::Values(
        EnvelopeCase{"windows", "preview_address.pdf", aVyrez, oVyrez, false, nullptr, kImage, kImage},
        EnvelopeCase{"positions", "preview_custom.pdf", aPozice, oPozice, false, nullptr, kImage, kImage},
        EnvelopeCase{"text", "preview_address.pdf", aText, oText, false, nullptr, kText, kText},
        EnvelopeCase{"logo", "preview_address.pdf", aVyrez, oLogo, true, nullptr, kImage, kImage},
        EnvelopeCase{"none", "preview_address.pdf", aNeni, oNeni, false, nullptr, kNothing, kNothing},
        EnvelopeCase{"blank", "preview_blank.pdf", aVyrez, oNeni, false,
                     "Adresa adresáta nesplňuje podmínky pro výřez.", kNote, kNothing},
        EnvelopeCase{"not_a_pdf", "notpdf.pdf", aNeni, oVyrez, false,
                     "Nepodařilo se vygenerovat náhled odesílatele.", kNothing, kNote},
        EnvelopeCase{"page_too_large", "hostile_page_99999.pdf", aVyrez, oNeni, false,
                     "Nepodařilo se vygenerovat náhled adresáta.", kNote, kNothing},
        EnvelopeCase{"logo_missing", "preview_address.pdf", aText, oLogo, false,
                     "Nepodařilo se překopírovat PDF soubor do pomocného adresáře", kNothing, kNothing}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& i) { return std::string(i.param.name); });

// Reuses EnvelopeCase only to build the dialog; the expected values are not checked here.
class ScreenshotPdfEnvelope : public ::testing::TestWithParam<EnvelopeCase>
{
};

// Saves one screenshot per mode, named with the prefix and the case name.
TEST_P(ScreenshotPdfEnvelope, Mode)
{
    EnvelopeRun run(GetParam());
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(kres::test::SaveScreenshot(run.dlg.get(), QStringLiteral("pdf_nahled_obalky_") +
                                                              QLatin1String(GetParam().name)));
}

// Only the four modes that succeed are pictured.
INSTANTIATE_TEST_SUITE_P(
    Looks, ScreenshotPdfEnvelope,
    ::testing::Values(
        EnvelopeCase{"window", "preview_address.pdf", aVyrez, oVyrez, false, nullptr, kImage, kImage},
        EnvelopeCase{"position", "preview_custom.pdf", aPozice, oPozice, false, nullptr, kImage, kImage},
        EnvelopeCase{"text", "preview_address.pdf", aText, oText, false, nullptr, kText, kText},
        EnvelopeCase{"logo", "preview_address.pdf", aVyrez, oLogo, true, nullptr, kImage, kImage}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& i) { return std::string(i.param.name); });

} // namespace
