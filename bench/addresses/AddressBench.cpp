// Address book timings on 100,000 rows, each against the bare database work
// it stands on, measured in one run:
//   import_100k             import with the duplicate check / one prepared insert in one transaction
//   addressbook_open_100k   recipient book shown with its first page / the query reading the rows
#include "addresses/ImportDB.h"
#include "addresses/views/BRELKAdresarAdr.h"
#include "bench/BenchSupport.h"
#include "tests/addresses/AddrTestDb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using kres::test::addr::Params;

// The import file holds kRadku lines, and kDuplicit of them repeat a firm among the kVKnize rows
// already in the book; each import side is timed kBehu times.
constexpr int kRadku = 100000;
constexpr int kVKnize = 20000;  // rows the book holds before the import
constexpr int kDuplicit = 1000; // file lines that match a firm of the book
constexpr int kBehu = 5;

// Word tables from which radek() builds rows; their lengths are 14, 9, 10, 10 and 5.
const char* const kPrijmeni[] = {"Novák",  "Svoboda", "Novotný", "Dvořák",  "Černý", "Procházka", "Kučera",
                                 "Veselý", "Horák",   "Němec",   "Pokorný", "Marek", "Pospíšil",  "Hájek"};
const char* const kJmena[] = {"Jan", "Petr", "Eva", "Jana", "Tomáš", "Lucie", "Martin", "Kateřina", "Pavel"};
const char* const kUlice[] = {"Dlouhá", "Nádražní", "Husova",     "Masarykova", "Palackého",
                              "Školní", "Zahradní", "Sokolovská", "Revoluční",  "U Potoka"};
const char* const kObce[] = {"Praha 1",        "Brno",     "Ostrava",          "Plzeň",
                             "Liberec",        "Olomouc",  "České Budějovice", "Hradec Králové",
                             "Ústí nad Labem", "Pardubice"};
const char* const kFormy[] = {"s.r.o.", "a.s.", "v.o.s.", "spol. s r.o.", "z.s."};

// Picks an entry by index modulo the table size, so any non-negative index is in range: z(kFormy,
// 7) takes 7 % 5 = 2, "v.o.s.".
template <size_t N> QString z(const char* const (&a)[N], int i)
{
    return QString::fromUtf8(a[size_t(i) % N]);
}

// Gives the same nine fields for the same i, in the column order of the INSERT statements. Every
// 17th row is Slovak (Bratislava, 81101, SK). Other rows get postcode 10000 + (i*37) % 80000,
// padded to five digits: i = 3000 gives 10000 + 31000 = 41000. Odd i get the male salutation, and
// the second house number is filled only when i is a multiple of 3.
QStringList radek(int i)
{
    const QString osoba = z(kJmena, i * 7) + QLatin1Char(' ') + z(kPrijmeni, i * 3);
    const QString firma = z(kPrijmeni, i) + QStringLiteral(" %1 ").arg(i) + z(kFormy, i);
    const bool cizi = i % 17 == 0;
    return {i % 2 ? QStringLiteral("Vážený pane") : QStringLiteral("Vážená paní"),
            firma,
            osoba,
            z(kUlice, i * 11),
            QString::number(1 + i % 250),
            i % 3 ? QString() : QString::number(1 + i % 40),
            cizi ? QStringLiteral("Bratislava") : z(kObce, i * 13),
            cizi ? QStringLiteral("81101")
                 : QStringLiteral("%1").arg(10000 + (i * 37) % 80000, 5, 10, QLatin1Char('0')),
            cizi ? QStringLiteral("SK") : QString()};
}

// Inserts rows od through od + pocet - 1 with one prepared statement in one transaction, resetting
// it before each row's nine values are bound.
void naplnKnihu(TDbConnection& c, int od, int pocet)
{
    TDbTransaction tr(c);
    TDbStatement st(
        c, QStringLiteral("INSERT INTO adresati (osloveni, firma, osoba, ulice, cp, co, obec, psc, iso) "
                          "VALUES (?,?,?,?,?,?,?,?,?)"));
    for (int i = od; i < od + pocet; ++i) {
        const QStringList r = radek(i);
        st.Reset();
        for (int k = 0; k < 9; ++k)
            st.Bind(k + 1, r[k]);
        st.Execute();
    }
    tr.Commit();
}

void vytvorDb(const QString& path)
{
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(path);
    // The installation's own database when the build made one.
    const QString inst = kres::test::addr::InstallationDb();
    if (!inst.isEmpty() && QFile::exists(inst))
        QFile::copy(inst, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TDbConnection c;
    c.Open(Params(path));
    c.Exec(QString::fromUtf8(kres::test::addr::kSchema));
    c.Exec(QString::fromUtf8(kres::test::addr::kStaty));
}

// ---------------------------------------------------------------- import

double importBeh(const QString& db, const QString& soubor)
{
    TImportOwner owner;
    TImportParametry p;
    p.soubor = soubor;
    p.tabulka = QStringLiteral("adresati");
    p.db = Params(db);
    // Duplicate checking is on, and the resolver answers every question with AnoVsem, so the
    // import never waits for a user.
    p.duplicita = true;
    owner.SetParametry(p);
    owner.SetResitel([](const TDotazDuplicity&) { return TOdpovedDuplicity::AnoVsem; });
    // The import runs on its own thread; the local loop returns on ThreadFinished, so the timing
    // covers the whole import.
    QEventLoop smycka;
    QObject::connect(&owner, &TImportOwner::ThreadFinished, &smycka, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    owner.Start();
    smycka.exec();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const TImportSouhrn& s = owner.Souhrn();
    // A wrong result ends the program instead of reporting a ratio: every line must be stored, and
    // exactly the kDuplicit repeated firms must be updates.
    if (s.vlozeno + s.aktualizovano != kRadku || s.aktualizovano != kDuplicit) {
        std::fprintf(stderr, "import_100k: unexpected result %d inserted, %d updated\n", s.vlozeno,
                     s.aktualizovano);
        std::exit(1);
    }
    return ms;
}

double vlozeniBeh(const QString& db, const std::vector<QStringList>& rows)
{
    QElapsedTimer t;
    t.start();
    TDbConnection c;
    c.Open(Params(db));
    TDbTransaction tr(c);
    TDbStatement st(
        c, QStringLiteral("INSERT INTO adresati (osloveni, firma, osoba, ulice, cp, co, obec, psc, iso) "
                          "VALUES (?,?,?,?,?,?,?,?,?)"));
    for (const QStringList& r : rows) {
        st.Reset();
        for (int k = 0; k < 9; ++k)
            st.Bind(k + 1, r[k]);
        st.Execute();
    }
    tr.Commit();
    return double(t.nsecsElapsed()) / 1e6;
}

void benchImport(QTemporaryDir& dir)
{
    const QString sablona = dir.filePath(QStringLiteral("sablona.sdb"));
    vytvorDb(sablona);
    {
        TDbConnection c;
        c.Open(Params(sablona));
        naplnKnihu(c, 0, kVKnize);
        // Folds the write-ahead log into the main file, so copying only the .sdb file below
        // carries all 20,000 rows.
        c.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    // The file: new addresses, with every 100th line a firm the book already holds.
    std::vector<QStringList> rows;
    rows.reserve(kRadku);
    QByteArray obsah;
    int dup = 0;
    for (int i = 0; i < kRadku; ++i) {
        QStringList r = radek(kVKnize + i);
        if (i % (kRadku / kDuplicit) == 0 && dup < kDuplicit) {
            int j = dup++ * 5;
            while (radek(j)[1].isEmpty())
                ++j;
            r = radek(j);
            r[6] = QStringLiteral("Nová obec");
        }
        rows.push_back(r);
        QStringList q;
        // Fields holding a semicolon or a double quote are quoted, with inner quotes doubled;
        // lines end in CRLF.
        for (const QString& f : r)
            q << (f.contains(u';') || f.contains(u'"')
                      ? QLatin1Char('"') + QString(f).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                            QLatin1Char('"')
                      : f);
        obsah += q.join(u';').toUtf8() + "\r\n";
    }
    const QString soubor = dir.filePath(QStringLiteral("adresy.csv"));
    {
        QFile f(soubor);
        if (!f.open(QIODevice::WriteOnly) || f.write(obsah) != obsah.size())
            std::exit(1);
    }

    std::vector<double> nase, ref;
    const QString db = dir.filePath(QStringLiteral("beh.sdb"));
    // Five rounds of two runs, each run on a fresh copy of the template with stale -wal and -shm
    // files removed. (i + k) % 2 runs the import first in even rounds and the reference first in
    // odd ones.
    for (int i = 0; i < kBehu; ++i) {
        for (int k = 0; k < 2; ++k) {
            QFile::remove(db);
            QFile::remove(db + QStringLiteral("-wal"));
            QFile::remove(db + QStringLiteral("-shm"));
            QFile::copy(sablona, db);
            if ((i + k) % 2 == 0)
                nase.push_back(importBeh(db, soubor));
            else
                ref.push_back(vlozeniBeh(db, rows));
        }
    }
    // Medians of five runs each (the third sorted value); the printed ratio is import over
    // reference.
    const double n = kres::bench::Median(nase), r = kres::bench::Median(ref);
    std::fprintf(stderr, "import_100k: import %.0f ms, prepared insert %.0f ms\n", n, r);
    std::printf("bench import_100k ratio=%.2f target=3\n", n / r);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- opening the book

class PaintWatch : public QObject
{
public:
    // Records that the watched object got a paint event and passes every event on unchanged.
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(o, e);
    }
};

double otevreniBeh(const QString& db)
{
    TDbConnection c;
    c.Open(Params(db));
    TAddressEnv env;
    env.conn = &c;
    env.workerDb = Params(db);
    // The connection opens before the timer starts, as in dotazBeh, so neither side times
    // connecting; the book's construction is timed.
    QElapsedTimer t;
    t.start();
    double ms = 0;
    {
        TBRELKAdresarAdr book(env);
        book.Inicializace(QStringLiteral("adresati"), QStringLiteral("adresati_id"),
                          QStringLiteral("Adresáti"), QString());
        PaintWatch w;
        book.Seznam()->viewport()->installEventFilter(&w);
        book.show();
        while (!(w.painted && book.Model().rowCount() > 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Taken before the book leaves the block, so its destruction is not timed; the checks
        // below reject a partial list or an empty first row.
        ms = double(t.nsecsElapsed()) / 1e6;
        if (book.Model().rowCount() != kRadku ||
            book.Model().data(book.Model().index(0, TAdresatiModel::sOsoba)).toString().isEmpty()) {
            std::fprintf(stderr, "addressbook_open_100k: the book shows %d rows\n", book.Model().rowCount());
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
    // Prepares inside the timed span and reads every column of every row as text; the summed
    // lengths give the reads a use and expose an empty result.
    TDbStatement st(c, QStringLiteral("SELECT * FROM adresati ORDER BY firma"));
    qint64 znaku = 0;
    int n = 0;
    while (st.Step()) {
        for (int k = 0; k < st.ColumnCount(); ++k)
            znaku += st.Text(k).size();
        ++n;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (n != kRadku || znaku == 0)
        std::exit(1);
    return ms;
}

void benchOtevreni(QTemporaryDir& dir)
{
    const QString db = dir.filePath(QStringLiteral("kniha.sdb"));
    vytvorDb(db);
    {
        TDbConnection c;
        c.Open(Params(db));
        naplnKnihu(c, 0, kRadku);
        c.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    std::vector<double> nase, ref;
    // Seven rounds with alternating order, book first in even rounds and query first in odd ones;
    // each median is the fourth of seven sorted values.
    for (int i = 0; i < kBehu + 2; ++i) {
        if (i % 2 == 0) {
            nase.push_back(otevreniBeh(db));
            ref.push_back(dotazBeh(db));
        } else {
            ref.push_back(dotazBeh(db));
            nase.push_back(otevreniBeh(db));
        }
    }
    const double n = kres::bench::Median(nase), r = kres::bench::Median(ref);
    std::fprintf(stderr, "addressbook_open_100k: book %.1f ms, query %.1f ms\n", n, r);
    std::printf("bench addressbook_open_100k ratio=%.2f target=1.5\n", n / r);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is already set, so the book can show and paint
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    benchImport(dir);
    benchOtevreni(dir);
    return 0;
}
