/*
 * Tests reading and saving window templates kept in the brelk_sablona table of a freshly created
 * database in a temporary folder. The fixture creates the table with two preset rows
 * (prednastavena 1), one for each typ_adresy. Each test then calls NactiSablonu,
 * UlozVlastniSablonu or NactiVlastniPozice and inspects the table through Rows. Own templates
 * become rows with prednastavena 0, one per address type, updated by later saves. Rejected
 * positions and failing writes must leave the rows as they were and no transaction open.
 */
#include "pdf/BrelkSablona.h"

#include "core/Logging.h"
#include "db/Sqlite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace kres::pdf;

class BrelkSablonaDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Database errors are logged; keep the lines out of the build tree.
        SetLogsFolder(m_dir.filePath(QStringLiteral("logs")));
        TConnectionParams p;
        p.database = m_dir.filePath(QStringLiteral("sablona.sdb"));
        p.key = "RotorBlueCastle8#";
        p.create = true;
        // create set to true lets Open make the database file. Exec then runs the table definition
        // and both inserts from one string.
        m_conn.Open(p);
        m_conn.Exec(QStringLiteral(
            "CREATE TABLE brelk_sablona (nazev TEXT, typ_adresy INTEGER, prednastavena INTEGER, "
            "x INTEGER, y INTEGER, width INTEGER, height INTEGER);"
            "INSERT INTO brelk_sablona VALUES ('Velmora Ods', 1, 1, 7, 2, 72, 37);"
            "INSERT INTO brelk_sablona VALUES ('Velmora Adr', 2, 1, 117, 50, 71, 27);"));
    }

    // TearDown runs before the members are destroyed, so logging stops before m_dir deletes the
    // folder holding the log files.
    void TearDown() override { ShutdownLogging(); }

    // Returns all seven columns as text, presets first (prednastavena DESC) and then by
    // typ_adresy. This makes the comparisons independent of insertion order.
    QList<QStringList> Rows()
    {
        QList<QStringList> rows;
        TDbStatement st(m_conn, QStringLiteral("SELECT nazev,typ_adresy,prednastavena,x,y,width,height "
                                               "FROM brelk_sablona ORDER BY prednastavena DESC, typ_adresy"));
        while (st.Step()) {
            QStringList r;
            for (int i = 0; i < 7; ++i)
                r << st.Text(i);
            rows << r;
        }
        return rows;
    }

    // m_dir is declared before m_conn, so it is destroyed after it: the connection closes before
    // the folder and database file are removed.
    QTemporaryDir m_dir;
    TDbConnection m_conn;
};

TEST_F(BrelkSablonaDb, PresetAndOwnTemplatesAreReadSeparately)
{
    // The preset for okAdresat is the typ_adresy 2 row. fields() returns its four numbers as
    // strings.
    const auto preset = NactiSablonu(m_conn, okAdresat, true);
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->nazev, QStringLiteral("Velmora Adr"));
    EXPECT_EQ(preset->fields(), (TWindowFields{"117", "50", "71", "27"}));
    // No own template exists yet, so asking for the non-preset row yields nothing.
    EXPECT_FALSE(NactiSablonu(m_conn, okAdresat, false).has_value());
}

TEST_F(BrelkSablonaDb, FirstSaveInsertsLaterSavesUpdate)
{
    // The second okOdesilatel save must update the first one's row rather than add a third. "020"
    // is expected back as "20", so values are stored as numbers.
    ASSERT_TRUE(UlozVlastniSablonu(m_conn, okOdesilatel, {"10", "12", "70", "30"}));
    ASSERT_TRUE(UlozVlastniSablonu(m_conn, okAdresat, {"020", "45", "90", "50"}));
    ASSERT_TRUE(UlozVlastniSablonu(m_conn, okOdesilatel, {"11", "13", "71", "31"}));
    const QList<QStringList> expected = {
        {"Velmora Ods", "1", "1", "7", "2", "72", "37"},
        {"Velmora Adr", "2", "1", "117", "50", "71", "27"},
        {"Vlastní Ods", "1", "0", "11", "13", "71", "31"},
        {"Vlastní Adr", "2", "0", "20", "45", "90", "50"},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(NactiSablonu(m_conn, okOdesilatel, false)->nazev, QStringLiteral("Vlastní Ods"));
}

TEST_F(BrelkSablonaDb, IncompletePositionsLeaveTheStoredWindowAlone)
{
    ASSERT_TRUE(UlozVlastniSablonu(m_conn, okAdresat, {"20", "45", "90", "50"}));
    const auto before = Rows();
    // A zero position, an empty field and a non-numeric width are each rejected, and none may
    // touch the stored row.
    for (const TWindowFields& f : {TWindowFields{"0", "45", "90", "50"}, TWindowFields{"20", "", "90", "50"},
                                   TWindowFields{"20", "45", "9x", "50"}}) {
        EXPECT_FALSE(UlozVlastniSablonu(m_conn, okAdresat, f));
    }
    EXPECT_EQ(Rows(), before);
}

TEST_F(BrelkSablonaDb, DatabaseFailureIsReportedAndChangesNothing)
{
    // The trigger aborts every insert. A save that needs a new row therefore fails inside the
    // database.
    m_conn.Exec(QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON brelk_sablona "
                               "BEGIN SELECT RAISE(ABORT, 'zakazano'); END;"));
    EXPECT_FALSE(UlozVlastniSablonu(m_conn, okOdesilatel, {"10", "12", "70", "30"}));
    EXPECT_EQ(Rows().size(), 2);
    // The failed save must have rolled back its transaction and not left it open on the
    // connection.
    EXPECT_FALSE(m_conn.InTransaction());
}

TEST_F(BrelkSablonaDb, OwnWindowsLoadOnlyWhenTheyFitTheEnvelope)
{
    // Width 81 is accepted for storage, yet NactiVlastniPozice leaves the ODS fields unchanged.
    ASSERT_TRUE(UlozVlastniSablonu(m_conn, okOdesilatel, {"10", "12", "81", "30"})); // too wide
    ASSERT_TRUE(UlozVlastniSablonu(m_conn, okAdresat, {"20", "45", "90", "50"}));
    TBrelkPozice p;
    // Sentinel value: it must survive because that stored window is not applied.
    p.ODS_x = 99;
    // Returns 2 here while only the ADR fields take the stored values 20, 45, 90 and 50.
    EXPECT_EQ(NactiVlastniPozice(m_conn, p), 2);
    EXPECT_EQ(p.ODS_x, 99); // untouched
    EXPECT_EQ(p.ADR_x, 20);
    EXPECT_EQ(p.ADR_y, 45);
    EXPECT_EQ(p.ADR_width, 90);
    EXPECT_EQ(p.ADR_height, 50);
}

// Without the table, reading returns no template, saving reports failure and loading positions
// returns 0.
TEST(BrelkSablona, MissingTableReadsAsNoTemplate)
{
    QTemporaryDir dir;
    TConnectionParams p;
    p.database = dir.filePath(QStringLiteral("prazdna.sdb"));
    p.key = "RotorBlueCastle8#";
    p.create = true;
    TDbConnection conn;
    conn.Open(p);
    EXPECT_FALSE(NactiSablonu(conn, okAdresat, true).has_value());
    EXPECT_FALSE(UlozVlastniSablonu(conn, okAdresat, {"20", "45", "90", "50"}));
    TBrelkPozice pozice;
    EXPECT_EQ(NactiVlastniPozice(conn, pozice), 0);
}

} // namespace
