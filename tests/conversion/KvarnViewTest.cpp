// The "TESSK" form offscreen: postage lists by country and what each type
// opens, the file list with its row selectors and an error row, dropping
// files, saving the XML file, sending to the stand-in, and its pictures.
#include "conversion/KvarnZapis.h"
#include "conversion/views/KVARNPodani.h"
#include "server/CommonHttp.h"
#include "tests/conversion/KvarnDb.h"
#include "tests/server/support/StandinProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"
#include "ui/views/BusyIndicator.h"
#include "ui/views/MessageDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kres::kvarn;
using kres::test::TStandinProcess;
using kres::test::kvarn::TKvarnInstall;
using kres::test::kvarn::TPdf;

namespace {

// Replaces both tables with a fixed set of rows, deleting first so that no earlier rows add items
// to the combo boxes checked below. Row 109 has kvarn_aktivni 0 and is expected to be missing from
// the offered types. Rows 301 and 302 carry kvarn_pocet_listu 8, matching the LimitListu of 8
// expected for the United States; the others carry 99, matching Germany's.
const char* const kCiselniky = R"(
DELETE FROM typvyplatneho;
INSERT INTO typvyplatneho (typ,popis,popis_zkrac,druh_zasilky,sluzby,prevod,aktivni,kvarn_aktivni,kvarn_pocet_listu) VALUES
 (101,'Obyčejné psaní','Obyč.',0,'',0,1,1,99),
 (102,'Doporučené psaní','Dop.',1,'',0,1,1,99),
 (104,'Doporučené psaní s dodejkou','Dodejka',4,'',0,1,1,99),
 (109,'Obyčejné psaní – jen dopisy','Jen dopisy',0,'',0,1,0,0),
 (110,'Doporučené psaní – konverze','Konverze',1,'O',0,1,1,99),
 (201,'Obyčejné psaní do zahraničí – EU','Obyč. EU',2,'',0,1,1,99),
 (202,'Doporučené psaní do zahraničí – EU','Dop. EU',3,'',0,1,1,99),
 (206,'Doporučené psaní s dodejkou do zahraničí – EU','Dodejka EU',6,'',0,1,1,99),
 (301,'Obyčejné psaní do zahraničí – svět','Obyč. svět',7,'',0,1,1,8),
 (302,'Doporučené psaní do zahraničí – svět','Dop. svět',8,'',0,1,1,8);
DELETE FROM staty;
INSERT INTO staty (iso,iso3,nazev_statu,nazev_statu_2,dodejka,do_vl_rukou,doporucene,eu,svet) VALUES
 ('DE','DEU','Německo','Německo',1,0,1,1,0),
 ('SK','SVK','Slovensko','Slovensko',1,1,1,1,0),
 ('US','USA','Spojené státy americké','USA',1,0,1,0,1);
)";

// Each test gets a fresh TKvarnInstall, so database rows and files never carry over. zpravy
// collects every dialog the form raises, and odpoved is the answer each dialog returns.
class KvarnView : public ::testing::Test
{
protected:
    // The tables must be loaded before naplnVyplatne runs so that it reads the fixed rows. mkpath
    // comes before the copy because QFile::copy creates no directories and will not overwrite an
    // existing file.
    void SetUp() override
    {
        in.Conn().Exec(QString::fromUtf8(kCiselniky));
        in.Sql().naplnVyplatne();
        QDir().mkpath(in.dm->AppDir() + QStringLiteral("template"));
        for (const char* f : {"KVARN.xml", "KVARN.xsd"})
            QFile::copy(QStringLiteral(KRES_TEMPLATE_DIR "/") + QLatin1String(f),
                        in.dm->AppDir() + QStringLiteral("template/") + QLatin1String(f));
    }

    // The hook replaces modal dialogs. Each message is stored as "title | text", or as the title
    // alone when the text is empty, as in "XML soubor byl vygenerován". It returns whatever
    // odpoved holds at that moment, so a test chooses the answer by setting odpoved before the
    // action that asks.
    std::unique_ptr<TKVARNPodani> Form()
    {
        auto f = std::make_unique<TKVARNPodani>(*in.dm, in.Sql());
        f->SetMessageHook([this](const TKVARNPodani::TZpravaDialogu& z) {
            zpravy << (z.nadpis + (z.text.isEmpty() ? QString() : QStringLiteral(" | ") + z.text));
            return odpoved;
        });
        f->resize(1280, 860);
        return f;
    }
    // Returns the item texts in order, so a whole combo box can be compared with one EXPECT_EQ.
    static QStringList Texty(QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Starts from PlatneVstupy and lets zmeny override it by key, since insert replaces an
    // existing value. Keys for which Pole returns null are skipped. Because every key in
    // PlatneVstupy is rewritten on each call, a second call undoes the previous call's change to
    // any of those keys.
    static void Vypln(TKVARNPodani& f, const QHash<QString, QString>& zmeny = {})
    {
        QHash<QString, QString> v = kres::test::kvarn::PlatneVstupy();
        for (auto it = zmeny.cbegin(); it != zmeny.cend(); ++it)
            v.insert(it.key(), it.value());
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            if (QLineEdit* e = f.Pole(it.key()))
                e->setText(*it);
    }

    TKvarnInstall in;
    QStringList zpravy;
    // Starts as mrOk; tests that need another answer assign it before the call that asks.
    int odpoved = mrOk;
};

} // namespace

TEST_F(KvarnView, PostageListsFollowTheCountryAndOpenTheirInputs)
{
    auto f = Form();
    // The form opens on the home country, so the first category list holds only the domestic
    // types.
    EXPECT_EQ(f->Stat()->currentText(), "Česká Republika");
    EXPECT_EQ(Texty(f->Kategorie()),
              (QStringList{"Obyčejné psaní", "Doporučené psaní", "Doporučené psaní s dodejkou"}));
    EXPECT_EQ(Texty(f->Druh()), QStringList{"Obyčejné psaní"}) << "letter-only types are not offered";
    // With the default permission all six archive types are listed; the last check in this test
    // builds a form without the permission and expects two.
    EXPECT_EQ(f->Archivace()->count(), 6);
    EXPECT_FALSE(f->Archivace()->isEnabled());
    EXPECT_FALSE(f->Pole("edtOznaceniPS1")->isEnabled());

    f->Kategorie()->setCurrentIndex(1);
    EXPECT_EQ(Texty(f->Druh()), QStringList{"Doporučené psaní"})
        << "domestic conversion-only types are not offered";
    EXPECT_TRUE(f->Archivace()->isEnabled());
    EXPECT_TRUE(f->Pole("edtOznaceniPS1")->isEnabled());
    EXPECT_FALSE(f->Pole("edtOznaceniPS2")->isEnabled());
    // Picks a non-first archive type so the reset on leaving the category can be seen: back on
    // category 0 the box is disabled again and its data returns to 0.
    f->Archivace()->setCurrentIndex(3);
    f->Kategorie()->setCurrentIndex(0);
    EXPECT_FALSE(f->Archivace()->isEnabled());
    EXPECT_EQ(f->Archivace()->currentData().toInt(), 0) << "back to the first item";

    // A foreign country: a longer postcode, its zone's categories and envelope.
    f->Pole("edtAdrPsc")->setText("12345");
    f->Stat()->setCurrentText("Spojené státy americké");
    EXPECT_EQ(f->Pole("edtAdrPsc")->maxLength(), 10);
    EXPECT_EQ(Texty(f->Druh()), QStringList{"Obyčejné psaní do zahraničí – svět"});
    EXPECT_EQ(f->Model()->LimitListu(), 8);
    f->Stat()->setCurrentText("Německo");
    EXPECT_EQ(Texty(f->Kategorie()),
              (QStringList{"Obyčejné psaní do zahraničí – EU", "Doporučené psaní do zahraničí – EU",
                           "Doporučené psaní s dodejkou do zahraničí – EU"}));
    EXPECT_EQ(f->Model()->LimitListu(), 99);
    f->Kategorie()->setCurrentIndex(2);
    for (const char* n : {"edtOznaceniPS1", "edtOznaceniPS2", "edtOznaceniPS3"})
        EXPECT_TRUE(f->Pole(n)->isEnabled()) << n;
    EXPECT_FALSE(f->Pole("edtAdrNahradni")->isEnabled());
    // Shows truncation on the way home: "D-10115 B" has nine characters, and after returning to
    // index 0 only the first five, "D-101", remain.
    f->Pole("edtAdrPsc")->setText("D-10115 B");
    f->Stat()->setCurrentIndex(0);
    EXPECT_EQ(f->Pole("edtAdrPsc")->text(), "D-101") << "cut to five at home";

    // Without the archive permission only the two types every user has.
    in.dm->dataApl.KvarnOpravneni = QStringLiteral("0");
    EXPECT_EQ(Form()->Archivace()->count(), 2);
}

TEST_F(KvarnView, FileListWithSelectorsAndAnErrorRow)
{
    TPdf signedPdf;
    signedPdf.pages = 4;
    signedPdf.podepsany = true;
    TPdf letter;
    letter.a4 = false;
    TPdf nine;
    nine.pages = 9;
    const QStringList files{in.Pdf("Smlouva o dílo 2024-117.pdf", signedPdf), in.Pdf("Příloha A.pdf", nine),
                            in.Pdf("Faktura US Letter.pdf", letter)};
    auto f = Form();
    Vypln(*f);
    f->show();
    f->PridejSoubory(files);
    // 13 sheets and 13 pages with no row in error yet; once row 1, which has nine pages, becomes
    // an error row, the sheet count falls to 4, so rows in error are left out of the totals.
    ASSERT_EQ(f->Model()->rowCount(), 3);
    EXPECT_EQ(f->SouboryLabel()->text(), "3");
    EXPECT_EQ(f->ListyLabel()->text(), "13");
    EXPECT_EQ(f->StranyLabel()->text(), "13");

    // The selectors of the current row lie over its cells; the others are hidden.
    f->Tabulka()->setCurrentIndex(f->Model()->index(1, 0));
    // Lets the view lay out the selectors for the new current row before their visibility and
    // geometry are read.
    QApplication::processEvents();
    QComboBox* tisk = f->VyberTisku(1);
    QComboBox* konv = f->VyberKonverze(1);
    ASSERT_TRUE(tisk && konv);
    EXPECT_EQ(tisk->objectName(), "strana_1");
    EXPECT_EQ(konv->objectName(), "stranakonv_1");
    EXPECT_TRUE(tisk->isVisible());
    EXPECT_FALSE(f->VyberTisku(0)->isVisible());
    EXPECT_EQ(tisk->geometry(),
              f->Tabulka()->visualRect(f->Model()->index(1, kres::kvarn::TPrilohyModel::slTisk)));

    // Conversion on the unsigned file: its row turns into an error row.
    konv->setCurrentIndex(1);
    // QComboBox::setCurrentIndex does not emit activated, which Qt sends only on user interaction,
    // so the signal the form reacts to is emitted by hand.
    Q_EMIT konv->activated(1);
    EXPECT_EQ(f->Model()->Radek(1).ErrDynCode, kcBezPodpisu);
    EXPECT_EQ(f->Model()->data(f->Model()->index(1, TPrilohyModel::slChyba)).toString(),
              "Pro konverzi dokumentu, musí být PDF podepsaný.");
    EXPECT_EQ(f->ListyLabel()->text(), "4");
    // The signed one takes conversion; duplex halves it.
    f->Tabulka()->setCurrentIndex(f->Model()->index(0, 0));
    QApplication::processEvents();
    Q_EMIT f->VyberKonverze(0)->activated(1);
    Q_EMIT f->VyberTisku(0)->activated(1);
    // Row 0 is signed, so it takes both choices without becoming an error row.
    EXPECT_EQ(f->Model()->data(f->Model()->index(0, TPrilohyModel::slListyStrany)).toString(), "3 / 4");

    // The form-level choice locks the rows' own selectors.
    f->TiskFormulare()->setCurrentIndex(1);
    EXPECT_FALSE(f->VyberTisku(0)->isEnabled());
    EXPECT_TRUE(f->VyberKonverze(0)->isEnabled());
    f->TiskFormulare()->setCurrentIndex(0);
    EXPECT_TRUE(f->VyberTisku(0)->isEnabled());

    // Neither button gets past a row in error.
    f->btnGenXMLClick();
    f->btnOdeslatClick();
    // Both buttons stop at the same validation message, and neither starts a send.
    EXPECT_EQ(zpravy,
              (QStringList{"Chyba při validaci | Musí být připojen PDF soubor/y a musí být validní!",
                           "Chyba při validaci | Musí být připojen PDF soubor/y a musí být validní!"}));
    EXPECT_FALSE(f->Odesila());

    // Returns row 0's print choice to the first item before the drop and removal steps.
    Q_EMIT f->VyberTisku(0)->activated(0);

    // Dropped files: only PDFs are taken.
    kres::test::WriteFile(in.dir.filePath("poznamka.txt"), "text");
    QMimeData mime;
    // files[1] is already row 1; the drop below still yields a fourth row, so a path already
    // listed is added again, while the text file is ignored.
    mime.setUrls({QUrl::fromLocalFile(files[1]), QUrl::fromLocalFile(in.dir.filePath("poznamka.txt"))});
    // A drop goes to the widget that accepted the drag.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f->Tabulka()->viewport(), &enter);
    // The drop is only delivered after the viewport has accepted the drag enter.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f->Tabulka()->viewport(), &drop);
    EXPECT_EQ(f->Model()->rowCount(), 4);

    // Removing all asks first.
    odpoved = mrNo;
    // With mrNo the question is answered no and all four rows stay; the same call then succeeds
    // with mrYes.
    f->SmazatVse();
    EXPECT_EQ(f->Model()->rowCount(), 4);
    odpoved = mrYes;
    f->SmazatVse();
    EXPECT_EQ(f->Model()->rowCount(), 0);
    EXPECT_EQ(zpravy.last(), "Otázka | Opravdu chcete vymazat celou tabulku?");
    EXPECT_EQ(f->SouboryLabel()->text(), "0");
    // The row selectors are child widgets named after their row, so a missing "strana_1" shows
    // they were destroyed along with the rows.
    EXPECT_FALSE(f->findChild<QComboBox*>("strana_1")) << "the rows' selectors went with them";
}

TEST_F(KvarnView, SavingTheXmlFileStoresItOncePerBarcode)
{
    auto f = Form();
    // A barcode of two spaces gets the same warning as a missing one, and the save dialog is never
    // opened, so navrh stays empty.
    Vypln(*f, {{"edtAdrCarKod", "  "}});
    f->PridejSoubory({in.Pdf("dopis.pdf")});
    QString navrh;
    const QString cil = in.dir.filePath("podani.xml");
    // Records the proposed name and always saves to cil, whatever was proposed.
    f->SetSaveDialog([&](const QString& proposed) {
        navrh = proposed;
        return cil;
    });
    f->btnGenXMLClick();
    EXPECT_EQ(zpravy.value(0), "Varování | Pro uložení XML souboru musí být zadán čárový kód adresáta");
    EXPECT_TRUE(navrh.isEmpty());

    f->Pole("edtAdrCarKod")->setText("BC-0001");
    // A designation typed into a field this type does not offer is stored as an empty string.
    f->Pole("edtOznaceniPS1")->setText("nepovolené označení");
    f->btnGenXMLClick();
    EXPECT_EQ(zpravy.value(1), "XML soubor byl vygenerován");
    EXPECT_TRUE(navrh.endsWith(QStringLiteral(".xml")));
    EXPECT_TRUE(QFile::exists(cil));
    const auto rows = in.Rows("SELECT * FROM kvarn_zasilky");
    ASSERT_EQ(rows.size(), 1);
    // The stored file name comes from the proposed name, not from cil's "podani.xml".
    EXPECT_EQ(rows[0].value("xmlsoubor").toString(), QFileInfo(navrh).fileName());
    EXPECT_EQ(rows[0].value("status_code").toString(), "10");
    EXPECT_EQ(rows[0].value("typ_zalozeni").toInt(), 1);
    EXPECT_EQ(rows[0].value("adr_carovy_kod").toString(), "BC-0001");
    EXPECT_EQ(rows[0].value("oznaceni_pisemnosti1").toString(), "") << "the type offers no designation";
    EXPECT_EQ(rows[0].value("pocet_listu").toInt(), 1);
    EXPECT_TRUE(f->Pole("edtAdrObec")->text().isEmpty()) << "the recipient is cleared";
    EXPECT_EQ(f->Model()->rowCount(), 1) << "the files stay";
    EXPECT_EQ(f->ListyLabel()->text(), "1");

    // The same barcode a second time.
    Vypln(*f, {{"edtAdrCarKod", "BC-0001"}});
    f->btnGenXMLClick();
    EXPECT_EQ(zpravy.value(2), "Varování | Pro uložení XML souboru musí být zadán čárový kód adresáta");
    EXPECT_EQ(in.Pocet("kvarn_zasilky"), 1);
}

TEST_F(KvarnView, SavingRefusesWhatTheChecksRefuse)
{
    auto f = Form();
    f->PridejSoubory({in.Pdf("dopis.pdf")});
    struct Case
    {
        QHash<QString, QString> zmeny;
        const char* zprava;
        const char* cervene;
    };
    // Each case changes one valid input. It expects the message and the field marked red, or, for
    // the barcode case, only the start of the warning. Null cervene only ever appears together
    // with null zprava, so the red check never sees a null name.
    const Case cases[] = {
        {{{"edtOdsPsc", "602001"}}, "Chyba u odesílatele | PSČ musí mít pět znaků", "edtOdsPsc"},
        {{{"edtOdsFirma", ""}}, "Chyba u odesílatele | Musí být zadaná firma, nebo osoba", "edtOdsOsoba"},
        {{{"edtAdrPsc", "1100"}}, "Chyba u adresáta | PSČ musí mít pět znaků", "edtAdrPsc"},
        {{{"edtAdrCarKod", "Kód č. 5"}}, nullptr, nullptr},
    };
    // Vypln restores all the other inputs before each case, so only that case's own change is
    // wrong.
    for (const Case& c : cases) {
        zpravy.clear();
        Vypln(*f, c.zmeny);
        f->btnGenXMLClick();
        ASSERT_EQ(zpravy.size(), 1);
        if (c.zprava) {
            EXPECT_EQ(zpravy[0], QString::fromUtf8(c.zprava));
            EXPECT_TRUE(f->Cervene(QString::fromUtf8(c.cervene)));
        } else {
            EXPECT_TRUE(zpravy[0].startsWith(QStringLiteral("Varování | Čárový kód musí obsahovat")));
        }
    }
    // Refilling valid inputs clears the red mark, and no case saved a row.
    Vypln(*f);
    EXPECT_FALSE(f->Cervene("edtAdrPsc"));
    EXPECT_EQ(in.Pocet("kvarn_zasilky"), 0);
}

// No message hook is installed here, so the form raises a real box, which TBoxAnswerer answers
// with Yes; exactly one box appears.
TEST_F(KvarnView, RealMessageDialogAnswersTheQuestion)
{
    auto f = std::make_unique<TKVARNPodani>(*in.dm, in.Sql());
    f->PridejSoubory({in.Pdf("dopis.pdf")});
    kres::test::TBoxAnswerer yes(QMessageBox::Yes);
    f->SmazatVse();
    EXPECT_EQ(f->Model()->rowCount(), 0);
    ASSERT_EQ(yes.titles.size(), 1);
    EXPECT_EQ(yes.titles[0], "Kresvolin");
}

namespace {

// Runs the form against the local HTTPS process in standin. SetUp asserts that it started, which
// ends the test early and prints its output if it did not.
class KvarnViewSend : public KvarnView
{
protected:
    void SetUp() override
    {
        KvarnView::SetUp();
        ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
        // The CA bundle and timeouts are set through static calls, so TearDown resets them to
        // empty values to keep later tests from inheriting them.
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 2, 1});
        in.dm->dataNastaveni.Url_kvarn = standin.HttpsBase();
        in.dm->dataNastaveni.Url_kvarn_api = QStringLiteral("kvarn/api");
    }
    void TearDown() override
    {
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }
    kres::test::TStandinProcess standin;
};

} // namespace

TEST_F(KvarnViewSend, SendingShowsItsProgressAndEveryOutcome)
{
    auto f = Form();
    f->show();
    Vypln(*f);
    f->PridejSoubory({in.Pdf("dopis.pdf")});
    QSignalSpy done(f.get(), &TKVARNPodani::OdeslaniSkoncilo);

    // Sending: the button waits, the indicator turns.
    ASSERT_TRUE(standin.SetRule("conversion-send", {{"delay_ms", 700}, {"times", 1}}));
    f->btnOdeslatClick();
    EXPECT_EQ(f->OdeslatButton()->text(), "Odesílám");
    EXPECT_FALSE(f->OdeslatButton()->isEnabled());
    EXPECT_TRUE(f->Indikator()->Animating());
    // A second click while busy is ignored, which the single stored row checks once the send ends.
    f->btnOdeslatClick();
    ASSERT_TRUE(kres::test::WaitFor([&] { return done.size() == 1; }, 20000));
    EXPECT_EQ(zpravy, QStringList{"Zásilka byla odeslána."});
    EXPECT_EQ(f->Model()->rowCount(), 0);
    EXPECT_EQ(f->OdeslatButton()->text(), "Odeslat");
    EXPECT_TRUE(f->OdeslatButton()->isEnabled());
    EXPECT_FALSE(f->Indikator()->Animating());
    EXPECT_EQ(in.Pocet("kvarn_zasilky"), 1) << "a second click while sending sends nothing";
    EXPECT_TRUE(f->Pole("edtAdrOsoba")->text().isEmpty());

    // A dropped connection: the failure is shown and stored, the files stay for another try.
    Vypln(*f);
    f->PridejSoubory({in.Pdf("dopis.pdf")});
    // A single dropped connection makes the next send fail; the rule's times limit lets the retry
    // below go through.
    ASSERT_TRUE(standin.SetRule("conversion-send", {{"drop", true}, {"times", 1}}));
    f->btnOdeslatClick();
    ASSERT_TRUE(kres::test::WaitFor([&] { return done.size() == 2; }, 20000));
    EXPECT_EQ(zpravy.last(), "Chyba, nepodařilo se přenést XML soubor.");
    EXPECT_EQ(f->Model()->rowCount(), 1);
    EXPECT_EQ(f->Pole("edtAdrOsoba")->text(), "Jan Novák & syn <s.r.o.>");
    EXPECT_EQ(f->OdeslatButton()->text(), "Odeslat");
    EXPECT_TRUE(f->OdeslatButton()->isEnabled());
    // The first signal argument carries the result, and its xmlsoubor is used to look up the
    // stored row with status 99.
    const auto v = done.last().at(0).value<TVysledekOdeslani>();
    EXPECT_EQ(in.Zasilka(v.xmlsoubor).value("status_code").toString(), "99");

    // The retry goes through.
    f->btnOdeslatClick();
    ASSERT_TRUE(kres::test::WaitFor([&] { return done.size() == 3; }, 20000));
    EXPECT_EQ(zpravy.last(), "Zásilka byla odeslána.");
    EXPECT_EQ(QDir(in.dm->DataDir()).entryList({"*.xml"}, QDir::Files), QStringList())
        << "no document stays in the data folder";
}

namespace {

using ScreenshotKvarnPodani = KvarnView;
using ScreenshotKvarnOdesilani = KvarnViewSend;

} // namespace

// Sets up a captured form: row 0 is signed and takes conversion, while row 1 is unsigned and turns
// into an error row. Row 1 is current, so its selectors are visible when the image is saved.
TEST_F(ScreenshotKvarnPodani, FilesSelectorsAndAnErrorRow)
{
    TPdf signedPdf;
    signedPdf.pages = 4;
    signedPdf.podepsany = true;
    TPdf nine;
    nine.pages = 9;
    TPdf letter;
    letter.a4 = false;
    auto f = Form();
    // Selecting this domestic category enables the archive box, so index 1 can be chosen.
    f->Kategorie()->setCurrentText(QStringLiteral("Doporučené psaní s dodejkou"));
    f->Archivace()->setCurrentIndex(1);
    Vypln(*f, {{"edtOznaceniPS1", "Č.j. 12/2024-OS"}});
    f->PridejSoubory({in.Pdf("Smlouva o dílo 2024-117.pdf", signedPdf),
                      in.Pdf("Příloha A – výkresy.pdf", nine), in.Pdf("Faktura US Letter.pdf", letter)});
    f->Tabulka()->setCurrentIndex(f->Model()->index(0, 0));
    Q_EMIT f->VyberKonverze(0)->activated(1);
    f->Tabulka()->setCurrentIndex(f->Model()->index(1, 0));
    Q_EMIT f->VyberKonverze(1)->activated(1);
    f->show();
    QApplication::processEvents();
    ASSERT_TRUE(f->VyberKonverze(1)->isVisible());
    EXPECT_TRUE(kres::test::SaveScreenshot(f.get(), QStringLiteral("kvarn_podani_files")));
}

// The 500 ms delay holds the form in its sending state while the image is saved. Waiting for the
// finish signal afterwards lets the send end before the fixture is torn down.
TEST_F(ScreenshotKvarnOdesilani, WhileSending)
{
    auto f = Form();
    Vypln(*f);
    f->PridejSoubory({in.Pdf("Výzva k úhradě 2024-0457.pdf")});
    f->show();
    ASSERT_TRUE(standin.SetRule("conversion-send", {{"delay_ms", 500}, {"times", 1}}));
    QSignalSpy done(f.get(), &TKVARNPodani::OdeslaniSkoncilo);
    f->btnOdeslatClick();
    QApplication::processEvents();
    EXPECT_TRUE(kres::test::SaveScreenshot(f.get(), QStringLiteral("kvarn_podani_sending")));
    ASSERT_TRUE(kres::test::WaitFor([&] { return done.size() == 1; }, 20000));
}
