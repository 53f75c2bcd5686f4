// The overview of sent letters on 100,000 items, against the bare database
// work it stands on, measured in one run:
//   overview_open_100k   the grid shown with its first page / the overview query read whole
#include "bench/BenchSupport.h"
#include "letters/PrehledFiltr.h"
#include "letters/PrehledModel.h"
#include "tests/addresses/AddrTestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using kres::test::addr::Params;
using namespace kres::letters;

constexpr int kPolozek = 100000;
constexpr int kBehu = 5;
// User written into every row and passed to the filter condition.
const QString kUzivatel = QStringLiteral("novak");

// Replaces any file at path with a copy of the installation database and fills it; exits with code
// 1 when the copy cannot be made.
void vytvorDb(const QString& path)
{
    QFile::remove(path);
    const QString inst = kres::test::addr::InstallationDb();
    if (inst.isEmpty() || !QFile::copy(inst, path)) {
        std::fprintf(stderr, "overview_open_100k: no installation database at %s\n", qPrintable(inst));
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TDbConnection c;
    c.Open(Params(path));
    // Four fee types; each pair in typy below repeats a type with the druh_zasilky given to it
    // here.
    c.Exec(QStringLiteral("DELETE FROM typvyplatneho; INSERT INTO typvyplatneho "
                          "(typ,popis,popis_zkrac,druh_zasilky,sluzby) VALUES "
                          "(101,'Obyčejné psaní','Obyč.',0,''),(102,'Doporučené psaní','Dop.',1,''),"
                          "(104,'Doporučené psaní s dodejkou','Dodejka',4,''),(201,'Obyčejné psaní do "
                          "zahraničí – EU','Obyč. EU',2,'');"));
    // Chosen by i % 4, so the types repeat every four items.
    static const int typy[][2] = {{101, 0}, {102, 1}, {104, 4}, {201, 2}};
    TDbTransaction tr(c);
    TDbStatement v(
        c, QStringLiteral("INSERT INTO velmora (xmlsoubor,uzivatel,typvyplatneho,druh_zasilky,sluzba_apost,"
                          "plistu,pstran,zpracovani,kodpodzak,podcislo,podaci_posta,id_kosik,datum_podani,"
                          "odeslano,cena_celkem) VALUES (?,?,?,?,'',?,?,?,?,?,'Praha 1',?,?,?,?)"));
    TDbStatement f(
        c, QStringLiteral("INSERT INTO brelk_soubory (soubor,soubor_dodzak,xmlsoubor,poradi,pocet_stran) "
                          "VALUES (?,?,?,0,?)"));
    // Items start on 2024-01-02 at 08:00, 300 s apart; the last, i = 99,999, falls about 347 days
    // later, in mid-December 2024, inside the period Rok asks for.
    const QDateTime zacatek(QDate(2024, 1, 2), QTime(8, 0));
    for (int i = 0; i < kPolozek; ++i) {
        const QString xml = QStringLiteral("%1.xml").arg(i, 8, 10, QLatin1Char('0'));
        const QDateTime kdy = zacatek.addSecs(qint64(i) * 300);
        const auto& t = typy[i % 4];
        v.Reset();
        v.Bind(1, xml).Bind(2, kUzivatel).Bind(3, t[0]).Bind(4, t[1]).Bind(5, 1 + i % 3).Bind(6, 1 + i % 7);
        // Code VM followed by i + 1 in eight digits; i = 99,999 gives VM00100000, the newest item.
        v.Bind(7, i % 23 == 5 ? 46 : 50).Bind(8, QStringLiteral("VM%1").arg(i + 1, 8, 10, QLatin1Char('0')));
        v.Bind(9, QStringLiteral("RR%1CZ").arg(100000000 + i, 9, 10, QLatin1Char('0')));
        // The send time as yyMMddHH plus one digit that changes every eight items; i = 0 gives
        // 24010208 followed by 0.
        v.Bind(10, kdy.toString(QStringLiteral("yyMMddHH")) + QString::number(i / 8 % 10));
        // Send date, send time, and a price from 25.50 to 104.50 following i % 80.
        v.Bind(11, kdy.date()).Bind(12, kdy).Bind(13, QStringLiteral("%1.50").arg(25 + i % 80));
        v.Execute();
        f.Reset();
        // One file row per item, with the same name in both columns and the item's page count.
        f.Bind(1, QStringLiteral("faktura_%1.pdf").arg(i)).Bind(2, QStringLiteral("faktura_%1.pdf").arg(i));
        f.Bind(3, xml).Bind(4, 1 + i % 7);
        f.Execute();
    }
    tr.Commit();
    // Folds the write-ahead log into the file after the bulk load, so the timed reads start from
    // the same state.
    c.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
}

// Condition for 2024-01-01 to 2025-12-31 and kUzivatel, shared by both timed paths so they select
// the same rows.
TPrehledPodminka Rok()
{
    TPrehledFiltr f;
    f.datumOd = QDate(2024, 1, 1);
    f.datumDo = QDate(2025, 12, 31);
    return f.Podminka(kUzivatel);
}

class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(o, e);
    }
};

double prehledBeh(const QString& db)
{
    // Connection opened before the timer starts, so only the model work and the painting are
    // measured.
    TDbConnection c;
    c.Open(Params(db));
    QElapsedTimer t;
    t.start();
    double ms = 0;
    {
        TPrehledModel model(c);
        QTableView grid;
        grid.setModel(&model);
        grid.resize(1200, 700);
        PaintWatch w;
        grid.viewport()->installEventFilter(&w);
        // The load starts before show; the wait below needs both a paint and at least one loaded
        // page.
        model.Nacti(Rok());
        grid.show();
        while (!(w.painted && model.NactenychStranek() > 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ms = double(t.nsecsElapsed()) / 1e6;
        // Newest-first order must put VM00100000 in row 0; a wrong count or a wrong first row ends
        // the program with code 1.
        if (model.rowCount() != kPolozek || model.Radek(0).pKodZasilky != QStringLiteral("VM00100000")) {
            std::fprintf(stderr, "overview_open_100k: the grid shows %d rows, first %s\n", model.rowCount(),
                         qPrintable(model.Radek(0).pKodZasilky));
            std::exit(1);
        }
    }
    return ms;
}

double dotazBeh(const QString& db)
{
    TDbConnection c;
    c.Open(Params(db));
    QElapsedTimer t;
    t.start();
    const TPrehledPodminka p = Rok();
    // Same select, source and condition, ordered newest first by send time.
    TDbStatement st(c, PrehledSelect() + u' ' + PrehledFrom() + u' ' + p.where +
                           QStringLiteral(" ORDER BY velmora.odeslano DESC"));
    // Each parameter is bound under the key the condition gives it.
    for (auto it = p.params.cbegin(); it != p.params.cend(); ++it)
        st.Bind(it.key(), it.value());
    qint64 znaku = 0;
    int n = 0;
    // Every column of every row is read as text, so the reference pays for converting all the
    // data.
    while (st.Step()) {
        for (int k = 0; k < st.ColumnCount(); ++k)
            znaku += st.Text(k).size();
        ++n;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // A wrong row count or no text at all ends the program with code 1, without a message.
    if (n != kPolozek || znaku == 0)
        std::exit(1);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen platform only when none is set, so the grid can be shown without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString db = dir.filePath(QStringLiteral("prehled.sdb"));
    vytvorDb(db);
    std::vector<double> nase, ref;
    // Seven rounds that alternate which path runs first, so drift weighs on both.
    for (int i = 0; i < kBehu + 2; ++i) {
        if (i % 2 == 0) {
            nase.push_back(prehledBeh(db));
            ref.push_back(dotazBeh(db));
        } else {
            ref.push_back(dotazBeh(db));
            nase.push_back(prehledBeh(db));
        }
    }
    const double n = kres::bench::Median(nase), r = kres::bench::Median(ref);
    std::fprintf(stderr, "overview_open_100k: grid %.1f ms, query %.1f ms\n", n, r);
    // Ratio of the medians, the only line on standard output, against the target of 1.5.
    std::printf("bench overview_open_100k ratio=%.2f target=1.5\n", n / r);
    std::fflush(stdout);
    return 0;
}
