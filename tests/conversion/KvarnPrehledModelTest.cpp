// The conversion overview's rows: which items a filter finds (its values
// bound), colours and allowed actions by state, files read on first
// expansion, sorting, count and price sum.
#include "conversion/KVARNPrehledModel.h"
#include "tests/conversion/KvarnDb.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace kres::kvarn;
using kres::test::kvarn::TKvarnInstall;

namespace {

// One row for the first fixture's Vloz, filled positionally as file, identifier, change time,
// state, posting number and price. Left out, the state is "0010", the posting number is empty, the
// price is "19.5" and there is no archive type.
struct TRadek
{
    const char* xml;
    const char* dm;
    const char* zmeneno;
    const char* stav = "0010";
    const char* podcislo = "";
    const char* cena = "19.5";
    int archivace = 0;
};

class KvarnPrehledModel : public ::testing::Test
{
protected:
    // The same text fills both odeslano and zmeneno. The barcode is always "BC" plus the
    // identifier. Sheets and pages are fixed at 2 and 3, the service price at 12.5 and the payment
    // type at 104, so every row's shown price is its postage plus 12.5.
    void Vloz(const TRadek& r)
    {
        TDbStatement st(
            in.Conn(),
            QStringLiteral("INSERT INTO kvarn_zasilky (xmlsoubor, dmID, adr_carovy_kod, podaci_kod, "
                           "pocet_listu, pocet_stran, odeslano, zmeneno, status_code, status_message, "
                           "cena_postovne, cena_sluzby, typ_archivace, typvyplatneho, druh_zasilky, "
                           "sluzba_apost) VALUES (?, ?, ?, ?, 2, 3, ?, ?, ?, 'Stav', ?, 12.5, ?, "
                           "104, 4, '')"));
        // The nine binds follow the order of the ? placeholders. Because the identifier is bound,
        // a double quote in it stays data.
        st.Bind(1, QString::fromUtf8(r.xml))
            .Bind(2, QString::fromUtf8(r.dm))
            .Bind(3, QStringLiteral("BC") + QString::fromUtf8(r.dm))
            .Bind(4, QString::fromUtf8(r.podcislo))
            .Bind(5, QString::fromUtf8(r.zmeneno))
            .Bind(6, QString::fromUtf8(r.zmeneno))
            .Bind(7, QString::fromUtf8(r.stav))
            .Bind(8, QString::fromUtf8(r.cena))
            .Bind(9, r.archivace);
        st.Execute();
    }
    // Collects the display text of one column for each top-level row, in the model's current
    // order. Asking for a row's data can load its page, as the paging test counts.
    QStringList Sloupec(int column)
    {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i)
            out << m.index(i, column).data().toString();
        return out;
    }
    TKvarnInstall in;
    TKVARNPrehledModel m;
};

// Builds a filter that holds only the date range, with an optional end day.
TKVARNPrehledFiltr Od(QDate od, std::optional<QDate> po = std::nullopt)
{
    TKVARNPrehledFiltr f;
    f.od = od;
    f.po = po;
    return f;
}

} // namespace

TEST_F(KvarnPrehledModel, FiltersFindTheirItemsWithValuesBound)
{
    // DM1 is one second before the 13th and DM2 is exactly at its midnight, so the two rows sit on
    // either side of the day boundary.
    Vloz({"a.xml", "DM1", "2024-05-12 23:59:59", "0010", "RR1"});
    Vloz({"b.xml", "DM2", "2024-05-13 00:00:00"});
    Vloz({"c.xml", "DM\"3", "2024-05-13 10:00:00"});
    Vloz({"d.xml", "DM4", "2024-05-14 08:00:00"});
    // The tester checks the model's consistency on every reload done in the loop.
    QAbstractItemModelTester tester(&m);

    struct TPripad
    {
        const char* nazev;
        TKVARNPrehledFiltr f;
        QStringList dm; // newest change first
    };
    TKVARNPrehledFiltr dm;
    dm.dmID = QStringLiteral("DM\"3");
    TKVARNPrehledFiltr podcislo;
    podcislo.podaciCislo = QStringLiteral("RR1");
    TKVARNPrehledFiltr mezery;
    // An identifier of spaces only counts as no condition, the case checked after the loop.
    mezery.dmID = QStringLiteral("   ");
    TKVARNPrehledFiltr jenDo;
    // With only an end day, only rows from that day match: DM4 on the 14th, not the earlier rows.
    jenDo.po = QDate(2024, 5, 14);
    TKVARNPrehledFiltr sDatem = Od(QDate(2024, 5, 13), QDate(2024, 5, 14));
    sDatem.carKod = QStringLiteral("BCDM4");
    // Each case lists the identifiers expected, newest change first. With both days given, DM2's
    // exact midnight is left out, while the from-only case keeps it.
    const TPripad pripady[] = {
        {"only from: that calendar day", Od(QDate(2024, 5, 13)), {"DM\"3", "DM2"}},
        {"only to: that calendar day", jenDo, {"DM4"}},
        {"both: after the first day began, through the last",
         Od(QDate(2024, 5, 13), QDate(2024, 5, 13)),
         {"DM\"3"}},
        {"both, wider", Od(QDate(2024, 5, 12), QDate(2024, 5, 14)), {"DM4", "DM\"3", "DM2", "DM1"}},
        {"identifier with a double quote", dm, {"DM\"3"}},
        {"posting number", podcislo, {"DM1"}},
        {"barcode and dates", sDatem, {"DM4"}},
    };
    for (const TPripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // Each pass reloads the same model with a new filter. True means the query ran.
        ASSERT_TRUE(m.Nacti(in.Conn(), p.f));
        EXPECT_EQ(Sloupec(TKVARNPrehledModel::kDmID), p.dm);
    }
    // No condition: nothing is queried.
    EXPECT_FALSE(m.Nacti(in.Conn(), mezery));
    EXPECT_FALSE(m.Otevreno());
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(KvarnPrehledModel, RowsShowTheirCellsCountAndPriceSum)
{
    // Shown prices are postage plus 12.5: 19.5 + 12.5 = 32 and 1000.25 + 12.5 = 1012.75, which sum
    // to 1044.75.
    Vloz({"a.xml", "DM1", "2024-05-13 10:00:00", "0010", "RR1", "19.5"});
    Vloz({"b.xml", "DM2", "2024-05-13 11:00:00", "0091", "", "1000.25"});
    ASSERT_TRUE(m.Nacti(in.Conn(), Od(QDate(2024, 5, 13))));
    EXPECT_EQ(m.Pocet(), 2);
    EXPECT_EQ(m.Cena().Zobraz(QLocale(QLocale::Czech), false), "1044,75");
    // Row 1 is DM1, the older row, because rows come newest change first.
    const QModelIndex r = m.index(1, 0);
    EXPECT_EQ(r.data().toString(), "2024-05-13 10:00:00");
    EXPECT_EQ(m.index(1, TKVARNPrehledModel::kCena).data().toString(), "32,00 Kč");
    // Sheets and pages from the row (2 and 3) are shown as "2 / 3".
    EXPECT_EQ(m.index(1, TKVARNPrehledModel::kListu).data().toString(), "2 / 3");
    EXPECT_EQ(m.index(1, TKVARNPrehledModel::kVyplatne).data().toString(), m.Polozka(1).pVyplatne.str());
    // Row 0 is DM2, whose state "0091" gives the numeric state 91 and the light green background
    // in column 3.
    EXPECT_EQ(m.Polozka(0).pIStatus_code, 91);
    EXPECT_EQ(m.index(0, 3).data(Qt::BackgroundRole).value<QColor>(), kSvetleZelena);
}

TEST(KvarnPrehledStav, ColoursAndActionsByStateCode)
{
    struct TPripad
    {
        const char* kod;
        QColor barva;
        bool storno;
        bool sken; // with an archive type
    };
    const QColor bila(Qt::white);
    // Each case gives the expected colour, whether cancelling is allowed, and whether scanning is
    // allowed once an archive type is set. Only "0100" and "0101" allow scanning.
    const TPripad pripady[] = {
        {"0091", kSvetleZelena, false, false},
        {"00I1", kSvetleZelena, false, false},
        {"9999", kSvetleCervena, false, false},
        {"1010", kSvetleCervena, false, false},
        {"-1", kSvetleCervena, false, false},
        {"8000", bila, true, false},
        {"0010", bila, true, false},
        {"0000", bila, true, false},
        {"0100", bila, false, true},
        {"0101", bila, false, true},
        {"1000", bila, false, false},
        {"10", bila, false, false},
        {"x", bila, false, false},
        {"", bila, false, false},
    };
    for (const TPripad& p : pripady) {
        SCOPED_TRACE(p.kod);
        EXPECT_EQ(BarvaStavu(QLatin1String(p.kod)), p.barva);
        TKVARNPrehledData d;
        d.pStatus_code = QLatin1String(p.kod);
        EXPECT_EQ(StornoPovoleno(d), p.storno);
        EXPECT_FALSE(SkenPovolen(d)); // no archive type, whatever the state
        d.pTypArchivace = 3;
        EXPECT_EQ(SkenPovolen(d), p.sken);
    }
}

TEST_F(KvarnPrehledModel, FilesAreReadWhenTheItemIsFirstExpanded)
{
    Vloz({"a.xml", "DM1", "2024-05-13 10:00:00"});
    Vloz({"b.xml", "DM2", "2024-05-13 11:00:00"});
    // The files are inserted in reverse of their poradi. The expected child order shows they are
    // listed by poradi. The second file has a NULL clause number.
    in.Conn().Exec(QStringLiteral(
        "INSERT INTO kvarn_soubory (soubor, xmlsoubor, poradi, pocet_stran, typtisku, konverze, "
        "poradove_cislo_dolozky) VALUES ('druhy.pdf', 'a.xml', 2, 1, 0, 0, NULL), "
        "('prvni.pdf', 'a.xml', 1, 3, 1, 1, '7/1')"));
    ASSERT_TRUE(m.Nacti(in.Conn(), Od(QDate(2024, 5, 13))));
    const QModelIndex a = m.index(1, 0);
    // Before the first fetch, the item offers an expander but reports no children.
    EXPECT_TRUE(m.hasChildren(a));
    EXPECT_EQ(m.rowCount(a), 0);
    ASSERT_TRUE(m.canFetchMore(a));
    m.fetchMore(a);
    ASSERT_EQ(m.rowCount(a), 2);
    // A file row joins its name, print mode, conversion flag and clause number. The NULL clause
    // number is left out of the second row.
    EXPECT_EQ(m.index(0, 0, a).data().toString(), "prvni.pdf, Oboustranně, S konverzí, 7/1");
    EXPECT_EQ(m.index(1, 0, a).data().toString(), "druhy.pdf, Jednostranně, Bez konverze");
    EXPECT_EQ(m.index(1, 3, a).data().toString(), "");
    // PolozkaIndexu of a file row gives its parent item's data.
    EXPECT_EQ(m.PolozkaIndexu(m.index(1, 0, a))->pXMLFileName.str(), "a.xml"); // a file stands for its item
    EXPECT_FALSE(m.canFetchMore(a));
    // An item without files loses its expander once read.
    const QModelIndex b = m.index(0, 0);
    // Row 0 is DM2, which has no files.
    m.fetchMore(b);
    EXPECT_FALSE(m.hasChildren(b));

    // Sorting moves the item with its files (the tester checks the moves).
    QAbstractItemModelTester tester(&m);
    // The persistent index must follow the file when its parent row moves from 1 to 0.
    QPersistentModelIndex soubor(m.index(0, 0, a));
    m.sort(TKVARNPrehledModel::kDmID, Qt::AscendingOrder);
    EXPECT_EQ(Sloupec(TKVARNPrehledModel::kDmID), (QStringList{"DM1", "DM2"}));
    EXPECT_EQ(soubor.parent().row(), 0);
    EXPECT_EQ(soubor.data().toString(), "prvni.pdf, Oboustranně, S konverzí, 7/1");
}

TEST_F(KvarnPrehledModel, SortingComparesDatesAndNumbersByValue)
{
    // Change times rise with insertion order, while the identifiers and posting numbers are chosen
    // so that text order and value order differ.
    Vloz({"a.xml", "DM9", "2024-05-13 09:00:00", "0010", "RR10"});
    Vloz({"b.xml", "DM10", "2024-05-13 10:00:00", "0010", "RR9"});
    Vloz({"c.xml", "DM100", "2024-05-13 11:00:00", "0010", "100"});
    Vloz({"d.xml", "DM11", "2024-05-13 12:00:00", "0010", "20"});
    ASSERT_TRUE(m.Nacti(in.Conn(), Od(QDate(2024, 5, 13))));
    m.sort(TKVARNPrehledModel::kOdeslano, Qt::AscendingOrder);
    // Sorting by send time gives insertion order. Text order would put DM10 first.
    EXPECT_EQ(Sloupec(TKVARNPrehledModel::kDmID), (QStringList{"DM9", "DM10", "DM100", "DM11"}));
    m.sort(TKVARNPrehledModel::kOdeslano, Qt::DescendingOrder);
    EXPECT_EQ(Sloupec(TKVARNPrehledModel::kDmID), (QStringList{"DM11", "DM100", "DM10", "DM9"}));
    m.sort(TKVARNPrehledModel::kPodCislo, Qt::AscendingOrder);
    // Numeric posting numbers sort by value and come before text ones, and text ones compare as
    // strings, so RR10 precedes RR9.
    EXPECT_EQ(Sloupec(TKVARNPrehledModel::kPodCislo), (QStringList{"20", "100", "RR10", "RR9"}));
    // The price column does not sort.
    m.sort(TKVARNPrehledModel::kCena, Qt::DescendingOrder);
    EXPECT_EQ(Sloupec(TKVARNPrehledModel::kPodCislo), (QStringList{"20", "100", "RR10", "RR9"}));

    struct TPripad
    {
        const char* a;
        const char* b;
        int znamenko;
    };
    // Each case gives the expected sign of PorovnejBunky: a bare date against a date-time compares
    // by value, 9.5 is less than 10 as a number, and RR9 against RR10 compares as text.
    const TPripad pripady[] = {
        {"2024-05-13 09:00:00", "2024-05-13 10:00:00", -1},
        {"2024-12-01", "2024-05-13 10:00:00", 1},
        {"9", "10", -1},
        {"9.5", "10", -1},
        {"RR9", "RR10", 1},
        {"abc", "abc", 0},
    };
    for (const TPripad& p : pripady) {
        const int c = PorovnejBunky(QLatin1String(p.a), QLatin1String(p.b));
        // Reduces any result to -1, 0 or 1 so only the sign is compared.
        EXPECT_EQ((c > 0) - (c < 0), p.znamenko) << p.a << " ? " << p.b;
    }
}

TEST_F(KvarnPrehledModel, RowsAreReadAPageAtATime)
{
    {
        // All 450 inserts go through one transaction and one commit.
        TDbTransaction t(in.Conn());
        for (int i = 0; i < 450; ++i) {
            // The byte arrays keep the UTF-8 text alive while Vloz reads its const char pointers.
            const QByteArray xml = QStringLiteral("x%1.xml").arg(i).toUtf8();
            const QByteArray dm = QStringLiteral("DM%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
            // Row i changes 60 + i seconds after midnight, so DM0449 is the newest and sorts first
            // by default.
            const QByteArray kdy = QDateTime(QDate(2024, 5, 13), QTime(0, 0))
                                       .addSecs(60 + i)
                                       .toString("yyyy-MM-dd hh:mm:ss")
                                       .toUtf8();
            Vloz({xml.constData(), dm.constData(), kdy.constData(), "0010", "", "1.25"});
        }
        t.Commit();
    }
    ASSERT_TRUE(m.Nacti(in.Conn(), Od(QDate(2024, 5, 13))));
    EXPECT_EQ(m.rowCount(), 450);
    // The count and sum are known right after Nacti, before any page is read.
    EXPECT_EQ(m.Cena().Zobraz(QLocale(QLocale::Czech), false), "6187,50"); // 450 × (1,25 + 12,50)
    EXPECT_EQ(m.NactenychStranek(), 0);
    EXPECT_EQ(m.index(0, 1).data().toString(), "DM0449"); // newest first
    // Rows 0 and 199 come from the first page, while row 449 needs a second one.
    EXPECT_EQ(m.index(199, 1).data().toString(), "DM0250");
    EXPECT_EQ(m.NactenychStranek(), 1);
    EXPECT_EQ(m.index(449, 1).data().toString(), "DM0000");
    EXPECT_EQ(m.NactenychStranek(), 2);
    // Sorting reorders all 450 rows, including those on pages not yet read.
    m.sort(TKVARNPrehledModel::kDmID, Qt::AscendingOrder);
    EXPECT_EQ(m.index(0, 1).data().toString(), "DM0000");
    EXPECT_EQ(m.index(449, 1).data().toString(), "DM0449");
}
