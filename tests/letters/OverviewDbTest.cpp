// The overview of sent letters over a real database: what each filter lists,
// the windowed model, sorting, ticks, and the printed overviews' numbers
// against the database's own sums.
#include "letters/KosikPolozky.h"
#include "letters/PrehledFiltr.h"
#include "letters/PrehledModel.h"
#include "letters/PrehledTisk.h"
#include "pdf/GsRender.h"
#include "reports/ReportExport.h"
#include "tests/letters/LettersDb.h"
#include "tests/letters/OverviewMonth.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace kres::letters;
using namespace kres::test::letters;

namespace {

// Each test gets its own TLettersInstall filled by PridejMesic for `user`. The Czech default
// locale is in force while the test runs. Sql and Kody compare what the model lists against what
// the database itself counts and sums.
class Overview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before anything is built. Expectations such as "Cena: 25,00" and the "… Kč" totals
        // are written in Czech formatting.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        inst = std::make_unique<TLettersInstall>();
        mesic = PridejMesic(conn(), user);
    }
    void TearDown() override
    {
        // Drops the install, and the connection conn() hands out with it, before the C locale
        // comes back for whatever runs next.
        inst.reset();
        QLocale::setDefault(QLocale::c());
    }
    // Dereferences inst, so it is usable only between SetUp and TearDown.
    TDbConnection& conn() { return inst->Conn(); }
    // Binds each named parameter and returns the first column of the first row as text, or an
    // empty string when no row comes back. Counts can therefore be compared with
    // QString::number(rowCount()).
    QString Sql(const QString& sql, const QVariantMap& params = {})
    {
        TDbStatement st(conn(), sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            st.Bind(it.key(), it.value());
        return st.Step() ? st.Text(0) : QString();
    }
    // Lists order codes in the model's current row order, so a test sees the effect of a sort.
    QStringList Kody(const TPrehledModel& m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.Radek(r).pKodZasilky;
        return out;
    }

    // The raw SQL in the tests spells out 'novak', so it must match this value.
    const QString user = QStringLiteral("novak");
    std::unique_ptr<TLettersInstall> inst;
    // polozek counts the rows of `user` that PridejMesic put in state 50 or 46.
    TMesicZasilek mesic;
};

} // namespace

// Only the text and parameters Podminka builds are checked here; no database is used.
TEST(OverviewFilter, ConditionShapes)
{
    const QDate od(2024, 5, 1), doDne(2024, 5, 31);
    // The filter aggregates fill their fields in this order: order code, posting number, basket,
    // date from, date to, category. A category of 0 still adds a condition, so zero is a real
    // category and not an unset one.
    struct Case
    {
        const char* name;
        TPrehledFiltr f;
        const char* tail; // after the user and state condition
        // Expected in QMap key order, which is sorted; that is why ":do" precedes ":druh", ":od"
        // and ":uziv".
        QStringList params;
    } cases[] = {
        {"nothing", {}, "", {":uziv"}},
        {"only the order code",
         {QStringLiteral(" VM1 ")},
         " AND velmora.kodpodzak = :kod",
         {":kod", ":uziv"}},
        {"posting number",
         {{}, QStringLiteral("RR1")},
         " AND velmora.podcislo = :podcislo",
         {":podcislo", ":uziv"}},
        {"basket", {{}, {}, QStringLiteral("24")}, " AND velmora.id_kosik = :kosik", {":kosik", ":uziv"}},
        {"blank text counts nothing", {QStringLiteral("   ")}, "", {":uziv"}},
        {"both dates and a category",
         {{}, {}, {}, od, doDne, 4},
         " AND velmora.datum_podani BETWEEN :od AND :do AND velmora.druh_zasilky = :druh",
         {":do", ":druh", ":od", ":uziv"}},
        {"one date is that day",
         {{}, {}, {}, std::nullopt, doDne},
         " AND velmora.datum_podani = :den",
         {":den", ":uziv"}},
        {"category alone",
         {{}, {}, {}, std::nullopt, std::nullopt, 0},
         " AND velmora.druh_zasilky = :druh",
         {":druh", ":uziv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPrehledPodminka p = c.f.Podminka(QStringLiteral("novak"));
        // Every condition opens with the user and excludes state 30; a filter's own conditions
        // follow in field order.
        EXPECT_EQ(p.where, QStringLiteral("WHERE velmora.uzivatel = :uziv AND velmora.zpracovani <> 30") +
                               QLatin1String(c.tail));
        EXPECT_EQ(p.params.keys(), c.params);
        // prazdna holds exactly when the filter adds nothing after the user and state part; here
        // that means the expected tail is empty.
        EXPECT_EQ(p.prazdna, *c.tail == 0);
        // A condition must never end in a dangling AND.
        EXPECT_FALSE(p.where.trimmed().endsWith(QLatin1String("AND")));
    }
    // The order code is trimmed before binding, and an empty user still builds a condition.
    EXPECT_EQ(TPrehledFiltr{QStringLiteral(" VM1 ")}.Podminka({}).params.value(":kod"),
              QStringLiteral("VM1"));
}

TEST_F(Overview, FiltersListTheUsersSentItemsAndQuotesAreJustCharacters)
{
    TPrehledModel m(conn());
    TPrehledFiltr mesicFiltr;
    mesicFiltr.datumOd = QDate(2024, 5, 1);
    mesicFiltr.datumDo = QDate(2024, 5, 31);
    // The May filter must list exactly the mesic.polozek rows. Other users' rows and state-30 rows
    // in the same baskets are left out.
    ASSERT_TRUE(m.Nacti(mesicFiltr.Podminka(user)));
    EXPECT_EQ(m.rowCount(), mesic.polozek) << "state 30 and other users' items are not listed";
    // Compares each row with the one above it, so the listing must run from newest sent to oldest.
    for (int r = 1; r < m.rowCount(); ++r)
        EXPECT_GE(m.Radek(r - 1).pDatOdeslani, m.Radek(r).pDatOdeslani) << "newest sent first";

    // A quote in a value lists what matches instead of breaking the query.
    PridejZasilku(conn(), QStringLiteral("Q.xml"), user, 50, QStringLiteral("K\"1' OR '1'='1"),
                  QStringLiteral("RR\"00000001CZ"), QStringLiteral("9\"9"), QDate(2024, 6, 3), 101, 0,
                  QStringLiteral("25"));
    // Each text filter finds the inserted row and only it. The values are bound as parameters, so
    // quotes and "OR" are matched literally.
    for (const TPrehledFiltr& f : {TPrehledFiltr{QStringLiteral("K\"1' OR '1'='1")},
                                   TPrehledFiltr{{}, QStringLiteral("RR\"00000001CZ")},
                                   TPrehledFiltr{{}, {}, QStringLiteral("9\"9")}}) {
        ASSERT_TRUE(m.Nacti(f.Podminka(user))) << m.PosledniChyba().toStdString();
        EXPECT_EQ(Kody(m), QStringList{QStringLiteral("K\"1' OR '1'='1")});
    }
    // No stored order code is that literal text, so nothing is listed.
    ASSERT_TRUE(m.Nacti(TPrehledFiltr{QStringLiteral("x' OR 1=1 --")}.Podminka(user)));
    EXPECT_EQ(m.rowCount(), 0);

    // One date is that day; the category narrows the range.
    TPrehledFiltr den;
    // Only datumDo is set, so the filter matches that single day, 2 May.
    den.datumDo = QDate(2024, 5, 2);
    ASSERT_TRUE(m.Nacti(den.Podminka(user)));
    EXPECT_EQ(QString::number(m.rowCount()),
              Sql(QStringLiteral("SELECT COUNT(*) FROM velmora WHERE uzivatel='novak' AND zpracovani<>30 AND "
                                 "datum_podani='2024-05-02'")));
    // With the category added, the count matches a database count that has no date condition. That
    // works because every druh-4 row of `user` lies in May; the June row added above has druh 0.
    mesicFiltr.kategorie = 4;
    ASSERT_TRUE(m.Nacti(mesicFiltr.Podminka(user)));
    EXPECT_EQ(QString::number(m.rowCount()),
              Sql(QStringLiteral("SELECT COUNT(*) FROM velmora WHERE uzivatel='novak' AND zpracovani<>30 AND "
                                 "druh_zasilky=4")));
    EXPECT_GT(m.rowCount(), 0);

    // A filter with no condition loads successfully but lists nothing, and the model reports
    // nothing as loaded.
    ASSERT_TRUE(m.Nacti(TPrehledFiltr{}.Podminka(user)));
    EXPECT_EQ(m.rowCount(), 0) << "no filter lists nothing";
    EXPECT_FALSE(m.Nacteno());
}

TEST_F(Overview, BasketViewShowsEveryItemOfTheBasketWhateverItsState)
{
    // N5.xml is the state-30 row that PridejMesic adds to its fifth basket.
    const QString kosik = Sql(QStringLiteral("SELECT id_kosik FROM velmora WHERE xmlsoubor = 'N5.xml'"));
    TPrehledModel m(conn());
    // The ordinary basket filter keeps the state-30 exclusion.
    ASSERT_TRUE(m.Nacti(TPrehledFiltr{{}, {}, kosik}.Podminka(user)));
    const int odeslanych = m.rowCount();
    // PodminkaKosiku drops the state exclusion but keeps the user. Only N5 joins, not the "cizi"
    // row of the same basket.
    ASSERT_TRUE(m.Nacti(PodminkaKosiku(kosik, user)));
    EXPECT_EQ(m.rowCount(), odeslanych + 1) << "the state-30 item joins, the other user's does not";
    int tricet = 0;
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.Radek(r).pCodeError == 30) {
            ++tricet;
            EXPECT_TRUE(m.Radek(r).Stornovana()) << "not 50: red, and \"Storno: Ano\"";
        }
    EXPECT_EQ(tricet, 1);
}

TEST_F(Overview, RowsReadPageByPageTickedByPostingNumberAndSorted)
{
    // 1000 rows in basket "77" with prices 1000 − i. Row 3 gets the 12-character "RR12345678CZ";
    // every other row gets a 13-character number such as "RR200000000CZ".
    for (int i = 0; i < 1000; ++i)
        PridejZasilku(conn(), QStringLiteral("P%1.xml").arg(i), user, 50, QStringLiteral("P%1").arg(i),
                      i == 3 ? QStringLiteral("RR12345678CZ") : QStringLiteral("RR%1CZ").arg(200000000 + i),
                      QStringLiteral("77"), QDate(2024, 6, 1), 101, 0, QString::number(1000 - i));
    TPrehledModel m(conn());
    ASSERT_TRUE(m.Nacti(TPrehledFiltr{{}, {}, QStringLiteral("77")}.Podminka(user)));
    ASSERT_EQ(m.rowCount(), 1000);
    // Counting rows reads no page yet.
    EXPECT_EQ(m.NactenychStranek(), 0);
    m.data(m.index(0, TPrehledModel::sKodZasilky));
    m.data(m.index(999, TPrehledModel::sKodZasilky));
    // Touching row 0 and row 999 reads exactly two pages. The rows in between stay unread, and a
    // page holds fewer than 1000 rows.
    EXPECT_EQ(m.NactenychStranek(), 2);

    // Only 13-character posting numbers carry a box; "all" ticks only those.
    const int r12 = int(Kody(m).indexOf(QStringLiteral("P3")));
    ASSERT_GE(r12, 0);
    EXPECT_FALSE(m.Zaskrtavaci(r12));
    EXPECT_FALSE(m.data(m.index(r12, TPrehledModel::sPodCislo), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(m.flags(m.index(r12, TPrehledModel::sPodCislo)) & Qt::ItemIsUserCheckable);
    // All 999 rows with a box are ticked. StavVse is Checked even though P3 is not, because rows
    // without a box do not count.
    m.ZaskrtniVse(true);
    EXPECT_EQ(m.PocetZaskrtnutych(), 999);
    EXPECT_EQ(m.StavVse(), Qt::Checked);
    m.ZaskrtniVse(false);
    EXPECT_TRUE(m.setData(m.index(5, TPrehledModel::sPodCislo), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(m.setData(m.index(2, TPrehledModel::sPodCislo), Qt::Checked, Qt::CheckStateRole));
    const QStringList tickedBefore = m.ZaskrtnutaCisla();
    // The ticked numbers come back in grid order, row 2 before row 5, whatever order they were
    // ticked in.
    EXPECT_EQ(tickedBefore, (QStringList{m.Radek(2).pPodCislo, m.Radek(5).pPodCislo})) << "grid order";

    // Price sorts by amount, not by its text; ticks follow their rows.
    m.sort(TPrehledModel::sCena, Qt::AscendingOrder);
    EXPECT_EQ(m.Radek(0).pKodZasilky, QStringLiteral("P999"));
    EXPECT_EQ(m.Radek(1).pKodZasilky, QStringLiteral("P998"));
    // P0 costs 1000, the highest price. The two ticked numbers stay the same after both sorts.
    m.sort(TPrehledModel::sCena, Qt::DescendingOrder);
    EXPECT_EQ(m.Radek(0).pKodZasilky, QStringLiteral("P0"));
    EXPECT_EQ(m.PocetZaskrtnutych(), 2);
    QStringList tickedAfter = m.ZaskrtnutaCisla();
    tickedAfter.sort();
    QStringList expected = tickedBefore;
    expected.sort();
    EXPECT_EQ(tickedAfter, expected);
    // Order code as text; the posting-number column does not sort.
    m.sort(TPrehledModel::sKodZasilky, Qt::AscendingOrder);
    EXPECT_EQ(m.Radek(0).pKodZasilky, QStringLiteral("P0"));
    EXPECT_EQ(m.Radek(1).pKodZasilky, QStringLiteral("P1"));
    EXPECT_EQ(m.Radek(2).pKodZasilky, QStringLiteral("P10"));
    // Sorting on the posting number leaves the previous order untouched.
    m.sort(TPrehledModel::sPodCislo, Qt::DescendingOrder);
    EXPECT_EQ(m.Radek(0).pKodZasilky, QStringLiteral("P0"));
}

TEST_F(Overview, ClipboardTextAndACancelledRow)
{
    TPrehledModel m(conn());
    // This is PridejMesic's first item, n = 0. It has posting number RR100000000CZ, price "25.0",
    // type 101, 1 sheet and 1 page, and it was posted on 1 May.
    ASSERT_TRUE(m.Nacti(TPrehledFiltr{QStringLiteral("VM00000001")}.Podminka(user)));
    ASSERT_EQ(m.rowCount(), 1);
    const TPrehledData d = m.Radek(0);
    // The sent time and basket id come from the row itself, since the sent time depends on a hash
    // of the file name.
    EXPECT_EQ(d.TextDoSchranky(),
              QStringLiteral("Datum podání: 2024-05-01\rDatum odeslání: %1\rČíslo košíku: %2\r"
                             "Kód objednávky: VM00000001\rPodací číslo: RR100000000CZ\rCena: 25,00\r"
                             "Listů / stran: 1 / 1\rTyp výplatného: Obyčejné psaní\rPodací pošta: Praha 1\r"
                             "Storno: Ne")
                  .arg(d.pDatOdeslani, d.pIdKosik));
    // Giving the row code 46 turns it into a cancelled row: its clipboard text ends "Storno: Ano"
    // and column 0 is drawn red.
    m.NastavKod(0, 46);
    EXPECT_TRUE(m.Radek(0).TextDoSchranky().endsWith(QStringLiteral("Storno: Ano")));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
}

// SQLite keeps DECIMAL columns as binary floating point: amounts are rounded
// to their four decimals when read, whatever text the engine would make of
// them, and summed exactly.
TEST_F(Overview, MoneyReadBackIsRoundedToFourDecimalsAndSummedExactly)
{
    const struct
    {
        const char* ulozeno; // bound as text, kept as a binary number
        const char* kosik;   // the basket's text
        // The expected amount in units of 0.0001; for example, 0.30000000000000004 rounds to 3000.
        qint64 desetitisiciny;
    } pripady[] = {
        {"0.30000000000000004", "0.3", 3000},
        {"7.00005", "7.0001", 70001}, // the stored number lies just above the half
        {"2.00004999", "2.0", 20000},
        {"12345.6789", "12345.6789", 123456789},
        {"0.1", "0.1", 1000},
    };
    const QDate den(2024, 6, 3);
    qint64 soucet = 0;
    // Each amount is inserted twice, in states 40 and 50, all into basket "2406039999" on 3 June.
    for (int i = 0; i < int(std::size(pripady)); ++i) {
        for (int stav : {40, 50})
            PridejZasilku(conn(), QStringLiteral("Z%1-%2.xml").arg(stav).arg(i), user, stav,
                          QStringLiteral("Z%1-%2").arg(stav).arg(i), QStringLiteral("RZ%1CZ").arg(i),
                          QStringLiteral("2406039999"), den, 101, 0, QString::fromLatin1(pripady[i].ulozeno));
        // Counted once per amount: 3000 + 70001 + 20000 + 123456789 + 1000 = 123550790.
        soucet += pripady[i].desetitisiciny;
    }
    QStringList kosik;
    // Only the Z rows are kept; the basket then holds one row per amount, and they must appear in
    // the order of pripady.
    for (const TKosikData& d : NactiKosik(conn(), user))
        if (d.pFileName.startsWith(u'Z'))
            kosik << d.pCena;
    QStringList ocekavano;
    for (const auto& p : pripady)
        ocekavano << QString::fromLatin1(p.kosik);
    EXPECT_EQ(kosik, ocekavano);
    EXPECT_EQ(SoucetCen(kosik).Desetitisiciny(), soucet);

    TPrehledModel m(conn());
    TPrehledFiltr f;
    f.datumOd = den;
    f.datumDo = den;
    ASSERT_TRUE(m.Nacti(f.Podminka(user)));
    ASSERT_EQ(m.rowCount(), 2 * int(std::size(pripady))); // the basket's rows are listed too
    for (int r = 0; r < m.rowCount(); ++r) {
        // The index comes from the code's tail, so "Z50-3" gives 3 and both states of an amount
        // check against the same case.
        const int i = m.Radek(r).pKodZasilky.section(u'-', 1).toInt();
        EXPECT_EQ(m.Radek(r).pCenaN.Desetitisiciny(), pripady[i].desetitisiciny) << pripady[i].ulozeno;
    }
    // Both states are listed, so the total is 2 × 123550790 = 247101580.
    EXPECT_EQ(m.CenaCelkem().Desetitisiciny(), 2 * soucet);
}

// "tisk2" of a month: each basket a group with its sum and count, the
// period's total, cancelled rows red; its numbers are the database's sums.
TEST_F(Overview, PrintedOverviewsAddUpToTheDatabase)
{
    TPrehledModel m(conn());
    TPrehledFiltr f;
    f.datumOd = QDate(2024, 5, 1);
    f.datumDo = QDate(2024, 5, 31);
    ASSERT_TRUE(m.Nacti(f.Podminka(user)));
    const QList<TPrehledData> rows = m.VsechnyRadky();
    const QString where = QStringLiteral("WHERE uzivatel = 'novak' AND zpracovani <> 30 AND datum_podani "
                                         "BETWEEN '2024-05-01' AND '2024-05-31'");
    // SQLite's own two-decimal sum is the reference text.
    const QString sqlCelkem =
        Sql(QStringLiteral("SELECT printf('%.2f', SUM(cena_celkem)) FROM velmora ") + where);
    // The model's total, printed in the C locale, must show the same digits as SQLite.
    EXPECT_EQ(m.CenaCelkem().Zobraz(QLocale::c(), false), sqlCelkem);

    TPrehledTisk t;
    t.SetCenaCelkem(m.CenaCelkem());
    t.SetPocetKusu(QString::number(rows.size()));
    t.SetDatumOd(QStringLiteral("01.05.2024"));
    t.SetDatumDo(QStringLiteral("31.05.2024"));
    t.SetLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    // The expected printed total is the SQLite text with a decimal comma and " Kč", for example
    // "25.00" becomes "25,00 Kč".
    const QString celkemText = QString(sqlCelkem).replace(u'.', u',') + QStringLiteral(" Kč");

    // Tisk1 puts every row into one group and ends its summary with the total.
    const kres::reports::TReportDocument t1 = t.Dokument(TPrehledSablona::Tisk1, rows);
    ASSERT_EQ(t1.groups.size(), 1);
    EXPECT_EQ(t1.groups[0].rows.size(), rows.size());
    EXPECT_EQ(t1.summary.last().value, celkemText);

    // Tisk2 makes one group per distinct basket of the period, so the group count must equal
    // COUNT(DISTINCT id_kosik).
    const kres::reports::TReportDocument t2 = t.Dokument(TPrehledSablona::Tisk2, rows);
    EXPECT_EQ(t2.title, QStringLiteral("Přehled období od 01.05.2024 do 31.05.2024"));
    EXPECT_EQ(t2.pdfTitle, QStringLiteral("Velmora - prehled"));
    EXPECT_EQ(QString::number(t2.groups.size()),
              Sql(QStringLiteral("SELECT COUNT(DISTINCT id_kosik) FROM velmora ") + where));
    int cervenych = 0;
    for (const kres::reports::TReportGroup& g : t2.groups) {
        EXPECT_EQ(g.caption, QStringLiteral("ID košík: ") + g.key);
        // Sum and count for one basket come back as a single "sum|count" text, which is split
        // below.
        const QString soucet =
            Sql(QStringLiteral("SELECT printf('%.2f', SUM(cena_celkem)) || '|' || COUNT(*) FROM "
                               "velmora ") +
                    where + QStringLiteral(" AND id_kosik = :k"),
                {{QStringLiteral(":k"), g.key}});
        const QStringList sc = soucet.split(u'|');
        ASSERT_EQ(g.totals.size(), 2);
        EXPECT_EQ(g.totals[0].value, QString(sc[0]).replace(u'.', u',') + QStringLiteral(" Kč"));
        EXPECT_EQ(g.totals[1].value, sc[1]);
        // Highlighted rows across all groups must equal the state-46 rows. PridejMesic makes n = 4
        // one of them, so there is at least one.
        for (const kres::reports::TReportRow& r : g.rows)
            cervenych += r.highlight;
    }
    EXPECT_EQ(QString::number(cervenych), Sql(QStringLiteral("SELECT COUNT(*) FROM velmora ") + where +
                                              QStringLiteral(" AND zpracovani = 46")));
    EXPECT_GT(cervenych, 0);
    // The summary's piece count equals the month's listed rows.
    EXPECT_EQ(t2.summary[0].value, QString::number(mesic.polozek));
    EXPECT_EQ(t2.summary[1].value, celkemText);

    // The exported PDF, each page rendered by our renderer for a look.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tisk2.pdf"));
    QString error;
    ASSERT_TRUE(kres::reports::ExportPdf(t2, pdf, &error)) << error.toStdString();
    QPDF q;
    q.processFile(pdf.toLocal8Bit().constData());
    // The month's groups must spread over at least two pages.
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_GE(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDF one;
        one.emptyPDF();
        // Each page is copied into an empty PDF of its own, so rendering "the first page" renders
        // page i.
        QPDFPageDocumentHelper(one).addPage(pages[i], false);
        const QString single = dir.filePath(QStringLiteral("p%1.pdf").arg(i));
        // The writer keeps the name until write(): it must outlive it.
        const QByteArray singleName = single.toLocal8Bit();
        QPDFWriter w(one, singleName.constData());
        w.write();
        const QString png = dir.filePath(QStringLiteral("p%1").arg(i));
        // Rendered at 110 with Ghostscript's 24-bit png16m device. The image lands at png +
        // ".png", and 0 means the render succeeded.
        ASSERT_EQ(RenderFirstPage(single, png, QStringLiteral(".png"), QStringLiteral("png16m"), 110), 0);
        const QImage img(png + QStringLiteral(".png"));
        ASSERT_FALSE(img.isNull());
        EXPECT_GT(img.width(), img.height()) << "landscape";
        // Only the first and last pages are saved as screenshots.
        if (i == 0 || i + 1 == pages.size()) {
            QLabel shot;
            shot.setPixmap(QPixmap::fromImage(img));
            shot.resize(img.size());
            EXPECT_TRUE(
                kres::test::SaveScreenshot(&shot, QStringLiteral("overview_tisk2_page%1").arg(i + 1)));
        }
        // Red reaches the page: cancelled rows are on it.
        if (i == 0) {
            int red = 0;
            // Samples every second pixel in each direction and counts the strongly red ones. More
            // than 20 shows that the red highlight reached the page.
            for (int y = 0; y < img.height(); y += 2)
                for (int x = 0; x < img.width(); x += 2) {
                    const QColor c = img.pixelColor(x, y);
                    red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
                }
            EXPECT_GT(red, 20);
        }
    }
}
