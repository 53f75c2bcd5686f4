// The login dialog and the proxy page, driven like a user would, against the
// stand-in and a real database.
#include "core/Options.h"
#include "server/views/Prihlaseni.h"
#include "server/views/ProxyNastaveni.h"
#include "tests/server/support/ServerFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

using kres::test::ServerDbTest;

namespace {

// Calls back on each paint of a window.
class TPaintSpy : public QObject
{
public:
    // Filters the widget's events from construction on, so it must be built before the window is
    // shown.
    TPaintSpy(QWidget* w, std::function<void()> painted) : m_painted(std::move(painted))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_painted();
        // Returns false so the paint still reaches the widget.
        return false;
    }

private:
    std::function<void()> m_painted;
};

class LoginDialog : public ServerDbTest
{
protected:
    // A dialog whose outside dialogs are recorded instead of shown.
    std::unique_ptr<TPrihlaseni> Make()
    {
        auto dlg = std::make_unique<TPrihlaseni>(dm(), *db);
        // Reads the stored user and prefill switch before showing, so tests can check the fields
        // before any activation.
        dlg->LoadFromDatabase();
        // Counts upgrade runs and returns upgradeResult, so a test can make the upgrade fail.
        dlg->SetUpgradeRunner([this](QWidget*) {
            ++upgrades;
            return upgradeResult;
        });
        dlg->SetProxyDialogRunner([this](QWidget*) { ++proxyDialogs; });
        dlg->SetInfoBox([this](const QString& text) { infos << text; });
        return dlg;
    }
    // Types the credentials, presses Enter in the password field and waits
    // for the attempt to end.
    void Login(TPrihlaseni& dlg, const QString& user, const QString& password)
    {
        dlg.UserEdit()->setText(user);
        dlg.PasswordEdit()->setText(password);
        QTest::keyClick(dlg.PasswordEdit(), Qt::Key_Return);
        // Right after Enter the attempt has either started or already ended, with Ok or an error
        // text; anything else means the key was ignored.
        ASSERT_TRUE(dlg.Busy() || dlg.result() == TPrihlaseni::mrOk || !dlg.ErrorLabel()->text().isEmpty());
        // The attempt runs off the GUI thread; waiting for Busy to drop lets the event loop
        // deliver its result.
        ASSERT_TRUE(kres::test::WaitFor([&] { return !dlg.Busy(); }, 20000));
    }

    int upgrades = 0;
    bool upgradeResult = true;
    int proxyDialogs = 0;
    QStringList infos;
};

} // namespace

TEST_F(LoginDialog, ScreenshotPrihlaseni)
{
    // Turns the prefill on and stores a last login, so the screenshot shows a filled user name.
    dm().xmloptions().SetAutoLoadUser(QStringLiteral("1"));
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("INSERT INTO prihlasovani (uzivatel, heslo, datum_prihlaseni) "
                                           "VALUES ('jana.dvorakova', 'x', '2024-05-01 10:00:00')")),
              0);
    auto dlg = Make();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_TRUE(kres::test::SaveScreenshot(dlg.get(), QStringLiteral("prihlaseni")));

    Login(*dlg, QStringLiteral("jana.dvorakova"), QStringLiteral("spatne"));
    EXPECT_EQ(dlg->ErrorLabel()->text(), QStringLiteral("Chybně zadané uživatelské jméno, nebo heslo."));
    EXPECT_TRUE(kres::test::SaveScreenshot(dlg.get(), QStringLiteral("prihlaseni_chyba")));

    TProxyNastaveni proxy(dm(), *db);
    proxy.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&proxy));
    proxy.UseProxyBox()->setChecked(true);
    proxy.AddressEdit()->setText(QStringLiteral("proxy.firma.cz"));
    proxy.PortEdit()->setText(QStringLiteral("3128"));
    proxy.UserEdit()->setText(QStringLiteral("novak"));
    proxy.PasswordEdit()->setText(QStringLiteral("tajne"));
    EXPECT_TRUE(kres::test::SaveScreenshot(&proxy, QStringLiteral("prihlaseni_proxy")));
}

TEST_F(LoginDialog, EmptyFieldsAreFramedRedUntilFilled)
{
    auto dlg = Make();
    dlg->show();
    // With both fields empty, only the user field gets the red frame and no attempt starts.
    QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
    EXPECT_TRUE(TPrihlaseni::HasRedFrame(dlg->UserEdit()));
    EXPECT_FALSE(TPrihlaseni::HasRedFrame(dlg->PasswordEdit()));
    EXPECT_FALSE(dlg->Busy());

    QTest::keyClicks(dlg->UserEdit(), QStringLiteral("  "));
    // Whitespace alone does not count as a user name.
    EXPECT_TRUE(TPrihlaseni::HasRedFrame(dlg->UserEdit())) << "blanks alone keep the frame";
    QTest::keyClicks(dlg->UserEdit(), QStringLiteral("demo"));
    EXPECT_FALSE(TPrihlaseni::HasRedFrame(dlg->UserEdit()));

    // Enter in the empty password field frames it and still starts nothing.
    QTest::keyClick(dlg->PasswordEdit(), Qt::Key_Return);
    EXPECT_TRUE(TPrihlaseni::HasRedFrame(dlg->PasswordEdit()));
    EXPECT_FALSE(dlg->Busy());
    EXPECT_TRUE(standin.Requests(QStringLiteral("login")).isEmpty());
}

TEST_F(LoginDialog, OnlineLoginClosesWithOkAndRemembersThePrefill)
{
    auto dlg = Make();
    dlg->show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return dlg->isVisible(); }));
    dlg->PrefillBox()->setChecked(true);
    Login(*dlg, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(dlg->result(), TPrihlaseni::mrOk);
    EXPECT_TRUE(dlg->ErrorLabel()->text().isEmpty());
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_EQ(upgrades, 0) << "the database is current";
    EXPECT_TRUE(dm().dataApl.Prihlasen);
    // A successful login writes the prefill switch to the options.
    EXPECT_EQ(dm().xmloptions().AutoLoadUser(), QStringLiteral("1"));
    EXPECT_EQ(dm().dataNastaveni.Url_web, standin.HttpsBase());

    // The next dialog offers the last user and waits for the password.
    auto next = Make();
    // A new dialog reads the switch and the last user back from the database.
    EXPECT_TRUE(next->PrefillBox()->isChecked());
    EXPECT_EQ(next->UserEdit()->text(), QStringLiteral("demo"));
    next->show();
    QApplication::setActiveWindow(next.get());
    // With the user already filled, the dialog puts focus on the password.
    EXPECT_TRUE(kres::test::WaitFor([&] { return next->PasswordEdit()->hasFocus(); }, 2000));
}

TEST_F(LoginDialog, WrongPasswordKeepsTheDialogOpen)
{
    auto dlg = Make();
    dlg->show();
    Login(*dlg, QStringLiteral("demo"), QStringLiteral("spatne"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->ErrorLabel()->text(), QStringLiteral("Chybně zadané uživatelské jméno, nebo heslo."));
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());

    Login(*dlg, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(dlg->result(), TPrihlaseni::mrOk);
}

TEST_F(LoginDialog, OfflineLoginTellsTheUser)
{
    {
        // The first login runs online so the later offline attempt has an earlier login with these
        // credentials.
        auto first = Make();
        first->show();
        Login(*first, QStringLiteral("velmora"), QStringLiteral("velmora"));
        ASSERT_EQ(first->result(), TPrihlaseni::mrOk);
    }
    standin.Stop();
    auto dlg = Make();
    dlg->show();
    Login(*dlg, QStringLiteral("velmora"), QStringLiteral("velmora"));
    EXPECT_EQ(dlg->result(), TPrihlaseni::mrOk);
    EXPECT_EQ(infos, QStringList{QStringLiteral(
                         "Nepodařilo se připojit k serveru, jste připojeni v offline režimu.")});
    EXPECT_TRUE(dm().IsOfflineMode());

    auto refused = Make();
    refused->show();
    // A different password offline gets its own message, not the wrong-password one, and the
    // dialog stays open.
    Login(*refused, QStringLiteral("velmora"), QStringLiteral("jine"));
    EXPECT_EQ(refused->ErrorLabel()->text(),
              QStringLiteral("Nepodařilo se ověřit uživatelské jméno, nebo heslo."));
    EXPECT_TRUE(refused->isVisible());
}

TEST_F(LoginDialog, PaintsAndTakesTypingWhileTheDatabaseOpensAndTheLoginWaitsForTheOpen)
{
    dm().xmloptions().SetAutoLoadUser(QStringLiteral("1"));
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("INSERT INTO prihlasovani (uzivatel, datum_prihlaseni) "
                                           "VALUES ('posledni', '2024-05-01 10:00:00')")),
              0);
    // The open is held back until the test lets it go. Should the dialog wait
    // for it on this thread, the gate gives way after a long while and the
    // order checked below is wrong instead of the test hanging.
    std::promise<void> gate;
    // Shared, so the deferred connect can keep a copy while the test keeps its own.
    std::shared_future<void> released = gate.get_future().share();
    std::atomic<bool> openStarted{false};
    // The deferred connect blocks on the gate for up to two minutes, then marks that the open ran.
    TSqlDataModule held(dm(), TSqlDataModule::TDeferredConnect{[released, &openStarted] {
                            released.wait_for(std::chrono::minutes(2));
                            openStarted = true;
                        }});
    bool isReleased = false;
    // std::exchange makes release run once; setting a promise's value twice throws
    // std::future_error.
    auto release = [&] {
        if (!std::exchange(isReleased, true))
            gate.set_value();
    };
    // Releases on every exit, including a failed ASSERT, so the deferred connect never blocks for
    // its full timeout.
    const auto releaseOnExit = qScopeGuard(release);

    TPrihlaseni dlg(dm(), held);
    dlg.SetInfoBox([this](const QString& text) { infos << text; });
    bool painted = false;
    TPaintSpy spy(&dlg, [&] { painted = true; });
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(kres::test::WaitFor([&] { return painted; }));
    // The dialog painted before the open ran, so showing it did not wait for the database.
    EXPECT_FALSE(openStarted) << "the first paint came after the open";
    EXPECT_TRUE(dlg.UserEdit()->hasFocus());
    // The prefill box stays hidden until the database says whether it applies.
    EXPECT_FALSE(dlg.PrefillBox()->isVisible()) << "known only from the database";

    QTest::keyClicks(dlg.UserEdit(), QStringLiteral("demo"));
    // Enter in the user field moves focus to the password instead of starting the login.
    QTest::keyClick(dlg.UserEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg.PasswordEdit()->hasFocus());
    QTest::keyClicks(dlg.PasswordEdit(), QStringLiteral("demo"));
    QTest::mouseClick(dlg.LoginButton(), Qt::LeftButton);
    // The attempt is already busy while the open is still held back: busy cursor, button disabled.
    EXPECT_TRUE(dlg.Busy());
    EXPECT_EQ(dlg.cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(dlg.LoginButton()->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.Busy()) << "still waiting for the open";
    // Neither the address list nor the login is requested until the open is done.
    EXPECT_TRUE(standin.Requests(QStringLiteral("urllist")).isEmpty());
    EXPECT_TRUE(standin.Requests(QStringLiteral("login")).isEmpty());

    release();
    // Once released, the open finishes and the login request is made exactly once.
    ASSERT_TRUE(kres::test::WaitFor([&] { return !dlg.Busy(); }, 20000));
    EXPECT_TRUE(openStarted);
    EXPECT_EQ(standin.Requests(QStringLiteral("login")).size(), 1);
    EXPECT_EQ(dlg.result(), TPrihlaseni::mrOk);
    EXPECT_TRUE(dlg.ErrorLabel()->text().isEmpty());
    // The prefilled user "posledni" arrived with the open, yet the typed "demo" stays.
    EXPECT_EQ(dlg.UserEdit()->text(), QStringLiteral("demo")) << "the pre-fill never overwrites typing";
    EXPECT_TRUE(dlg.PrefillBox()->isChecked()) << "the stored switch arrived with the open";
    EXPECT_TRUE(dm().dataApl.Prihlasen);
}

TEST_F(LoginDialog, StornoWhileTheDatabaseOpensLeavesNothingToRunAfterIt)
{
    // An older layout: an activation after Storno would start the upgrade.
    SetVersion(QStringLiteral("1_49"));
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    // This connect waits with no timeout, so the scope guard below must release it on every exit.
    TSqlDataModule held(dm(), TSqlDataModule::TDeferredConnect{[released] { released.wait(); }});
    bool isReleased = false;
    auto release = [&] {
        if (!std::exchange(isReleased, true))
            gate.set_value();
    };
    const auto releaseOnExit = qScopeGuard(release);

    TPrihlaseni dlg(dm(), held);
    // The comma operator counts the call and returns true.
    dlg.SetUpgradeRunner([this](QWidget*) { return ++upgrades, true; });
    bool painted = false;
    TPaintSpy spy(&dlg, [&] { painted = true; });
    dlg.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return painted; }));
    dlg.UserEdit()->setText(QStringLiteral("demo"));
    dlg.PasswordEdit()->setText(QStringLiteral("demo"));
    QTest::mouseClick(dlg.LoginButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg.Busy());
    // Storno while busy closes the dialog with Cancel at once, before the open is done.
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), TPrihlaseni::mrCancel);

    release();
    ASSERT_TRUE(held.Connected());
    // The notice of the open is queued to the dialog; let it arrive.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The queued notice found the dialog cancelled: no upgrade, no login request.
    EXPECT_EQ(upgrades, 0);
    EXPECT_FALSE(dlg.Busy());
    EXPECT_TRUE(standin.Requests(QStringLiteral("login")).isEmpty());
}

TEST_F(LoginDialog, OlderDatabaseRunsTheUpgradeFirstAndIgnoresThePrefill)
{
    // This version is below the one that brings the prefill, so the stored user and switch are
    // ignored.
    SetVersion(QStringLiteral("1_49"));
    dm().xmloptions().SetAutoLoadUser(QStringLiteral("1"));
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("INSERT INTO prihlasovani (uzivatel, datum_prihlaseni) "
                                           "VALUES ('posledni', '2024-05-01 10:00:00')")),
              0);
    auto dlg = Make();
    EXPECT_TRUE(dlg->UserEdit()->text().isEmpty());
    EXPECT_FALSE(dlg->PrefillBox()->isChecked());
    dlg->show();
    // The upgrade runs when the dialog is shown, before any login.
    ASSERT_TRUE(kres::test::WaitFor([&] { return upgrades == 1; }));
    Login(*dlg, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(dlg->result(), TPrihlaseni::mrOk);
    // The switch stays as it was: below version 150 it is not written back.
    EXPECT_EQ(dm().xmloptions().AutoLoadUser(), QStringLiteral("1")) << "not written below version 150";
    // A later activation during the login does not run the upgrade again.
    EXPECT_EQ(upgrades, 1) << "only on the first activation";
}

TEST_F(LoginDialog, PrefillAppearsAsSoonAsTheUpgradeRaisesTheVersion)
{
    SetVersion(QStringLiteral("1_49"));
    dm().xmloptions().SetAutoLoadUser(QStringLiteral("1"));
    ASSERT_EQ(db->zapisDoDB(QStringLiteral("INSERT INTO prihlasovani (uzivatel, datum_prihlaseni) "
                                           "VALUES ('posledni', '2024-05-01 10:00:00')")),
              0);
    auto dlg = Make();
    // This runner raises the version, so the same dialog should then show the prefill.
    dlg->SetUpgradeRunner([this](QWidget*) {
        ++upgrades;
        SetVersion(QStringLiteral("1_90"));
        return true;
    });
    // Before the upgrade the box is hidden even relative to its own dialog.
    EXPECT_FALSE(dlg->PrefillBox()->isVisibleTo(dlg.get()));
    dlg->show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return upgrades == 1; }));
    EXPECT_TRUE(dlg->PrefillBox()->isVisible());
    EXPECT_TRUE(dlg->PrefillBox()->isChecked());
    // The stored last user is filled in right after the upgrade.
    EXPECT_EQ(dlg->UserEdit()->text(), QStringLiteral("posledni"));

    dlg->PrefillBox()->setChecked(false);
    Login(*dlg, QStringLiteral("demo"), QStringLiteral("demo"));
    EXPECT_EQ(dlg->result(), TPrihlaseni::mrOk);
    // Unchecking the box is saved by this login, since the version is now high enough.
    EXPECT_EQ(dm().xmloptions().AutoLoadUser(), QStringLiteral("0")) << "written in the same run";
}

TEST_F(LoginDialog, FailedUpgradeEndsTheLogin)
{
    // Upgrade needed and bound to fail: the dialog closes without Ok.
    SetVersion(QStringLiteral("1_82"));
    upgradeResult = false;
    auto dlg = Make();
    dlg->show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return !dlg->isVisible(); }));
    EXPECT_EQ(upgrades, 1);
    EXPECT_NE(dlg->result(), TPrihlaseni::mrOk);
}

TEST_F(LoginDialog, CancelReturnsAtOnceWhateverTheAttemptIsDoing)
{
    // A valid verdict followed by 60,000 nested elements (420 KB).
    const QString hostile = QStringLiteral("<prihlaseni><check>true</check>") +
                            QStringLiteral("<x>").repeated(60000) + QStringLiteral("</x>").repeated(60000) +
                            QStringLiteral("</prihlaseni>");
    const struct
    {
        const char* name;
        const char* request;
        QJsonObject rule;
    } cases[] = {
        {"address list still loading", "urllist", {{QStringLiteral("delay_ms"), 30000}}},
        {"login answer still loading", "login", {{QStringLiteral("delay_ms"), 30000}}},
        {"hostile answer being read", "login", {{QStringLiteral("body"), hostile}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset clears the rules and the request log left by the previous case.
        ASSERT_TRUE(standin.Reset());
        ASSERT_TRUE(standin.SetRule(QLatin1String(c.request), c.rule));
        auto dlg = Make();
        dlg->show();
        dlg->UserEdit()->setText(QStringLiteral("demo"));
        dlg->PasswordEdit()->setText(QStringLiteral("demo"));
        QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
        ASSERT_TRUE(dlg->Busy());
        ASSERT_TRUE(kres::test::WaitFor([&] { return !standin.Requests(QLatin1String(c.request)).isEmpty(); },
                                        10000));
        QElapsedTimer t;
        t.start();
        dlg->reject();
        EXPECT_EQ(dlg->result(), TPrihlaseni::mrCancel);
        // Destroying the dialog is timed together with reject, so both must return within 500 ms.
        dlg.reset();
        EXPECT_LT(t.elapsed(), 500) << "neither Storno nor closing waits for the attempt";
        // The attempt ends by itself soon after, having logged nobody in.
        EXPECT_TRUE(TLoginThread::WaitForReleased(10000));
        EXPECT_FALSE(dm().dataApl.Prihlasen);
    }
}

TEST_F(LoginDialog, ProxyPageStoresTheSettings)
{
    auto dlg = Make();
    // The proxy button only calls the injected runner; no real dialog opens.
    QTest::mouseClick(dlg->ProxyButton(), Qt::LeftButton);
    EXPECT_EQ(proxyDialogs, 1);
    EXPECT_EQ(dlg->ProxyButton()->toolTip(), QStringLiteral("Nastavení proxy"));

    TProxyNastaveni proxy(dm(), *db);
    // A fresh page has nothing to apply, and address editing waits for the proxy box.
    EXPECT_FALSE(proxy.ApplyButton()->isEnabled());
    EXPECT_FALSE(proxy.AddressEdit()->isEnabled());
    proxy.UseProxyBox()->setChecked(true);
    EXPECT_TRUE(proxy.AddressEdit()->isEnabled());
    EXPECT_TRUE(proxy.ApplyButton()->isEnabled());
    // The spaces around the address are trimmed before saving, as the stored value below shows.
    proxy.AddressEdit()->setText(QStringLiteral(" proxy.firma.cz "));
    proxy.PortEdit()->setText(QStringLiteral("3128"));
    proxy.UserEdit()->setText(QStringLiteral("novak"));
    // The quote in the password must reach the database unchanged.
    proxy.PasswordEdit()->setText(QStringLiteral("ta'jne"));
    // The port field takes digits only; the typed x is dropped.
    QTest::keyClicks(proxy.PortEdit(), QStringLiteral("x"));
    EXPECT_EQ(proxy.PortEdit()->text(), QStringLiteral("3128")) << "digits only";
    ASSERT_TRUE(proxy.Apply());
    // Applying turns the button off again until the next change.
    EXPECT_FALSE(proxy.ApplyButton()->isEnabled());
    // The columns are joined with | into one value, so a single comparison checks all five.
    EXPECT_EQ(Value(QStringLiteral(
                  "SELECT proxy || '|' || proxy_adresa || '|' || proxy_port || '|' || proxy_uzivatel "
                  "|| '|' || proxy_heslo FROM nastaveni")),
              QStringLiteral("1|proxy.firma.cz|3128|novak|ta'jne"));

    // The system proxy switch locks address and port.
    proxy.SystemProxyBox()->setChecked(true);
    EXPECT_FALSE(proxy.AddressEdit()->isEnabled());
    EXPECT_FALSE(proxy.PortEdit()->isEnabled());
    // The user field stays editable under the system proxy.
    EXPECT_TRUE(proxy.UserEdit()->isEnabled());
    proxy.SystemProxyBox()->setChecked(false);
    EXPECT_TRUE(proxy.AddressEdit()->isEnabled());
    // Leaving the system proxy clears the address instead of restoring the one saved.
    EXPECT_TRUE(proxy.AddressEdit()->text().isEmpty());
}
