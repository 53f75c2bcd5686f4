// The letter pages and dialogs driven as a user drives them (offscreen), and
// their pictures with realistic data.
#include "addresses/AddressStore.h"
#include "letters/CastkaSlovy.h"
#include "letters/VelmoraXml.h"
#include "letters/views/BrelkJednorazove.h"
#include "letters/views/BrelkPoukazka.h"
#include "letters/views/DlgExecuteXML.h"
#include "letters/views/DopisHromadne.h"
#include "letters/views/DopisyModel.h"
#include "letters/views/DropTable.h"
#include "letters/views/PrilohyModel.h"
#include "letters/views/VyberAdresy.h"
#include "pdf/views/BrelkNahledObalky.h"
#include "tests/letters/LettersDb.h"
#include "tests/letters/LettersFixtures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace kres::letters;
using kres::test::SaveScreenshot;
using kres::test::WaitFor;
using kres::test::letters::TLettersInstall;
using kres::test::letters::TPdfSpec;
using kres::test::letters::WritePdf;

namespace {

// Records every message and answers questions with the queued answers (Yes when none).
struct TOdpovedi
{
    // Each message is recorded as "title|text", in the order the code under test shows them.
    QStringList zpravy;
    // Answers to questions, used from the front, one answer per question.
    QList<bool> odpovedi;
    // The handler captures this, so the TOdpovedi must live as long as the page or dialog that
    // uses the handler. The message kind is ignored.
    TZpravaHandler handler()
    {
        return [this](TZprava, const QString& titulek, const QString& text) {
            zpravy << titulek + QStringLiteral("|") + text;
            return odpovedi.isEmpty() ? true : odpovedi.takeFirst();
        };
    }
};

// Writes a PDF with the given page count into the temporary directory and returns its path. a4 =
// false sets the size to 612 by 792 for the Letter-format samples. Otherwise TPdfSpec keeps its
// own size.
QString Pdf(const QTemporaryDir& dir, const QString& name, int pages = 1, bool a4 = true)
{
    TPdfSpec s;
    s.pages = pages;
    if (!a4) {
        s.width = 612;
        s.height = 792;
    }
    return WritePdf(dir.filePath(name), s);
}

// The bulk page's address books answer with one recipient and one sender.
void PripojVybery(TDopisHromadne& page)
{
    TAdrAdresar adresat;
    adresat.Adr_firma = QStringLiteral("Beta a.s.");
    adresat.Adr_obec = QStringLiteral("Praha");
    adresat.Adr_psc = QStringLiteral("11000");
    TODSData ods;
    ods.Firma = QStringLiteral("Alfa s.r.o.");
    ods.Obec = QStringLiteral("Brno");
    ods.PSC = QStringLiteral("60200");
    // The pickers are taken by type in order: the sender picker answers with ods, the QString
    // picker answers with nothing, and the recipient picker answers with adresat. Every call of a
    // picker gives the same answer.
    page.SetPickers([ods] { return std::optional<TODSData>(ods); }, [] { return std::optional<QString>(); },
                    [adresat] { return std::optional<TAdrAdresar>(adresat); });
}

// Drops files offered as `actions`; the view must never answer with a move.
void Drop(QWidget* viewport, const QList<QUrl>& urls, const QPoint& pos,
          Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // The mime data lives on the stack through all three events, which all carry the same position
    // and offered actions, in the order a real drag sends them.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(pos), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // Only the drop event's chosen action is checked. A view that refuses the drop also passes
    // this check.
    EXPECT_NE(drop.dropAction(), Qt::MoveAction) << "the dropped files must stay where they are";
}

// A sample order that fills every field the dialog shows. Its specific symbol is all 'q', so its
// boxes stay blank.
TPoukazka VzorovaPoukazka()
{
    TPoukazka z;
    z.PK_castka = QStringLiteral("12500");
    z.PK_pred_ucet = QStringLiteral("19");
    z.PK_ucet = QStringLiteral("2000145399");
    z.PK_kodbanky = QStringLiteral("0800");
    z.PK_varsymbol = QStringLiteral("2025014200");
    z.PK_specsymbol = QStringLiteral("qqqqqqqqqq");
    z.PK_konstsymbol = QStringLiteral("0308");
    z.PK_zprava1 = QStringLiteral("Faktura 2025-0142");
    z.PK_zprava2 = QStringLiteral("Nájem – březen");
    z.PK_adr1 = QStringLiteral("Bytové družstvo Slunce");
    z.PK_adr2 = QStringLiteral("Nádražní 1245/12");
    z.PK_adr3 = QStringLiteral("602 00 Brno");
    z.PK_ods1 = QStringLiteral("Eva Malá");
    z.PK_ods2 = QStringLiteral("Dlouhá 12/3");
    z.PK_ods3 = QStringLiteral("110 00 Praha 1");
    z.PK_ucelplatby = QStringLiteral("Nájemné");
    return z;
}

} // namespace

TEST(LettersViews, MoneyOrderFillsReadsBackAndEmpties)
{
    TBrelkPoukazka dlg;
    TPoukazka z;
    z.PK_castka = QStringLiteral("500");
    z.PK_varsymbol = QStringLiteral("qqqqqqqqqq");
    z.PK_kodbanky = QStringLiteral("0800");
    // The amount 500 goes right-aligned into the eight boxes. Box i shows the character of "500"
    // at i - 5 for i = 5, 6 and 7, and the other boxes stay empty.
    dlg.Naplnit(z);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dlg.Pole(QStringLiteral("edtCastka_%1").arg(i))->text(),
                  i < 5 ? QString() : QString(QStringLiteral("500")[i - 5]))
            << i;
    // A variable symbol of only 'q' leaves its ten boxes blank, yet VarSymbol reads it back as ten
    // 'q'.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(dlg.Pole(QStringLiteral("edtVS_%1").arg(i))->text().isEmpty());
    EXPECT_EQ(dlg.Castka(), QStringLiteral("500"));
    EXPECT_EQ(dlg.VarSymbol(), QStringLiteral("qqqqqqqqqq"));
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblCena"))->text(), QStringLiteral("500"));
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblCenaSlovy_1"))->text(), QStringLiteral("pětset"));
    // Without a prefix or an account number, the account label shows only "/" and the bank code.
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblUcet"))->text(), QStringLiteral("/0800"));

    // Every edit sits on its own spot of the form.
    QList<QRect> mista;
    // Every line edit must lie inside the form's fixed size and must not overlap any edit checked
    // before it.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>()) {
        EXPECT_TRUE(QRect(QPoint(0, 0), TBrelkPoukazka::VelikostFormulare()).contains(e->geometry()))
            << e->objectName().toStdString();
        for (const QRect& r : std::as_const(mista))
            EXPECT_FALSE(r.intersects(e->geometry())) << e->objectName().toStdString();
        mista << e->geometry();
    }
    // 63 edits in all, counted group by group.
    EXPECT_EQ(mista.size(), 8 + 6 + 10 + 4 + 10 + 10 + 4 + 11);

    // Typing: a digit moves on to the next box and the previews follow.
    QLineEdit* vs0 = dlg.Pole(QStringLiteral("edtVS_0"));
    // The dialog must be shown and the box focused before keystrokes can move the focus.
    dlg.show();
    vs0->setFocus();
    QTest::keyClicks(vs0, QStringLiteral("7"));
    ASSERT_EQ(dlg.focusWidget(), dlg.Pole(QStringLiteral("edtVS_1"))) << "a digit moves on to the next box";
    QTest::keyClicks(dlg.focusWidget(), QStringLiteral("3"));
    // Box 0 got "7" and box 1 got "3", and the eight untouched boxes read back as 'q'.
    EXPECT_EQ(dlg.VarSymbol(), QStringLiteral("73qqqqqqqq"));
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblVS"))->text(), QStringLiteral("73"));
    // A letter typed into an amount box is refused, so the amount stays "500".
    QTest::keyClicks(dlg.Pole(QStringLiteral("edtCastka_7")), QStringLiteral("x"));
    EXPECT_EQ(dlg.Castka(), QStringLiteral("500")) << "boxes take digits only";
    // Fills the amount boxes directly. zobrazLCast then refreshes the labels on the left part of
    // the order, since no typing triggered them.
    dlg.rozlozEdtPole(QStringLiteral("edtCastka_"), QStringLiteral("77777777"), QStringLiteral("P"), 7);
    dlg.zobrazLCast();
    const QString slova = CastkaSlovy(qint64(77777777));
    // The words are split at 35 characters over the two lines, just as RozdelSlova splits them.
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblCenaSlovy_1"))->text(), slova.left(35));
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblCenaSlovy_2"))->text(), slova.mid(35));
    // The address label shows the edited text trimmed.
    dlg.Pole(QStringLiteral("edtAdr_1"))->setText(QStringLiteral("  Alfa s.r.o. "));
    dlg.zobrazLCast();
    EXPECT_EQ(dlg.Popisek(QStringLiteral("lblAdr_1"))->text(), QStringLiteral("Alfa s.r.o."));

    // "Prázdná poukázka": everything empty, the printed codes kept.
    dlg.PrazdnaPoukazka();
    TPoukazka zpet;
    dlg.Precist(zpet);
    EXPECT_EQ(zpet.PK_castka.str(), QString());
    EXPECT_EQ(zpet.PK_varsymbol.str(), QStringLiteral("qqqqqqqqqq"));
    EXPECT_EQ(zpet.PK_specsymbol.str(), QStringLiteral("qqqqqqqqqq"));
    EXPECT_EQ(zpet.PK_konstsymbol.str(), QStringLiteral("qqqq"));
    EXPECT_TRUE(dlg.Popisek(QStringLiteral("lblCena"))->text().isEmpty());
    EXPECT_TRUE(dlg.Popisek(QStringLiteral("lblAdr_1"))->text().isEmpty());
    // The cKod1 label still shows its fixed text after the reset.
    EXPECT_EQ(dlg.Popisek(QStringLiteral("cKod1"))->text(), QStringLiteral(" 0    3    0    0"));

    // A full order comes back as it went in; the purpose is cut to 25.
    TPoukazka plna = VzorovaPoukazka();
    dlg.Naplnit(plna);
    // 26 characters are typed. Reading back keeps 25, so the expected order is cut the same way
    // before the comparison.
    dlg.Pole(QStringLiteral("edtUcelPlatby"))->setText(QString(26, u'u'));
    dlg.Precist(zpet);
    plna.PK_ucelplatby = QString(25, u'u');
    EXPECT_EQ(zpet.Hodnoty(), plna.Hodnoty());
}

TEST(LettersViews, ScreenshotMoneyOrder)
{
    TBrelkPoukazka dlg;
    dlg.Naplnit(VzorovaPoukazka());
    dlg.show();
    ASSERT_TRUE(SaveScreenshot(&dlg, QStringLiteral("BrelkPoukazka")));
}

TEST(LettersViews, ProcessingDialogResults)
{
    TLettersInstall in;
    QTemporaryDir dir;
    // The paths the dialog needs: the template found in the application directory, the data
    // directory and the logo directory.
    const TXMLCesty cesty{CestaSablony(in.dm->AppDir()), in.dm->DataDir(), in.dm->LogoDir()};
    // Stores one item with one file through the same commands the pages use, and returns its key.
    // typods is 1 without a logo and 3 with one. ZapisPrikazy must return 0 here.
    auto store = [&](const QString& pdf, const QString& logo = {}) {
        TVelmoraPolozka p;
        p.xmlsoubor = NovyKlic(in.Conn());
        p.typods = logo.isEmpty() ? 1 : 3;
        p.logo = logo;
        TSouborPolozky s;
        s.nazev = QFileInfo(pdf).fileName();
        s.cesta = pdf;
        QString chyba;
        EXPECT_EQ(ZapisPrikazy(in.Conn(), PrikazyPolozky(p, {s}, TFormular::Jednorazovy, QStringLiteral("1")),
                               chyba),
                  0);
        return p.xmlsoubor;
    };
    const QString pdf = Pdf(dir, QStringLiteral("dopis.pdf"));

    {
        TDlgExecuteXML dlg(in.Sql(), cesty);
        // Two items may point at the same PDF.
        dlg.ListXML = {store(pdf), store(pdf)};
        EXPECT_EQ(dlg.exec(), TDlgExecuteXML::mrOk);
        EXPECT_EQ(dlg.Progress()->maximum(), 1);
    }
    {
        TOdpovedi o;
        TDlgExecuteXML dlg(in.Sql(), cesty);
        dlg.SetMessageHandler(o.handler());
        dlg.ListXML = {store(pdf, QStringLiteral("chybi.jpg"))};
        // A missing logo stops the run with exactly one message. The message joins the logo
        // directory and the file name with nothing between them.
        EXPECT_EQ(dlg.exec(), TDlgExecuteXML::mrAbort);
        ASSERT_EQ(o.zpravy.size(), 1);
        EXPECT_EQ(o.zpravy[0], QStringLiteral("Zpracování zásilek|Soubor neexistuje: ") + in.dm->LogoDir() +
                                   QStringLiteral("chybi.jpg"));
    }
    {
        TDlgExecuteXML dlg(in.Sql(), cesty);
        EXPECT_EQ(dlg.exec(), TDlgExecuteXML::mrOk) << "an empty list has nothing to wait for";
    }

    // "Zrušit" while an item is in hand, and a picture of the dialog meanwhile.
    const QString pipe = dir.filePath(QStringLiteral("roura.pdf"));
    // Opening a named pipe for reading waits until a writer opens it. The item for keys[2]
    // therefore stays in hand until the lambda below writes to the pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QStringList keys{store(pdf), store(pdf), store(pipe), store(pdf), store(pdf)};
    TDlgExecuteXML dlg(in.Sql(), cesty);
    dlg.ListXML = keys;
    int vysledek = -1;
    // singleShot(0) runs once exec has started its event loop. A failed ASSERT here leaves only
    // the lambda, not the test.
    QTimer::singleShot(0, &dlg, [&] {
        ASSERT_TRUE(WaitFor([&] { return dlg.Progress()->value() == 1; }));
        EXPECT_TRUE(dlg.ZrusitButton()->isEnabled());
        SaveScreenshot(&dlg, QStringLiteral("DlgExecuteXML"));
        // Cancel is clicked while keys[2] is in hand, and the button must turn disabled at once.
        dlg.ZrusitButton()->click();
        EXPECT_FALSE(dlg.ZrusitButton()->isEnabled());
        QFile w(pipe);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        // The item in hand can finish once the pipe gets data. w closes at the end of the lambda,
        // which ends the pipe's data.
        w.write("%PDF-1.4");
    });
    vysledek = dlg.exec();
    EXPECT_EQ(vysledek, TDlgExecuteXML::mrCancel);
    // The item that was in hand when Cancel was clicked ends at 40. The two behind it stay at 30.
    EXPECT_EQ(in.Stav(keys[2]), 40);
    EXPECT_EQ(in.Stav(keys[3]), 30);
    EXPECT_EQ(in.Stav(keys[4]), 30);
}

TEST(LettersViews, OneOffPageFromFilesToBasket)
{
    TLettersInstall in;
    QTemporaryDir dir;
    TOdpovedi o;
    TBrelkJednorazove page(*in.dm, in.Sql());
    page.SetMessageHandler(o.handler());
    page.initTypVyplatneho();
    page.resize(1100, 760);
    page.show();
    EXPECT_EQ(page.Kategorie()->currentText(), QStringLiteral("Obyčejné psaní"));
    EXPECT_EQ(page.Druh()->currentText(), QStringLiteral("Obyčejné psaní"));
    EXPECT_EQ(page.Stat()->currentText(), QStringLiteral("Česká Republika"));

    // With no file attached, adding to the basket is refused with a warning, and it is the first
    // message recorded.
    ASSERT_FALSE(page.PridatDoKosiku());
    EXPECT_EQ(o.zpravy.value(0),
              QStringLiteral("Varování|Musí být připojen PDF soubor a musí být tento soubor validní!"));

    // Dropped files: PDFs whatever the case of their extension, nothing else.
    const QString a = Pdf(dir, QStringLiteral("Dopis.PDF"), 3);
    const QString b = Pdf(dir, QStringLiteral("priloha.pdf"), 4);
    kres::test::WriteFile(dir.filePath(QStringLiteral("poznamka.txt")), "text");
    // The drop offers only a move. The text file is skipped and the PDF stays on disk.
    Drop(page.Tabulka()->viewport(),
         {QUrl::fromLocalFile(a), QUrl::fromLocalFile(dir.filePath(QStringLiteral("poznamka.txt"))),
          QUrl::fromLocalFile(b)},
         QPoint(20, 40), Qt::MoveAction);
    ASSERT_EQ(page.Logika().soubory.size(), 2);
    EXPECT_TRUE(QFile::exists(a));
    // Both rows print one-sided by default, so 3 + 4 pages need 7 sheets for 7 pages.
    EXPECT_EQ(page.SouctyLabel()->text(), QStringLiteral("7 / 7"));

    // Print mode: fixed modes drive every row and lock the selectors.
    page.Tabulka()->setCurrentIndex(page.Model()->index(1, TPrilohyModel::skSoubor));
    // The cell's widget is looked up again at each use, so every check sees whichever combo box
    // sits in the cell now.
    auto editor = [&] {
        return qobject_cast<QComboBox*>(
            page.Tabulka()->indexWidget(page.Model()->index(1, TPrilohyModel::skStrana)));
    };
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->objectName().startsWith(QStringLiteral("strana_")));
    page.Tisk()->setCurrentIndex(trOboustranne);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->currentText(), QStringLiteral("Oboustranně"));
    EXPECT_FALSE(editor()->isEnabled());
    // Duplex gives Sheets(3, 1) + Sheets(4, 1) = 2 + 2 = 4 sheets.
    EXPECT_EQ(page.SouctyLabel()->text(), QStringLiteral("4 / 7"));
    page.Tisk()->setCurrentIndex(trIndividualne);
    EXPECT_TRUE(editor()->isEnabled());
    EXPECT_EQ(editor()->currentText(), QStringLiteral("Jednostranně"));
    // A row's own side.
    editor()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt emits only on user choice, so the signal
    // is sent by hand. The row's side then comes from the editor.
    Q_EMIT editor()->activated(1);
    EXPECT_EQ(page.Logika().soubory[1].aCBStrana, 1);
    // The 3-page row stays one-sided and the 4-page row turns duplex: 3 + 2 = 5 sheets.
    EXPECT_EQ(page.SouctyLabel()->text(), QStringLiteral("5 / 7"));

    // The money order adds a sheet; the dialog's values land in the record.
    page.PoukazkaCheck()->setChecked(true);
    EXPECT_TRUE(page.PoukazkaButton()->isEnabled());
    // The money order adds one sheet and one page: 6 / 8.
    EXPECT_EQ(page.SouctyLabel()->text(), QStringLiteral("6 / 8"));
    // The hook gets the dialog before it runs. It fills the amount, and the queued accept closes
    // the dialog once it is running.
    page.SetMoneyOrderHook([](QDialog& d) {
        auto& p = static_cast<TBrelkPoukazka&>(d);
        p.rozlozEdtPole(QStringLiteral("edtCastka_"), QStringLiteral("1250"), QStringLiteral("P"), 7);
        QTimer::singleShot(0, &d, &QDialog::accept);
    });
    page.PoukazkaButton()->click();
    EXPECT_EQ(page.Logika().Zasilka.PK_castka.str(), QStringLiteral("1250"));
    // The variable symbol was left empty, and it comes back as ten 'q'.
    EXPECT_EQ(page.Logika().Zasilka.PK_varsymbol.str(), QStringLiteral("qqqqqqqqqq"));

    // Addresses: the checks frame the fields red.
    ASSERT_FALSE(page.PridatDoKosiku());
    EXPECT_EQ(o.zpravy.last(), QStringLiteral("Varování|Musí být zadaná firma, nebo osoba"));
    // The check that failed marks the firm field red. Typing a firm name then clears the red from
    // both the firm and the person field.
    EXPECT_TRUE(page.Cervene(QStringLiteral("edtOdsFirma")));
    page.Pole(QStringLiteral("edtOdsFirma"))->setText(QStringLiteral("Alfa s.r.o."));
    EXPECT_FALSE(page.Cervene(QStringLiteral("edtOdsFirma")));
    EXPECT_FALSE(page.Cervene(QStringLiteral("edtOdsOsoba")));
    page.Pole(QStringLiteral("edtOdsObec"))->setText(QStringLiteral("Brno"));
    page.Pole(QStringLiteral("edtOdsPsc"))->setText(QStringLiteral("602"));
    ASSERT_FALSE(page.PridatDoKosiku());
    EXPECT_EQ(o.zpravy.last(), QStringLiteral("Varování|PSČ musí mít pět znaků"));
    page.Pole(QStringLiteral("edtOdsPsc"))->setText(QStringLiteral("60200"));
    page.Pole(QStringLiteral("edtAdrOsoba"))->setText(QStringLiteral("Eva Malá"));
    page.Pole(QStringLiteral("edtAdrObec"))->setText(QStringLiteral("Praha"));
    // The country defaults to Czech Republic, which counts as selected. A recipient PSČ of "110"
    // therefore only needs to be present and passes, unlike the sender's PSČ.
    page.Pole(QStringLiteral("edtAdrPsc"))->setText(QStringLiteral("110"));
    // The spaces are stored as typed, as the saved row shows.
    page.Pole(QStringLiteral("edtCarovyKod"))->setText(QStringLiteral("  RR 42  "));

    // Saved: the item and its XML, the page reset, the files kept on request.
    o.odpovedi = {true};
    int poradi = 0;
    page.SetBatchHook([&](TDlgExecuteXML& d) { poradi = int(d.ListXML.size()); });
    ASSERT_TRUE(page.PridatDoKosiku()) << o.zpravy.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(poradi, 1);
    EXPECT_EQ(o.zpravy.last(),
              QStringLiteral("Dotaz|Přejete si ponechat soubory v tabulce pro další dopis?"));
    const QVariantMap r = in.Row(QStringLiteral("SELECT * FROM velmora"));
    EXPECT_EQ(r["zpracovani"].toInt(), 40);
    EXPECT_EQ(r["carovy_kod_adresata"].toString(), QStringLiteral("  RR 42  "));
    EXPECT_EQ(r["adresat_psc"].toString(), QStringLiteral("110"));
    EXPECT_EQ(r["pk_castka"].toString(), QStringLiteral("1250"));
    EXPECT_EQ(r["typtisku"].toInt(), 2);
    EXPECT_TRUE(QFile::exists(in.dm->DataDir() + r["xmlsoubor"].toString()));
    // After saving, the money order and the recipient fields are cleared, while the sender and the
    // two files stay.
    EXPECT_FALSE(page.PoukazkaCheck()->isChecked());
    EXPECT_FALSE(page.PoukazkaButton()->isEnabled());
    EXPECT_TRUE(page.Pole(QStringLiteral("edtCarovyKod"))->text().isEmpty());
    EXPECT_TRUE(page.Pole(QStringLiteral("edtAdrOsoba"))->text().isEmpty());
    EXPECT_EQ(page.Pole(QStringLiteral("edtOdsFirma"))->text(), QStringLiteral("Alfa s.r.o."));
    EXPECT_TRUE(page.Logika().Zasilka.PK_castka.isEmpty());
    EXPECT_EQ(page.Logika().soubory.size(), 2);

    // Rows dragged within the list go before the row they are dropped on, or to the end.
    page.PridejSoubory({Pdf(dir, QStringLiteral("treti.pdf"))});
    auto jmena = [&] {
        QStringList l;
        for (const TPDFPrilohy& r : page.Logika().soubory)
            l << r.cFileName.str();
        return l;
    };
    // mimeData returns a new object that the caller owns, hence the unique_ptr. Dropping row 2 on
    // row 0 moves "treti.pdf" in front.
    std::unique_ptr<QMimeData> tazene(page.Model()->mimeData({page.Model()->index(2, 1)}));
    page.Model()->dropMimeData(tazene.get(), Qt::MoveAction, -1, -1, page.Model()->index(0, 1));
    EXPECT_EQ(jmena(), (QStringList{"treti.pdf", "Dopis.PDF", "priloha.pdf"}));
    tazene.reset(page.Model()->mimeData({page.Model()->index(0, 1), page.Model()->index(1, 1)}));
    // An invalid parent index appends the two dragged rows at the end, in their order.
    page.Model()->dropMimeData(tazene.get(), Qt::MoveAction, -1, -1, QModelIndex());
    EXPECT_EQ(jmena(), (QStringList{"priloha.pdf", "treti.pdf", "Dopis.PDF"}));

    // Removing ticked rows.
    page.Model()->setData(page.Model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    page.Model()->setData(page.Model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    page.OdeberOznacene();
    ASSERT_EQ(page.Logika().soubory.size(), 1);
    EXPECT_EQ(page.Logika().soubory[0].cFileName.str(), QStringLiteral("priloha.pdf"));
}

TEST(LettersViews, OneOffAddressBooks)
{
    TLettersInstall in;
    // Both tables are emptied, then filled with two recipients: one with the country code DE and
    // one with NULL.
    in.Conn().Exec(
        QStringLiteral("DELETE FROM odesilatele; DELETE FROM adresati;"
                       "INSERT INTO adresati (osloveni,firma,osoba,ulice,obec,cp,co,psc,iso) VALUES "
                       "('Sehr geehrte Frau','Müller GmbH','Anna Müller','Hauptstraße','Berlin','12','',"
                       "'10115','DE'),('','Beta a.s.','','Krátká','Praha','7','','11000',NULL)"));
    TOdpovedi o;
    TBrelkJednorazove page(*in.dm, in.Sql());
    page.SetMessageHandler(o.handler());
    page.initTypVyplatneho();

    page.VyberAdr()->Obnov();
    ASSERT_EQ(page.VyberAdr()->count(), 2);
    // The picker lists a recipient as "firm, person".
    EXPECT_EQ(page.VyberAdr()->itemText(0), QStringLiteral("Müller GmbH, Anna Müller"));
    page.VyberAdresata(page.VyberAdr()->Polozky()[0]);
    EXPECT_EQ(page.Stat()->currentText(), QStringLiteral("Německo"));
    // Choosing the German recipient sets both the country and that country's category list.
    EXPECT_EQ(page.Kategorie()->currentData().toInt(), 2) << "the country's categories";
    EXPECT_EQ(page.Pole(QStringLiteral("edtAdrPsc"))->text(), QStringLiteral("10115"));
    // One without a country keeps the selection.
    page.VyberAdresata(page.VyberAdr()->Polozky()[1]);
    EXPECT_EQ(page.Stat()->currentText(), QStringLiteral("Německo"));

    // A sender saved twice: replaced after Yes, left after No.
    page.Pole(QStringLiteral("edtOdsFirma"))->setText(QStringLiteral("Alfa s.r.o."));
    page.Pole(QStringLiteral("edtOdsOsoba"))->setText(QStringLiteral("Jan Novák"));
    page.Pole(QStringLiteral("edtOdsObec"))->setText(QStringLiteral("Brno"));
    page.Pole(QStringLiteral("edtOdsPsc"))->setText(QStringLiteral("60200"));
    // The first save of a new sender asks nothing.
    page.UlozOdesilatele();
    EXPECT_TRUE(o.zpravy.isEmpty());
    page.Pole(QStringLiteral("edtOdsUlice"))->setText(QStringLiteral("Nová"));
    o.odpovedi = {false};
    // The same firm, person, municipality and PSČ with a new street counts as the same sender. The
    // No answer leaves the stored street empty.
    page.UlozOdesilatele();
    EXPECT_EQ(o.zpravy.last(),
              QStringLiteral("Varování|Odesílatel již existuje v adresáři, chcete záznam přepsat"));
    EXPECT_EQ(in.Row(QStringLiteral("SELECT ulice FROM odesilatele"))["ulice"].toString(), QString());
    o.odpovedi = {true};
    page.UlozOdesilatele();
    // Yes overwrites the street in the single stored row instead of adding a second row.
    EXPECT_EQ(
        in.Row(QStringLiteral("SELECT count(*) AS n, max(ulice) AS u FROM odesilatele"))["u"].toString(),
        QStringLiteral("Nová"));
    EXPECT_EQ(in.Row(QStringLiteral("SELECT count(*) AS n FROM odesilatele"))["n"].toInt(), 1);
    page.VyberOds()->Obnov();
    EXPECT_EQ(page.VyberOds()->count(), 1);

    // The recipient is saved with the selected country's code.
    page.Pole(QStringLiteral("edtAdrFirma"))->setText(QStringLiteral("Gamma GmbH"));
    // The country is still the one set by the German recipient, so the new recipient is stored
    // with DE.
    page.UlozAdresata();
    EXPECT_EQ(in.Row(QStringLiteral("SELECT iso FROM adresati WHERE firma = 'Gamma GmbH'"))["iso"].toString(),
              QStringLiteral("DE"));
}

TEST(LettersViews, BulkPageModesChecksAndBasket)
{
    TLettersInstall in;
    QTemporaryDir dir;
    TOdpovedi o;
    TDopisHromadne page(*in.dm, in.Sql());
    page.SetMessageHandler(o.handler());
    PripojVybery(page);
    page.initTypVyplatneho();
    page.resize(1200, 760);
    page.show();

    QStringList dopisy;
    // Letter i gets i pages, so the three letters have 1, 2 and 3 pages.
    for (int i = 1; i <= 3; ++i)
        dopisy << Pdf(dir, QStringLiteral("dopis%1.pdf").arg(i), i);
    page.PridejDopisy(dopisy);
    EXPECT_EQ(page.Celkem()->text(), QStringLiteral("Celkem: 3"));
    // A drop onto a letter is refused; onto the empty area it is taken.
    const QString dalsi = Pdf(dir, QStringLiteral("dopis4.pdf"));
    const QRect prvni = page.Dopisy()->visualRect(page.Model()->index(0, 2));
    Drop(page.Dopisy()->viewport(), {QUrl::fromLocalFile(dalsi)}, prvni.center());
    EXPECT_EQ(page.Logika().dopisy.size(), 3);
    // The point 5 pixels above the bottom of the viewport lies under the last row, in the empty
    // area.
    Drop(page.Dopisy()->viewport(), {QUrl::fromLocalFile(dalsi)},
         QPoint(50, page.Dopisy()->viewport()->height() - 5));
    EXPECT_EQ(page.Logika().dopisy.size(), 4);

    // A letter over 20 MiB gets the same error dropped as through the dialog.
    TPdfSpec velky;
    // 0x1400000 is 20 MiB, and one byte more puts the file over the limit.
    velky.exactSize = 0x1400000 + 1;
    const QString prilisVelky = WritePdf(dir.filePath(QStringLiteral("velky.pdf")), velky);
    page.PridejDopisy({prilisVelky});
    const TPdfFiles dialogem = page.Logika().dopisy.last().data;
    EXPECT_TRUE(dialogem.aPdfError);
    Drop(page.Dopisy()->viewport(), {QUrl::fromLocalFile(prilisVelky)},
         QPoint(50, page.Dopisy()->viewport()->height() - 5));
    // The large file is now listed twice: once added through PridejDopisy and once dropped. Both
    // entries must carry the same error number and message.
    ASSERT_EQ(page.Logika().dopisy.size(), 6);
    const TPdfFiles pusteny = page.Logika().dopisy.last().data;
    EXPECT_TRUE(pusteny.aPdfError);
    EXPECT_EQ(pusteny.iPdfError, dialogem.iPdfError);
    EXPECT_EQ(pusteny.aPDFErrorMessage.str(), dialogem.aPDFErrorMessage.str());
    // SmazChybne returns how many letters it removed. Obnov then refreshes the model by hand.
    EXPECT_EQ(page.Logika().SmazChybne(), 2);
    page.Model()->Obnov();

    // Positions without an own template fall back to the window.
    page.Odesilatel()->setCurrentIndex(orPozice);
    EXPECT_EQ(o.zpravy.last(), QStringLiteral("Varování|") + THromadnePodani::MsgSablonaChybi());
    EXPECT_EQ(page.Odesilatel()->currentIndex(), orVyrez);
    EXPECT_EQ(page.Logika().odsRezim, orVyrez);

    // Per-letter recipients: the missing ones are coloured and stop the basket.
    page.Adresat()->setCurrentIndex(arText);
    EXPECT_EQ(page.Model()
                  ->data(page.Model()->index(0, TDopisyModel::sdAdresat), Qt::BackgroundRole)
                  .value<QBrush>()
                  .color(),
              TDopisyModel::BarvaBezAdresata());
    // Each call asks the recipient picker, which always answers with "Beta a.s.". Letter 3 is left
    // without a recipient.
    page.VyberAdresata(0);
    page.VyberAdresata(1);
    page.VyberAdresata(2);
    EXPECT_EQ(page.Model()->data(page.Model()->index(0, TDopisyModel::sdAdresat), Qt::DisplayRole).toString(),
              QStringLiteral("Beta a.s."));
    ASSERT_FALSE(page.PridatDoKosiku());
    EXPECT_EQ(o.zpravy.last(), QStringLiteral("Varování|U zásilky nebyl vybrán adresát."));
    page.VyberAdresata(3);

    // The sender picked in text mode; attachments on their own side; money order.
    page.Odesilatel()->setCurrentIndex(orText);
    // Choosing the text mode asks the sender picker at once and copies its firm into the item.
    EXPECT_TRUE(page.Logika().fOdsSelected);
    EXPECT_EQ(page.Logika().Zasilka.Ods_firma.str(), QStringLiteral("Alfa s.r.o."));
    page.PridejPrilohy(
        {Pdf(dir, QStringLiteral("podminky.pdf"), 2), Pdf(dir, QStringLiteral("cenik.pdf"), 3)});
    page.Logika().NastavStranuPrilohy(1, 1);
    page.PoukazkaCheck()->setChecked(true);
    // The first letter has 1 page, then 2 + 3 attachment pages and the money order's 1, which
    // makes 7 pages. The sheets are 1 + 2 + 2 + 1 = 6, because only the second attachment is
    // duplex.
    EXPECT_EQ(
        page.Model()->data(page.Model()->index(0, TDopisyModel::sdListuStran), Qt::DisplayRole).toString(),
        QStringLiteral("6/7"));

    // Sorting by name toggles.
    page.Seradit(TDopisyModel::sdDokument);
    // A second sort by the same column reverses the order, so "dopis4.pdf" comes first.
    page.Seradit(TDopisyModel::sdDokument);
    EXPECT_EQ(page.Logika().dopisy.first().data.cFileName, QStringLiteral("dopis4.pdf"));

    QSignalSpy prepnuti(&page, &TDopisHromadne::fOnSwitchPage);
    QStringList klice;
    page.SetBatchHook([&](TDlgExecuteXML& d) { klice = d.ListXML; });
    ASSERT_TRUE(page.PridatDoKosiku()) << o.zpravy.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(prepnuti.size(), 1);
    // One key per letter. Each stored item carries 3 files: the letter and the two attachments.
    ASSERT_EQ(klice.size(), 4);
    for (const QString& k : klice) {
        EXPECT_EQ(in.Stav(k), 40);
        const QVariantMap r =
            in.Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", k}});
        EXPECT_EQ(r["typtisku"].toInt(), 2);
        EXPECT_EQ(r["typadr"].toInt(), 1);
        EXPECT_EQ(r["typods"].toInt(), 1);
        EXPECT_EQ(r["adresat_firma"].toString(), QStringLiteral("Beta a.s."));
        EXPECT_EQ(r["odesilatel_firma"].toString(), QStringLiteral("Alfa s.r.o."));
        EXPECT_EQ(in.Row(QStringLiteral("SELECT count(*) AS n FROM brelk_soubory WHERE xmlsoubor = :k"),
                         {{"k", k}})["n"]
                      .toInt(),
                  3);
    }
    // After a successful basket add, the page clears its letters and attachments, unticks the
    // money order, resets the side and forgets the chosen sender.
    EXPECT_TRUE(page.Logika().dopisy.isEmpty());
    EXPECT_TRUE(page.Logika().prilohy.isEmpty());
    EXPECT_FALSE(page.PoukazkaCheck()->isChecked());
    EXPECT_EQ(page.Strana()->currentIndex(), 0);
    EXPECT_FALSE(page.Logika().fOdsSelected);
    EXPECT_EQ(page.Celkem()->text(), QStringLiteral("Celkem: 0"));
}

// A batch stopped by the user or by a full disk: the page keeps only the
// letters that did not reach the basket, and adding them again puts each
// letter in the basket once, leaving nothing in 30 and no partial file.
TEST(LettersViews, BulkBatchInterruptedKeepsOnlyWhatDidNotReachTheBasket)
{
    // The two ways the batch stops: the user cancels, or writing hits a full disk.
    enum TJak
    {
        Zrusit,
        PlnyDisk
    };
    for (const TJak jak : {Zrusit, PlnyDisk}) {
        SCOPED_TRACE(jak == Zrusit ? "cancelled" : "full disk");
        TLettersInstall in;
        QTemporaryDir dir;
        TOdpovedi o;
        TDopisHromadne page(*in.dm, in.Sql());
        page.SetMessageHandler(o.handler());
        PripojVybery(page);
        page.initTypVyplatneho();
        page.show();
        QStringList soubory;
        for (int i = 1; i <= 4; ++i)
            soubory << Pdf(dir, QStringLiteral("dopis%1.pdf").arg(i));
        page.PridejDopisy(soubory);
        page.Adresat()->setCurrentIndex(arText);
        for (int i = 0; i < 4; ++i)
            page.VyberAdresata(i);
        page.Odesilatel()->setCurrentIndex(orText);

        QStringList keys;
        // The third letter's bytes are read now, so that they can be written into the pipe that
        // replaces the file.
        const QByteArray obsah = kres::test::ReadFile(soubory[2]);
        page.SetBatchHook([&](TDlgExecuteXML& d) {
            keys = d.ListXML;
            if (jak == PlnyDisk) {
                // The second item's ".part" file is made a link to /dev/full, so writing that item
                // fails with ENOSPC.
                ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"),
                                        in.dm->DataDir() + keys[1] + QStringLiteral(".part")));
                return;
            }
            // The third letter's file is a pipe: its item is in hand until the user has cancelled.
            QFile::remove(soubory[2]);
            ASSERT_EQ(::mkfifo(QFile::encodeName(soubory[2]).constData(), 0600), 0);
            auto* t = new QTimer(&d);
            // Polls every 5 ms until the second item reaches 40. Cancel is then clicked while the
            // third letter waits on its pipe. Writing the bytes afterwards lets that item finish,
            // so three items end up written.
            QObject::connect(t, &QTimer::timeout, &d, [&, t] {
                if (in.Stav(keys[1]) != 40)
                    return;
                t->stop();
                QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnZrusit")), Qt::LeftButton);
                QFile w(soubory[2]);
                ASSERT_TRUE(w.open(QIODevice::WriteOnly));
                w.write(obsah);
            });
            t->start(5);
        });
        ASSERT_FALSE(page.PridatDoKosiku());
        ASSERT_EQ(keys.size(), 4);
        // Cancelling writes the first three items. On the full disk, only the first item is
        // written before the second fails.
        const int zapsano = jak == Zrusit ? 3 : 1;
        EXPECT_EQ(page.Logika().dopisy.size(), 4 - zapsano);
        // The page keeps the letters that were not written, in order, starting with the first of
        // them.
        EXPECT_EQ(page.Logika().dopisy.first().data.cFileName, QFileInfo(soubory[zapsano]).fileName());
        EXPECT_TRUE(o.zpravy.contains(
            QStringLiteral("Informace|Do košíku bylo přidáno %1 z 4 dopisů. Dopisy, které přidány nebyly, "
                           "zůstávají v seznamu.")
                .arg(zapsano)))
            << o.zpravy.join(u'\n').toStdString();
        if (jak == PlnyDisk) {
            // The document and the system's reason are named.
            const QString chyba = o.zpravy.filter(keys[1]).value(0);
            // The error message found by the failed document's key must also contain the system's
            // text for ENOSPC.
            EXPECT_TRUE(chyba.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << chyba.toStdString();
        }

        page.SetBatchHook({});
        // Without the hook, adding again must write the remaining letters. Each letter is then
        // counted once at 40, none is left at 30, and there are 4 distinct files.
        ASSERT_TRUE(page.PridatDoKosiku()) << o.zpravy.join(u'\n').toStdString();
        EXPECT_TRUE(page.Logika().dopisy.isEmpty());
        auto pocet = [&](int stav) {
            return in
                .Row(QStringLiteral("SELECT count(*) AS n FROM velmora WHERE zpracovani = :z"), {{"z", stav}})
                .value(QStringLiteral("n"))
                .toInt();
        };
        EXPECT_EQ(pocet(40), 4);
        EXPECT_EQ(pocet(30), 0);
        EXPECT_EQ(
            in.Row(QStringLiteral("SELECT count(DISTINCT b.soubor_dodzak) AS n FROM brelk_soubory b JOIN "
                                  "velmora v ON v.xmlsoubor = b.xmlsoubor WHERE v.zpracovani = 40"))
                .value(QStringLiteral("n"))
                .toInt(),
            4);
        // QDir::System is needed to list the link to /dev/full, since it resolves to a device
        // file. The check wants no ".part" file of any kind left.
        EXPECT_TRUE(QDir(in.dm->DataDir())
                        .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::System)
                        .isEmpty());
    }
}

TEST(LettersViews, BulkPreviewErrorMarksTheLetter)
{
    TLettersInstall in;
    QTemporaryDir dir;
    TDopisHromadne page(*in.dm, in.Sql());
    // A default one-page PDF, for which the preview reports a blank address.
    page.PridejDopisy({Pdf(dir, QStringLiteral("prazdny.pdf"))});
    bool videno = false;
    page.SetPreviewHook([&](TBrelkNahledObalky& d) {
        videno = true;
        EXPECT_EQ(d.TypAdr, aVyrez);
        EXPECT_EQ(d.TypOds, oVyrez);
        EXPECT_EQ(d.PathFile, page.Logika().dopisy[0].data.cPathFileName);
        // Messages are silenced so the preview cannot stop on a message box. The timer closes the
        // dialog once the preview has finished.
        d.SetMessageHandler([](const QString&, const QString&) {});
        // Closes once the preview has its answer.
        QTimer* t = new QTimer(&d);
        QObject::connect(t, &QTimer::timeout, &d, [&d] {
            if (d.Finished())
                d.accept();
        });
        t->start(20);
    });
    page.UkazNahled(0);
    ASSERT_TRUE(videno);
    const TPdfFiles& n = page.Logika().dopisy[0].data;
    EXPECT_TRUE(n.aPdfError);
    // The preview's answer is stored on the letter as error 1 with the blank-address message.
    EXPECT_EQ(n.iPdfError, 1);
    EXPECT_EQ(n.aPDFErrorMessage.str(), TBrelkNahledObalky::MsgAdrBlank());
    // A letter in error has no preview.
    videno = false;
    page.UkazNahled(0);
    EXPECT_FALSE(videno);
}

TEST(LettersViews, ScreenshotOneOffPage)
{
    TLettersInstall in;
    QTemporaryDir dir;
    TBrelkJednorazove page(*in.dm, in.Sql());
    page.initTypVyplatneho();
    page.PridejSoubory({Pdf(dir, QStringLiteral("Výzva k úhradě 2025-0142.pdf"), 2),
                        Pdf(dir, QStringLiteral("Vyúčtování služeb za rok 2024.pdf"), 5),
                        Pdf(dir, QStringLiteral("Ceník (formát Letter).pdf"), 1, false),
                        Pdf(dir, QStringLiteral("Obchodní podmínky.pdf"), 4)});
    // Individual mode with row 1 set to duplex, so the screenshot shows a row with its own side.
    page.Tisk()->setCurrentIndex(trIndividualne);
    page.Logika().NastavStranu(1, 1);
    page.Kategorie()->setCurrentIndex(1);
    page.PoukazkaCheck()->setChecked(true);
    page.Pole(QStringLiteral("edtCarovyKod"))->setText(QStringLiteral("2025-0142"));
    const QList<QPair<const char*, const char*>> pole = {{"edtOdsFirma", "Bytové družstvo Slunce"},
                                                         {"edtOdsOsoba", "Ing. Petr Svoboda"},
                                                         {"edtOdsUlice", "Nádražní"},
                                                         {"edtOdsCp", "1245"},
                                                         {"edtOdsCo", "12"},
                                                         {"edtOdsObec", "Brno"},
                                                         {"edtOdsPsc", "60200"},
                                                         {"edtAdrOsloveni", "Vážená paní"},
                                                         {"edtAdrOsoba", "Eva Malá"},
                                                         {"edtAdrUlice", "Dlouhá"},
                                                         {"edtAdrCp", "12"},
                                                         {"edtAdrCo", "3"},
                                                         {"edtAdrObec", "Praha 1"},
                                                         {"edtAdrPsc", "11000"}};
    for (const auto& [n, t] : pole)
        page.Pole(QLatin1String(n))->setText(QString::fromUtf8(t));
    page.resize(1180, 760);
    page.show();
    page.Tabulka()->setCurrentIndex(page.Model()->index(1, TPrilohyModel::skSoubor));
    ASSERT_TRUE(SaveScreenshot(&page, QStringLiteral("BrelkJednorazove")));
}

TEST(LettersViews, ScreenshotBulkPage)
{
    TLettersInstall in;
    QTemporaryDir dir;
    TDopisHromadne page(*in.dm, in.Sql());
    page.initTypVyplatneho();
    const char* const jmena[] = {"Upomínka 2025-031 Alfa Stavby",
                                 "Upomínka 2025-032 Beta Logistik",
                                 "Upomínka 2025-033 Cukrárna U Zlatého klasu",
                                 "Upomínka 2025-034 Dřevo Novák",
                                 "Upomínka 2025-035 Elektro Svoboda",
                                 "Upomínka 2025-036 Farma Horní Lhota",
                                 "Upomínka 2025-037 Hotel Slunce",
                                 "Upomínka 2025-038 Kovo Procházka"};
    QStringList files;
    int i = 0;
    for (const char* j : jmena) {
        // The fourth letter is not A4.
        files << Pdf(dir, QString::fromUtf8(j) + QStringLiteral(".pdf"), 1 + i % 3, i != 3);
        ++i;
    }
    page.PridejDopisy(files);
    page.PridejPrilohy({Pdf(dir, QStringLiteral("Obchodní podmínky.pdf"), 4),
                        Pdf(dir, QStringLiteral("Ceník 2025.pdf"), 2)});
    page.Logika().NastavStranuPrilohy(0, 1);
    page.Adresat()->setCurrentIndex(arText);
    // Recipients are set for the first six letters only, so the last two appear with the
    // missing-recipient colour. Letter 4 has no firm and shows the person instead.
    const char* const firmy[] = {
        "Alfa Stavby s.r.o.", "Beta Logistik a.s.", "Cukrárna U Zlatého klasu", "Dřevo Novák", "",
        "Farma Horní Lhota"};
    for (int k = 0; k < 6; ++k) {
        TAdrAdresar a;
        a.Adr_firma = QString::fromUtf8(firmy[k]);
        a.Adr_osoba = k == 4 ? QStringLiteral("Pavel Svoboda") : QString();
        page.Logika().NastavAdresata(k, a);
    }
    page.PoukazkaCheck()->setChecked(true);
    page.CarovyKod()->setText(QStringLiteral("UPOMINKA-03"));
    // The letters' data was changed through Logika directly, so the model is refreshed by hand.
    page.Model()->Obnov();
    page.resize(1200, 760);
    page.show();
    page.Prilohy()->setCurrentIndex(page.PrilohyModel()->index(0, TPrilohyModel::skSoubor));
    ASSERT_TRUE(SaveScreenshot(&page, QStringLiteral("DopisHromadne")));
}
