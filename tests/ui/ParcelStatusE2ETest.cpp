// The parcel status window against the stand-in operator server.
#include "tests/db/DbFixture.h"
#include "tests/server/support/StandinProcess.h"

#include "core/Options.h"
#include "server/CommonHttp.h"
#include "ui/views/HtmlView.h"
#include "ui/views/StavZasilky.h"

#include "ui/views/BusyIndicator.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>

using namespace kres::test;

// Each test gets a fresh TempInstall whose options send the parcel window to `standin` over HTTPS,
// trusting that process's CA file as the default bundle.
class ParcelStatusE2E : public StandinTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the next two lines read from `standin`.
        StandinTest::SetUp();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        // Written into inst's options before any window is built, so every TStavZasilky on inst.dm
        // requests this base.
        inst.dm->xmloptions().WriteValue(QStringLiteral("parcel_history_url"), standin.HttpsBase());
    }
    // Resets the process-wide default bundle with an empty QString, so later tests do not inherit
    // this CA file.
    void TearDown() override { TCommonHttp::SetDefaultCaBundle(QString()); }

    TempInstall inst;
};

TEST_F(ParcelStatusE2E, HistoryOfAPostingNumberIsShownAsAPage)
{
    TStavZasilky w(*inst.dm);
    w.SetRRNumber(QStringLiteral("RR482910375CZ"));
    w.show();
    w.activateWindow();
    // ViewState turns true once the page is on screen; the 30000 ms bound covers the TLS download
    // from the server process set up in SetUp.
    ASSERT_TRUE(WaitFor([&]() { return w.ViewState(); }, 30000));
    const QString text = w.Browser()->toPlainText();
    EXPECT_TRUE(text.contains("Informace o zásilce"));
    EXPECT_TRUE(text.contains("RR482910375CZ"));
    EXPECT_TRUE(text.contains("CZK"));
    EXPECT_TRUE(text.contains("Stavy zásilky"));
    EXPECT_TRUE(text.contains("Obdrženy údaje k zásilce."));
    EXPECT_TRUE(text.contains("Praha 1"));
    // The indicator is checked only after Downloading has cleared, so its visibility is not read
    // while the download is still ending.
    ASSERT_TRUE(WaitFor([&]() { return !w.Downloading(); }));
    EXPECT_FALSE(w.Indicator()->isVisible());

    const QJsonArray requests = standin.Requests(QStringLiteral("parcel-history"));
    // Exactly one recorded request proves that showing and activating the window started a single
    // download.
    ASSERT_EQ(requests.size(), 1) << "one download per window";
    const QJsonObject request = requests.first().toObject();
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_TRUE(request.value("tls").toBool());
    // The posting number set with SetRRNumber travels as the idParcel query parameter.
    EXPECT_EQ(request.value("query").toObject().value("idParcel").toString(), "RR482910375CZ");

    // Activating the window again keeps the page and asks nothing more.
    w.activateWindow();
    // A predicate that is never true just runs the event loop for 300 ms, giving the second
    // activation time to start a request; the result is ignored.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(standin.Requests(QStringLiteral("parcel-history")).size(), 1);
}

TEST_F(ParcelStatusE2E, HostileAnswerNeitherFreezesTheWindowNorFillsThePage)
{
    // 80,000 nested elements (560 KB) after a parcel.
    const QString hostile = QStringLiteral("<parcelHistory><parcel id=\"RR9\"><attributes/></parcel>") +
                            QStringLiteral("<x>").repeated(80000) + QStringLiteral("</x>").repeated(80000) +
                            QStringLiteral("</parcelHistory>");
    // The body is a well-formed document whose parcel is followed by 80,000 nested x elements,
    // served in place of the normal answer.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("parcel-history"), {{"body", hostile}}));
    TStavZasilky w(*inst.dm);
    w.SetRRNumber(QStringLiteral("RR482910375CZ"));
    // The longest time the user interface thread went without handling events.
    QElapsedTimer sinceTick;
    // Every 10 ms tick stores the gap since the previous tick, so a gap over 2000 ms means the
    // user interface thread was blocked that long, for example while parsing the body.
    qint64 longestPause = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&]() { longestPause = qMax(longestPause, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(10);
    w.show();
    w.activateWindow();
    // Both conditions are awaited so that longestPause also covers the time after the page
    // appears.
    ASSERT_TRUE(WaitFor([&]() { return w.ViewState() && !w.Downloading(); }, 30000));
    EXPECT_LT(longestPause, 2000);
    const QString text = w.Browser()->toPlainText();
    EXPECT_TRUE(text.contains("Stavy zásilky"));
    // The heading is drawn, but nothing from the parcel with id RR9 reaches the page.
    EXPECT_FALSE(text.contains("RR9"));
}

TEST_F(ParcelStatusE2E, ServerErrorIsReportedAndALaterActivationRetries)
{
    // With times 1 only the first request gets status 503; the retry later in this test expects
    // the normal answer.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("parcel-history"), {{"status", 503}, {"times", 1}}));
    TStavZasilky w(*inst.dm);
    w.SetRRNumber(QStringLiteral("RR482910375CZ"));
    QStringList errors;
    QObject::connect(&w, &TStavZasilky::DownloadFailed, [&](const QString& e) { errors << e; });
    QTimer closer;
    QStringList boxes;
    // The error box is modal and would block the wait, so a 10 ms timer records its text and
    // accepts it.
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->accept();
        }
    });
    closer.start(10);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&]() { return !boxes.isEmpty() && !w.Downloading(); }, 30000));
    EXPECT_EQ(boxes, QStringList{"Nepodařilo se připojit k serveru"});
    // After the failure no page is shown.
    EXPECT_FALSE(w.ViewState());

    // Closing the box does not start another attempt by itself ...
    WaitFor([] { return false; }, 600);
    // The count stays 1 after 600 ms, so accepting the box did not start a new download.
    EXPECT_EQ(standin.Requests(QStringLiteral("parcel-history")).size(), 1);
    // ... but the user coming back to the window does.
    QWidget other;
    // Moving activation to another widget first makes the following activateWindow a real return
    // to w.
    other.show();
    other.activateWindow();
    WaitFor([] { return false; }, 100);
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&]() { return w.ViewState(); }, 30000));
    EXPECT_TRUE(w.Browser()->toPlainText().contains("RR482910375CZ"));
}

// Execute runs the window modally and returns only when it closes, so a 20 ms timer finds it as
// the active modal widget, copies its text once loaded and accepts it.
TEST_F(ParcelStatusE2E, OverviewsOpenTheWindowModallyForAPostingNumber)
{
    QString text;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        auto* w = qobject_cast<TStavZasilky*>(QApplication::activeModalWidget());
        if (w && w->ViewState() && !w->Downloading()) {
            text = w->Browser()->toPlainText();
            w->accept();
        }
    });
    watcher.start(20);
    QElapsedTimer t;
    t.start();
    TStavZasilky::Execute(*inst.dm, QStringLiteral("DR0012345678Y"), nullptr);
    // The 30000 ms bound shows the modal loop ended through the watcher's accept.
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(text.contains("Informace o zásilce"));
    // Execute's number, not one set with SetRRNumber, is what the request carries.
    EXPECT_EQ(standin.Requests(QStringLiteral("parcel-history"))
                  .first()
                  .toObject()
                  .value("query")
                  .toObject()
                  .value("idParcel"),
              "DR0012345678Y");
}
