// The conversion overview on 100,000 items of the last week:
//   conversion_overview_open_100k   the tab's query shown with its first page painted /
//                                   the same query read whole, every column as text
#include "bench/BenchSupport.h"
#include "conversion/KVARNPrehledModel.h"
#include "conversion/views/KVARNPrehled.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "platform/SpecialFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <vector>

namespace {

// Row count that the fill writes and that both timed paths must return; 100,000 rows placed 5 s
// apart reach back 500,000 s.
constexpr int kPolozek = 100000;
// Each kind of timing is run kBehu + 2 = 7 times and its median is kept.
constexpr int kBehu = 5;

// Seven code and message pairs, picked by i % 7, so each pair recurs evenly across the rows.
const char* const kStavy[][2] = {
    {"0000", "Přijato ke zpracování"}, {"0010", "Čeká na tisk"}, {"0100", "Zkonvertováno, sken k dispozici"},
    {"0091", "Předáno k doručení"},    {"1000", "Doručeno"},     {"8000", "Vráceno odesílateli"},
    {"9999", "Chyba zpracování"}};

void naplnit(TDbConnection& c)
{
    // Replaces the fee types with two rows; every item below stores type 104, so each item has a
    // matching row here.
    c.Exec(QStringLiteral(
        "DELETE FROM typvyplatneho; INSERT INTO typvyplatneho (typ,popis,popis_zkrac,druh_zasilky,sluzby) "
        "VALUES (104,'Doporučené psaní s dodejkou','Dodejka',4,''), (101,'Obyčejné psaní','Obyč.',0,'')"));
    TDbTransaction tr(c);
    // Prepared once and rebound for each row; the last five values are literals shared by all
    // items.
    TDbStatement st(
        c, QStringLiteral(
               "INSERT INTO kvarn_zasilky (xmlsoubor, dmID, adr_carovy_kod, podaci_kod, pocet_listu, "
               "pocet_stran, odeslano, zmeneno, status_code, status_message, cena_postovne, cena_sluzby, "
               "typ_archivace, typvyplatneho, druh_zasilky, sluzba_apost, kodzak, uzivatel) VALUES "
               "(?, ?, ?, ?, ?, ?, DATETIME('now', ?), DATETIME('now', ?), ?, ?, ?, ?, ?, 104, 4, '', "
               "'102030', 'demo')"));
    for (int i = 0; i < kPolozek; ++i) {
        // Spread over the last six days, so the default period holds them all.
        const QString kdy = QStringLiteral("-%1 seconds").arg(qint64(i) * 5);
        const auto& s = kStavy[i % 7];
        // Reset before rebinding, so the prepared statement can run again for the next row.
        st.Reset();
        // The values vary with i; for example, i = 7 gives 8 sheets, 8 pages, postage 19 + 1.5 x 8
        // = 31.0, service price 0 (7 % 3 is nonzero) and archive type 1.
        st.Bind(1, QStringLiteral("%1abcdef.xml").arg(240513000000LL + i))
            .Bind(2, QStringLiteral("DM%1").arg(i, 8, 10, QLatin1Char('0')))
            .Bind(3, QStringLiteral("BC%1").arg(i))
            .Bind(4, QStringLiteral("RR%1CZ").arg(i, 9, 10, QLatin1Char('0')))
            .Bind(5, 1 + i % 8)
            .Bind(6, 1 + i % 15)
            .Bind(7, kdy)
            .Bind(8, kdy)
            .Bind(9, QString::fromLatin1(s[0]))
            .Bind(10, QString::fromUtf8(s[1]))
            .Bind(11, 19.0 + 1.5 * (1 + i % 8))
            .Bind(12, i % 3 ? 0.0 : 12.5)
            .Bind(13, i % 6);
        st.Execute();
    }
    // A single commit for the 100,000 inserts, so they are not written row by row.
    tr.Commit();
}

// Records whether the widget it is installed on has received a paint event since installation.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        // Passes every event on unfiltered, so the viewport still paints.
        return QObject::eventFilter(o, e);
    }
};

double prehledBeh(TKVARNPrehled& v)
{
    // Empties the model and lets pending events run, so each round starts from an empty view
    // instead of reusing the previous round's rows.
    v.Model()->Vyprazdni();
    QCoreApplication::processEvents();
    PaintWatch w;
    // Installed after that flush, so a paint of the emptied view cannot end the wait early.
    v.Strom()->viewport()->installEventFilter(&w);
    QElapsedTimer t;
    t.start();
    // The timed span covers the query, the model load and the first painted frame.
    v.ZobrazPrehled();
    // Asks for a repaint, so a paint event follows the load even if the model change schedules
    // none.
    v.Strom()->viewport()->update();
    // Spins the event loop in 5 ms slices until the viewport has painted; there is no time limit.
    while (!w.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    v.Strom()->viewport()->removeEventFilter(&w);
    // A round whose view holds anything other than 100,000 rows, or whose first row has an empty
    // second column, ends the program with code 1, so a partial load cannot pass as a fast one.
    if (v.Model()->rowCount() != kPolozek || v.Model()->index(0, 1).data().toString().isEmpty()) {
        std::fprintf(stderr, "conversion_overview_open_100k: the overview shows %d rows\n",
                     v.Model()->rowCount());
        std::exit(1);
    }
    return ms;
}

double dotazBeh(TDbConnection& c)
{
    // A seven-day period up to today, which covers every filled row.
    kres::kvarn::TKVARNPrehledFiltr f;
    f.od = QDate::currentDate().addDays(-7);
    f.po = QDate::currentDate();
    QString sql;
    QVariantList params;
    // Fills sql and params from the filter; the parameters are bound below by position, starting
    // at 1.
    kres::kvarn::SestavDotaz(f, sql, params);
    QElapsedTimer t;
    // Preparing the statement falls inside the timed span.
    t.start();
    TDbStatement st(c, sql);
    for (int i = 0; i < params.size(); ++i)
        st.Bind(i + 1, params.at(i));
    qint64 znaku = 0;
    int n = 0;
    // Every column of every row is read as text and its length summed, so the reference pays for
    // converting all the data, not only for stepping through it.
    while (st.Step()) {
        for (int k = 0; k < st.ColumnCount(); ++k)
            znaku += st.Text(k).size();
        ++n;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The character total is checked too, so rows that come back empty fail the round.
    if (n != kPolozek || znaku == 0) {
        std::fprintf(stderr, "conversion_overview_open_100k: the query read %d rows\n", n);
        std::exit(1);
    }
    return ms;
}

// The model alone, for the diagnostic line: where the time goes.
double modelBeh(TDbConnection& c)
{
    kres::kvarn::TKVARNPrehledFiltr f;
    f.od = QDate::currentDate().addDays(-7);
    f.po = QDate::currentDate();
    kres::kvarn::TKVARNPrehledModel m;
    QElapsedTimer t;
    t.start();
    // Only the load is timed; building the model comes before the timer and destroying it comes
    // after the return value is taken.
    m.Nacti(c, f);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform only when none is set, so the view can be shown without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString build = kres::bench::BuildDir(app.arguments());
    // Temporary folder under the build directory, removed together with dir when main returns.
    QTemporaryDir dir(build + QStringLiteral("/bench-conversion-XXXXXX"));
    const QString appDir = dir.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(appDir);
    if (!QFile::copy(build + QStringLiteral("/testdata/db/Kresvolin_1_90.sdb"),
                     appDir + QStringLiteral("Kresvolin.sdb"))) {
        std::fprintf(stderr, "bench_conversion: database layout missing in %s\n", qPrintable(build));
        return 1;
    }
    // Makes the copy readable and writable by its owner, since rows are inserted into it.
    QFile::setPermissions(appDir + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);
    TPlatformFolders f;
    f.appDir = appDir;
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = dir.filePath(QStringLiteral("roaming")) + u'/';
    f.localAppData = dir.filePath(QStringLiteral("local")) + u'/';
    f.commonAppData = dir.filePath(QStringLiteral("common")) + u'/';
    TDatModule dm(f);
    SetLogsFolder(dm.LogsDir());
    InitLogging();
    TSqlDataModule sql(dm);
    naplnit(sql.FDCon());
    // Folds the write-ahead log into the database file after the bulk insert, so the timed reads
    // do not start with a large log.
    sql.FDCon().Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));

    // Shown at 1200 x 700 and given one pass of events before measuring, so no round pays for the
    // first show.
    TKVARNPrehled v(dm, sql, nullptr);
    v.resize(1200, 700);
    v.show();
    QCoreApplication::processEvents();
    std::vector<double> nase, ref, model;
    // Even rounds run the view first and odd rounds run the query first, so order effects and load
    // drift weigh on both.
    for (int i = 0; i < kBehu + 2; ++i) {
        model.push_back(modelBeh(sql.FDCon()));
        if (i % 2 == 0) {
            nase.push_back(prehledBeh(v));
            ref.push_back(dotazBeh(sql.FDCon()));
        } else {
            ref.push_back(dotazBeh(sql.FDCon()));
            nase.push_back(prehledBeh(v));
        }
    }
    // Medians of seven timings each; for example, an overview of 300 ms over a query of 250 ms
    // prints ratio=1.20 against the target of 1.5.
    const double n = kres::bench::Median(nase), r = kres::bench::Median(ref);
    std::fprintf(stderr,
                 "conversion_overview_open_100k: overview %.1f ms (its rows alone %.1f ms), query %.1f ms\n",
                 n, kres::bench::Median(model), r);
    // The only line written to standard output; the breakdown above goes to standard error.
    std::printf("bench conversion_overview_open_100k ratio=%.2f target=1.5\n", n / r);
    std::fflush(stdout);
    return 0;
}
