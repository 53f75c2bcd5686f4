// The address windows driven as a user drives them (offscreen), and their screenshots.
#include "addresses/views/AddressBooks.h"
#include "addresses/views/AdresatiDlg.h"
#include "addresses/views/BRELKAdresa.h"
#include "addresses/views/BRELKAdresarAdr.h"
#include "addresses/views/BRELKAdresarOds.h"
#include "addresses/views/DuplicitaAdr.h"
#include "addresses/views/ImportAdres.h"
#include "tests/addresses/AddrTestDb.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace kres::addr;
using kres::test::addr::TTestDb;
using kres::test::addr::WriteLogo;

namespace {

// Points the address environment at the test database. The duplicate setting is true unless a test
// passes false.
TAddressEnv Env(TTestDb& db, bool duplicita = true)
{
    TAddressEnv e;
    e.conn = &db.conn;
    e.workerDb = db.params;
    e.logoDir = db.logoDir;
    e.duplicita = duplicita;
    return e;
}

// Acts on the first modal window of type T that shows up.
template <typename T> void PriOkne(std::function<void(T*)> akce)
{
    // The timer has no parent, so it is destroyed only by deleteLater once a T is found.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, akce] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping before the action keeps a nested modal loop from running it again.
            t->stop();
            t->deleteLater();
            akce(w);
        }
    });
    t->start();
}

// Answers the next message box with button b. If text is given, "title|text" is stored before the
// click. Like PriOkne, it must be armed before the call that shows the box.
void OdpovezBoxu(QMessageBox::StandardButton b, QString* text = nullptr)
{
    PriOkne<QMessageBox>([b, text](QMessageBox* m) {
        if (text)
            *text = m->windowTitle() + "|" + m->text();
        m->button(b)->click();
    });
}

// Realistic recipients for the book pictures and walks.
void NaplnAdresaty(TTestDb& db, int pocet = 40)
{
    const char* firmy[] = {"Alfa Stavby s.r.o.",
                           "Beta Logistik a.s.",
                           "Cukrárna U Zlatého klasu",
                           "Dřevo Novák",
                           "Elektro Svoboda s.r.o.",
                           "",
                           "Farma Horní Lhota",
                           "Gastro Dvořák spol. s r.o.",
                           "Hotel Slunce",
                           "Instalatérství Černý",
                           "",
                           "Kovo Procházka a.s.",
                           "Müller GmbH",
                           "Nakladatelství Kniha",
                           "Optika Veselá",
                           "Pekárna Horák"};
    const char* osoby[] = {"Ing. Jan Novák",
                           "Petra Svobodová",
                           "",
                           "Tomáš Novotný",
                           "Mgr. Eva Dvořáková",
                           "Martin Černý",
                           "Lucie Procházková",
                           "",
                           "Pavel Kučera",
                           "Jana Veselá",
                           "Kateřina Horáková",
                           "Jiří Němec",
                           "Hans Müller",
                           "",
                           "Alena Pokorná",
                           "Marek Pospíšil"};
    const char* ulice[] = {"Dlouhá",    "Nádražní", "Husova",   "Masarykova",
                           "Palackého", "Školní",   "Zahradní", "Sokolovská"};
    const char* obce[] = {"Praha 1", "Brno",    "Ostrava",          "Plzeň",
                          "Liberec", "Olomouc", "České Budějovice", "Hradec Králové"};
    db.conn.Exec("BEGIN");
    for (int i = 0; i < pocet; ++i) {
        // Rows with i % 7 == 5 are Slovak, in Bratislava with postcode 81101. Among the others, i
        // % 13 == 12 gives DE.
        const bool cizi = i % 7 == 5;
        QString firma = QString::fromUtf8(firmy[i % 16]);
        // From i = 16 on, a non-empty firm gets the suffix i/16 + 1, so i = 16 reads as firmy[0] +
        // " 2" and firms stay distinct. Empty firms stay empty.
        if (!firma.isEmpty() && i >= 16)
            firma += QStringLiteral(" %1").arg(i / 16 + 1);
        db.AddRecipient(firma, QString::fromUtf8(osoby[i % 16]),
                        cizi ? QStringLiteral("Bratislava") : QString::fromUtf8(obce[i % 8]),
                        cizi ? QStringLiteral("81101") : QStringLiteral("%1").arg(11000 + i * 1371 % 70000),
                        cizi ? QStringLiteral("SK") : (i % 13 == 12 ? QStringLiteral("DE") : QString()),
                        QString::fromUtf8(ulice[i % 8]));
    }
    // Filled in afterwards from the stored row. The salutation depends on whether the person's
    // name ends in 'á'. cp comes from the id (id 3 gives 111 % 1900 + 1 = 112), and every third id
    // gets co, e.g. id 3 gives "4a".
    db.conn.Exec("UPDATE adresati SET osloveni = CASE WHEN osoba = '' THEN '' WHEN osoba LIKE '%á' THEN "
                 "'Vážená paní' ELSE 'Vážený pane' END, cp = (adresati_id * 37) % 1900 + 1, co = CASE WHEN "
                 "adresati_id % 3 = 0 THEN (adresati_id % 40 + 1) || 'a' ELSE '' END");
    db.conn.Exec("COMMIT");
}

// ---------------------------------------------------------------- edit dialog

struct DialogCase
{
    const char* name;
    const char* firma;
    const char* osoba;
    const char* obec;
    const char* psc;
    const char* iso;
    const char* zprava;
    QList<TAdresaPolozka> cervene;
};

class EditDialog : public ::testing::TestWithParam<DialogCase>
{
};

// The country is set before the texts because switching the country clears the postcode, as the
// next test shows.
TEST_P(EditDialog, RefusesWithMessageAndRedFrame)
{
    const DialogCase& c = GetParam();
    TTestDb db;
    TBRELKAdresa dlg(TBRELKAdresa::Rezim::Adresat, NactiStaty(db.conn));
    dlg.setCBISO(QString::fromUtf8(c.iso));
    dlg.Editor(TAdresaPolozka::Firma)->setText(QString::fromUtf8(c.firma));
    dlg.Editor(TAdresaPolozka::Osoba)->setText(QString::fromUtf8(c.osoba));
    dlg.Editor(TAdresaPolozka::Obec)->setText(QString::fromUtf8(c.obec));
    dlg.Editor(TAdresaPolozka::Psc)->setText(QString::fromUtf8(c.psc));
    dlg.show();
    // A failed check leaves the result Rejected and puts the message in Zprava.
    dlg.accept();
    const bool ok = QByteArray(c.zprava).isEmpty();
    EXPECT_EQ(dlg.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(dlg.Zprava(), QString::fromUtf8(c.zprava));
    for (TAdresaPolozka p : c.cervene)
        EXPECT_TRUE(dlg.JeCervene(p)) << int(p);
    if (ok) {
        EXPECT_EQ(dlg.CBISOStaty(), QString::fromUtf8(c.iso));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditDialog,
    ::testing::Values(
        DialogCase{"NoName",
                   "",
                   " ",
                   "Praha",
                   "11000",
                   "",
                   "Musí být zadaná firma, nebo osoba",
                   {TAdresaPolozka::Firma, TAdresaPolozka::Osoba}},
        DialogCase{"ShortTown", "Alfa", "", "P", "11000", "", "Musí být zadaná obec", {TAdresaPolozka::Obec}},
        DialogCase{"CzechFourDigits",
                   "Alfa",
                   "",
                   "Praha",
                   "1100",
                   "",
                   "PSČ musí mít pět znaků",
                   {TAdresaPolozka::Psc}},
        DialogCase{"ForeignEmptyPostcode",
                   "Alfa",
                   "",
                   "Wien",
                   "",
                   "AT",
                   "Musí být zadané PSČ",
                   {TAdresaPolozka::Psc}},
        DialogCase{"ForeignEightWithSpace", "Tesco", "", "London", "SW1A 1AA", "GB", "", {}},
        DialogCase{"Czech", "", "Jan Novák", "Brno", "60200", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty firm is framed red as soon as the dialog shows. After a failed accept, typing into the
// person clears the red on both the firm and the person.
TEST(EditDialogBehaviour, FramesPostcodeCapacityAndEnter)
{
    TTestDb db;
    TBRELKAdresa dlg(TBRELKAdresa::Rezim::Adresat, NactiStaty(db.conn));
    dlg.show();
    QLineEdit* firma = dlg.Editor(TAdresaPolozka::Firma);
    QLineEdit* osoba = dlg.Editor(TAdresaPolozka::Osoba);
    QLineEdit* psc = dlg.Editor(TAdresaPolozka::Psc);
    EXPECT_TRUE(dlg.JeCervene(TAdresaPolozka::Firma)); // mandatory and empty
    dlg.accept();
    QTest::keyClicks(osoba, "J");
    EXPECT_FALSE(dlg.JeCervene(TAdresaPolozka::Firma));
    EXPECT_FALSE(dlg.JeCervene(TAdresaPolozka::Osoba));
    EXPECT_TRUE(firma->text().isEmpty());

    // The postcode capacity follows the country: 5 when domestic, 10 when foreign.
    EXPECT_EQ(psc->maxLength(), 5);
    dlg.setCBISO("GB");
    EXPECT_EQ(psc->maxLength(), 10);
    QTest::keyClicks(psc, "SW1A 1AA");
    EXPECT_EQ(psc->text(), "SW1A 1AA");
    // Going back to domestic also clears the 8-character postcode, which would not fit in 5.
    dlg.setCBISO("");
    EXPECT_EQ(psc->maxLength(), 5);
    EXPECT_TRUE(psc->text().isEmpty());
    EXPECT_EQ(dlg.CBISOStaty(), "");

    dlg.Editor(TAdresaPolozka::Obec)->setText("Praha");
    QTest::keyClicks(psc, "11000");
    // Return in an editor runs accept; the checks pass here, so the dialog is accepted.
    QTest::keyClick(psc, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Pole().osoba, "J");

    // In Odesilatel mode the salutation is read-only and there is no country combo.
    TBRELKAdresa ods(TBRELKAdresa::Rezim::Odesilatel, {});
    ods.show();
    EXPECT_TRUE(ods.findChild<QLineEdit*>("eOsloveni")->isReadOnly());
    EXPECT_FALSE(ods.findChild<QComboBox*>("cbStat")->isVisible());
}

// ---------------------------------------------------------------- recipient book

TEST(RecipientBook, EditingKeepsTheStoredCountryAndPostcode)
{
    // Opening a record for editing and accepting it unchanged must keep its stored postcode and
    // code. This must hold even when the country table is empty or the code is not listed.
    const struct
    {
        const char* name;
        bool bezStatu; // a new installation's empty country table
        const char* iso;
        const char* psc;
    } cases[] = {
        {"EmptyCountryTable", true, "GB", "SW1A 1AA"},
        {"UnlistedCode", false, "XK", "10000"},
        {"ListedCountry", false, "GB", "SW1A 1AA"},
        {"Domestic", false, "", "11000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDb db;
        if (c.bezStatu)
            db.conn.Exec("DELETE FROM staty");
        const qint64 id = db.AddRecipient("Tesco Stores Ltd", "", "London", c.psc, c.iso);
        TBRELKAdresarAdr book(Env(db));
        book.Inicializace("adresati", "adresati_id", "Adresáti", "");
        book.show();
        // The model fills after show, so the test waits for the row to arrive.
        ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().rowCount() == 1; }));
        book.VyberRadek(0);
        QString videno;
        PriOkne<TBRELKAdresa>([&](TBRELKAdresa* d) {
            videno = d->Editor(TAdresaPolozka::Psc)->text() + "|" + d->CBISOStaty();
            d->accept();
            // If accept was refused, the dialog is still visible. Its message is recorded and the
            // dialog rejected, so Opravit returns and the comparison shows the refusal.
            if (d->isVisible()) {
                videno += " odmítnuto: " + d->Zprava();
                d->reject();
            }
        });
        book.Opravit();
        const QString ulozeno = QString::fromUtf8(c.psc) + "|" + QString::fromUtf8(c.iso);
        EXPECT_EQ(videno, ulozeno);
        EXPECT_EQ(
            db.Value(QStringLiteral("SELECT psc||'|'||ifnull(iso,'') FROM adresati WHERE adresati_id = %1")
                         .arg(id)),
            ulozeno);
    }
}

// Adds, edits, searches and deletes through the book's own slots, confirming each change both in
// the model and in the database.
TEST(RecipientBook, MaintenanceAddEditSearchDelete)
{
    TTestDb db;
    NaplnAdresaty(db, 20);
    TBRELKAdresarAdr book(Env(db));
    book.Inicializace("adresati", "adresati_id", "Adresáti", "");
    book.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().rowCount() == 20; }));
    // The status text has two spaces before the count.
    EXPECT_EQ(book.TextStavu(), "Záznamů:  20");
    EXPECT_FALSE(book.RezimVyberu());

    PriOkne<TBRELKAdresa>([](TBRELKAdresa* d) {
        EXPECT_EQ(d->windowTitle(), "Adresáti - nový záznam");
        d->Editor(TAdresaPolozka::Firma)->setText("Nová 'firma'; \"U lípy\"");
        d->Editor(TAdresaPolozka::Obec)->setText("Kolín");
        d->Editor(TAdresaPolozka::Psc)->setText("28002");
        d->findChild<QComboBox*>("cbStat")->setCurrentIndex(0);
        d->accept();
    });
    book.Pridat();
    EXPECT_EQ(book.Model().rowCount(), 21);
    // The new record becomes the selected one. GetSelectedAdrItem takes a column: 2 is the firm, 7
    // the town and 9 the code.
    EXPECT_EQ(book.GetSelectedAdrItem(2), "Nová 'firma'; \"U lípy\"");
    EXPECT_EQ(book.GetSelectedAdrItem(7), "Kolín");

    PriOkne<TBRELKAdresa>([](TBRELKAdresa* d) {
        EXPECT_EQ(d->windowTitle(), "Adresáti - oprava záznamu");
        EXPECT_EQ(d->Editor(TAdresaPolozka::Obec)->text(), "Kolín");
        d->Editor(TAdresaPolozka::Obec)->setText("Kolín 2");
        // The country is switched before the postcode is typed, since switching clears it.
        d->setCBISO("DE");
        d->Editor(TAdresaPolozka::Psc)->setText("D-10115");
        d->accept();
    });
    book.Opravit();
    EXPECT_EQ(book.GetSelectedAdrItem(7), "Kolín 2");
    EXPECT_EQ(book.GetSelectedAdrItem(9), "DE");
    EXPECT_EQ(db.Value("SELECT psc FROM adresati WHERE firma LIKE 'Nová%'"), "D-10115");

    book.Hledej("o");
    const int sO = book.Model().rowCount();
    // Only one of the 20 filled rows contains "kovo", so the search leaves a single row.
    book.Hledej("kovo");
    EXPECT_EQ(book.Model().rowCount(), 1);
    EXPECT_LT(book.Model().rowCount(), sO);
    EXPECT_EQ(book.TextStavu(), "Záznamů:  1");
    book.Model().ZaskrtniVse(true);
    QString otazka;
    OdpovezBoxu(QMessageBox::Yes, &otazka);
    // Only the ticked row is deleted, after a confirmation that gives the count. 21 rows less 1
    // leaves 20.
    book.Vymazat();
    EXPECT_EQ(otazka, "Dotaz|Opravdu chcete smazat záznam/y: 1");
    EXPECT_EQ(book.Model().rowCount(), 0);
    EXPECT_EQ(db.Count("adresati"), 20);
    EXPECT_EQ(db.Count("adresati WHERE firma LIKE 'Kovo%'"), 0);

    // "No" keeps everything.
    book.Hledej("");
    // Answering No deletes nothing.
    book.Model().Zaskrtni(0, true);
    OdpovezBoxu(QMessageBox::No);
    book.Vymazat();
    EXPECT_EQ(db.Count("adresati"), 20);
}

// A click in the middle of the first header section ticks every row, and a second click unticks
// them all.
TEST(RecipientBook, HeaderTickBoxTicksEveryRow)
{
    TTestDb db;
    NaplnAdresaty(db, 5);
    TBRELKAdresarAdr book(Env(db));
    book.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().rowCount() == 5; }));
    QHeaderView* h = book.Seznam()->horizontalHeader();
    const QPoint stred(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, stred);
    EXPECT_EQ(book.Model().ZaskrtnutaIds().size(), 5u);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, stred);
    EXPECT_TRUE(book.Model().ZaskrtnutaIds().empty());
}

struct PickCase
{
    const char* name;
    const char* firma;
    const char* iso;
    // Three ways of picking: a double click, a single click answered in the choice dialog, and
    // Return on the selected row.
    enum
    {
        Dvojklik,
        KlikAVybrat,
        Enter
    } jak;
};

class RecipientPicking : public ::testing::TestWithParam<PickCase>
{
};

TEST_P(RecipientPicking, ReturnsTheChosenRecord)
{
    const PickCase& c = GetParam();
    TTestDb db;
    NaplnAdresaty(db, 30);
    db.AddRecipient(QString::fromUtf8(c.firma), "Osoba Výběrová", "Obec", "12345", QString::fromUtf8(c.iso),
                    "Ulice Výběrová");
    TBRELKAdresarAdr book(Env(db));
    // The fourth argument "adrrecord" puts the book into picking mode.
    book.Inicializace("adresati", "adresati_id", "Adresáti", "adrrecord");
    ASSERT_TRUE(book.RezimVyberu());
    // Before anything is selected, the selected-item getter returns an empty string.
    EXPECT_TRUE(book.GetSelectedAdrItem(2).isEmpty());
    // open() shows the book modally without blocking, so the test can drive it and wait for
    // finished.
    book.open();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().rowCount() == 31; }));
    book.Hledej(QString::fromUtf8(c.firma));
    ASSERT_EQ(book.Model().rowCount(), 1);
    const QModelIndex i = book.Model().index(0, TAdresatiModel::sOsoba);
    bool hotovo = false;
    QObject::connect(&book, &QDialog::finished, [&] { hotovo = true; });
    switch (c.jak) {
    case PickCase::Dvojklik:
        Q_EMIT book.Seznam()->doubleClicked(i);
        break;
    case PickCase::KlikAVybrat:
        // Armed before the click, because the click opens the choice dialog whose Vybrat button
        // completes the pick.
        PriOkne<TAdresatiDlg>([](TAdresatiDlg* d) { d->Vybrat()->click(); });
        Q_EMIT book.Seznam()->clicked(i);
        break;
    case PickCase::Enter:
        book.VyberRadek(0);
        QTest::keyClick(book.Seznam(), Qt::Key_Return);
        break;
    }
    ASSERT_TRUE(kres::test::WaitFor([&] { return hotovo; }, 5000));
    EXPECT_EQ(book.result(), QDialog::Accepted);
    const TAdrAdresar a = book.VybranyAdresat();
    // Only the first 100 characters of the firm are expected back.
    EXPECT_EQ(a.Adr_firma.str(), QString::fromUtf8(c.firma).left(100));
    EXPECT_EQ(a.Adr_osoba.str(), "Osoba Výběrová");
    EXPECT_EQ(a.Adr_ulice.str(), "Ulice Výběrová");
    EXPECT_EQ(a.Adr_psc.str(), "12345");
    EXPECT_EQ(a.Adr_iso.str(), QString::fromUtf8(c.iso));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientPicking,
    ::testing::Values(PickCase{"DoubleClickHome", "Zvolená Firma", "", PickCase::Dvojklik},
                      PickCase{"DoubleClickForeign", "Gewählte GmbH", "DE", PickCase::Dvojklik},
                      PickCase{"ClickAndChoose", "Klik a Vybrat", "SK", PickCase::KlikAVybrat},
                      PickCase{"EnterKey", "Enter Firma", "AT", PickCase::Enter},
                      PickCase{"CountryMissingFromList", "Neznámá země", "XX", PickCase::Dvojklik}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancelling the choice dialog closes only that dialog. The short wait lets any queued close run
// before visibility is checked.
TEST(RecipientPicking, CancellingTheChoiceKeepsTheBookOpen)
{
    TTestDb db;
    NaplnAdresaty(db, 3);
    TBRELKAdresarAdr book(Env(db));
    book.Inicializace("adresati", "adresati_id", "Adresáti", "adrrecord");
    book.open();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().rowCount() == 3; }));
    book.VyberRadek(1);
    bool zruseno = false;
    PriOkne<TAdresatiDlg>([&](TAdresatiDlg* d) {
        d->Zrusit()->click();
        zruseno = true;
    });
    Q_EMIT book.Seznam()->clicked(book.Model().index(1, TAdresatiModel::sFirma));
    ASSERT_TRUE(kres::test::WaitFor([&] { return zruseno; }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(book.isVisible());
    book.reject();
}

// ---------------------------------------------------------------- sender book

struct SenderFixture
{
    TTestDb db;
    SenderFixture()
    {
        db.AddSender(1, "Kovárna Novák s.r.o.", "Jan Novák", "Kovářská", "118", "Tábor", "39002");
        db.AddSender(2, "Alfa Tisk a.s.", "Petra Svobodová", "Nádražní", "5", "Brno", "60200");
        db.AddSender(3, "Zahradnictví Lípa", "Tomáš Dvořák", "U Lípy", "7", "Kutná Hora", "28401");
        db.AddSender(4, "Beta Obaly", "", "Průmyslová", "1460", "Pardubice", "53002");
        EXPECT_TRUE(
            WriteLogo(db.logoDir + "2401101200001.jpg", 900, 300, "JPEG", QColor(0xc0, 0x30, 0x20), "ALFA"));
        EXPECT_TRUE(
            WriteLogo(db.logoDir + "2401101200002.jpg", 600, 400, "JPEG", QColor(0x20, 0x80, 0x40), "TISK"));
        EXPECT_TRUE(
            WriteLogo(db.logoDir + "2401101200003.jpg", 1000, 500, "JPEG", QColor(0x30, 0x50, 0xa0), "LÍPA"));
        db.AddLogoRow(1, 2, "2401101200001.jpg");
        db.AddLogoRow(2, 2, "2401101200002.jpg");
        db.AddLogoRow(3, 3, "2401101200003.jpg");
    }
};

// In logo picking the menu is hidden, and exactly the senders that own logos start expanded (2 and
// 3).
TEST(SenderBook, PickingALogoShowsSendersExpandedWithoutMenu)
{
    SenderFixture f;
    TBRELKAdresarOds book(Env(f.db));
    book.oVyberLoga(true);
    book.open();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().PocetOdesilatelu() == 4; }));
    EXPECT_FALSE(book.Menu()->isVisible());
    const QModelIndex alfa = book.Model().IndexOdesilatele(2);
    const QModelIndex lipa = book.Model().IndexOdesilatele(3);
    EXPECT_TRUE(book.Strom()->isExpanded(alfa));
    EXPECT_TRUE(book.Strom()->isExpanded(lipa));
    EXPECT_FALSE(book.Strom()->isExpanded(book.Model().IndexOdesilatele(1)));
    ASSERT_EQ(book.Model().rowCount(alfa), 2);
    // A double click on a sender does nothing here, on a logo it picks.
    book.Dvojklik(alfa);
    EXPECT_TRUE(book.isVisible());
    // The second child of sender 2 is its second logo row, so its file name is returned.
    book.Dvojklik(book.Model().index(1, 0, alfa));
    EXPECT_EQ(book.result(), QDialog::Accepted);
    EXPECT_EQ(book.oLogoSoubor(), "2401101200002.jpg");
}

// In address picking, senders have no children and a double click on one accepts it.
TEST(SenderBook, PickingASenderReturnsItsAddressAndCannotExpand)
{
    SenderFixture f;
    TBRELKAdresarOds book(Env(f.db));
    book.oVyberAdresy(true);
    book.open();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().PocetOdesilatelu() == 4; }));
    const QModelIndex alfa = book.Model().IndexOdesilatele(2);
    EXPECT_FALSE(book.Model().hasChildren(alfa));
    EXPECT_TRUE(book.Menu()->isVisible());
    book.Dvojklik(alfa);
    EXPECT_EQ(book.result(), QDialog::Accepted);
    const TODSData d = book.oODSData();
    EXPECT_EQ(d.Firma, "Alfa Tisk a.s.");
    EXPECT_EQ(d.Osoba, "Petra Svobodová");
    EXPECT_EQ(d.Ulice, "Nádražní");
    EXPECT_EQ(d.CP, "5");
    EXPECT_EQ(d.Obec, "Brno");
    EXPECT_EQ(d.PSC, "60200");
    // ToOdsAdresar keeps the postcode when converting the picked data.
    EXPECT_EQ(ToOdsAdresar(d).Ods_psc.str(), "60200");
}

TEST(SenderBook, MaintenanceAddsLogosSortsAndDeletes)
{
    SenderFixture f;
    TBRELKAdresarOds book(Env(f.db));
    book.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().PocetOdesilatelu() == 4; }));
    EXPECT_EQ(book.TextStavu(), "Počet záznamů: 4");
    EXPECT_EQ(book.Model().index(0, 0).data().toString(), "Alfa Tisk a.s.");
    // PrepniRazeni toggles between ascending and descending firm order and updates the header
    // indicator. Toggling it twice restores ascending order.
    book.PrepniRazeni();
    EXPECT_EQ(book.Model().index(0, 0).data().toString(), "Zahradnictví Lípa");
    EXPECT_EQ(book.Strom()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    book.PrepniRazeni();

    PriOkne<TBRELKAdresa>([](TBRELKAdresa* d) {
        EXPECT_EQ(d->windowTitle(), "Odesílatel - nový záznam");
        d->Editor(TAdresaPolozka::Firma)->setText("Nový odesílatel");
        d->Editor(TAdresaPolozka::Obec)->setText("Jihlava");
        d->Editor(TAdresaPolozka::Psc)->setText("58601");
        d->accept();
    });
    // The new sender gets id 5: the highest of 1..4, plus one.
    book.PridatOdesilatele();
    EXPECT_EQ(book.TextStavu(), "Počet záznamů: 5");
    EXPECT_EQ(f.db.Value("SELECT odesilatele_id FROM odesilatele WHERE firma = 'Nový odesílatel'"), "5");
    EXPECT_EQ(book.Model().IndexOdesilatele(5).data().toString(), "Nový odesílatel");

    // A logo for the selected sender; a refused one changes nothing.
    QTemporaryDir src;
    ASSERT_TRUE(WriteLogo(src.filePath("novy.jpg"), 800, 300));
    ASSERT_TRUE(WriteLogo(src.filePath("velky.jpg"), 1182, 500));
    const QModelIndex novy = book.Model().IndexOdesilatele(5);
    book.Strom()->setCurrentIndex(novy);
    // SetVyberSouboru replaces the file chooser, so PridatLogo takes the returned path without
    // opening a dialog.
    book.SetVyberSouboru([&] { return src.filePath("novy.jpg"); });
    book.PridatLogo();
    // After a logo is accepted, the sender is expanded and shows one child.
    ASSERT_TRUE(book.Strom()->isExpanded(book.Model().IndexOdesilatele(5)));
    EXPECT_EQ(book.Model().rowCount(book.Model().IndexOdesilatele(5)), 1);
    EXPECT_EQ(f.db.Count("loga WHERE odesilatele_id = 5"), 1);
    QString chyba;
    OdpovezBoxu(QMessageBox::Ok, &chyba);
    book.SetVyberSouboru([&] { return src.filePath("velky.jpg"); });
    // 1182 pixels is one too wide. The refusal shows an error box and adds no row.
    book.PridatLogo();
    EXPECT_EQ(chyba, "Chyba|Logo nesplňuje povolenou velikost.");
    EXPECT_EQ(f.db.Count("loga WHERE odesilatele_id = 5"), 1);

    // Deleting the sender with two logos removes its rows and files only.
    const QModelIndex alfa = book.Model().IndexOdesilatele(2);
    // Vymazat acts on the selected row.
    book.Strom()->selectionModel()->select(alfa,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    OdpovezBoxu(QMessageBox::Yes);
    book.Vymazat();
    EXPECT_EQ(book.TextStavu(), "Počet záznamů: 4");
    // The two rows left are sender 3's logo and the one just added for sender 5.
    EXPECT_EQ(f.db.Count("loga"), 2);
    EXPECT_FALSE(QFile::exists(f.db.logoDir + "2401101200001.jpg"));
    EXPECT_FALSE(QFile::exists(f.db.logoDir + "2401101200002.jpg"));
    EXPECT_TRUE(QFile::exists(f.db.logoDir + "2401101200003.jpg"));
}

// ---------------------------------------------------------------- import window

TEST(ImportWindow, RunsAsksThroughTheDialogAndResets)
{
    // The existing "Firma 2" row makes the second CSV row a duplicate. The sixth row's one-letter
    // town fails the address check.
    TTestDb db;
    db.AddRecipient("Firma 2", "", "Stará");
    TImportAdres w(Env(db));
    w.Inicializace("adresati", "adresati_id");
    EXPECT_EQ(w.windowTitle(), "Import adresátů");
    w.show();
    QStringList hlaseni;
    w.SetHlaseni([&](const QString& t) { hlaseni << t; });
    QByteArray obsah;
    for (int i = 1; i <= 5; ++i)
        obsah += QStringLiteral("Pan;Firma %1;;Ulice;1;;Praha;11000;\n").arg(i).toUtf8();
    obsah += ";Chyba;;;;;P;11000;\n";
    ASSERT_TRUE(kres::test::WriteFile(db.dir.filePath("a.csv"), obsah));
    w.SetSoubor(db.dir.filePath("a.csv"));

    // The real question dialog, answered as a user would.
    QString otazka;
    PriOkne<TDuplicitaAdr>([&](TDuplicitaAdr* d) {
        otazka = d->windowTitle();
        // AnoVsem answers the question for this and any later duplicates.
        d->Tlacitko(TOdpovedDuplicity::AnoVsem)->click();
    });
    bool konec = false;
    QObject::connect(&w, &TImportAdres::ImportSkoncil, [&] { konec = true; });
    w.Importuj();
    // Importuj returns while the run is still going, so the end is awaited through ImportSkoncil.
    EXPECT_TRUE(w.Bezi());
    ASSERT_TRUE(kres::test::WaitFor([&] { return konec; }, 20000));
    EXPECT_EQ(otazka, "Byla nalezena duplicita záznamu");
    EXPECT_EQ(w.Hodnota(siPocetZaznamu), "6");
    EXPECT_EQ(w.Hodnota(siPocetDuplicit), "1");
    EXPECT_EQ(w.Hodnota(siNaimportovano), "5");
    EXPECT_EQ(w.Hodnota(siPocetChyb), "1");
    EXPECT_TRUE(w.Zpravy().join('\n').contains("Řádek 6:"));
    // After a run, the chosen file is cleared.
    EXPECT_TRUE(w.Soubor().isEmpty());
    EXPECT_TRUE(hlaseni.isEmpty());
    // The town now comes from the CSV, so the existing row was overwritten.
    EXPECT_EQ(db.Value("SELECT obec FROM adresati WHERE firma = 'Firma 2'"), "Praha");

    // A structural error reaches the user as a warning and writes nothing.
    ASSERT_TRUE(kres::test::WriteFile(db.dir.filePath("b.csv"), "a;b;c\n"));
    w.SetSoubor(db.dir.filePath("b.csv"));
    konec = false;
    w.Importuj();
    ASSERT_TRUE(kres::test::WaitFor([&] { return konec; }, 20000));
    ASSERT_EQ(hlaseni.size(), 1);
    EXPECT_TRUE(hlaseni[0].startsWith("Špatná struktura importovaného souboru"));
    // Five rows: the updated "Firma 2" and four new ones. The bad file added none.
    EXPECT_EQ(db.Count("adresati"), 5);
}

TEST(ImportWindow, ClosingWhileAQuestionWaitsStopsCleanly)
{
    TTestDb db;
    db.AddRecipient("Firma 1", "");
    ASSERT_TRUE(kres::test::WriteFile(db.dir.filePath("a.csv"), "Pan;Firma 1;;U;1;;Praha;11000;\n"
                                                                "Pan;Firma 9;;U;1;;Praha;11000;\n"));
    bool zeptal = false;
    {
        TImportAdres w(Env(db));
        w.SetHlaseni([](const QString&) {});
        // The resolver stops the run from inside the question and answers Ne. Only the one
        // existing row remains afterwards.
        w.SetResitel([&](const TDotazDuplicity&) {
            zeptal = true;
            w.Owner().Stop();
            return TOdpovedDuplicity::Ne;
        });
        w.SetSoubor(db.dir.filePath("a.csv"));
        w.Importuj();
        ASSERT_TRUE(kres::test::WaitFor([&] { return zeptal; }, 20000));
    } // the window goes while the worker may still be running
    EXPECT_EQ(db.Count("adresati"), 1);
}

// ---------------------------------------------------------------- pictures

TEST(ScreenshotAddresses, RecipientBook)
{
    TTestDb db;
    NaplnAdresaty(db, 60);
    TBRELKAdresarAdr book(Env(db));
    book.Inicializace("adresati", "adresati_id", "Adresáti", "");
    book.resize(1180, 560);
    book.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().rowCount() == 60; }));
    book.Model().Zaskrtni(2, true);
    book.Model().Zaskrtni(3, true);
    book.VyberRadek(4);
    QTest::qWait(50);
    EXPECT_TRUE(kres::test::SaveScreenshot(&book, "addresses_recipient_book"));
}

TEST(ScreenshotAddresses, SenderBookWithLogos)
{
    SenderFixture f;
    f.db.AddSender(5, "Dopravní podnik Morava", "Ing. Karel Veselý", "Hlavní třída", "2211", "Ostrava",
                   "70800");
    f.db.AddSender(6, "Elektro Horák", "Martin Horák", "Jiráskova", "64", "Hradec Králové", "50003");
    TBRELKAdresarOds book(Env(f.db));
    book.resize(1040, 640);
    book.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return book.Model().PocetOdesilatelu() == 6; }));
    // Senders 2 and 3 are expanded by hand because ordinary maintenance mode does not expand them.
    book.Strom()->expand(book.Model().IndexOdesilatele(2));
    book.Strom()->expand(book.Model().IndexOdesilatele(3));
    book.Strom()->setCurrentIndex(book.Model().IndexOdesilatele(1));
    QTest::qWait(50);
    EXPECT_TRUE(kres::test::SaveScreenshot(&book, "addresses_sender_book"));

    TBRELKAdresarOds vyber(Env(f.db));
    vyber.oVyberLoga(true);
    vyber.resize(1040, 640);
    vyber.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return vyber.Model().PocetOdesilatelu() == 6; }));
    QTest::qWait(50);
    EXPECT_TRUE(kres::test::SaveScreenshot(&vyber, "addresses_sender_book_logo_picking"));
}

TEST(ScreenshotAddresses, EditDialogWithFailedCheck)
{
    TTestDb db;
    TBRELKAdresa dlg(TBRELKAdresa::Rezim::Adresat, NactiStaty(db.conn));
    dlg.setWindowTitle("Adresáti - nový záznam");
    dlg.SetUliceMax(45);
    // A four-digit domestic postcode makes accept fail, so the capture shows the message and the
    // red frame.
    dlg.SetPole(
        {"Vážený pane", "Novák a syn s.r.o.", "Ing. Jan Novák", "Dlouhá", "12", "3a", "Praha 1", "1100", ""});
    dlg.show();
    dlg.accept();
    ASSERT_EQ(dlg.Zprava(), "PSČ musí mít pět znaků");
    QTest::qWait(20);
    EXPECT_TRUE(kres::test::SaveScreenshot(&dlg, "addresses_edit_dialog_failed_check"));

    TAdresatiDlg volba;
    volba.show();
    EXPECT_TRUE(kres::test::SaveScreenshot(&volba, "addresses_choice_dialog"));
}

TEST(ScreenshotAddresses, ImportWindowMidRun)
{
    TTestDb db;
    // Row 2400 of the CSV duplicates this firm, which brings the resolver in partway through the
    // run.
    db.AddRecipient("Pekárna Horák 2400", "", "Stará obec");
    QByteArray obsah;
    for (int i = 1; i <= 4000; ++i) {
        // Rows with i % 500 == 7 have a one-letter town and fail: 7, 507, …, 3507, eight in all.
        if (i % 500 == 7)
            obsah += QStringLiteral(";Chybný řádek %1;;;;;X;11000;\r\n").arg(i).toUtf8();
        else
            obsah += QStringLiteral("Vážený pane;Pekárna Horák %1;Petr Horák;Husova;%2;;Olomouc;77900;\r\n")
                         .arg(i)
                         .arg(i % 200 + 1)
                         .toUtf8();
    }
    ASSERT_TRUE(kres::test::WriteFile(db.dir.filePath("adresy_zakaznici.csv"), obsah));
    TImportAdres w(Env(db));
    w.Inicializace("adresati", "adresati_id");
    w.SetHlaseni([](const QString&) {});
    w.show();
    bool vyfoceno = false;
    // The capture is taken inside the resolver, while the run waits for the answer. Answering Ano
    // overwrites the duplicate.
    w.SetResitel([&](const TDotazDuplicity& d) {
        QTest::qWait(150); // let the counters catch up
        EXPECT_TRUE(kres::test::SaveScreenshot(&w, "addresses_import_mid_run"));
        TDuplicitaAdr dlg(d, &w);
        dlg.show();
        EXPECT_TRUE(kres::test::SaveScreenshot(&dlg, "addresses_duplicate_question"));
        vyfoceno = true;
        return TOdpovedDuplicity::Ano;
    });
    w.SetSoubor(db.dir.filePath("adresy_zakaznici.csv"));
    bool konec = false;
    QObject::connect(&w, &TImportAdres::ImportSkoncil, [&] { konec = true; });
    w.Importuj();
    ASSERT_TRUE(kres::test::WaitFor([&] { return konec; }, 30000));
    EXPECT_TRUE(vyfoceno);
    // 4000 rows less the 8 bad ones gives 3992, with the answered duplicate counted as imported.
    EXPECT_EQ(w.Hodnota(siNaimportovano), "3992");
}

} // namespace

namespace {

// Both books read only the pages they show, whatever the size of the table.
TEST(BooksStayLazy, HundredThousandRowsOpenReadingAFewPages)
{
    TTestDb db;
    {
        TDbTransaction tr(db.conn);
        TDbStatement a(db.conn,
                       "INSERT INTO adresati (osloveni, firma, osoba, ulice, cp, co, obec, psc, iso) "
                       "VALUES ('', ?, 'Osoba', 'Ulice', '1', '', 'Praha', '11000', '')");
        TDbStatement o(
            db.conn, "INSERT INTO odesilatele (odesilatele_id, osloveni, firma, osoba, ulice, cp, co, obec, "
                     "psc) VALUES (?, '', ?, 'Osoba', 'Ulice', '1', '', 'Brno', '60200')");
        // Each iteration resets the prepared statements and binds new values, adding one recipient
        // and one sender.
        for (int i = 1; i <= 100000; ++i) {
            const QString firma = QStringLiteral("Firma %1").arg(i, 6, 10, QLatin1Char('0'));
            a.Reset();
            a.Bind(1, firma).Execute();
            o.Reset();
            o.Bind(1, i).Bind(2, firma).Execute();
        }
        // The only logo row belongs to sender 3, so in logo picking just that sender starts
        // expanded.
        TDbStatement l(
            db.conn, "INSERT INTO loga (logo_id, odesilatele_id, soubor, datum) VALUES (1, 3, 'x.jpg', '')");
        l.Execute();
        tr.Commit();
    }
    TBRELKAdresarAdr adr(Env(db));
    adr.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return adr.Model().rowCount() == 100000; }));
    QTest::qWait(30);
    adr.VyberRadek(99999);
    QTest::qWait(30);
    // With six-digit padding the last firm is "Firma 100000". Reaching it loads at most four
    // pages.
    EXPECT_EQ(adr.GetSelectedAdrItem(2), "Firma 100000");
    EXPECT_LE(adr.Model().NactenychStranek(), 4);

    TBRELKAdresarOds ods(Env(db));
    ods.oVyberLoga(true);
    ods.show();
    ASSERT_TRUE(kres::test::WaitFor([&] { return ods.Model().PocetOdesilatelu() == 100000; }));
    QTest::qWait(30);
    EXPECT_TRUE(ods.Strom()->isExpanded(ods.Model().IndexOdesilatele(3)));
    // Scrolling the whole tree to the bottom still loads at most four pages of senders.
    ods.Strom()->scrollToBottom();
    QTest::qWait(30);
    EXPECT_LE(ods.Model().NactenychStranek(), 4);
    EXPECT_EQ(ods.TextStavu(), "Počet záznamů: 100000");
}

} // namespace
