// Items as the forms store them: postage lists per country, the item and
// file rows of both forms, their checks, and saving addresses to the books.
#include "tests/letters/LettersDb.h"
#include "addresses/AddressStore.h"
#include "letters/HromadnePodani.h"
#include "letters/JednorazovePodani.h"
#include "letters/UlozeniAdresy.h"
#include "letters/Vyplatne.h"
#include "tests/letters/LettersFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kres::letters;
using kres::test::letters::TLettersInstall;
using kres::test::letters::TPdfSpec;
using kres::test::letters::WritePdf;

namespace {

// Scans the countries read from the connection; an ISO code not in staty, such as CZ, gives a
// default-constructed TISOStaty.
TISOStaty Stat(TLettersInstall& in, const char* iso)
{
    for (const TISOStaty& s : kres::addr::NactiISOStaty(in.Conn()))
        if (s.iso.str() == QLatin1String(iso))
            return s;
    return {};
}

QList<qint64> Values(const TItemList& l)
{
    QList<qint64> v;
    for (const TListItem& i : l)
        v << i.value;
    return v;
}

// Maps each list item's value back to its postage type code through VyplatneZaznam, so the cases
// below compare codes such as 104 rather than list values.
QList<int> Codes(TLettersInstall& in, const TItemList& l)
{
    QList<int> v;
    for (const TListItem& i : l)
        v << VyplatneZaznam(in.Sql(), i.value)->vTyp;
    return v;
}

// Returns a pointer into the module's loaded types, or nullptr when no loaded type has the code.
const TTypVyplatneho* Typ(TLettersInstall& in, int code)
{
    for (const TTypVyplatneho& t : in.Sql().TypVyplatneho())
        if (t.vTyp == code)
            return &t;
    return nullptr;
}

// The text every hostile field carries.
const QString kZly = QString::fromUtf8("Ž\"l'u;ť <o>&amp ]]> kůň");

} // namespace

TEST(LettersDb, CategoriesAndPostageForCountries)
{
    TLettersInstall in;
    // Domestic destinations list three categories, EU and other foreign countries three each; 0, 1
    // and 4 match the druh_zasilky of the active domestic types.
    EXPECT_EQ(Values(KategorieProStat(in.Sql(), DomaciStat())), (QList<qint64>{0, 1, 4}));
    EXPECT_EQ(Values(KategorieProStat(in.Sql(), Stat(in, "DE"))), (QList<qint64>{2, 3, 6}));
    EXPECT_EQ(Values(KategorieProStat(in.Sql(), Stat(in, "US"))), (QList<qint64>{7, 8, 9}));
    EXPECT_EQ(Stat(in, "AT").dolv, 2) << "the stored value is kept";

    const struct
    {
        const char* iso;
        int druh;
        QList<int> codes;
    } cases[] = {
        {"CZ", 1, {102}},                        // inactive types are never offered
        {"CZ", 4, {104, 107}}, {"DE", 6, {204}}, // dolv 0
        {"SK", 6, {203, 204}},                   // dolv 1
        {"AT", 6, {204}},                        // dolv 2 without dodejka
        {"PL", 6, {203, 204}},                   // dolv 2 with dodejka
        {"AT", 4, {104, 107}},                   // domestic types whatever the country
        {"US", 9, {}},         {"CZ", 0, {101}}, // conversion-only types are not loaded
    };
    for (const auto& c : cases) {
        // CZ is not in staty, so Stat would return an empty record; the domestic country comes
        // from DomaciStat instead.
        const TISOStaty s = QLatin1String(c.iso) == QLatin1String("CZ") ? DomaciStat() : Stat(in, c.iso);
        EXPECT_EQ(Codes(in, VyplatneProKategorii(in.Sql(), c.druh, s)), c.codes) << c.iso << " " << c.druh;
    }
}

TEST(LettersDb, OneOffItemStoredExactly)
{
    TLettersInstall in;
    QTemporaryDir dir;
    // The name carries quotes, a semicolon, angle brackets and a CDATA end; the file rows below
    // expect the quotes and brackets dropped and the rest kept.
    const QString p1 =
        WritePdf(dir.filePath(QStringLiteral("Dopis \"1\"; <tajné> & ]]> část.pdf")), TPdfSpec{3});
    const QString p2 = WritePdf(dir.filePath(QStringLiteral("příloha.pdf")), TPdfSpec{2});

    TJednorazovePodani f;
    f.PridejSoubor(p1);
    f.PridejSoubor(p2);
    // Makes the second file two-sided, which shows in its file row as typtisku 1 and halves its
    // sheets: 2 pages on 1 sheet.
    f.NastavStranu(1, 1);
    f.NastavPoukazku(true);
    f.Zasilka.PK_castka = QStringLiteral("1250");
    f.Zasilka.PK_zprava1 = kZly;
    TJednorazovyVstup v;
    // Spaces and quote characters are stored untouched, as the carovy_kod_adresata check compares
    // against this exact string.
    v.carovyKod = QStringLiteral("  RR123;'CZ  ");
    v.obalkaC4 = true;
    v.odesilatel = {kZly,
                    QStringLiteral("Jan Novák"),
                    QStringLiteral("Dlouhá"),
                    QStringLiteral("12"),
                    QStringLiteral("3a"),
                    QStringLiteral("Brno"),
                    QStringLiteral("60200")};
    v.adresat = {QStringLiteral("Vážený pane"), QStringLiteral("Beta a.s."), kZly,
                 QStringLiteral("Krátká"),      QStringLiteral("7"),         {},
                 QStringLiteral("Praha"),       QStringLiteral("11000")};
    v.iso = QStringLiteral("CZ");
    v.vyplatne = Typ(in, 104);
    // On failure the check's own message is printed, which costs a second call.
    ASSERT_TRUE(f.Zkontroluj(v).ok) << f.Zkontroluj(v).zprava.toStdString();

    const QString key = NovyKlic(in.Conn());
    QString chyba;
    // ZapisPrikazy returns 0 on success and fills chyba otherwise; PrikazyPolozky turns the item
    // and its file list into the commands.
    ASSERT_EQ(ZapisPrikazy(in.Conn(),
                           PrikazyPolozky(f.Polozka(v, in.dm->dataApl, key), f.SouboryPolozky(),
                                          TFormular::Jednorazovy, in.dm->dataApl.Kodzak),
                           chyba),
              0)
        << chyba.toStdString();

    const QVariantMap r = in.Row(
        QStringLiteral("SELECT *, typeof(kodzakzak) AS t FROM velmora WHERE xmlsoubor = :k"), {{"k", key}});
    EXPECT_EQ(r["kodzak"].toInt(), 2327);
    EXPECT_EQ(r["kodzakzak"].toLongLong(), 482910);
    // The code passed in as text must land as an SQLite integer, which typeof confirms.
    EXPECT_EQ(r["t"].toString(), QStringLiteral("integer"));
    EXPECT_EQ(r["id_registrace"].toLongLong(), 7731);
    EXPECT_EQ(r["xmlsoubor_dodzak"].toString(), key);
    EXPECT_EQ(r["typvyplatneho"].toInt(), 104);
    EXPECT_EQ(r["druh_zasilky"].toInt(), 4);
    // With one one-sided and one two-sided file the item records 2; in the bulk test a letter
    // alone records 0.
    EXPECT_EQ(r["typtisku"].toInt(), 2);
    // Pages: 3 + 2 from the files plus 1 for the money order, since the same item without it gives
    // 5; sheets: 3 one-sided, 1 for the two-sided pair, plus 1.
    EXPECT_EQ(r["pstran"].toInt(), 3 + 2 + 1);
    EXPECT_EQ(r["plistu"].toInt(), 3 + 1 + 1);
    EXPECT_EQ(r["uzivatel"].toString(), QStringLiteral("novak"));
    EXPECT_EQ(r["carovy_kod_adresata"].toString(), v.carovyKod);
    EXPECT_EQ(r["obalkac4"].toInt(), 1);
    EXPECT_EQ(r["zpracovani"].toInt(), 30);
    EXPECT_FALSE(r["zmeneno"].toString().isEmpty());
    EXPECT_TRUE(r["logo"].isNull());
    EXPECT_EQ(r["typadr"].toInt(), 1);
    EXPECT_EQ(r["typods"].toInt(), 1);
    EXPECT_EQ(r["odesilatel_firma"].toString(), kZly);
    EXPECT_EQ(r["odesilatel_cori"].toString(), QStringLiteral("3a"));
    EXPECT_EQ(r["adresat_osloveni"].toString(), QStringLiteral("Vážený pane"));
    EXPECT_EQ(r["adresat_osoba"].toString(), kZly);
    EXPECT_EQ(r["adresat_cori"].toString(), QString());
    EXPECT_EQ(r["adresat_iso"].toString(), QStringLiteral("CZ"));
    EXPECT_EQ(r["poukazka"].toInt(), 1);
    EXPECT_EQ(r["pk_castka"].toString(), QStringLiteral("1250"));
    EXPECT_EQ(r["pk_variabilni_symbol"].toString(), QStringLiteral("qqqqqqqqqq"));
    // kZly is 23 characters, so left(35) is the whole text.
    EXPECT_EQ(r["pk_zprava_prijemce1"].toString(), kZly.left(35));

    const auto files = in.Rows(
        QStringLiteral("SELECT * FROM brelk_soubory WHERE xmlsoubor = :k ORDER BY poradi"), {{"k", key}});
    ASSERT_EQ(files.size(), 2);
    // Stored names get their position as a prefix, 0_ and 1_, and soubor_dodzak keeps the cleaned
    // name without it.
    EXPECT_EQ(files[0]["soubor"].toString(), QStringLiteral("0_Dopis 1 ; tajné & ]] část.pdf"));
    EXPECT_EQ(files[0]["soubor_dodzak"].toString(), QStringLiteral("Dopis 1 ; tajné & ]] část.pdf"));
    EXPECT_EQ(files[0]["cesta"].toString(), p1);
    EXPECT_EQ(files[0]["pocet_stran"].toInt(), 3);
    EXPECT_EQ(files[0]["typtisku"].toInt(), 0);
    EXPECT_EQ(files[1]["soubor"].toString(), QStringLiteral("1_příloha.pdf"));
    EXPECT_EQ(files[1]["typtisku"].toInt(), 1);
    // The file rows carry the user's code as given to PrikazyPolozky, not the 2327 stored in the
    // item's kodzak.
    EXPECT_EQ(files[1]["kodzak"].toLongLong(), 482910);
    // The one-off form leaves every window column at zero.
    for (const char* c :
         {"ods_x", "ods_y", "ods_width", "ods_height", "adr_x", "adr_y", "adr_width", "adr_height"})
        EXPECT_EQ(files[1][c].toInt(), 0);

    // Without the money order its columns stay empty, whatever the record holds.
    f.NastavPoukazku(false);
    const QString key2 = NovyKlic(in.Conn());
    ASSERT_EQ(ZapisPrikazy(in.Conn(),
                           PrikazyPolozky(f.Polozka(v, in.dm->dataApl, key2), f.SouboryPolozky(),
                                          TFormular::Jednorazovy, in.dm->dataApl.Kodzak),
                           chyba),
              0);
    const QVariantMap r2 =
        in.Row(QStringLiteral("SELECT poukazka, pk_castka, pstran FROM velmora WHERE xmlsoubor = :k"),
               {{"k", key2}});
    EXPECT_EQ(r2["poukazka"].toInt(), 0);
    EXPECT_TRUE(r2["pk_castka"].isNull());
    // 5 is the 3 + 2 file pages, now without the money order page.
    EXPECT_EQ(r2["pstran"].toInt(), 5);
    EXPECT_EQ(f.Zasilka.PK_castka.str(), QStringLiteral("1250")) << "the record keeps its values";
}

TEST(LettersDb, FailedSaveLeavesNothing)
{
    TLettersInstall in;
    TVelmoraPolozka p;
    p.xmlsoubor = QStringLiteral("240101120000abcde.xml");
    TSouborPolozky s;
    s.nazev = QStringLiteral("a.pdf");
    s.cesta = QStringLiteral("/tmp/a.pdf");
    // A valid item and file row come first, then a command on a missing table, so the failure
    // strikes mid-batch.
    QList<TPrikaz> prikazy = PrikazyPolozky(p, {s}, TFormular::Jednorazovy, QStringLiteral("1"));
    prikazy << TPrikaz{QStringLiteral("INSERT INTO neexistuje VALUES (1);"), {}};
    QString chyba;
    // -1 with both tables empty afterwards shows the batch is written as one unit: the earlier
    // inserts are not kept.
    EXPECT_EQ(ZapisPrikazy(in.Conn(), prikazy, chyba), -1);
    // The message names the failing table and ends with the error type.
    EXPECT_TRUE(chyba.endsWith(QStringLiteral(", TDbError"))) << chyba.toStdString();
    EXPECT_TRUE(chyba.contains(QStringLiteral("neexistuje")));
    EXPECT_TRUE(in.Row(QStringLiteral("SELECT count(*) AS n FROM velmora"))["n"].toInt() == 0);
    EXPECT_TRUE(in.Row(QStringLiteral("SELECT count(*) AS n FROM brelk_soubory"))["n"].toInt() == 0);
}

TEST(LettersDb, BulkItemsHaveTheirShapes)
{
    TLettersInstall in;
    QTemporaryDir dir;
    THromadnePodani h;
    // Letters get 1, 2, 3, 1, … pages from 1 + i % 3.
    for (int i = 0; i < 10; ++i)
        h.PridejDopis(WritePdf(dir.filePath(QStringLiteral("dopis%1.pdf").arg(i)), TPdfSpec{1 + i % 3}));
    h.PridejPrilohu(WritePdf(dir.filePath(QStringLiteral("podminky.pdf")), TPdfSpec{4}));
    h.PridejPrilohu(WritePdf(dir.filePath(QStringLiteral("cenik.pdf")), TPdfSpec{3}));
    h.NastavPoukazku(true);
    h.NastavStranuPrilohy(1, 1); // two-sided while "Tisk" is one-sided
    // Logo sender mode stores the logo file name, typods 3, and no sender text.
    h.odsRezim = orLogo;
    h.Zasilka.Ods_Logo = QStringLiteral("240101120000123.jpg");
    THromadnyVstup v;
    v.iso = QStringLiteral("CZ");
    v.vyplatne = Typ(in, 101);
    // An empty string means every check passed.
    ASSERT_EQ(h.Zkontroluj(v, in.Conn(), in.dm->BrelkPozice), QString());

    QStringList keys;
    for (int i = 0; i < h.dopisy.size(); ++i) {
        const QString key = NovyKlic(in.Conn());
        keys << key;
        QString chyba;
        // Each letter becomes its own item with a fresh key, sharing the two attachments.
        ASSERT_EQ(ZapisPrikazy(in.Conn(),
                               PrikazyPolozky(h.Polozka(i, v, in.dm->dataApl, key),
                                              h.SouboryPolozky(i, in.dm->BrelkPozice), TFormular::Hromadny,
                                              in.dm->dataApl.Kodzak),
                               chyba),
                  0)
            << chyba.toStdString();
    }
    // NovyKlic must give ten different keys in a row, or the items would collide.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 10);
    for (int i = 0; i < 10; ++i) {
        const QVariantMap r =
            in.Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", keys[i]}});
        const int own = 1 + i % 3;
        // For i = 1, own is 2: pages 2 + 4 + 3 + 1 = 10, sheets 2 + 4 + 2 + 1 = 9, as the
        // three-page two-sided price list takes two sheets and the money order one.
        EXPECT_EQ(r["pstran"].toInt(), own + 4 + 3 + 1);
        EXPECT_EQ(r["plistu"].toInt(), own + 4 + 2 + 1);
        EXPECT_EQ(r["typtisku"].toInt(), 2);
        EXPECT_EQ(r["typadr"].toInt(), 2);
        EXPECT_EQ(r["typods"].toInt(), 3);
        EXPECT_EQ(r["logo"].toString(), h.Zasilka.Ods_Logo);
        // Sender and recipient text columns stay NULL, not empty.
        EXPECT_TRUE(r["odesilatel_firma"].isNull());
        EXPECT_TRUE(r["adresat_firma"].isNull());
        EXPECT_EQ(r["poukazka"].toInt(), 1);
        EXPECT_EQ(r["pk_konstantni_symbol"].toString(), QStringLiteral("qqqq"));
        const auto files =
            in.Rows(QStringLiteral("SELECT soubor, poradi, pocet_stran, typtisku FROM brelk_soubory WHERE "
                                   "xmlsoubor = :k ORDER BY poradi"),
                    {{"k", keys[i]}});
        ASSERT_EQ(files.size(), 3);
        EXPECT_EQ(files[0]["soubor"].toString(), QStringLiteral("0_dopis%1.pdf").arg(i));
        EXPECT_EQ(files[0]["pocet_stran"].toInt(), own);
        EXPECT_EQ(files[1]["soubor"].toString(), QStringLiteral("1_podminky.pdf"));
        EXPECT_EQ(files[2]["soubor"].toString(), QStringLiteral("2_cenik.pdf"));
        EXPECT_EQ(files[2]["typtisku"].toInt(), 1);
        // poradi numbers the files from 0 in the order letter, then attachments.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(files[j]["poradi"].toInt(), j);
    }

    // Text modes carry the addresses; position modes the windows.
    h.prilohy.clear();
    // prilohy was cleared directly, so Soucty is called before the next item is built.
    h.Soucty();
    h.odsRezim = orText;
    h.Zasilka.Ods_firma = kZly;
    h.Zasilka.Ods_obec = QStringLiteral("Brno");
    h.fOdsSelected = true;
    h.NastavAdrRezim(arPozice);
    // The recipient window comes from dm->BrelkPozice and reaches only the file row's adr_
    // columns; the sender is in text mode, so ods_x stays 0.
    in.dm->BrelkPozice.ADR_x = 120;
    in.dm->BrelkPozice.ADR_y = 52;
    in.dm->BrelkPozice.ADR_width = 70;
    in.dm->BrelkPozice.ADR_height = 30;
    const QString key = NovyKlic(in.Conn());
    QString chyba;
    ASSERT_EQ(ZapisPrikazy(in.Conn(),
                           PrikazyPolozky(h.Polozka(0, v, in.dm->dataApl, key),
                                          h.SouboryPolozky(0, in.dm->BrelkPozice), TFormular::Hromadny,
                                          in.dm->dataApl.Kodzak),
                           chyba),
              0);
    const QVariantMap r = in.Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", key}});
    EXPECT_EQ(r["typods"].toInt(), 1);
    EXPECT_EQ(r["typadr"].toInt(), 3);
    // With only a one-sided letter left, typtisku falls to 0.
    EXPECT_EQ(r["typtisku"].toInt(), 0);
    EXPECT_EQ(r["odesilatel_firma"].toString(), kZly);
    EXPECT_TRUE(r["logo"].isNull());
    const QVariantMap f =
        in.Row(QStringLiteral("SELECT * FROM brelk_soubory WHERE xmlsoubor = :k"), {{"k", key}});
    EXPECT_EQ(f["adr_x"].toInt(), 120);
    EXPECT_EQ(f["adr_height"].toInt(), 30);
    EXPECT_EQ(f["ods_x"].toInt(), 0);
}

TEST(LettersDb, BulkChecksInOrder)
{
    TLettersInstall in;
    QTemporaryDir dir;
    const QString ok = WritePdf(dir.filePath(QStringLiteral("ok.pdf")), TPdfSpec{1});
    TPdfSpec sixty;
    sixty.pages = 60;
    const QString bad = WritePdf(dir.filePath(QStringLiteral("bad.pdf")), sixty);
    THromadnyVstup v;
    v.vyplatne = Typ(in, 101);
    TBrelkPozice poz;

    // Each step below fixes the fault just reported, so the next message shows the order in which
    // Zkontroluj tests its conditions.
    auto check = [&](THromadnePodani& h) { return h.Zkontroluj(v, in.Conn(), poz); };
    THromadnePodani h;
    h.PridejDopis(ok);
    h.PridejDopis(bad);
    // The 60-page letter is reported first; SmazChybne then drops it, leaving one letter.
    EXPECT_EQ(check(h), THromadnePodani::MsgChybyDopisu());
    h.SmazChybne();
    // A barcode with Czech letters is refused; one with only surrounding spaces passes.
    v.carovyKod = QStringLiteral("čárový");
    EXPECT_EQ(check(h), MsgCarovyKod());
    v.carovyKod = QStringLiteral(" 123 ");
    v.vyplatne = Typ(in, 201);
    v.statVybran = false;
    bool red = false;
    // Type 201 is a foreign one, so without a chosen country the check fails and sets red through
    // the pointer.
    EXPECT_EQ(h.Zkontroluj(v, in.Conn(), poz, &red), MsgZahranici());
    EXPECT_TRUE(red);
    v.statVybran = true;
    h.PridejPrilohu(bad);
    EXPECT_EQ(check(h), THromadnePodani::MsgChybyPriloh());
    // Removes the bad attachment by its index.
    h.OdeberPrilohy({0});
    h.odsRezim = orText;
    // Text sender mode needs fOdsSelected.
    EXPECT_EQ(check(h), THromadnePodani::MsgBezOdesilatele());
    h.fOdsSelected = true;
    h.odsRezim = orLogo;
    // A blank logo name counts as none.
    h.Zasilka.Ods_Logo = QStringLiteral("   ");
    EXPECT_EQ(check(h), THromadnePodani::MsgBezLoga());

    // Positions: the stored windows must be the user's own template and valid.
    h.odsRezim = orPozice;
    int okno[4];
    bool platna = true;
    // No own sender template is stored yet, so NactiVlastniOkno finds none and position mode fails
    // with MsgPoziceLisi.
    EXPECT_FALSE(NactiVlastniOkno(in.Conn(), 1, okno, platna)) << "no own template yet";
    EXPECT_EQ(check(h), THromadnePodani::MsgPoziceLisi());
    // typ_adresy 1 is the sender window and 2 the recipient's, as the ODS_ and ADR_ fields matched
    // below show.
    in.Conn().Exec(
        QStringLiteral("INSERT INTO brelk_sablona (nazev,typ_adresy,prednastavena,x,y,width,height) "
                       "VALUES ('Vlastní Ods',1,0,10,10,85,30), ('Vlastní Adr',2,0,120,50,70,27)"));
    ASSERT_TRUE(NactiVlastniOkno(in.Conn(), 1, okno, platna));
    EXPECT_FALSE(platna) << "85 mm is too wide for the sender window";
    poz.ODS_x = 10;
    poz.ODS_y = 10;
    poz.ODS_width = 85;
    poz.ODS_height = 30;
    // poz now equals the stored template, so the check moves on to its validity.
    EXPECT_EQ(check(h), THromadnePodani::MsgPoziceOdsNelze());
    in.Conn().Exec(QStringLiteral("UPDATE brelk_sablona SET width = 80 WHERE typ_adresy = 1"));
    poz.ODS_width = 80;
    EXPECT_EQ(check(h), QString());
    h.NastavAdrRezim(arPozice);
    // Recipient position mode compares the ADR_ fields too, failing until poz matches 120, 50, 70,
    // 27.
    EXPECT_EQ(check(h), THromadnePodani::MsgPoziceLisi());
    poz.ADR_x = 120;
    poz.ADR_y = 50;
    poz.ADR_width = 70;
    poz.ADR_height = 27;
    EXPECT_EQ(check(h), QString());

    // Per-letter recipients.
    h.NastavAdrRezim(arText);
    h.PridejDopis(ok);
    h.PridejDopis(ok);
    TAdrAdresar a;
    a.Adr_firma = QStringLiteral("Beta");
    h.NastavAdresata(0, a);
    h.NastavAdresata(1, a);
    // Three letters exist, the one kept plus two new, and only the first two got a recipient, so
    // one lacks it and the message is singular.
    EXPECT_EQ(check(h), QStringLiteral("U zásilky nebyl vybrán adresát."));
    h.NastavAdrRezim(arText);
    h.dopisy[1].data.aAdrSelected = false;
    // Unselecting letter 1 makes two without a recipient, and the message turns plural.
    EXPECT_EQ(check(h), QStringLiteral("U zásilek nebyl vybrán adresát."));
    // Leaving the text mode forgets them.
    h.NastavAdrRezim(arVyrez);
    EXPECT_FALSE(h.dopisy[0].data.aAdrSelected);
    EXPECT_TRUE(h.dopisy[0].data.aAdrAdresa.Adr_firma.isEmpty());
}

TEST(LettersDb, EnvelopeLines)
{
    TAdrAdresar a;
    a.Adr_osloveni = QStringLiteral("Vážená paní");
    a.Adr_osoba = QStringLiteral("Eva Malá");
    a.Adr_ulice = QStringLiteral("Dlouhá");
    a.Adr_cp = QStringLiteral("12");
    a.Adr_co = QStringLiteral("3");
    a.Adr_psc = QStringLiteral("11000");
    a.Adr_obec = QStringLiteral("Praha");
    // Lines are greeting, person, street with house numbers joined by a slash, an empty line, and
    // postcode with town.
    EXPECT_EQ(THromadnePodani::RadkyAdresata(a),
              (QStringList{"Vážená paní", "Eva Malá", "Dlouhá 12/3", "", "11000 Praha"}));
    // With only one of the two numbers there is no slash.
    EXPECT_EQ(THromadnePodani::RadekUlice(QStringLiteral("Nová"), {}, QStringLiteral("5")),
              QStringLiteral("Nová 5"));
    EXPECT_EQ(THromadnePodani::RadekUlice(QStringLiteral("Nová"), QStringLiteral("7"), {}),
              QStringLiteral("Nová 7"));
}

TEST(LettersDb, SavingToTheAddressBooks)
{
    TLettersInstall in;
    // Both books are emptied so the counts start from zero.
    in.Conn().Exec(QStringLiteral("DELETE FROM odesilatele; DELETE FROM adresati;"));
    TAdresaPole s;
    s.firma = kZly;
    s.osoba = QStringLiteral("Jan Novák");
    s.obec = QStringLiteral("Brno");
    s.psc = QStringLiteral("60200");
    QString chyba;
    EXPECT_EQ(PocetShod(in.Conn(), TAdresar::Odesilatele, s), 0);
    // The first save passes false and adds a row.
    ASSERT_TRUE(UlozDoAdresare(in.Conn(), TAdresar::Odesilatele, s, false, chyba));
    EXPECT_EQ(PocetShod(in.Conn(), TAdresar::Odesilatele, s), 1);
    // Saved again: the same row is updated, not a second one added.
    s.ulice = QStringLiteral("Nová 5");
    // With true the matching row is updated, as the single row holding the new street shows.
    ASSERT_TRUE(UlozDoAdresare(in.Conn(), TAdresar::Odesilatele, s, true, chyba));
    const auto rows = in.Rows(QStringLiteral("SELECT firma, ulice FROM odesilatele"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["firma"].toString(), kZly);
    EXPECT_EQ(rows[0]["ulice"].toString(), QStringLiteral("Nová 5"));
    // A person alone is matched by the person.
    TAdresaPole o;
    o.osoba = QStringLiteral("Jan Novák");
    EXPECT_EQ(PocetShod(in.Conn(), TAdresar::Odesilatele, o), 1);

    TAdresaPole a = s;
    a.osloveni = QStringLiteral("Vážený pane");
    ASSERT_TRUE(UlozDoAdresare(in.Conn(), TAdresar::Adresati, a, false, chyba));
    // An empty iso is stored as NULL.
    EXPECT_TRUE(in.Row(QStringLiteral("SELECT iso FROM adresati"))["iso"].isNull());
    a.iso = QStringLiteral("DE");
    ASSERT_TRUE(UlozDoAdresare(in.Conn(), TAdresar::Adresati, a, true, chyba));
    EXPECT_EQ(in.Row(QStringLiteral("SELECT iso FROM adresati"))["iso"].toString(), QStringLiteral("DE"));
    EXPECT_EQ(in.Row(QStringLiteral("SELECT count(*) AS n FROM adresati"))["n"].toInt(), 1);
}
