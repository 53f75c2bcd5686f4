// Cancelling sent letters and downloading their posting receipts against the
// stand-in, which answers from the letters the sending handler stored; the
// overview's actions and the download dialog on top of them.
#include "core/Options.h"
#include "letters/BrelkStorno.h"
#include "letters/PodListek.h"
#include "letters/PrehledModel.h"
#include "letters/views/BrelkPodListek.h"
#include "letters/views/BrelkPrehled.h"
#include "tests/letters/BasketFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace kres::letters;
using kres::test::ReadFile;
using kres::test::WaitFor;
using kres::test::letters::TBasketFixture;

namespace {

// Sets the cancellation and receipt URLs, logs in, goes online, and pins the server clock so that
// Posun moves time predictably.
class Followup : public TBasketFixture
{
protected:
    void SetUp() override
    {
        TBasketFixture::SetUp();
        // Skips the rest if the base setup already failed fatally.
        if (HasFatalFailure())
            return;
        dm().dataNastaveni.Url_storno = QStringLiteral("storno");
        dm().dataNastaveni.Url_podlistek = QStringLiteral("podlistek");
        dm().dataApl.Prihlasen = true;
        dm().SetIsOfflineMode(false);
        // Setting the clock must return a non-empty answer.
        ASSERT_TRUE(standin.Control(QStringLiteral("clock"), {{"set", "2024-05-13T08:00:00Z"}}).size() > 0);
    }
    // Sends `n` letters through the stand-in; their order codes and posting numbers.
    QList<QPair<QString, QString>> Odeslane(int n)
    {
        QStringList keys;
        for (int i = 0; i < n; ++i) {
            keys << QStringLiteral("F%1.xml").arg(i);
            Pridej({keys.last()});
        }
        EXPECT_EQ(Odesli(keys).hotove, keys);
        QList<QPair<QString, QString>> out;
        for (const QString& k : keys)
            out.append({Hodnota(QStringLiteral("SELECT kodpodzak v FROM velmora WHERE xmlsoubor = :k"), k),
                        Hodnota(QStringLiteral("SELECT podcislo v FROM velmora WHERE xmlsoubor = :k"), k)});
        return out;
    }
    // Advances the server clock; the shift persists for the rest of the test.
    void Posun(int sekund) { standin.Control(QStringLiteral("clock"), {{"advance", sekund}}); }
    // Returns "zpracovani|storno_pracovnik|storno_datum" for the row with that order code, with
    // nulls as empty, e.g. "46|velmora|" followed by the date after a cancellation.
    QString Stav(const QString& kod)
    {
        return inst
            ->Row(QStringLiteral("SELECT zpracovani || '|' || COALESCE(storno_pracovnik,'') || '|' || "
                                 "COALESCE(storno_datum,'') v FROM velmora WHERE kodpodzak = :k"),
                  {{"k", kod}})
            .value(QStringLiteral("v"))
            .toString();
    }
    // Runs a download to its end; the errors it reported.
    QStringList Stahni(const QString& path, const QStringList& cisla, TThreadState* konec = nullptr)
    {
        TPodListek l(dm(), path);
        for (const QString& c : cisla)
            l.AddItem(c);
        QStringList chyby;
        QObject::connect(&l, &TWorkerOwner::ErrorReported, [&](const QString& e) { chyby << e; });
        QSignalSpy hotovo(&l, &TWorkerOwner::ThreadFinished);
        l.Start();
        EXPECT_TRUE(WaitFor([&] { return hotovo.count() > 0; }, 30000));
        if (konec)
            *konec = l.State();
        return chyby;
    }
    // True only when qpdf parses the file and finds exactly one page; any parse exception gives
    // false.
    static bool JePdf(const QString& path)
    {
        try {
            QPDF q;
            q.processFile(path.toLocal8Bit().constData());
            return QPDFPageDocumentHelper(q).getAllPages().size() == 1;
        } catch (const std::exception&) {
            return false;
        }
    }
};

} // namespace

TEST_F(Followup, CancellationAsTheServerAnswersIt)
{
    const auto dopisy = Odeslane(5);

    TBrelkStorno s(dm(), inst->Sql());
    s.SetIdOrder(dopisy[0].first);
    // Storno returns true when the exchange was answered; here the server's state is "0".
    ASSERT_TRUE(s.Storno());
    EXPECT_EQ(s.State(), QStringLiteral("0"));
    EXPECT_FALSE(s.StateCaption().isEmpty());
    // The row is marked 46, with the worker name and a parseable timestamp.
    const QStringList stav = Stav(dopisy[0].first).split(u'|');
    EXPECT_EQ(stav[0], QStringLiteral("46"));
    EXPECT_EQ(stav[1], QStringLiteral("velmora"));
    EXPECT_TRUE(QDateTime::fromString(stav[2], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        << stav[2].toStdString();
    const QJsonObject pole =
        standin.Requests(QStringLiteral("letter-cancel"))[0][QStringLiteral("fields")].toObject();
    EXPECT_EQ(pole.value(QStringLiteral("typ")).toString(), QStringLiteral("1"));
    EXPECT_EQ(pole.value(QStringLiteral("user")).toString(), QStringLiteral("velmora"));
    EXPECT_EQ(pole.value(QStringLiteral("zasilka")).toString(), dopisy[0].first);
    // The server's own record of the letter is marked cancelled as well.
    const QJsonArray polozky =
        standin.Control(QStringLiteral("items?kind=letter&id=") + dopisy[0].first).value("items").toArray();
    EXPECT_TRUE(polozky[0][QStringLiteral("cancelled")].toBool());

    // Run from the overview: the request on a worker, the event loop going meanwhile, the mark after.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-cancel"), {{"times", 1}, {"delay_ms", 400}}));
    bool smyckaBezi = false;
    // The 100 ms timer fires only if the event loop keeps running while TBrelkStornoRun waits,
    // which shows the request does not block it.
    QTimer::singleShot(100, [&] { smyckaBezi = true; });
    TBrelkStorno zPrehledu(dm(), inst->Sql());
    zPrehledu.SetIdOrder(dopisy[3].first);
    TBrelkStornoRun beh(zPrehledu);
    EXPECT_TRUE(beh.Proved());
    EXPECT_TRUE(smyckaBezi);
    EXPECT_EQ(zPrehledu.State(), QStringLiteral("0"));
    EXPECT_TRUE(Stav(dopisy[3].first).startsWith(QStringLiteral("46|velmora|")));

    // An answer lost after the server had cancelled the letter (rules act after
    // the handler): the retry hears "already cancelled" and the row follows.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-cancel"), {{"times", 1}, {"drop", true}}));
    TBrelkStorno ztracena(dm(), inst->Sql());
    ztracena.SetIdOrder(dopisy[4].first);
    EXPECT_FALSE(ztracena.Storno());
    EXPECT_TRUE(Stav(dopisy[4].first).startsWith(QStringLiteral("50|")));
    TBrelkStorno znovu(dm(), inst->Sql());
    znovu.SetIdOrder(dopisy[4].first);
    TBrelkStornoRun opakovani(znovu);
    EXPECT_TRUE(opakovani.Proved());
    EXPECT_EQ(znovu.State(), TBrelkStorno::kUzStornovano);
    EXPECT_TRUE(Stav(dopisy[4].first).startsWith(QStringLiteral("46|velmora|")));

    // Refusals leave the row alone and carry the server's text: again, too late, another's.
    struct Case
    {
        const char* name;
        QString kod;
        int posun;
        QString stav;
    } cases[] = {
        {"already cancelled", dopisy[0].first, 0, QStringLiteral("5")},
        {"no longer cancellable", dopisy[1].first, 2 * 3600, QStringLiteral("6")},
        {"unknown", QStringLiteral("VM99999999"), 0, QStringLiteral("4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shifts add up: 0, then 2 h, then 0, so the last case also runs at +2 h.
        Posun(c.posun);
        const QString pred = Stav(c.kod);
        TBrelkStorno r(dm(), inst->Sql());
        r.SetIdOrder(c.kod);
        ASSERT_TRUE(r.Storno());
        EXPECT_EQ(r.State(), c.stav);
        EXPECT_TRUE(r.StateCaption().contains(c.kod)) << r.StateCaption().toStdString();
        EXPECT_EQ(Stav(c.kod), pred);
    }

    // "1" with any text, and a failed transfer: no change either way.
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("letter-cancel"),
        {{"times", 1}, {"body", "<storno>\n  <stav>1</stav>\n  <popis>Nelze.</popis>\n</storno>"}}));
    TBrelkStorno jedna(dm(), inst->Sql());
    jedna.SetIdOrder(dopisy[2].first);
    ASSERT_TRUE(jedna.Storno());
    EXPECT_EQ(jedna.State(), QStringLiteral("1"));
    EXPECT_EQ(jedna.StateCaption(), QStringLiteral("Nelze."));
    // A 500 makes Storno return false, and the row keeps 50.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("letter-cancel"), {{"times", 1}, {"status", 500}}));
    TBrelkStorno chyba(dm(), inst->Sql());
    chyba.SetIdOrder(dopisy[2].first);
    EXPECT_FALSE(chyba.Storno());
    EXPECT_TRUE(Stav(dopisy[2].first).startsWith(QStringLiteral("50|")));
}

// A file path with one number is used as is. With several numbers, the path is treated as a folder
// and gets number.pdf. Numbers containing "../" or "/" give an empty target, i.e. they are
// refused.
TEST(ReceiptRules, TargetsAndErrorTexts)
{
    struct Target
    {
        const char* path;
        const char* cislo;
        int pocet;
        const char* cil;
    } targets[] = {
        {"/tmp/l/vlastni.pdf", "RR1", 1, "/tmp/l/vlastni.pdf"},
        {"/tmp/l/vlastni.pdf", "RR1", 3, "/tmp/l/vlastni.pdf/RR1.pdf"},
        {"/tmp/l", "RR1", 1, "/tmp/l/RR1.pdf"},
        {"/tmp/l", "RR2", 3, "/tmp/l/RR2.pdf"},
        {"/tmp/l", "../RR3", 3, ""},
        {"/tmp/l", "a/b", 2, ""},
    };
    for (const Target& t : targets)
        EXPECT_EQ(CilListku(QString::fromUtf8(t.path), QString::fromUtf8(t.cislo), t.pocet),
                  QString::fromUtf8(t.cil))
            << t.path << " " << t.cislo << " " << t.pocet;

    // The kod and popis are trimmed (" 5 " becomes "5"). A missing kod, or a body that is not the
    // XML, gives kNecitelnaOdpovedListku.
    EXPECT_EQ(
        ChybaListku(QStringLiteral("RR123456789CZ"),
                    "<podlistek>\n <kod> 5 </kod>\n <popis> Lístek není k dispozici. </popis>\n</podlistek>"),
        QStringLiteral("RR123456789CZ, 5: Lístek není k dispozici."));
    EXPECT_EQ(ChybaListku(QStringLiteral("RR1"), "<podlistek><popis>x</popis></podlistek>"),
              kNecitelnaOdpovedListku);
    EXPECT_EQ(ChybaListku(QStringLiteral("RR1"), "%PDF-1.4 short"), kNecitelnaOdpovedListku);
}

TEST_F(Followup, ReceiptsAreSavedWhereChosenAndErrorsGoOn)
{
    const auto dopisy = Odeslane(4);
    QTemporaryDir dir;

    // Not posted yet: the server's error document, for every number.
    QStringList chyby = Stahni(dir.path(), {dopisy[0].second, dopisy[1].second});
    ASSERT_EQ(chyby.size(), 2);
    EXPECT_TRUE(chyby[0].startsWith(dopisy[0].second + QStringLiteral(", 5: "))) << chyby[0].toStdString();

    // Five hours on, the receipts are available.
    Posun(5 * 3600);
    // Three to a folder, named after their numbers; one to the chosen file.
    EXPECT_EQ(Stahni(dir.path(), {dopisy[0].second, dopisy[1].second, dopisy[2].second}), QStringList());
    for (int i = 0; i < 3; ++i) {
        const QString f = dir.filePath(dopisy[i].second + QStringLiteral(".pdf"));
        EXPECT_GE(QFileInfo(f).size(), kMinVelikostListku);
        EXPECT_TRUE(JePdf(f)) << f.toStdString();
    }
    // One number into a named file (with a space) is saved under that name, not as number.pdf.
    const QString vlastni = dir.filePath(QStringLiteral("muj listek.pdf"));
    EXPECT_EQ(Stahni(vlastni, {dopisy[3].second}), QStringList());
    EXPECT_TRUE(JePdf(vlastni));
    EXPECT_FALSE(QFile::exists(dir.filePath(dopisy[3].second + QStringLiteral(".pdf"))));
    // The first receipt request carries typvystupu "D" and the posting number.
    const QJsonObject pole =
        standin.Requests(QStringLiteral("receipt"))[0][QStringLiteral("fields")].toObject();
    EXPECT_EQ(pole.value(QStringLiteral("typvystupu")).toString(), QStringLiteral("D"));
    EXPECT_EQ(pole.value(QStringLiteral("podcislo")).toString(), dopisy[0].second);

    // 7999 bytes are an error document, 8000 bytes a receipt.
    QByteArray chybovy = "<podlistek><kod>7</kod><popis>";
    chybovy += QByteArray(7999 - chybovy.size() - 22, 'x') + "</popis></podlistek>\n";
    chybovy.resize(7999, '\n');
    ASSERT_TRUE(
        standin.SetRule(QStringLiteral("receipt"), {{"times", 1}, {"body", QString::fromLatin1(chybovy)}}));
    QTemporaryDir hranice;
    chyby = Stahni(hranice.filePath(QStringLiteral("a.pdf")), {dopisy[0].second});
    // The 7999-byte body is read as an error with kod 7 and a popis of x's, and no file is
    // written.
    ASSERT_EQ(chyby.size(), 1);
    EXPECT_TRUE(chyby[0].startsWith(dopisy[0].second + QStringLiteral(", 7: xxx")));
    EXPECT_FALSE(QFile::exists(hranice.filePath(QStringLiteral("a.pdf"))));
    // A 9-byte header plus 7991 'y' makes exactly 8000 bytes, saved verbatim.
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(8000 - 9, 'y');
    ASSERT_TRUE(standin.SetRule(
        QStringLiteral("receipt"),
        {{"times", 1}, {"body", QString::fromLatin1(pdf)}, {"content_type", "application/pdf"}}));
    EXPECT_EQ(Stahni(hranice.filePath(QStringLiteral("a.pdf")), {dopisy[0].second}), QStringList());
    EXPECT_EQ(ReadFile(hranice.filePath(QStringLiteral("a.pdf"))), pdf);

    // A number that would leave the folder is refused; the run goes on.
    const QStringList zly =
        Stahni(hranice.path(), {QStringLiteral("../") + dopisy[1].second, dopisy[2].second});
    EXPECT_EQ(zly.size(), 1);
    EXPECT_TRUE(QFile::exists(hranice.filePath(dopisy[2].second + QStringLiteral(".pdf"))));
    EXPECT_EQ(QDir(hranice.path() + QStringLiteral("/..")).entryList({QStringLiteral("RR*")}), QStringList());

    // A failed transfer ends the run: the rest is not asked for.
    ASSERT_TRUE(standin.Reset());
    ASSERT_TRUE(standin.SetRule(QStringLiteral("receipt"), {{"times", 1}, {"status", 503}}));
    TThreadState konec = dtsWaiting;
    chyby = Stahni(hranice.path(), {dopisy[0].second, dopisy[1].second}, &konec);
    EXPECT_EQ(chyby, QStringList{QStringLiteral("Service Unavailable")});
    EXPECT_EQ(standin.Requests(QStringLiteral("receipt")).size(), 1);
    EXPECT_EQ(konec, dtsFinished);
}

// The overview's actions: cancelling selected rows one by one with the
// server's word, and receipts through the dialog, which keeps errors in view.
TEST_F(Followup, ScreenshotOverviewCancelsAndDownloads)
{
    const auto dopisy = Odeslane(3);
    TBrelkPrehled v(dm(), inst->Sql());
    QStringList zpravy;
    bool odpoved = false;
    // Records each box text and answers with the current `odpoved`.
    v.SetMessageHandler([&](TZprava, const QString&, const QString& text) {
        zpravy << text;
        return odpoved;
    });
    // The test fails if a login is attempted, since the user is already logged in.
    v.SetLoginHook([] { FAIL() << "logged in already"; });
    v.resize(1200, 500);
    v.show();
    // With both date filters off and the basket filter set to F0's id_kosik, the grid shows that
    // basket's three letters.
    v.DateFromCheck()->setChecked(false);
    v.DateToCheck()->setChecked(false);
    v.BasketNumber()->setText(
        Hodnota(QStringLiteral("SELECT id_kosik v FROM velmora WHERE xmlsoubor = :k"), "F0.xml"));
    v.RzBtnZobrazClick();
    ASSERT_EQ(v.Model()->rowCount(), 3);
    // Clears the selection, makes the first row current, then selects each listed row whole.
    auto vyber = [&](QList<int> rows) {
        QItemSelectionModel* sel = v.Grid()->selectionModel();
        sel->clearSelection();
        sel->setCurrentIndex(v.Model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
        for (int r : rows)
            sel->select(v.Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };

    // No to the question sends nothing.
    vyber({0, 2});
    v.StornoZasilky();
    EXPECT_EQ(zpravy, QStringList{QStringLiteral("Opravdu chcete stornovat zásilku?")});
    EXPECT_EQ(standin.Requests(QStringLiteral("letter-cancel")).size(), 0);

    // Yes: each selected row its own request and message, in grid order.
    zpravy.clear();
    odpoved = true;
    v.StornoZasilky();
    EXPECT_EQ(zpravy, (QStringList{QStringLiteral("Opravdu chcete stornovat zásilku?"),
                                   QStringLiteral("Zásilka byla stornována"),
                                   QStringLiteral("Zásilka byla stornována")}));
    const QJsonArray req = standin.Requests(QStringLiteral("letter-cancel"));
    ASSERT_EQ(req.size(), 2);
    EXPECT_EQ(req[0][QStringLiteral("fields")][QStringLiteral("zasilka")].toString(),
              v.Model()->Radek(0).pKodZasilky);
    EXPECT_EQ(req[1][QStringLiteral("fields")][QStringLiteral("zasilka")].toString(),
              v.Model()->Radek(2).pKodZasilky);
    EXPECT_EQ(v.Model()->Radek(0).pCodeError, 46);
    EXPECT_EQ(v.Model()->Radek(1).pCodeError, 50);
    EXPECT_EQ(v.Model()->Radek(2).pCodeError, 46);
    // A refusal shows the server's text.
    zpravy.clear();
    // Cancelling row 0 again shows the question, then the server's refusal text.
    vyber({0});
    v.StornoZasilky();
    ASSERT_EQ(zpravy.size(), 2);
    EXPECT_TRUE(zpravy[1].contains(QStringLiteral("již byla stornována"))) << zpravy[1].toStdString();

    // Receipts: one posted, one never known to the server; the dialog shows the error and stays.
    Posun(5 * 3600);
    QTemporaryDir dir;
    // With the receipts folder cleared, the folder chooser is asked and answers with the temporary
    // directory.
    dm().xmloptions().SetPdfPList(QString());
    v.SetFolderChooser([&](const QString&) { return dir.path(); });
    QString chybaDialogu;
    bool zavritViditelne = false;
    // Shows the dialog and waits for the close button or hiding, then for the worker to finish. It
    // records the error text and whether close is visible, saves a screenshot, and closes the
    // dialog.
    v.SetDownloadRunner([&](TBrelkPodListek& dlg) {
        dlg.show();
        EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible() || dlg.CloseButton()->isVisible(); }, 30000));
        EXPECT_TRUE(WaitFor([&] { return dlg.Listek() && !dlg.Listek()->Running(); }, 30000));
        QCoreApplication::processEvents();
        chybaDialogu = dlg.ErrorText();
        zavritViditelne = dlg.CloseButton()->isVisible();
        EXPECT_TRUE(kres::test::SaveScreenshot(&dlg, QStringLiteral("receipt_download_error")));
        dlg.CloseButton()->click();
        return dlg.result();
    });
    // F2 gets a posting number the server does not know, so its receipt fails with code 4.
    inst->Conn().Exec(
        QStringLiteral("UPDATE velmora SET podcislo = 'RR999999999CZ' WHERE xmlsoubor = 'F2.xml'"));
    v.RzBtnZobrazClick();
    // All three rows are ticked, while only row 1 is selected.
    v.Model()->ZaskrtniVse(true);
    EXPECT_EQ(v.Model()->PocetZaskrtnutych(), 3);
    vyber({1});
    v.AktualizujMenu();
    EXPECT_TRUE(v.ActReceipts()->isEnabled());
    zpravy.clear();
    v.StahnoutVybranePodaciListky();
    EXPECT_TRUE(zavritViditelne);
    EXPECT_TRUE(chybaDialogu.contains(
        QStringLiteral("RR999999999CZ, 4: Podací číslo RR999999999CZ nebylo nalezeno.")))
        << chybaDialogu.toStdString();
    EXPECT_EQ(zpravy, QStringList{QStringLiteral("Stahování podacích lístků bylo ukončeno")});
    // The chosen folder is stored as the receipts folder.
    EXPECT_EQ(dm().xmloptions().PdfPList(), dir.path());
    EXPECT_TRUE(QFile::exists(dir.filePath(dopisy[1].second + QStringLiteral(".pdf"))));

    // With the receipt already in the receipts folder, the action only offers to open it.
    QStringList otevreno;
    v.SetOpener([&](const QString& p) { otevreno << p; });
    v.SetFileChooser([&](const QString&) -> QString {
        ADD_FAILURE() << "no save dialog";
        return {};
    });
    const int pred = int(standin.Requests(QStringLiteral("receipt")).size());
    zpravy.clear();
    vyber({1});
    v.StahnoutPodaciListek();
    EXPECT_EQ(zpravy, QStringList{QStringLiteral("Přejete si otevřít podací lístek ") + dopisy[1].second});
    EXPECT_EQ(otevreno, QStringList{dir.filePath(dopisy[1].second + QStringLiteral(".pdf"))});
    EXPECT_EQ(standin.Requests(QStringLiteral("receipt")).size(), pred);
}
