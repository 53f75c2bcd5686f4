// The basket page in the main window, against the stand-in: listing with
// lazy file rows, pricing, a sending run with pause and the tabs locked,
// deletion, and the cases that must not send at all.
#include "app/AppViews.h"
#include "letters/views/Kosik.h"
#include "letters/views/KosikModel.h"
#include "tests/letters/BasketFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/views/Hlavni.h"

#include <QApplication>
#include <QBrush>
#include <QJsonArray>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace kres::letters;
using kres::test::SaveScreenshot;
using kres::test::WaitFor;
using kres::test::letters::TBasketFixture;
using kres::test::letters::TPolozka;

namespace {

// Each test gets a Czech locale, so texts and amounts format as "72,00", and a logged-in user with
// the given permission string. The helpers build the page on its own and read back its listing.
class BasketPage : public TBasketFixture
{
protected:
    void SetUp() override
    {
        // The locale is set before the base SetUp so that anything formatted during setup is
        // already Czech. TearDown restores the C locale after the base teardown so later tests are
        // not affected.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        TBasketFixture::SetUp();
        // Login and permissions are set after the base SetUp, overriding whatever it left in
        // dataApl.
        dm().dataApl.Opravneni = QStringLiteral("10000100");
        dm().dataApl.Prihlasen = true;
    }
    void TearDown() override
    {
        TBasketFixture::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    // The page alone, its boxes recorded and answered with `ano`.
    std::unique_ptr<TKosik> Stranka(bool ano = true)
    {
        auto k = std::make_unique<TKosik>(dm(), inst->Sql());
        // Every message box is recorded in zpravy as "title: text" and answered with the fixed
        // `ano`, so question boxes get a yes or no without showing a dialog.
        k->SetMessageHandler([this, ano](TZprava, const QString& titulek, const QString& text) {
            zpravy << titulek + QStringLiteral(": ") + text;
            return ano;
        });
        return k;
    }
    // Returns the pFileName of each model item in model order, so the listing can be compared as a
    // plain list.
    QStringList Klice(TKosik& k)
    {
        QStringList out;
        for (const TKosikData& d : k.Model()->Polozky())
            out << d.pFileName;
        return out;
    }
    // zpravy keeps growing across every page made in one test, so the tests clear it between
    // phases.
    QStringList zpravy;
};

TEST_F(BasketPage, ScreenshotPricedBasketAndARunInProgress)
{
    // Seven items are added: ccccc carries code 10 and ggggg carries kKodNeznamyVysledek. fffff
    // has the extra "jiny" field and is not counted, so the listing shows six.
    Pridej({QStringLiteral("2405131200aaaaa.xml"), 101});
    Pridej({QStringLiteral("2405131201bbbbb.xml"), 102, {2, 5, 1}, {1, 0, 0}});
    Pridej({QStringLiteral("2405131202ccccc.xml"), 101, {1}, {0}, 10});
    Pridej({QStringLiteral("2405131203ddddd.xml"), 104, {3}});
    Pridej({QStringLiteral("2405131204eeeee.xml"), 101, {4}});
    Pridej({QStringLiteral("2405131205fffff.xml"), 101, {1}, {0}, 0, QStringLiteral("jiny")});
    Pridej({QStringLiteral("2405131206ggggg.xml"), 101, {2}, {0}, kKodNeznamyVysledek});
    // Rows whose kodchyby is -1 get kNeznamyVysledek as their stored error text.
    conn().Exec(
        QStringLiteral("UPDATE velmora SET strchyby = '%1' WHERE kodchyby = -1").arg(kNeznamyVysledek));

    // The page is reached through the main window with all views registered, so tab locking, the
    // progress display and the taskbar can be checked.
    TMainWindowRegistry reg;
    RegisterViews(reg);
    THlavni w(dm(), inst->Sql(), reg);
    w.resize(1180, 560);
    auto* k = qobject_cast<TKosik*>(w.View(tbKosik));
    ASSERT_NE(k, nullptr);
    k->SetMessageHandler([this](TZprava, const QString& t, const QString& text) {
        zpravy << t + QStringLiteral(": ") + text;
        return true;
    });
    EXPECT_EQ(k->CountText(), QStringLiteral("Počet zásilek: 6"));
    EXPECT_EQ(k->StatusText(), QStringLiteral("Online"));
    EXPECT_TRUE(k->HasUnsentItems());
    TKosikModel* m = k->Model();
    const QModelIndex chybna = m->IndexPolozky(QStringLiteral("2405131202ccccc.xml"));
    // The erroneous row is painted red, while row 0 has no foreground role at all and keeps the
    // default colour.
    EXPECT_EQ(m->data(chybna, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(m->data(m->index(0, TKosikModel::skXml), Qt::ForegroundRole), QVariant());

    // File rows appear only when the item is opened, in their order.
    const QModelIndex tri = m->IndexPolozky(QStringLiteral("2405131201bbbbb.xml"));
    // The item reports children before any are loaded, but counts none until it is expanded. That
    // is the lazy loading; processEvents lets the expansion settle before the rows are counted.
    EXPECT_TRUE(m->hasChildren(tri));
    EXPECT_EQ(m->rowCount(tri), 0);
    k->Tree()->expand(tri);
    QCoreApplication::processEvents();
    ASSERT_EQ(m->rowCount(tri), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m->index(i, TKosikModel::skPdf, tri).data().toString(),
                  QStringLiteral("2405131201bbbbb.xml-%1.pdf").arg(i));

    // Pricing runs on a worker, so the test waits for both the finished state and the end of the
    // run before reading prices.
    k->PriceClick();
    ASSERT_TRUE(WaitFor([&] { return k->Price()->State() == dtsFinished && !k->Price()->Running(); }));
    QCoreApplication::processEvents();
    // Uses a decimal comma, from the Czech locale set in SetUp.
    EXPECT_EQ(m->Text(m->Radek(QStringLiteral("2405131201bbbbb.xml")), TKosikModel::skCena),
              QStringLiteral("72,00"));
    EXPECT_EQ(k->TotalText(), QStringLiteral("Celková cena: 196,00 Kč"));
    // Pricing raised no message box.
    EXPECT_TRUE(zpravy.isEmpty()) << zpravy.join(u'\n').toStdString();
    ASSERT_TRUE(SaveScreenshot(&w, QStringLiteral("Kosik")));

    // A run: the other tabs lock and the progress shows.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-send"), {{"delay_ms", 250}}));
    // Records every lock and unlock the page emits during the run.
    QList<int> stavyStranky;
    QObject::connect(k, &TKosik::fOnStateChange,
                     [&](TPagesStateSource, TPagesState s) { stavyStranky << s; });
    k->StartClick();
    EXPECT_TRUE(k->PriceButton()->isHidden());
    // The count dropping from 6 to 5 means one letter is done. That is one of the four sendable
    // letters, which matches the taskbar value of 25 checked below.
    ASSERT_TRUE(WaitFor([&] { return k->CountText() == QStringLiteral("Počet zásilek: 5"); }));
    // While the run is going, only the basket tab stays usable.
    EXPECT_FALSE(w.TabEnabled(tbDopisHromadne));
    EXPECT_FALSE(w.TabEnabled(tbBrelkPrehled));
    EXPECT_TRUE(w.TabEnabled(tbKosik));
    EXPECT_EQ(k->StartButton()->toolTip(), QStringLiteral("Pozastavit odesílání"));
    EXPECT_TRUE(w.ProgressDisplay()->isVisibleTo(&w));
    EXPECT_EQ(w.TaskBar().Value(), 25);
    ASSERT_TRUE(SaveScreenshot(&w, QStringLiteral("KosikOdesilani")));

    // Start again while the run is going: it pauses, and the next press resumes.
    k->StartClick();
    EXPECT_TRUE(k->BrelkSend()->GetPaused());
    EXPECT_EQ(k->StartButton()->toolTip(), QStringLiteral("Odeslat zásilky"));
    EXPECT_EQ(w.TaskBar().State(), tsbPaused);
    k->StartClick();
    EXPECT_FALSE(k->BrelkSend()->GetPaused());

    // Waits up to 20 s for the run to end, with the button back to its send tooltip.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !k->BrelkSend()->Running() &&
                   k->StartButton()->toolTip() == QStringLiteral("Odeslat zásilky");
        },
        20000));
    QCoreApplication::processEvents();
    // Only the erroneous row and the row of unknown outcome remain.
    EXPECT_EQ(Klice(*k), (QStringList{"2405131202ccccc.xml", "2405131206ggggg.xml"}));
    EXPECT_EQ(KlicePosilani().size(), 4); // one run over the four, each once
    // Exactly one lock and one unlock, even with the pause in between.
    EXPECT_EQ(stavyStranky, (QList<int>{pgLock, pgUnlock}));
    EXPECT_TRUE(w.TabEnabled(tbDopisHromadne));
    EXPECT_FALSE(k->PriceButton()->isHidden());
    EXPECT_EQ(w.TaskBar().State(), tsbNone);
    EXPECT_EQ(k->TotalText(), QStringLiteral("Celková cena: 0,00 Kč"));
    // The item left out of the listing is expected at state 40 after the run.
    EXPECT_EQ(inst->Stav(QStringLiteral("2405131205fffff.xml")), 40);
}

TEST_F(BasketPage, ErrorsShowOnTheRowAndNothingIsSentTwice)
{
    Pridej({QStringLiteral("E1.xml")});
    // E2's document is missing (the false argument); E3 is added with an empty final field.
    Pridej({QStringLiteral("E2.xml")}, false); // its document is gone
    Pridej({QStringLiteral("E3.xml"), 101, {1}, {0}, 0, QStringLiteral("velmora"), QString()});
    auto k = Stranka();
    QList<int> taskbar;
    QObject::connect(k.get(), &TKosik::fTaskBarState, [&](int s) { taskbar << s; });
    // The spy waits for two state changes, the lock and the unlock of the run.
    QSignalSpy stavy(k.get(), &TKosik::fOnStateChange);
    k->StartClick();
    ASSERT_TRUE(WaitFor([&] { return stavy.count() == 2; }));
    // Once the run has ended the rows show their codes as stored.
    ASSERT_TRUE(WaitFor([&] { return !k->BrelkSend()->Running(); }));
    QCoreApplication::processEvents();
    // E1 was sent and left the listing; E2 and E3 stay with their errors.
    EXPECT_EQ(Klice(*k), (QStringList{"E2.xml", "E3.xml"}));
    const TKosikData& e2 = k->Model()->Polozky()[0];
    EXPECT_EQ(e2.pError, kSouborNeexistuje);
    EXPECT_EQ(e2.pCodeError, 10);
    EXPECT_EQ(k->Model()->Polozky()[1].pError, QStringLiteral("Chybí obec adresáta."));
    // The error state reached the taskbar at some point during the run.
    EXPECT_TRUE(taskbar.contains(tsbError));
    k->resize(1180, 300);
    ASSERT_TRUE(SaveScreenshot(k.get(), QStringLiteral("KosikChyby")));

    // The erroneous rows are not offered again.
    k->InitBasket();
    k->StartClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(KlicePosilani(), (QStringList{"E1.xml", "E3.xml"}));
}

TEST_F(BasketPage, OnlyErroneousItemsOfferNothingToPriceOrSend)
{
    Pridej({QStringLiteral("C1.xml"), 101, {1}, {0}, 10});
    auto k = Stranka();
    // Two clicks with only an erroneous item yield exactly one box, and no sending object is ever
    // created.
    k->PriceClick();
    k->StartClick();
    EXPECT_EQ(zpravy, QStringList{"Informace: Košík je prázdný (nebo obsahuje jen chybné zásilky)."});
    EXPECT_EQ(k->BrelkSend(), nullptr);

    // Offline: nothing goes to the server.
    zpravy.clear();
    // Offline, pricing and sending each show the connection warning once.
    dm().SetIsOfflineMode(true);
    Pridej({QStringLiteral("C2.xml")});
    k->InitBasket();
    k->PriceClick();
    k->StartClick();
    EXPECT_EQ(zpravy, (QStringList{"Varování: Nelze se připojit do Internetu.",
                                   "Varování: Nelze se připojit do Internetu."}));

    // Not logged in and offline: the login dialog, and nothing after it.
    zpravy.clear();
    // Logged out and offline, start only calls the login hook once. There is no box and no request
    // to either endpoint.
    dm().dataApl.Prihlasen = false;
    int prihlaseni = 0;
    k->SetLoginHook([&] { ++prihlaseni; });
    k->StartClick();
    EXPECT_EQ(prihlaseni, 1);
    EXPECT_TRUE(zpravy.isEmpty());
    EXPECT_EQ(standin.Requests(QStringLiteral("pricing")).size() +
                  standin.Requests(QStringLiteral("letter-send")).size(),
              0);
}

// A letter whose answer was lost stays, marked, until it is verified: a plain
// run skips it, "Smazat chybné" keeps it, "Ověřit odeslání" settles it.
TEST_F(BasketPage, AnItemOfUnknownOutcomeIsVerifiedNeverSentBlindly)
{
    // U1 has an unknown outcome; U2 is a normal item.
    Pridej({QStringLiteral("U1.xml"), 101, {1}, {0}, kKodNeznamyVysledek});
    Pridej({QStringLiteral("U2.xml")});
    auto k = Stranka();
    // The verify button shows while a row of unknown outcome exists.
    EXPECT_FALSE(k->VerifyButton()->isHidden());
    // Deleting erroneous rows, answered yes, still keeps U1.
    k->DeleteErroneousClick();
    EXPECT_EQ(Klice(*k), (QStringList{"U1.xml", "U2.xml"}));

    // A plain run sends only U2 and leaves U1 listed.
    k->StartClick();
    ASSERT_TRUE(WaitFor([&] { return k->BrelkSend() && !k->BrelkSend()->Running(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(KlicePosilani(), QStringList{"U2.xml"});
    EXPECT_EQ(Klice(*k), QStringList{"U1.xml"});

    // Verifying sends U1 again with duplicita "1". The server takes it, the row leaves and the
    // button hides.
    k->VerifyClick();
    ASSERT_TRUE(WaitFor([&] { return KlicePosilani().size() == 2 && !k->BrelkSend()->Running(); }));
    QCoreApplication::processEvents();
    const QJsonArray req = standin.Requests(QStringLiteral("letter-send"));
    EXPECT_EQ(req.last()[QStringLiteral("fields")][QStringLiteral("duplicita")].toString(),
              QStringLiteral("1"));
    // The server had never had it: taken now, once.
    EXPECT_EQ(inst->Stav(QStringLiteral("U1.xml")), 50);
    // The server now holds exactly two letters, U1 and U2.
    EXPECT_EQ(Dopisy().size(), 2);
    EXPECT_TRUE(Klice(*k).isEmpty());
    EXPECT_TRUE(k->VerifyButton()->isHidden());
}

TEST_F(BasketPage, DeletingTakesRowsAndDocumentsButLeavesThePdfs)
{
    Pridej({QStringLiteral("D1.xml")});
    Pridej({QStringLiteral("D2.xml"), 101, {1, 1}});
    Pridej({QStringLiteral("D3.xml"), 101, {1}, {0}, 7});
    // The PDF lies outside the data directory, and every file row is pointed at it.
    const QString pdf = dm().DataDir() + QStringLiteral("../puvodni.pdf");
    ASSERT_TRUE(kres::test::WriteFile(pdf, "%PDF-1.4\n"));
    conn().Exec(QStringLiteral("UPDATE brelk_soubory SET cesta = '%1'").arg(pdf));

    // Answered No, so the delete leaves all three rows.
    auto k = Stranka(false);
    k->Model()->setData(k->Model()->IndexPolozky(QStringLiteral("D2.xml")), Qt::Checked, Qt::CheckStateRole);
    k->DeleteSelectedClick(); // answered No
    EXPECT_EQ(k->CountText(), QStringLiteral("Počet zásilek: 3"));

    // A new page answering yes replaces the first one.
    k = Stranka(true);
    k->Model()->setData(k->Model()->IndexPolozky(QStringLiteral("D2.xml")), Qt::Checked, Qt::CheckStateRole);
    k->DeleteSelectedClick();
    EXPECT_EQ(zpravy.last(), QStringLiteral("Dotaz: Chcete opravdu vymazat vybrané zásilky?"));
    EXPECT_EQ(Klice(*k), (QStringList{"D1.xml", "D3.xml"}));
    // The document, file rows and velmora row of D2 go (Stav -1), but the PDF they pointed to
    // stays.
    EXPECT_FALSE(QFile::exists(Dokument(QStringLiteral("D2.xml"))));
    EXPECT_EQ(inst->Rows(QStringLiteral("SELECT * FROM brelk_soubory WHERE xmlsoubor = 'D2.xml'")).size(), 0);
    EXPECT_EQ(inst->Stav(QStringLiteral("D2.xml")), -1);
    EXPECT_TRUE(QFile::exists(pdf));

    // Only D3, which carries code 7, counts as erroneous.
    k->DeleteErroneousClick();
    EXPECT_EQ(zpravy.last(), QStringLiteral("Dotaz: Chcete opravdu vymazat chybné zásilky?"));
    EXPECT_EQ(Klice(*k), QStringList{"D1.xml"});
    EXPECT_FALSE(QFile::exists(Dokument(QStringLiteral("D3.xml"))));
    EXPECT_TRUE(QFile::exists(Dokument(QStringLiteral("D1.xml"))));
    EXPECT_EQ(k->CountText(), QStringLiteral("Počet zásilek: 1"));

    // The header box ticks every row.
    Pridej({QStringLiteral("D4.xml")});
    k->InitBasket();
    // Ticking everything returns the keys in model order. A descending sort then reorders the
    // items themselves.
    k->Model()->ZaskrtniVse(true);
    EXPECT_EQ(k->Model()->Zaskrtnute(), (QStringList{"D1.xml", "D4.xml"}));
    k->Model()->sort(TKosikModel::skXml, Qt::DescendingOrder);
    EXPECT_EQ(Klice(*k), (QStringList{"D4.xml", "D1.xml"}));
}

TEST_F(BasketPage, CustomerTypeThreeIsToldToPayOnTheWebFirst)
{
    Pridej({QStringLiteral("T1.xml")});
    // Customer type "3" gets the pay-on-web box, and the listing then reaches zero.
    dm().dataApl.Typzak = QStringLiteral("3");
    auto k = Stranka();
    k->StartClick();
    EXPECT_EQ(zpravy, QStringList{"Informace: Pro odeslání zásilek dokončete platbu na webu (košík)."});
    ASSERT_TRUE(WaitFor([&] { return k->CountText() == QStringLiteral("Počet zásilek: 0"); }));
}

} // namespace
