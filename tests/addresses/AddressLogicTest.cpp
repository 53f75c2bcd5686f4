// Address checks, book statements, logos and the book models.
#include "addresses/AddressStore.h"
#include "addresses/AdresaKontrola.h"
#include "addresses/AdresatiModel.h"
#include "addresses/LogoFiles.h"
#include "addresses/OdesilateleModel.h"
#include "tests/addresses/AddrTestDb.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kres::addr;
using kres::test::addr::TTestDb;
using kres::test::addr::WriteLogo;

namespace {

using P = TAdresaPolozka;

// One row of the address-check table. An empty zprava means the address is accepted, and cervene
// lists the fields expected to be marked.
struct KontrolaCase
{
    const char* name;
    const char* firma;
    const char* osoba;
    const char* obec;
    const char* psc;
    const char* iso;
    const char* zprava; // empty: accepted
    QList<P> cervene;
};

class AdresaKontrola : public ::testing::TestWithParam<KontrolaCase>
{
};

// The cases fix the order of the checks: firm-or-person first, then town, then postcode.
// BlankFirmAndPerson also has an empty town and postcode, yet only the first check is reported.
TEST_P(AdresaKontrola, FirstFailingCheckWins)
{
    const KontrolaCase& c = GetParam();
    const TAdresaKontrola k =
        KontrolaAdresy(QString::fromUtf8(c.firma), QString::fromUtf8(c.osoba), QString::fromUtf8(c.obec),
                       QString::fromUtf8(c.psc), QString::fromUtf8(c.iso));
    // ok is derived from the expected message, so a case with an empty zprava must be accepted.
    EXPECT_EQ(k.ok, QByteArray(c.zprava).isEmpty());
    EXPECT_EQ(k.zprava, QString::fromUtf8(c.zprava));
    EXPECT_EQ(k.cervene, c.cervene);
    if (k.ok) {
        // On acceptance the returned code is the input trimmed.
        EXPECT_EQ(k.iso, QString::fromUtf8(c.iso).trimmed());
    }
}

// OneLetterTown shows the town is trimmed before the length check: " P " becomes one letter and
// fails. CzechPostcodeBlank shows five spaces count as no postcode. CzechOk accepts " 11000 "
// after trimming. Foreign codes may hold 8 characters with a space, and an empty foreign postcode
// gets its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdresaKontrola,
    ::testing::Values(
        KontrolaCase{"NoFirmNoPerson",
                     "",
                     "",
                     "Praha",
                     "11000",
                     "",
                     "Musí být zadaná firma, nebo osoba",
                     {P::Firma, P::Osoba}},
        KontrolaCase{"BlankFirmAndPerson",
                     "  ",
                     " ",
                     "",
                     "",
                     "",
                     "Musí být zadaná firma, nebo osoba",
                     {P::Firma, P::Osoba}},
        KontrolaCase{"OneLetterTown", "Alfa", "", " P ", "11000", "", "Musí být zadaná obec", {P::Obec}},
        KontrolaCase{
            "CzechPostcodeOfFour", "Alfa", "", "Praha", "1100", "", "PSČ musí mít pět znaků", {P::Psc}},
        KontrolaCase{
            "CzechPostcodeBlank", "", "Jan", "Praha", "     ", "", "PSČ musí mít pět znaků", {P::Psc}},
        KontrolaCase{"CzechOk", "", "Jan Novák", "Praha", " 11000 ", "", "", {}},
        KontrolaCase{"ForeignEightWithSpace", "Tesco", "", "London", "SW1A 1AA", "GB", "", {}},
        KontrolaCase{
            "ForeignEmptyPostcode", "Müller", "", "Berlin", "  ", "DE", "Musí být zadané PSČ", {P::Psc}}),
    [](const auto& info) { return std::string(info.param.name); });

// A domestic postcode allows 5 characters; a foreign one (true) allows 10.
TEST(AdresaKontrola, PostcodeCapacityFollowsCountry)
{
    EXPECT_EQ(PscMaxDelka(false), 5);
    EXPECT_EQ(PscMaxDelka(true), 10);
}

// ---------------------------------------------------------------- recipients

TEST(Adresati, SearchMatchesFirmOrPersonAnywhereOrderedByFirm)
{
    // "nov" matches anywhere and regardless of case, in the firm or the person. Four rows match,
    // and only the one with neither fragment is left out.
    TTestDb db;
    const qint64 renova = db.AddRecipient("Renova a.s.", "");
    db.AddRecipient("Beta", "Petr Svoboda");
    const qint64 alfa = db.AddRecipient("Alfa", "Jan Novotný");
    const qint64 novak = db.AddRecipient("Novák s.r.o.", "");
    const qint64 zadna = db.AddRecipient("", "Eva Nováková");

    // Results are ordered by firm, so the record with an empty firm comes first, followed by the
    // matching firms in alphabetical order.
    EXPECT_EQ(AdresatiIds(db.conn, "nov"), (std::vector<qint64>{zadna, alfa, novak, renova}));
    EXPECT_EQ(AdresatiIds(db.conn, "").size(), 5u);
    EXPECT_TRUE(AdresatiIds(db.conn, "xyz").empty());
}

// Quotes, semicolons, SQL text and LIKE wildcards must come back byte for byte. The country code
// is resolved to its name through the staty table.
TEST(Adresati, StoresHostileTextAndResolvesCountry)
{
    TTestDb db;
    TAdresaPole p{"Vážený pane",
                  "O'Brien \"Ltd\"; DROP TABLE adresati;--",
                  "Anna % _ Nová",
                  "Ulice; 1",
                  "12",
                  "3a",
                  "Praha",
                  "11000",
                  "DE"};
    const qint64 id = VlozAdresata(db.conn, p);
    EXPECT_EQ(NactiAdresata(db.conn, id), p);
    EXPECT_EQ(IsoAdresata(db.conn, id), "DE");
    EXPECT_EQ(NactiAdresaty(db.conn, {id}).first().nazevStatu, "Německo");

    // An unknown code stays stored as given, but it resolves to an empty country name.
    p.iso = "XX";
    p.firma = "Jiná";
    UlozAdresata(db.conn, id, p);
    EXPECT_EQ(NactiAdresata(db.conn, id), p);
    EXPECT_EQ(NactiAdresaty(db.conn, {id}).first().nazevStatu, "");
    // An id with no row gives an empty optional, not a default record.
    EXPECT_FALSE(NactiAdresata(db.conn, id + 100).has_value());
}

// The trigger aborts deleting only the locked row. Ids are handled in the order given: a is
// deleted, then the run stops at zamceno, so b is never tried.
TEST(Adresati, DeletingStopsAtFirstFailureKeepingTheRest)
{
    TTestDb db;
    const qint64 a = db.AddRecipient("A", "");
    const qint64 zamceno = db.AddRecipient("Zamčeno", "");
    const qint64 b = db.AddRecipient("B", "");
    db.conn.Exec("CREATE TRIGGER ochrana BEFORE DELETE ON adresati WHEN old.firma = 'Zamčeno' "
                 "BEGIN SELECT RAISE(ABORT, 'chráněný záznam'); END;");
    const TVysledekMazani r = SmazAdresaty(db.conn, {a, zamceno, b});
    EXPECT_EQ(r.smazano, 1);
    EXPECT_EQ(r.chybneId, zamceno);
    EXPECT_TRUE(r.chyba.contains("chráněný")) << r.chyba.toStdString();
    // The ids that remain come back ordered by firm: "B" before "Zamčeno".
    EXPECT_EQ(AdresatiIds(db.conn), (std::vector<qint64>{b, zamceno}));
}

// 3000 rows in one transaction, and every third one (i % 3 == 0) is Slovak. This makes row 0 SK
// and row 1 domestic.
TEST(AdresatiModel, ReadsOnlyThePagesShownAndKeepsTicks)
{
    TTestDb db;
    db.conn.Exec("BEGIN");
    for (int i = 0; i < 3000; ++i)
        db.AddRecipient(QStringLiteral("Firma %1").arg(i, 5, 10, QLatin1Char('0')), "", "Praha", "11000",
                        i % 3 == 0 ? "SK" : "");
    db.conn.Exec("COMMIT");
    TAdresatiModel m(db.conn);
    // Nacti reads only the row count; no page is loaded yet.
    ASSERT_TRUE(m.Nacti());
    EXPECT_EQ(m.rowCount(), 3000);
    EXPECT_EQ(m.NactenychStranek(), 0);
    EXPECT_EQ(m.data(m.index(2999, TAdresatiModel::sFirma)).toString(), "Firma 02999");
    EXPECT_EQ(m.data(m.index(2998, TAdresatiModel::sFirma)).toString(), "Firma 02998");
    // Rows 2999 and 2998 share a page, so reading both loads one page. Row 0 is on another page,
    // which makes it two.
    EXPECT_EQ(m.NactenychStranek(), 1);
    EXPECT_EQ(m.data(m.index(0, TAdresatiModel::sStat)).toString(), "Slovensko");
    EXPECT_EQ(m.data(m.index(1, TAdresatiModel::sStat)).toString(), "");
    EXPECT_EQ(m.NactenychStranek(), 2);

    // Unticking one row after ticking all gives PartiallyChecked and 3000 − 1 = 2999 ticked ids.
    m.ZaskrtniVse(true);
    EXPECT_EQ(m.StavVse(), Qt::Checked);
    m.setData(m.index(5, TAdresatiModel::sZaskrt), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(m.StavVse(), Qt::PartiallyChecked);
    EXPECT_EQ(m.ZaskrtnutaIds().size(), 2999u);
    // OdeberId drops the row from the model only, and the next row moves up to index 0.
    m.OdeberId(m.IdRadku(0));
    EXPECT_EQ(m.rowCount(), 2999);
    EXPECT_EQ(m.Radek(0).pole.firma, "Firma 00001");

    // Reloading with a filter resets the ticks. "0299" matches 00299 and the ten ids 02990..02999,
    // 11 in all.
    ASSERT_TRUE(m.Nacti("0299"));
    EXPECT_EQ(m.rowCount(), 11); // 00299 and 02990..02999
    EXPECT_EQ(m.StavVse(), Qt::Unchecked);
}

// ---------------------------------------------------------------- senders and logos

TEST(Odesilatele, NewSenderTakesHighestIdPlusOne)
{
    // A new sender's id is the highest id plus one, not the count plus one. The first insert gets
    // 1; after a row with id 10, the next insert gets 11.
    TTestDb db;
    TAdresaPole p{"", "Nová firma", "", "Krátká", "1", "", "Brno", "60200", ""};
    EXPECT_EQ(VlozOdesilatele(db.conn, p), 1);
    db.AddSender(10, "Deset");
    EXPECT_EQ(VlozOdesilatele(db.conn, p), 11);
    p.psc = "60300";
    UlozOdesilatele(db.conn, 11, p);
    EXPECT_EQ(NactiOdesilatele(db.conn, 11)->PSC, "60300");
}

// Sender 1 has four logo rows. Deleting it removes only the files that no other sender uses and
// that lie inside logoDir: a.jpg and b.jpg go. sdilene.jpg stays because sender 2 refers to it,
// and ../venku.jpg stays because it points outside the folder.
TEST(Odesilatele, DeletingSenderRemovesOnlyItsOwnLogoFiles)
{
    TTestDb db;
    db.AddSender(1, "Mazaný");
    db.AddSender(2, "Zůstává");
    for (const char* f : {"a.jpg", "b.jpg", "c.jpg", "sdilene.jpg", "cizi.jpg"})
        ASSERT_TRUE(kres::test::WriteFile(db.logoDir + f, "x"));
    const QString venku = QFileInfo(db.logoDir + "../venku.jpg").absoluteFilePath();
    ASSERT_TRUE(kres::test::WriteFile(venku, "x"));
    db.AddLogoRow(1, 1, "a.jpg");
    db.AddLogoRow(2, 1, "b.jpg");
    db.AddLogoRow(3, 1, "sdilene.jpg");
    db.AddLogoRow(4, 1, "../venku.jpg");
    db.AddLogoRow(5, 2, "c.jpg");
    db.AddLogoRow(6, 2, "sdilene.jpg");

    EXPECT_EQ(NactiOdesilatele(db.conn, 1)->PocetLogo, 4);
    SmazOdesilatele(db.conn, db.logoDir, 1);

    EXPECT_FALSE(NactiOdesilatele(db.conn, 1).has_value());
    EXPECT_EQ(db.Count("loga WHERE odesilatele_id = 1"), 0);
    // The two rows left are sender 2's, ids 5 and 6.
    EXPECT_EQ(db.Count("loga"), 2);
    EXPECT_FALSE(QFile::exists(db.logoDir + "a.jpg"));
    EXPECT_FALSE(QFile::exists(db.logoDir + "b.jpg"));
    for (const char* f : {"c.jpg", "sdilene.jpg", "cizi.jpg"})
        EXPECT_TRUE(QFile::exists(db.logoDir + f)) << f;
    EXPECT_TRUE(QFile::exists(venku));

    // SmazLogo removes one row and its file. c.jpg is used only by row 5, so it goes.
    SmazLogo(db.conn, db.logoDir, 5);
    EXPECT_FALSE(QFile::exists(db.logoDir + "c.jpg"));
    EXPECT_EQ(db.Count("loga"), 1);
}

// One logo-size case: the pixel size and the format actually written, with the expected verdict.
struct LogoCase
{
    const char* name;
    int w;
    int h;
    const char* format;
    TLogoKontrola expected;
};

class LogoSize : public ::testing::TestWithParam<LogoCase>
{
};

// The file is always named .jpg, so the verdict comes from the content, and a PNG gets NeniJpeg.
TEST_P(LogoSize, IsCheckedByContentAndPixels)
{
    const LogoCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("logo.jpg");
    ASSERT_TRUE(WriteLogo(path, c.w, c.h, c.format));
    EXPECT_EQ(KontrolaLoga(path), c.expected);
}

// The accepted range is 472..1181 wide and 236..709 high, both ends included. One pixel past any
// edge gives Velikost.
INSTANTIATE_TEST_SUITE_P(Cases, LogoSize,
                         ::testing::Values(LogoCase{"Largest", 1181, 709, "JPEG", TLogoKontrola::Ok},
                                           LogoCase{"Smallest", 472, 236, "JPEG", TLogoKontrola::Ok},
                                           LogoCase{"TooWide", 1182, 500, "JPEG", TLogoKontrola::Velikost},
                                           LogoCase{"TooTall", 800, 710, "JPEG", TLogoKontrola::Velikost},
                                           LogoCase{"TooNarrow", 471, 300, "JPEG", TLogoKontrola::Velikost},
                                           LogoCase{"TooLow", 800, 235, "JPEG", TLogoKontrola::Velikost},
                                           LogoCase{"PngNamedJpg", 800, 400, "PNG", TLogoKontrola::NeniJpeg}),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG cut to its first 200 bytes and a file that does not exist both report NeniJpeg, not a
// separate error.
TEST(Logo, DamagedOrMissingFileIsNotJpeg)
{
    QTemporaryDir dir;
    QByteArray jpeg;
    ASSERT_TRUE(WriteLogo(dir.filePath("ok.jpg"), 600, 300));
    jpeg = kres::test::ReadFile(dir.filePath("ok.jpg"));
    ASSERT_TRUE(kres::test::WriteFile(dir.filePath("cut.jpg"), jpeg.left(200)));
    EXPECT_EQ(KontrolaLoga(dir.filePath("cut.jpg")), TLogoKontrola::NeniJpeg);
    EXPECT_EQ(KontrolaLoga(dir.filePath("none.jpg")), TLogoKontrola::NeniJpeg);
    EXPECT_EQ(ZpravaKontrolyLoga(TLogoKontrola::NeniJpeg),
              "Logo je buď poškozené, nebo není ve formátu JPEG.");
    EXPECT_EQ(ZpravaKontrolyLoga(TLogoKontrola::Velikost), "Logo nesplňuje povolenou velikost.");
}

// A plain name resolves to the cleaned path inside logoDir. An empty name, a dot entry, either
// kind of separator, an absolute path, a drive prefix or an embedded NUL all give an empty path.
TEST(Logo, NamesThatLeaveTheFolderAreRefused)
{
    QTemporaryDir dir;
    const QString logoDir = dir.filePath("logo/");
    EXPECT_EQ(CestaLoga(logoDir, "2403151430051.jpg"), QDir::cleanPath(logoDir + "2403151430051.jpg"));
    for (const char* zly : {"", ".", "..", "../x.jpg", "sub/x.jpg", "/etc/passwd", "..\\x.jpg", "a\\b.jpg",
                            "C:x.jpg", "x/../../y.jpg"})
        EXPECT_TRUE(CestaLoga(logoDir, QString::fromUtf8(zly)).isEmpty()) << zly;
    EXPECT_TRUE(CestaLoga(logoDir, QString("a") + QChar(0) + "b").isEmpty());
    // A refused name also gives a null preview, so the file behind it is never read.
    EXPECT_TRUE(NactiNahledLoga(logoDir, "../../etc/passwd").isNull());
}

// The new logo id is the highest id across all senders plus one: the row 41 of sender 99 makes it
// 42.
TEST(Logo, AddingCopiesUnderDateNameAndRecordsIt)
{
    TTestDb db;
    db.AddSender(7, "S logem");
    db.AddLogoRow(41, 99, "stare.jpg");
    QTemporaryDir src;
    ASSERT_TRUE(WriteLogo(src.filePath("firma.JPEG"), 900, 400));
    const QDateTime kdy(QDate(2024, 3, 15), QTime(14, 30, 5));

    const TVysledekLoga r = PridejLogo(db.conn, db.logoDir, 7, src.filePath("firma.JPEG"), kdy);
    ASSERT_TRUE(r.chyba.isEmpty()) << r.chyba.toStdString();
    EXPECT_EQ(r.logo.Logo_id, 42);
    // The file name is the time as yyMMddhhmmss, then one to three digits, then the source
    // extension with its case kept.
    EXPECT_TRUE(QRegularExpression("^240315143005\\d{1,3}\\.JPEG$").match(r.logo.Logo_soubor).hasMatch())
        << r.logo.Logo_soubor.toStdString();
    EXPECT_TRUE(QFile::exists(db.logoDir + r.logo.Logo_soubor));
    // datum is stored as "yyyy-MM-dd hh:mm:ss" from the given time.
    EXPECT_EQ(db.Value("SELECT soubor || '|' || odesilatele_id || '|' || datum FROM loga WHERE logo_id = 42"),
              r.logo.Logo_soubor + "|7|2024-03-15 14:30:05");

    ASSERT_TRUE(WriteLogo(src.filePath("velke.jpg"), 1182, 500));
    // A refused logo returns the size message, copies no file (the folder still holds one) and
    // writes no row (still 2).
    const TVysledekLoga spatne = PridejLogo(db.conn, db.logoDir, 7, src.filePath("velke.jpg"), kdy);
    EXPECT_EQ(spatne.chyba, "Logo nesplňuje povolenou velikost.");
    EXPECT_EQ(QDir(db.logoDir).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(db.Count("loga"), 2);
    // 123 is appended as it is, and the extension keeps its case: "240315143005" + "123" +
    // ".jpeg".
    EXPECT_EQ(JmenoSouboruLoga(kdy, 123, "/a/b/logo.jpeg"), "240315143005123.jpeg");
}

// Images are fitted into a 200×200 box, keeping their proportions. 1181×709 scales by 200/1181,
// giving 200×120, and 300×600 gives 100×200. 150×100 already fits and is not enlarged.
TEST(Logo, ThumbnailFitsTheBoxKeepingAspect)
{
    EXPECT_EQ(NahledLoga(QImage(1181, 709, QImage::Format_RGB32)).size(), QSize(200, 120));
    EXPECT_EQ(NahledLoga(QImage(300, 600, QImage::Format_RGB32)).size(), QSize(100, 200));
    EXPECT_EQ(NahledLoga(QImage(150, 100, QImage::Format_RGB32)).size(), QSize(150, 100));
}

// Senders are sorted by firm, so Alfa (id 2) is row 0. Only Alfa has logo rows, so only it reports
// children, and they load lazily through canFetchMore and fetchMore.
TEST(OdesilateleModel, LogosAreChildrenExceptWhenPickingASender)
{
    TTestDb db;
    db.AddSender(1, "Beta");
    db.AddSender(2, "Alfa");
    db.AddSender(3, "Gama");
    ASSERT_TRUE(WriteLogo(db.logoDir + "l1.jpg", 1181, 709));
    db.AddLogoRow(1, 2, "l1.jpg");
    db.AddLogoRow(2, 2, "chybi.jpg");

    TOdesilateleModel m(db.conn, db.logoDir);
    ASSERT_TRUE(m.Nacti());
    ASSERT_EQ(m.rowCount(), 3);
    const QModelIndex alfa = m.index(0, 0);
    EXPECT_EQ(alfa.data().toString(), "Alfa");
    EXPECT_TRUE(m.hasChildren(alfa));
    EXPECT_FALSE(m.hasChildren(m.index(1, 0)));
    ASSERT_TRUE(m.canFetchMore(alfa));
    m.fetchMore(alfa);
    ASSERT_EQ(m.rowCount(alfa), 2);
    // The thumbnail is the DecorationRole of the sOsoba column; column 0 shows the text "Logo".
    const QModelIndex logo = m.index(0, TOdesilateleModel::sOsoba, alfa);
    EXPECT_EQ(m.parent(logo), alfa);
    EXPECT_EQ(m.index(0, 0, alfa).data().toString(), "Logo");
    EXPECT_EQ(logo.data(Qt::DecorationRole).value<QImage>().size(), QSize(200, 120));
    EXPECT_EQ(m.Logo(logo).Logo_soubor, "l1.jpg");
    // An unreadable file leaves the row without a picture, the row stays.
    EXPECT_FALSE(m.index(1, TOdesilateleModel::sOsoba, alfa).data(Qt::DecorationRole).isValid());

    m.SetSestupne(true);
    EXPECT_EQ(m.index(0, 0).data().toString(), "Gama");

    // In VyberAdresy mode no sender offers children or anything to fetch, even one that has logos.
    TOdesilateleModel vyber(db.conn, db.logoDir);
    vyber.SetRezim(TRezimOds::VyberAdresy);
    vyber.Nacti();
    EXPECT_FALSE(vyber.hasChildren(vyber.index(0, 0)));
    EXPECT_FALSE(vyber.canFetchMore(vyber.index(0, 0)));
}

// The test database holds six countries, and CZ comes first. The flag tuples pin the order
// dodejka, dolv, doporucene, eu, svet.
TEST(Staty, HomeCountryLeadsTheLettersList)
{
    TTestDb db;
    const QList<TISOStaty> s = NactiISOStaty(db.conn);
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(s[0].iso.str(), "CZ");
    EXPECT_EQ(s[0].nazev, "Česká Republika");
    EXPECT_EQ(std::tuple(s[0].dodejka, s[0].dolv, s[0].doporucene, s[0].eu, s[0].svet),
              std::tuple(1, 1, 1, 1, 0));
    const auto gb = std::find_if(s.begin(), s.end(), [](const TISOStaty& x) { return x.iso.str() == "GB"; });
    ASSERT_NE(gb, s.end());
    EXPECT_EQ(std::tuple(gb->dodejka, gb->dolv, gb->doporucene, gb->eu, gb->svet), std::tuple(1, 0, 1, 0, 1));
}

} // namespace
