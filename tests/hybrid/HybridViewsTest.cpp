// The order form and the queue view on a real database, sending to the
// stand-in: storing an order, the standard orders, the queue's list, the
// sending run with its task-bar progress, stopping, pausing; and pictures.
#include "app/AppViews.h"
#include "db/SqlDataModule.h"
#include "hybrid/HybridApi.h"
#include "hybrid/SouboryZakazky.h"
#include "hybrid/views/HybFronta.h"
#include "hybrid/views/HybridniPosta.h"
#include "hybrid/views/StavSpojeni.h"
#include "server/InitUrl.h"
#include "tests/server/support/ServerFixture.h"
#include "tests/ui/UiFixture.h"
#include "ui/views/BusyIndicator.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

using namespace kres::test;
using namespace kres::hybrid;

namespace {

// Fills n / 4 32-bit words from a generator seeded with `seed`, so each seed repeats its sequence;
// the tests pass different seeds to give files different contents.
QByteArray Random(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// Fixture for THybridniPosta and THybFronta on the ServerDbTest database and the `standin` server.
// SetUp logs the data module in online, and the helpers write PDF files, insert orders directly
// into zakazka and zak_soubory, and read single columns back.
class HybridViews : public ServerDbTest
{
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        // Each volume and the closed order are synced to disk by the stand-in.
        AllowSlowDiskAnswers();
        // Everything below needs InitUrl to succeed, so a failure stops the test here.
        ASSERT_TRUE(InitUrl(dm(), *db));
        dm().dataApl.User = QStringLiteral("hybrid");
        dm().dataApl.Passwd = QStringLiteral("hybrid");
        // The form copies this value into zakazka.kodzak; FormStoresTheOrderOnceWithItsTextsIntact
        // expects 102030 in the stored row.
        dm().dataApl.Kodzak = QStringLiteral("102030");
        // Logged in and online is the starting state; FormTakesTheStandardOrdersFromTheServer
        // changes both flags to reach the offline and login branches.
        dm().dataApl.Prihlasen = true;
        dm().SetIsOfflineMode(false);
    }

    // Writes `velikost` pseudo-random bytes to pdf/<jmeno> under the install directory and returns
    // that path; `jmeno` may include a subdirectory, as in "A/dopis.pdf".
    QString Soubor(const QString& jmeno, qsizetype velikost = 30000, quint32 seed = 1)
    {
        const QString cesta = install->dir.filePath(QStringLiteral("pdf/") + jmeno);
        EXPECT_TRUE(WriteFile(cesta, Random(velikost, seed)));
        return cesta;
    }

    // An order in the queue tables; `soubory` are full paths.
    QString Zakazka(const QString& job, const QStringList& soubory, const QString& zalozeno, int stav = 0,
                    const QString& uzivatel = QStringLiteral("hybrid"))
    {
        // Writes the order row with standzak fixed to SZ-001 and pocet_souboru taken from the list
        // length, then one zak_soubory row per path; each write is expected to return 0.
        const QString id = TSouboryZakazky::NoveId();
        EXPECT_EQ(
            db->zapisDoDB(QStringLiteral("INSERT INTO zakazka (zakazka_id,datum_zalozeni,standzak,jobzak,"
                                         "pocet_souboru,stav,uzivatel,kodchyby) VALUES (:id,:datum,"
                                         "'SZ-001',:job,:pocet,:stav,:uzivatel,0)"),
                          {{QStringLiteral("id"), id},
                           {QStringLiteral("datum"), zalozeno},
                           {QStringLiteral("job"), job},
                           {QStringLiteral("pocet"), int(soubory.size())},
                           {QStringLiteral("stav"), stav},
                           {QStringLiteral("uzivatel"), uzivatel}}),
            0);
        for (const QString& s : soubory) {
            // The size is read at insert time, so a file deleted afterwards still has its recorded
            // velikost; cesta is the absolute directory with a trailing slash, the same form the
            // order form stores.
            const QFileInfo fi(s);
            EXPECT_EQ(
                db->zapisDoDB(QStringLiteral("INSERT INTO zak_soubory (zakazka_id,soubor_id,soubor,cesta,"
                                             "velikost) VALUES (:id,'x',:soubor,:cesta,:velikost)"),
                              {{QStringLiteral("id"), id},
                               {QStringLiteral("soubor"), fi.fileName()},
                               {QStringLiteral("cesta"), fi.absolutePath() + u'/'},
                               {QStringLiteral("velikost"), fi.size()}}),
                0);
        }
        return id;
    }

    // Reads one column of one zakazka row as text; the column name and id are spliced into the SQL
    // text, so neither may contain a quote.
    QString Sloupec(const QString& id, const char* sloupec)
    {
        return Value(
            QStringLiteral("SELECT %1 FROM zakazka WHERE zakazka_id = '%2'").arg(QLatin1String(sloupec), id));
    }

    // A queue view whose uploads pack into small volumes.
    std::unique_ptr<THybFronta> Fronta()
    {
        // The archive setting goes on the model's HybridFronta before TabActivated loads any
        // order; ScreenshotQueueMidUpload replaces it with a larger value.
        auto v = std::make_unique<THybFronta>(dm(), *db);
        v->Model().HybridFronta().SetArchiv({{}, 60000, 4});
        v->resize(1100, 420);
        return v;
    }

    static bool Dobehlo(THybFronta& v)
    {
        // A run counts as finished only when the model is back in pgUnlock and HybridFronta
        // reports no items left.
        return v.Model().State() == pgUnlock && v.Model().HybridFronta().GetHybridCount() == 0;
    }

    TDatModule& dm() { return *install->dm; }
};

} // namespace

TEST_F(HybridViews, FormStoresTheOrderOnceWithItsTextsIntact)
{
    THybridniPosta f(dm(), *db);
    f.StandZak()->addItems({QStringLiteral("SZ-001"), QStringLiteral("SZ-FAKTURY")});
    f.StandZak()->setCurrentIndex(1);
    f.Job()->setText(QStringLiteral("Faktury 'březen'"));
    f.Poznamka()->setPlainText(QStringLiteral("Obálky C5, tisk \"oboustranně\"; nepoužívat 'šedou'"));
    const QString a = Soubor(QStringLiteral("faktura 1.pdf"), 1234);
    const QString b = Soubor(QStringLiteral("Žádost.pdf"), 20);
    // a is added twice, so the list keeps three entries and flags the first as a duplicate. The
    // stored order still has pocet_souboru 2 and two zak_soubory rows.
    f.PridejSoubory({a, b, a});
    ASSERT_EQ(f.Soubory().Pocet(), 3);
    EXPECT_TRUE(f.Soubory().Soubor(0).cDuplicates);
    EXPECT_EQ(f.PocetLabel()->text(), QStringLiteral("3"));

    // TBoxAnswerer answers each message box with Ok and records its text and title.
    TBoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(f.Odeslat());
    EXPECT_EQ(ok.texts, QStringList{QStringLiteral("Zakázka byla uložena do fronty k odeslání.")});
    EXPECT_EQ(ok.titles, QStringList{QStringLiteral("Potvrzení uložení do fronty")});

    // The form generated the id, and 36 characters are expected.
    const QString id = Value(QStringLiteral("SELECT zakazka_id FROM zakazka"));
    EXPECT_EQ(id.size(), 36);
    // Concatenating the columns gives one string per row, so a single comparison checks them all.
    // With `||`, a NULL in any column makes the whole result NULL. The apostrophes, double quotes
    // and semicolon in job and note must come back unchanged.
    EXPECT_EQ(
        Column(QStringLiteral("SELECT standzak || '|' || jobzak || '|' || poznamka || '|' || pocet_souboru "
                              "|| '|' || stav || '|' || kodzak || '|' || uzivatel || '|' || kodchyby "
                              "FROM zakazka")),
        QStringList{QStringLiteral("SZ-FAKTURY|Faktury 'březen'|Obálky C5, tisk \"oboustranně\"; nepoužívat "
                                   "'šedou'|2|0|102030|hybrid|0")});
    // By rowid, Žádost.pdf is expected before faktura 1.pdf, which is not the order they were
    // added in. Each soubor_id must equal TSouboryZakazky::IdSouboru of the file name.
    EXPECT_EQ(
        Column(QStringLiteral("SELECT soubor || '|' || soubor_id || '|' || velikost FROM zak_soubory "
                              "ORDER BY rowid")),
        (QStringList{QStringLiteral("Žádost.pdf|") +
                         TSouboryZakazky::IdSouboru(QStringLiteral("Žádost.pdf")) + QStringLiteral("|20"),
                     QStringLiteral("faktura 1.pdf|") +
                         TSouboryZakazky::IdSouboru(QStringLiteral("faktura 1.pdf")) +
                         QStringLiteral("|1234")}));
    // Both files sit in the same pdf/ directory, so the cesta of any row equals a's directory plus
    // a slash.
    EXPECT_EQ(Value(QStringLiteral("SELECT cesta FROM zak_soubory LIMIT 1")),
              QFileInfo(a).absolutePath() + u'/');

    // The form starts afresh.
    EXPECT_EQ(f.Soubory().Pocet(), 0);
    EXPECT_TRUE(f.Job()->text().isEmpty());
    EXPECT_TRUE(f.Poznamka()->toPlainText().isEmpty());
    EXPECT_EQ(f.StandZak()->currentIndex(), -1);
    EXPECT_EQ(f.PocetLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(f.VelikostLabel()->text(), QStringLiteral("0"));
}

TEST_F(HybridViews, FormRefusesAnIncompleteOrder)
{
    // Both files are named dopis.pdf but sit in different directories, so only the third case,
    // which compares names, can catch them.
    const QString a = Soubor(QStringLiteral("A/dopis.pdf"));
    const QString b = Soubor(QStringLiteral("B/dopis.pdf"));
    struct Case
    {
        const char* name;
        bool standZak;
        QStringList soubory;
        const char* text;
    };
    // Each case breaks a single rule. Only the start of the message is compared, and the title
    // must be Varování.
    const Case cases[] = {
        {"no standard order", false, {a}, "Musí být vybraná standardní zakázka."},
        {"no file", true, {}, "Musí být vybrán alespoň jeden soubor!"},
        {"two files of one name", true, {a, b}, "Zakázka obsahuje více různých souborů s názvem „dopis.pdf“"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case keeps files from one case out of the next.
        THybridniPosta f(dm(), *db);
        f.StandZak()->addItem(QStringLiteral("SZ-001"));
        f.StandZak()->setCurrentIndex(c.standZak ? 0 : -1);
        f.PridejSoubory(c.soubory);
        TBoxAnswerer ok(QMessageBox::Ok);
        EXPECT_FALSE(f.Odeslat());
        ASSERT_EQ(ok.texts.size(), 1);
        EXPECT_TRUE(ok.texts.first().startsWith(QString::fromUtf8(c.text))) << ok.texts.first().toStdString();
        EXPECT_EQ(ok.titles.first(), QStringLiteral("Varování"));
        // A refused order keeps its files in the form: zero, one or two entries, as the case gave
        // them.
        EXPECT_EQ(f.Soubory().Pocet(), c.soubory.size());
    }
    // No case may store an order row.
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM zakazka")), QStringLiteral("0"));
}

TEST_F(HybridViews, FormTakesTheStandardOrdersFromTheServer)
{
    THybridniPosta f(dm(), *db);
    // The form is shown because a hidden form opens no dialogs, as the last block checks.
    f.show();
    int prihlaseni = 0;
    // The login runner counts its calls and returns false, so no login attempt succeeds here.
    f.SetLoginRunner([&](QWidget*) {
        ++prihlaseni;
        return false;
    });
    QList<bool> obnoveno;
    QObject::connect(&f, &THybridniPosta::StandZakObnoveny, [&](bool ok) { obnoveno << ok; });
    // Activation starts the fetch, and StandZakObnoveny reports the outcome once, with true on
    // success.
    f.TabActivated();
    ASSERT_TRUE(WaitFor([&] { return !obnoveno.isEmpty(); }));
    EXPECT_EQ(obnoveno, QList<bool>{true});
    QStringList polozky;
    for (int i = 0; i < f.StandZak()->count(); ++i)
        polozky << f.StandZak()->itemText(i);
    EXPECT_EQ(polozky, (QStringList{QStringLiteral("SZ-001"), QStringLiteral("SZ-002"),
                                    QStringLiteral("SZ-FAKTURY")}));
    // Filling the list selects nothing, so the user still has to choose.
    EXPECT_EQ(f.StandZak()->currentIndex(), -1);
    // Exactly one request reached the standard-orders handler.
    EXPECT_EQ(standin.Requests(QStringLiteral("standard-orders")).size(), 1);
    EXPECT_EQ(prihlaseni, 0);

    // Offline: a warning, the list stays.
    dm().SetIsOfflineMode(true);
    {
        // While offline, activation shows the connection warning and sends no new request; the
        // three items stay.
        TBoxAnswerer ok(QMessageBox::Ok);
        f.TabActivated();
        EXPECT_EQ(ok.texts, QStringList{QStringLiteral("Nelze se připojit do Internetu.")});
    }
    // Not logged in and offline: the login dialog, then nothing more.
    dm().dataApl.Prihlasen = false;
    {
        // With Prihlasen false, the form calls the login runner first, and its false result ends
        // the activation before any warning box.
        TBoxAnswerer ok(QMessageBox::Ok);
        f.TabActivated();
        EXPECT_TRUE(ok.texts.isEmpty());
    }
    // Only the logged-out activation reached the runner, and the request count is still the one
    // from the first fetch.
    EXPECT_EQ(prihlaseni, 1);
    EXPECT_EQ(f.StandZak()->count(), 3);
    EXPECT_EQ(standin.Requests(QStringLiteral("standard-orders")).size(), 1);

    // A window still being built (its start tab) opens no dialog.
    f.hide();
    {
        // With the form hidden and still offline, neither the logged-out nor the logged-in
        // activation opens a box or calls the runner.
        TBoxAnswerer ok(QMessageBox::Ok);
        f.TabActivated();
        dm().dataApl.Prihlasen = true;
        f.TabActivated();
        EXPECT_TRUE(ok.texts.isEmpty());
    }
    EXPECT_EQ(prihlaseni, 1);
}

TEST_F(HybridViews, QueueListsAThousandOrdersUnsentFirstOldestFirst)
{
    {
        // All 1300 rows go through one prepared statement inside a single transaction that is
        // committed once at the end.
        TDbConnection& c = db->FDCon();
        TDbTransaction tx(c);
        TDbStatement st(c,
                        QStringLiteral("INSERT INTO zakazka (zakazka_id,datum_zalozeni,jobzak,stav,uzivatel,"
                                       "kodchyby) VALUES (:id,:datum,:job,:stav,:uzivatel,0)"));
        for (int i = 0; i < 1300; ++i) {
            // Sent orders are the older ones; every tenth order belongs to someone else.
            const int stav = i < 700 ? 2 : 0;
            // Reset readies the statement for the next bindings. The id is zero-padded to four
            // digits, so i = 7 gives z0007.
            st.Reset();
            st.Bind(QStringLiteral("id"), QStringLiteral("z%1").arg(i, 4, 10, QLatin1Char('0')))
                .Bind(QStringLiteral("datum"), QDateTime(QDate(2024, 1, 1), QTime(8, 0))
                                                   .addSecs(qint64(1300 - i) * 60)
                                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .Bind(QStringLiteral("job"), QStringLiteral("Job %1").arg(i))
                .Bind(QStringLiteral("stav"), stav)
                .Bind(QStringLiteral("uzivatel"),
                      i % 10 == 9 ? QStringLiteral("jiny") : QStringLiteral("hybrid"))
                .Execute();
        }
        tx.Commit();
    }
    auto v = Fronta();
    v->TabActivated();
    TFrontaZakazek& m = v->Model();
    // More rows exist than the model loads, so PocetZakazek stops at TFrontaZakazek::kNejvyse.
    ASSERT_EQ(m.PocetZakazek(), TFrontaZakazek::kNejvyse);
    // Unsent orders of user hybrid: the 600 rows with i ≥ 700, less the 60 whose i ends in 9 and
    // which belong to jiny.
    const int neodeslanych = 600 - 60;
    EXPECT_EQ(m.CountItem(), neodeslanych);
    EXPECT_EQ(v->PocetLabel()->text(), QString::number(neodeslanych));
    EXPECT_EQ(m.HybridFronta().GetCount(), neodeslanych);
    // Unsent orders come first and ticked, then sent orders with no check box; within each group
    // pVlozeno rises strictly.
    for (int i = 0; i < m.PocetZakazek(); ++i) {
        EXPECT_EQ(m.Zakazka(i).pStav, i < neodeslanych ? 0 : 2) << i;
        EXPECT_EQ(m.Zaskrtnuti(i), i < neodeslanych ? TFrontaZakazek::zZaskrtnuto : TFrontaZakazek::zBezBoxu);
        // Row 540, which opens the sent group, is not compared with the last unsent row. Row 0 is
        // Job 1298 rather than 1299 because z1299 has i % 10 == 9 and belongs to jiny, so z1298,
        // stamped 08:02, leads the list.
        if (i > 0 && i != neodeslanych) {
            EXPECT_LT(m.Zakazka(i - 1).pVlozeno, m.Zakazka(i).pVlozeno) << i;
        }
    }
    // Unsent: the newest order (z1299) was stored first, so it is the oldest.
    EXPECT_EQ(m.Zakazka(0).pJob.str(), QStringLiteral("Job 1298"));
}

TEST_F(HybridViews, QueueSendsTickedOrdersOneAfterAnother)
{
    // Three orders an hour apart: A with one 90000-byte file, B whose only file is deleted after
    // its rows are written, and C with two files.
    const QString a =
        Zakazka(QStringLiteral("A"), {Soubor(QStringLiteral("a.pdf"), 90000, 1)}, "2025-03-01 08:00:00");
    const QString chybi = Soubor(QStringLiteral("b.pdf"), 1000, 2);
    const QString b = Zakazka(QStringLiteral("B"), {chybi}, "2025-03-01 09:00:00");
    const QString c = Zakazka(QStringLiteral("C"),
                              // A name longer than the queue once kept must still name its file.
                              {Soubor(QStringLiteral("c 1.pdf"), 1000, 3),
                               Soubor(QString(230, u'c') + QStringLiteral(".pdf"), 2000, 4)},
                              "2025-03-01 10:00:00");
    // After the removal, B's zak_soubory row points at a missing file whose recorded size is 1000.
    ASSERT_TRUE(QFile::remove(chybi));
    auto v = Fronta();
    v->TabActivated();
    QList<int> procenta;
    QList<int> stavy;
    // Both lists collect from the start of the run: task-bar percentages and the view's state
    // after each change.
    QObject::connect(v.get(), &THybFronta::TaskBarProgress, [&](int p) { procenta << p; });
    QObject::connect(v.get(), &THybFronta::OnStateChange, [&] { stavy << int(v->State()); });
    v->StartClick();
    // The busy indicator is already running when StartClick returns, before any order is sent.
    EXPECT_TRUE(v->Busy()->Animating());
    ASSERT_TRUE(WaitFor([&] { return Dobehlo(*v); }, 60000));

    // There is one step per order, failed B included, giving 33, 66 and then 100 for three orders.
    EXPECT_EQ(procenta, (QList<int>{33, 66, 100}));
    EXPECT_EQ(stavy.first(), int(pgLock));
    EXPECT_EQ(stavy.last(), int(pgUnlock));
    EXPECT_FALSE(v->Busy()->Animating());
    TFrontaZakazek& m = v->Model();
    // A and C end alike: no check box, the transferred text, stav 2, error code 0, an order code
    // starting with HP, and a datum_odeslani of 19 characters, the length of the yyyy-MM-dd
    // HH:mm:ss form used for datum_zalozeni.
    for (const QString& id : {a, c}) {
        const int row = m.RadekZakazky(id);
        EXPECT_EQ(m.Zaskrtnuti(row), TFrontaZakazek::zBezBoxu);
        EXPECT_EQ(m.Zakazka(row).pTextStav.str(), kPreneseno);
        EXPECT_EQ(Sloupec(id, "stav"), QStringLiteral("2"));
        EXPECT_EQ(Sloupec(id, "kodchyby"), QStringLiteral("0"));
        EXPECT_TRUE(Sloupec(id, "kodobjednavky").startsWith(QLatin1String("HP")));
        EXPECT_EQ(Sloupec(id, "datum_odeslani").size(), 19);
    }
    // B's file went missing: B stays red with its code, the run went on.
    const int rowB = m.RadekZakazky(b);
    // B is unticked but still listed. It has code -7 in the model and in kodchyby, stav is still
    // 0, its status text starts with kChybiSoubory, and its job cell has a foreground colour.
    EXPECT_EQ(m.Zaskrtnuti(rowB), TFrontaZakazek::zNezaskrtnuto);
    EXPECT_EQ(m.Zakazka(rowB).pCodeError, -7);
    EXPECT_TRUE(m.data(m.index(rowB, TFrontaZakazek::sStav)).toString().startsWith(kChybiSoubory));
    EXPECT_TRUE(m.data(m.index(rowB, TFrontaZakazek::sJob), Qt::ForegroundRole).isValid());
    EXPECT_EQ(Sloupec(b, "stav"), QStringLiteral("0"));
    EXPECT_EQ(Sloupec(b, "kodchyby"), QStringLiteral("-7"));
    // B is the only unsent order left, so the count and the label both drop to 1.
    EXPECT_EQ(m.CountItem(), 1);
    EXPECT_EQ(v->PocetLabel()->text(), QStringLiteral("1"));

    // "Smazat chybné" takes B away, in the list and in the database.
    {
        // Yes answers the deletion question, which must be the only box shown.
        TBoxAnswerer yes(QMessageBox::Yes);
        v->SmazatChybneClick();
        EXPECT_EQ(yes.texts, QStringList{QStringLiteral("Chcete opravdu vymazat chybné zakázky?")});
    }
    // B is gone from the model and from both tables, while A and C remain.
    EXPECT_EQ(m.RadekZakazky(b), -1);
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM zak_soubory WHERE zakazka_id = '%1'").arg(b)),
              QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM zakazka")), QStringLiteral("2"));
}

TEST_F(HybridViews, QueueStoppedDuringTheSecondOrderStartsNoOther)
{
    QStringList ids;
    // The orders are A, B and C on 2025-03-01 at 01:00, 02:00 and 03:00, because ids.size() + 1 is
    // read before the new id is appended.
    for (const char* job : {"A", "B", "C"})
        ids << Zakazka(QLatin1String(job), {Soubor(QLatin1String(job) + QStringLiteral(".pdf"))},
                       QStringLiteral("2025-03-01 0%1:00:00").arg(ids.size() + 1));
    auto v = Fronta();
    v->TabActivated();
    // Yes answers the confirmation that StopClick asks.
    TBoxAnswerer yes(QMessageBox::Yes);
    bool zastaveno = false;
    // The first time B reaches dtsPreparing, StopClick is queued on a zero timer. It then runs
    // from the event loop after this handler returns, not inside HybridFronta's own signal.
    QObject::connect(&v->Model().HybridFronta(), &THybridFronta::OnStateChange,
                     [&](THybridFronta*, THybridApi* item) {
                         if (item->Hash() == ids.at(1) && item->StateValue() == dtsPreparing && !zastaveno) {
                             zastaveno = true;
                             QTimer::singleShot(0, v.get(), &THybFronta::StopClick);
                         }
                     });
    v->StartClick();
    // The test waits for both the stop and a finished run, then 300 ms more, so a wrongly started
    // C would show in the checks.
    ASSERT_TRUE(WaitFor([&] { return zastaveno && Dobehlo(*v); }, 60000));
    WaitFor([] { return false; }, 300);

    EXPECT_EQ(yes.texts, QStringList{QStringLiteral("Opravdu chcete ukončit odesílání dat?")});
    TFrontaZakazek& m = v->Model();
    // A was sent, B was stopped and keeps stav 0 with no error code, and C never started.
    EXPECT_EQ(Sloupec(ids.at(0), "stav"), QStringLiteral("2"));
    EXPECT_EQ(Sloupec(ids.at(1), "stav"), QStringLiteral("0"));
    EXPECT_EQ(Sloupec(ids.at(1), "kodchyby"), QStringLiteral("0"));
    EXPECT_EQ(Sloupec(ids.at(2), "stav"), QStringLiteral("0"));
    // Every remaining order ends unticked, so the overall check state is Unchecked.
    EXPECT_EQ(m.Zaskrtnuti(m.RadekZakazky(ids.at(1))), TFrontaZakazek::zNezaskrtnuto);
    EXPECT_EQ(m.Zaskrtnuti(m.RadekZakazky(ids.at(2))), TFrontaZakazek::zNezaskrtnuto);
    EXPECT_EQ(m.StavVse(), Qt::Unchecked);
    // At most A's and B's opens reached the server, and only A's order was closed.
    EXPECT_LE(standin.Requests(QStringLiteral("hybrid-open")).size(), 2);
    EXPECT_EQ(standin.Requests(QStringLiteral("hybrid-close")).size(), 1);
    EXPECT_EQ(v->StartButton()->text(), QStringLiteral("Start"));
}

TEST_F(HybridViews, QueueStartButtonPausesAndResumes)
{
    const QString a = Zakazka(QStringLiteral("A"), {Soubor(QStringLiteral("a.pdf"))}, "2025-03-01 08:00:00");
    auto v = Fronta();
    v->TabActivated();
    bool pozastaveno = false;
    // A StartClick while the item is preparing pauses the run; it is called directly inside the
    // handler, and only once.
    QObject::connect(&v->Model().HybridFronta(), &THybridFronta::OnStateChange,
                     [&](THybridFronta*, THybridApi* item) {
                         if (item->StateValue() == dtsPreparing && !pozastaveno) {
                             pozastaveno = true;
                             v->StartClick();
                         }
                     });
    v->StartClick();
    THybridApi* item = v->Model().HybridFronta().Find(a);
    ASSERT_TRUE(item);
    // The paused item reaches kSpojeni and stays there; 300 ms later it is still paused and no
    // hybrid-open request has been made.
    ASSERT_TRUE(WaitFor([&] { return item->LabelValue() == kSpojeni; }));
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(item->GetPaused());
    EXPECT_EQ(v->StartButton()->text(), QStringLiteral("Pokračovat"));
    EXPECT_EQ(standin.Requests(QStringLiteral("hybrid-open")).size(), 0);

    // Back on the tab while paused: the list stays as it is.
    Zakazka(QStringLiteral("nova"), {Soubor(QStringLiteral("n.pdf"))}, "2025-03-02 08:00:00");
    // While the run is paused, TabActivated does not reload: the new order is not listed and Find
    // still returns the same item pointer.
    v->TabActivated();
    EXPECT_EQ(v->Model().PocetZakazek(), 1);
    EXPECT_EQ(v->Model().HybridFronta().Find(a), item);

    // The second StartClick resumes the run. The button reads Pauza while it runs and Start once
    // it is over.
    v->StartClick();
    EXPECT_EQ(v->StartButton()->text(), QStringLiteral("Pauza"));
    ASSERT_TRUE(WaitFor([&] { return Dobehlo(*v); }, 60000));
    EXPECT_EQ(Sloupec(a, "stav"), QStringLiteral("2"));
    EXPECT_EQ(v->StartButton()->text(), QStringLiteral("Start"));
    // After the run, activation reloads the list and picks up the new order.
    v->TabActivated();
    EXPECT_EQ(v->Model().PocetZakazek(), 2);
}

TEST_F(HybridViews, ScreenshotOrderForm)
{
    THybridniPosta f(dm(), *db);
    f.resize(1000, 560);
    f.StandZak()->addItems(
        {QStringLiteral("SZ-001"), QStringLiteral("SZ-002"), QStringLiteral("SZ-FAKTURY")});
    f.StandZak()->setCurrentIndex(2);
    f.Job()->setText(QStringLiteral("Vyúčtování služeb 03/2025"));
    f.Poznamka()->setPlainText(
        QStringLiteral("Tisk oboustranně, obálky C5 s okénkem vlevo.\nPodání do 14. 3. 2025."));
    // The same path is added twice (same name, size and seed), so the form holds a duplicate entry
    // among its four.
    f.PridejSoubory({Soubor(QStringLiteral("vyuctovani_brezen_2025.pdf"), 2480133, 1),
                     Soubor(QStringLiteral("priloha_cenik.pdf"), 312544, 2),
                     Soubor(QStringLiteral("vyuctovani_brezen_2025.pdf"), 2480133, 1),
                     Soubor(QStringLiteral("Průvodní dopis – odběratelé.pdf"), 86320, 3)});
    f.show();
    EXPECT_TRUE(SaveScreenshot(&f, QStringLiteral("hybrid_order_form")));
}

TEST_F(HybridViews, ScreenshotQueueMidUpload)
{
    // hotova is stored as already sent, with an order code, a sending time and a status text, so
    // it lands in the sent group.
    const QString hotova = Zakazka(QStringLiteral("Výpisy únor"), {Soubor(QStringLiteral("vypisy_unor.pdf"))},
                                   "2025-02-27 09:12:00", 2);
    ASSERT_EQ(
        db->zapisDoDB(QStringLiteral("UPDATE zakazka SET kodobjednavky = 'HP0000000417', datum_odeslani = "
                                     "'2025-02-27 09:20:41', stav_text = 'Zakázka byla přijata ke "
                                     "zpracování.' WHERE zakazka_id = :id"),
                      {{QStringLiteral("id"), hotova}}),
        0);
    // chybna keeps stav 0 but gets error code 12 and its own text.
    const QString chybna =
        Zakazka(QStringLiteral("Upomínky"), {Soubor(QStringLiteral("upominky.pdf"))}, "2025-03-03 14:02:00");
    ASSERT_EQ(
        db->zapisDoDB(QStringLiteral("UPDATE zakazka SET kodchyby = 12, stav_text = 'Svazek je poškozený.' "
                                     "WHERE zakazka_id = :id"),
                      {{QStringLiteral("id"), chybna}}),
        0);
    // bezi has files of 160000 and 90000 bytes. Since chybna is unticked below, bezi is the oldest
    // ticked unsent order, and the first volume requested is bezi's.
    const QString bezi = Zakazka(QStringLiteral("Vyúčtování 03/2025"),
                                 {Soubor(QStringLiteral("vyuctovani_1.pdf"), 160000, 5),
                                  Soubor(QStringLiteral("vyuctovani_2.pdf"), 90000, 6)},
                                 "2025-03-04 08:00:00");
    Zakazka(QStringLiteral("Pozvánky"), {Soubor(QStringLiteral("pozvanky.pdf"))}, "2025-03-04 08:30:00");
    // Every hybrid-volume answer is delayed by 20 s, which holds the run in mid-upload for the
    // picture.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("hybrid-volume"), {{QStringLiteral("delay_ms"), 20000}}));

    auto v = Fronta();
    // The larger archive setting replaces Fronta's before TabActivated loads the orders.
    v->Model().HybridFronta().SetArchiv({{}, 150000, 4});
    v->resize(1280, 420);
    v->show();
    v->TabActivated();
    // Unticking chybna leaves only bezi and Pozvánky to be sent.
    v->Model().Zaskrtni(v->Model().RadekZakazky(chybna), false);
    v->StartClick();
    THybridApi* item = v->Model().HybridFronta().Find(bezi);
    ASSERT_TRUE(item);
    // The test waits until exactly one volume request has reached the server.
    ASSERT_TRUE(
        WaitFor([&] { return standin.Requests(QStringLiteral("hybrid-volume")).size() == 1; }, 30000));
    const int row = v->Model().RadekZakazky(bezi);
    // Status text of bezi's row, read again on each call.
    const auto stav = [&] {
        return v->Model().data(v->Model().index(row, TFrontaZakazek::sStav)).toString();
    };
    // The volume is out; the answer is what it waits for.
    EXPECT_TRUE(WaitFor([&] { return stav().contains(QLatin1String("(100.0%)")); }, 5000))
        << stav().toStdString();
    // The status must also begin with kOdesilaniSouboru filled with 1.
    EXPECT_TRUE(stav().startsWith(kOdesilaniSouboru.arg(1))) << stav().toStdString();
    // Expanding the row puts its files into the picture.
    v->Seznam()->expand(v->Model().index(row, 0));
    EXPECT_TRUE(SaveScreenshot(v.get(), QStringLiteral("hybrid_queue_uploading")));
    TBoxAnswerer yes(QMessageBox::Yes);
    v->StopClick();
    // The run must end within 10 s, which is less than the 20 s answer delay, so the stop does not
    // wait for the delayed answer.
    ASSERT_TRUE(WaitFor([&] { return Dobehlo(*v); }, 10000));
}

TEST_F(HybridViews, MainWindowTakesAnOrderFromTheFormThroughTheQueue)
{
    // With this Opravneni value, the window shows exactly the hybrid form, the queue and
    // tbAktuality, as checked below.
    dm().dataApl.Opravneni = QStringLiteral("10100000");
    std::unique_ptr<QMainWindow> okno(CreateMainWindow(dm(), *db));
    auto* hlavni = qobject_cast<THlavni*>(okno.get());
    ASSERT_TRUE(hlavni);
    // View returns the widget behind a tab, and both must cast to the hybrid view types.
    auto* formular = qobject_cast<THybridniPosta*>(hlavni->View(tbHybrid));
    auto* fronta = qobject_cast<THybFronta*>(hlavni->View(tbHybFronta));
    ASSERT_TRUE(formular && fronta);
    EXPECT_EQ(hlavni->VisibleTabs(), (QList<TMainTab>{tbHybrid, tbHybFronta, tbAktuality}));
    // The form is the first tab: showing it fetched the standard orders.
    ASSERT_TRUE(WaitFor([&] { return formular->StandZak()->count() == 3; }));

    // Index 1 is SZ-002, the value the server must have received at the end.
    formular->StandZak()->setCurrentIndex(1);
    formular->Job()->setText(QStringLiteral("Pozvánky"));
    formular->PridejSoubory({Soubor(QStringLiteral("pozvanka.pdf"))});
    {
        TBoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(formular->Odeslat());
    }
    const QString id = Value(QStringLiteral("SELECT zakazka_id FROM zakazka"));

    // Switching the current tab activates the queue, which loads the one stored order, ticked.
    hlavni->Tabs()->setCurrentIndex(tbHybFronta);
    ASSERT_EQ(fronta->Model().PocetZakazek(), 1);
    EXPECT_EQ(fronta->Model().Zaskrtnuti(0), TFrontaZakazek::zZaskrtnuto);
    QList<bool> formularBehemOdesilani;
    // Records whether the form tab is enabled at each queue state change: disabled when the run
    // locks and enabled again when it unlocks.
    QObject::connect(fronta, &THybFronta::OnStateChange,
                     [&] { formularBehemOdesilani << hlavni->TabEnabled(tbHybrid); });
    fronta->StartClick();
    // The task bar is visible right after StartClick and hidden again once the run ends.
    EXPECT_TRUE(hlavni->TaskBar().Visible());
    // The wait needs both the unlock and stav 2, so the order row has been updated by the time the
    // checks run.
    ASSERT_TRUE(
        WaitFor([&] { return fronta->Model().State() == pgUnlock && Sloupec(id, "stav") == "2"; }, 60000));
    EXPECT_EQ(formularBehemOdesilani, (QList<bool>{false, true}));
    EXPECT_TRUE(hlavni->TabEnabled(tbHybrid));
    EXPECT_FALSE(hlavni->TaskBar().Visible());
    // The server recorded exactly one hybrid item, and it carries the chosen standard order.
    const QJsonArray items =
        standin.Control(QStringLiteral("items?kind=hybrid")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(
        items.at(0).toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("standzak")),
        QStringLiteral("SZ-002"));
}
