// Packing into 7z volumes, reading the server's answers, the texts of the
// queue and of the order form, and the order form's file list.
#include "hybrid/Archiv7z.h"
#include "hybrid/FrontaZakazek.h"
#include "hybrid/HybridApi.h"
#include "hybrid/HybridOdpoved.h"
#include "hybrid/SouboryZakazky.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kres::hybrid;
using kres::test::ReadFile;
using kres::test::WriteFile;

namespace {

QByteArray Random(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    // Produces the same bytes for the same seed on every run. fillRange writes n / 4 whole 32-bit
    // words, so every size used here is a multiple of 4. For example, 40000 bytes are 10000 words.
    g.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// Names that break a shell line, a switch parser, a list-file reader or a
// wildcard matcher, and letters outside ASCII.
const QStringList kTezkaJmena = {
    QStringLiteral("-r rozpis 'leden' \"2025\".pdf"),
    QStringLiteral("@seznam.pdf"),
    QStringLiteral("faktura *?.pdf"),
    QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy.pdf"),
    QStringLiteral("$(rm -rf ~); `id`.pdf"),
    // A list file cuts these: they go on the command line.
    QStringLiteral("mezera na konci.pdf "),
    QStringLiteral("dva\nřádky.pdf"),
};

} // namespace

// The seven awkward names carry 40000 to 46000 random bytes each, 301000 bytes in all. Random data
// hardly compresses, so with 110000-byte volumes the archive needs three volumes: two hold 220000
// bytes, which is not enough, and three hold 330000, which is.
TEST(Archiv7z, FilesWithAwkwardNamesComeBackIntactFromTheVolumes)
{
    QTemporaryDir dir;
    // Ends in a slash, so a file name is appended directly and keeps its leading dash, trailing
    // space or newline untouched.
    const QString src = dir.filePath(QStringLiteral("zdroj")) + u'/';
    QStringList paths;
    QMap<QString, QByteArray> obsah;
    for (int i = 0; i < kTezkaJmena.size(); ++i) {
        // The size and seed differ per file, so a swapped or truncated file fails the content
        // check below.
        const QByteArray data = Random(40000 + i * 1000, quint32(i + 1));
        obsah.insert(kTezkaJmena.at(i), data);
        ASSERT_TRUE(WriteFile(src + kTezkaJmena.at(i), data));
        paths << src + kTezkaJmena.at(i);
    }
    // A plain file whose name the wildcard name above would match.
    obsah.insert(QStringLiteral("faktura 12.pdf"), "x");
    ASSERT_TRUE(WriteFile(src + QStringLiteral("faktura 12.pdf"), "x"));

    // The second field is the volume size in bytes. The first field is left empty here and in the
    // other packing tests.
    TArchiv7z archiv({{}, 110000, 4});
    QList<QPair<qint64, qint64>> prubeh;
    const QString vystup = dir.filePath(QStringLiteral("out/zakazka.7z"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    // The callback gets pairs of numbers. The test requires the first number never to decrease and
    // the last pair to have both numbers equal, which means packing ended at its full amount.
    ASSERT_TRUE(archiv.Zabal(vystup, paths, [&](qint64 h, qint64 c) {
        prubeh.append({h, c});
    })) << archiv.Chyba().toStdString();

    // Sorted by name, the three-digit suffixes come out in volume order.
    const QStringList svazky = QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(svazky, (QStringList{"zakazka.7z.001", "zakazka.7z.002", "zakazka.7z.003"}));
    ASSERT_FALSE(prubeh.isEmpty());
    EXPECT_EQ(prubeh.last().first, prubeh.last().second);
    for (int i = 1; i < prubeh.size(); ++i)
        EXPECT_LE(prubeh.at(i - 1).first, prubeh.at(i).first);

    const QString cil = dir.filePath(QStringLiteral("rozbaleno"));
    QProcess p;
    // The archive is extracted with the same program Zabal used. "--" ends switch parsing, so the
    // volume path is never read as a switch. The program finds .002 and .003 by itself from .001.
    p.start(archiv.Program(), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + cil,
                               QStringLiteral("--"), vystup + QStringLiteral(".001")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Every file is looked up directly under the target folder, so the archive must hold bare file
    // names without their source folders.
    const QStringList rozbaleno = QDir(cil).entryList(QDir::Files, QDir::Name);
    // Exactly the seven names come back. The extra "faktura 12.pdf" must be absent, and the names
    // with a trailing space or a newline must not be cut.
    EXPECT_EQ(rozbaleno.size(), kTezkaJmena.size());
    for (const QString& jmeno : kTezkaJmena)
        EXPECT_EQ(ReadFile(cil + u'/' + jmeno), obsah.value(jmeno)) << jmeno.toStdString();
}

TEST(Archiv7z, AnOrderLongerThanACommandLineIsPacked)
{
    // 1,300 paths of 1,700 characters are more than Linux lets a program start with.
    QTemporaryDir dir;
    // Six levels of 240 characters each keep every single component under the usual 255-byte name
    // limit while the full path grows past 1,600 characters.
    QString src = dir.filePath(QStringLiteral("zdroj")) + u'/';
    for (int i = 0; i < 6; ++i)
        src += QString(240, QLatin1Char('a' + i)) + u'/';
    QStringList paths;
    for (int i = 0; i < 1300; ++i) {
        // The index is zero-padded to five digits, for example 42 becomes "00042 ". The name order
        // then follows i, so the last extracted name belongs to file 1299.
        const QString jmeno = QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(240, u'x');
        paths << src + jmeno;
        ASSERT_TRUE(WriteFile(paths.last(), QByteArray::number(i)));
    }
    qint64 delka = 0;
    // The +1 counts one separator per path, as an argument list would need.
    for (const QString& s : paths)
        delka += s.size() + 1;
    // The assertion requires at least 2 MiB, that is 2097152 characters. 1300 paths of about 1,700
    // characters give roughly 2.2 million.
    ASSERT_GT(delka, qint64(2) * 1024 * 1024);

    // With a volume size of 1 GiB everything fits in a single .001 volume, which is the one
    // extracted below.
    TArchiv7z archiv({{}, qint64(1) << 30, 1});
    const QString vystup = dir.filePath(QStringLiteral("out/zakazka.7z"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(archiv.Zabal(vystup, paths)) << archiv.Chyba().toStdString();

    const QString cil = dir.filePath(QStringLiteral("rozbaleno"));
    QProcess p;
    p.start(archiv.Program(), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + cil,
                               QStringLiteral("--"), vystup + QStringLiteral(".001")});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList rozbaleno = QDir(cil).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(rozbaleno.size(), paths.size());
    // The last name in sort order is "01299 x…". Its content was written as
    // QByteArray::number(1299).
    EXPECT_EQ(ReadFile(cil + u'/' + rozbaleno.last()), "1299");
}

TEST(Archiv7z, FailuresNameTheirCause)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a/stejny.pdf"));
    const QString b = dir.filePath(QStringLiteral("b/stejny.pdf"));
    ASSERT_TRUE(WriteFile(a, "a"));
    ASSERT_TRUE(WriteFile(b, "b"));
    // Each case gives the program (empty for the default), the files, and a piece of text that the
    // error returned by Chyba must contain.
    struct Case
    {
        const char* name;
        QString program;
        QStringList files;
        const char* contains;
    };
    const Case cases[] = {
        {"no files", {}, {}, "žádný soubor"},
        {"missing file", {}, {dir.filePath(QStringLiteral("chybi.pdf"))}, "chybi.pdf"},
        {"one name twice", {}, {a, b}, "stejny.pdf"},
        {"no program", dir.filePath(QStringLiteral("neni-7zz")), {a}, "nelze spustit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArchiv7z archiv({c.program, 1 << 20, 4});
        EXPECT_FALSE(archiv.Zabal(dir.filePath(QStringLiteral("x.7z")), c.files));
        EXPECT_TRUE(archiv.Chyba().contains(QString::fromUtf8(c.contains))) << archiv.Chyba().toStdString();
        // A failure is not reported as a stop. Preruseno stays false unless the stop predicate
        // fired.
        EXPECT_FALSE(archiv.Preruseno());
        // Removes any volumes named after "x" that a case left behind, so the next case starts
        // with an empty folder.
        kres::hybrid::SmazSvazky(dir.path(), QStringLiteral("x"));
    }
}

TEST(Archiv7z, StopEndsThePackingAtOnce)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("velky.bin"));
    // 64 MiB of random data at a compression setting of 9 takes far longer than 300 ms to pack, so
    // the stop predicate is sure to fire mid-run.
    ASSERT_TRUE(WriteFile(f, Random(64 << 20, 7)));
    TArchiv7z archiv({{}, 1 << 30, 9});
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(
        archiv.Zabal(dir.filePath(QStringLiteral("x.7z")), {f}, {}, [&] { return t.elapsed() > 300; }));
    EXPECT_TRUE(archiv.Preruseno());
    // The 5-second limit proves the running program was ended, not left to finish its 64 MiB.
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(Archiv7z, ProgressRecordsAreReadAcrossReads)
{
    // This is 7-Zip's console output, where backspaces erase the previous record. The only
    // complete percentage in it is "  3%".
    QByteArray out("  0M Scan\b\b\b\b\b\b\b\b\b\b          \b\b\b\b\b\b\b\b\b\b  3% 2 + a.pdf\b\b\b\b");
    // The buffer is passed by reference. Consumed records are removed and the latest complete
    // percentage is returned.
    EXPECT_EQ(TArchiv7z::PosledniProcenta(out), 3);
    out += " 4";
    // Only " 4" is new, and it could still be the beginning of a larger number. The call returns
    // -1 for "no complete percentage" and keeps the fragment for the next read.
    EXPECT_EQ(TArchiv7z::PosledniProcenta(out), -1); // " 4" may be the start of " 45%"
    // The kept " 4" joins "5%" to make 45%. The record after it, 100%, is the last one, so 100 is
    // returned.
    out += "5% 2 + b.pdf\b\b 100%\r\n";
    EXPECT_EQ(TArchiv7z::PosledniProcenta(out), 100);
    // Every record up to the line end was consumed, so nothing is left over for the next read.
    EXPECT_TRUE(out.isEmpty());
}

TEST(HybridApi, VolumesOfAnOrderAndTheirProgressScale)
{
    QTemporaryDir dir;
    const QString id = QStringLiteral("0b7c2d1e-aaaa-4bbb-8ccc-123456789abc");
    // Only the three files with a numeric volume suffix count as volumes of the id. ".7z.x",
    // ".txt" and the volume of another name are skipped.
    for (const char* n : {".7z.010", ".7z.002", ".7z.001", ".7z.x", ".txt"})
        ASSERT_TRUE(WriteFile(dir.filePath(id + QLatin1String(n)), "x"));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("jina.7z.001")), "x"));
    const QStringList svazky = SvazkyZakazky(dir.path(), id);
    // The list is sorted by name, and the zero-padded suffixes put .001 first and .010 last.
    ASSERT_EQ(svazky.size(), 3);
    EXPECT_TRUE(svazky.at(0).endsWith(QLatin1String(".001")));
    EXPECT_TRUE(svazky.at(2).endsWith(QLatin1String(".010")));
    // An id that is no id never reaches other files.
    EXPECT_EQ(SmazSvazky(dir.path(), QString()), 0);
    EXPECT_EQ(SmazSvazky(dir.path(), QStringLiteral("../") + id), 0);
    // All five files starting with the id are deleted, the non-volume .7z.x and .txt among them.
    // The other order's volume stays.
    EXPECT_EQ(SmazSvazky(dir.path(), id), 5);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("jina.7z.001")});

    const struct
    {
        qint64 value, max, value2, max2;
    } cases[] = {{100, 255, 100, 255}, {300, 600, 1, 2}, {600'000'000, 600'000'000, 35, 35}, {0, 256, 0, 1}};
    for (const auto& c : cases) {
        qint64 v = c.value, m = c.max;
        ZmensiPrubeh(v, m);
        EXPECT_EQ(v, c.value2);
        EXPECT_EQ(m, c.max2);
    }
}

TEST(HybridOdpoved, AnswersAreReadWhateverTheirLayout)
{
    // A 40-character hash, checked after the loop against the compact case.
    const QString hash(40, u'a');
    struct Case
    {
        const char* name;
        QByteArray body;
        bool ok;
        int hodnota;
        const char* popis;
        bool maKod;
    };
    const Case cases[] = {
        {"compact", "<r><hodnota>0</hodnota><popis>OK</popis><hash>" + hash.toLatin1() + "</hash></r>", true,
         0, "OK", false},
        {"indented, other order, unknown element",
         "<?xml version=\"1.0\"?>\n<r>\n  <kodobjednavky> HP1 </kodobjednavky>\n  <jine><a/></jine>\n"
         "  <popis>Přijato</popis>\n  <hodnota> 0 </hodnota>\n</r>\n",
         true, 0, "Přijato", true},
        {"refused", "<r><hodnota>12</hodnota><popis>Svazek je poškozený.</popis></r>", true, 12,
         "Svazek je poškozený.", false},
        {"no hodnota", "<r><popis>x</popis></r>", false, 0, "", false},
        {"hodnota not a number", "<r><hodnota>nula</hodnota></r>", false, 0, "", false},
        {"not XML", "Internal error", false, 0, "", false},
        {"cut off", "<r><hodnota>0</hodnota><popis>O", false, 0, "", false},
        {"empty", "", false, 0, "", false},
        {"hodnota only inside another element", "<r><jine><hodnota>0</hodnota></jine></r>", false, 0, "",
         false},
        {"nested too deep",
         "<r><hodnota>0</hodnota>" + QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100) +
             "</r>",
         false, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = CtiOdpoved(c.body);
        ASSERT_EQ(o.has_value(), c.ok);
        if (!o)
            continue;
        EXPECT_EQ(o->hodnota, c.hodnota);
        EXPECT_EQ(o->popis, QString::fromUtf8(c.popis));
        // maKod is true only when kodobjednavky is present, that is, only in the second case.
        EXPECT_EQ(o->maKod, c.maKod);
    }
    EXPECT_EQ(CtiOdpoved(cases[0].body)->hash, hash);
    EXPECT_EQ(CtiOdpoved(cases[1].body)->kodobjednavky, QStringLiteral("HP1"));
}

TEST(HybridTexty, QueueStatusTexts)
{
    const struct
    {
        qint64 n;
        const char* text;
    } sizes[] = {{0, "0 B"},
                 {9999, "9999 B"},
                 {10000, "9.7 KiB"},
                 {9999999, "9765.6 KiB"},
                 {10000000, "9.5 MiB"},
                 {157286400, "150.0 MiB"},
                 {10000000000LL, "9.3 GiB"},
                 {10000000000000LL, "9.0 TiB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(TFrontaZakazek::VelikostText(s.n), QLatin1String(s.text)) << s.n;

    // One decimal with a dot, in parentheses. A zero total gives an empty text instead of dividing
    // by zero.
    EXPECT_EQ(TFrontaZakazek::ProcentaText(1, 3), QStringLiteral("(33.3%)"));
    EXPECT_EQ(TFrontaZakazek::ProcentaText(5, 0), QString());
    const QString soubor = QStringLiteral("Odesílání souboru (2)");
    // The arguments are the caption, the mode, the total and the amount done: 78643200 is half of
    // 157286400. The output is the amount done, the percentage, and the total.
    EXPECT_EQ(TFrontaZakazek::TextPrubehu(soubor, {}, 157286400, 78643200),
              QStringLiteral("Odesílání souboru (2) 75.0 MiB (50.0%) / 150.0 MiB"));
    // With a zero total the sizes are still shown, but the percentage is left out.
    EXPECT_EQ(TFrontaZakazek::TextPrubehu(soubor, {}, 0, 0),
              QStringLiteral("Odesílání souboru (2) 0 B / 0 B"));
    // In this mode only the percentage follows the caption. 12 of 35 is 34.2857%, which shows as
    // 34.2, cut rather than rounded.
    EXPECT_EQ(TFrontaZakazek::TextPrubehu(kKomprese, kSProcenty, 35, 12),
              QStringLiteral("Komprese dat (34.2%)"));
    EXPECT_EQ(TFrontaZakazek::TextPrubehu(kKomprese, kSProcenty, 0, 0), kKomprese);
    EXPECT_EQ(TFrontaZakazek::TextPrubehu(kPreneseno, kJenPopisek, 10, 5), kPreneseno);

    // Day, month and seconds are zero-padded. The date 30.12.1899 at midnight and an invalid
    // QDateTime both give an empty text.
    EXPECT_EQ(TFrontaZakazek::DatumText(QDateTime(QDate(2025, 3, 4), QTime(7, 5, 9))),
              QStringLiteral("04.03.2025 07:05:09"));
    EXPECT_EQ(TFrontaZakazek::DatumText(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), QString());
    EXPECT_EQ(TFrontaZakazek::DatumText({}), QString());
}

TEST(HybridTexty, OrderFormTexts)
{
    const QLocale cs(QLocale::Czech);
    const struct
    {
        qint64 n;
        const char* text;
    } sizes[] = {{0, "0 bytes"},          {999, "999 bytes"},          {1000, "1,00 KB"},
                 {123456, "123,46 KB"},   {1000000, "1,00 MB"},        {999999999, "1000,00 MB"},
                 {2500000000, "2,50 GB"}, {1000000000000LL, "1,00 TB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(TSouboryZakazky::VelikostText(s.n, cs), QString::fromUtf8(s.text)) << s.n;
    // In the C locale the same value gets a dot as its decimal mark.
    EXPECT_EQ(TSouboryZakazky::VelikostText(1500, QLocale::c()), QStringLiteral("1.50 KB"));

    EXPECT_EQ(TSouboryZakazky::CisloText(0), QStringLiteral("0"));
    // Thousands are grouped with spaces whatever the locale, and a minus sign stays in front.
    EXPECT_EQ(TSouboryZakazky::CisloText(1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(TSouboryZakazky::CisloText(-1), QStringLiteral("-1"));
    EXPECT_EQ(TSouboryZakazky::CisloText(-123456), QStringLiteral("-123 456"));

    // 36 characters, lower case and no braces, the same form as the id used in the HybridApi test.
    const QString id = TSouboryZakazky::NoveId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    EXPECT_FALSE(id.contains(u'{'));
    // The file id is the hex MD5 of the file name's UTF-8 bytes.
    EXPECT_EQ(TSouboryZakazky::IdSouboru(QStringLiteral("Žádost.pdf")),
              QString::fromLatin1(
                  QCryptographicHash::hash(QStringLiteral("Žádost.pdf").toUtf8(), QCryptographicHash::Md5)
                      .toHex()));
}

TEST(SouboryZakazky, RepeatedFilesAreMarkedAndLeftOut)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("dopis.pdf"));
    const QString aZaloha = dir.filePath(QStringLiteral("dopis.pdf.bak"));
    const QString b = dir.filePath(QStringLiteral("B/priloha.pdf"));
    ASSERT_TRUE(WriteFile(a, QByteArray(1500, 'a')));
    ASSERT_TRUE(WriteFile(aZaloha, QByteArray(10, 'z')));
    ASSERT_TRUE(WriteFile(b, QByteArray(20, 'b')));

    TSouboryZakazky m;
    // The rows become aZaloha, a, b, a. The folder adds no row, and the count returned is the
    // number of rows added.
    EXPECT_EQ(m.Pridej({aZaloha, a, dir.path(), b, a}), 4); // the folder is skipped
    ASSERT_EQ(m.Pocet(), 4);
    // Only the same file repeats; a longer name that starts alike is another file.
    EXPECT_FALSE(m.Soubor(0).cDuplicates);
    // Of the two rows for the same file, the earlier one (row 1) is marked as a repeat and the
    // later one (row 3) is not.
    EXPECT_TRUE(m.Soubor(1).cDuplicates);
    EXPECT_FALSE(m.Soubor(3).cDuplicates);
    EXPECT_EQ(m.data(m.index(1, TSouboryZakazky::sInfo)).toString(), QStringLiteral("Duplicita souboru"));
    // The size column groups digits the same way as CisloText.
    EXPECT_EQ(m.data(m.index(1, TSouboryZakazky::sVelikost)).toString(), QStringLiteral("1 500"));
    // The size counts every row, the marked repeat included: 1500 × 2 + 10 + 20 = 3030.
    EXPECT_EQ(m.FilesSize(), 1500 * 2 + 10 + 20);
    const QList<TSoubory> zakazka = m.Zakazka();
    // Zakazka leaves out the marked row. Rows 0, 2 and 3 remain, so entry 2 is the file added
    // last.
    ASSERT_EQ(zakazka.size(), 3);
    EXPECT_EQ(zakazka.at(2).CelaCesta(), a);
    // The stored path is the native folder path with a trailing separator, and CelaCesta appends
    // the name to it.
    EXPECT_EQ(zakazka.at(0).cPathFileName, QDir::toNativeSeparators(dir.path()) + QDir::separator());

    m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    m.setData(m.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    // Two of the four rows are ticked, so the whole is partially checked.
    EXPECT_EQ(m.StavVse(), Qt::PartiallyChecked);
    m.OdeberZaskrtnute();
    EXPECT_EQ(m.Pocet(), 2);
    // Only b (20 bytes) and the later row of a (1500 bytes) remain: 1520.
    EXPECT_EQ(m.FilesSize(), 1520);

    // Sorting by a column toggles the direction and keeps the ticks with their rows.
    m.setData(m.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    m.sort(TSouboryZakazky::sVelikost, Qt::AscendingOrder);
    // By size, priloha.pdf (20 bytes) comes before dopis.pdf (1500 bytes). The tick set on
    // dopis.pdf moves with it to row 1.
    EXPECT_EQ(m.Soubor(0).cFileName, QStringLiteral("priloha.pdf"));
    EXPECT_FALSE(m.Zaskrtnuto(0));
    EXPECT_TRUE(m.Zaskrtnuto(1));
    m.sort(TSouboryZakazky::sNazev, Qt::DescendingOrder);
    // priloha.pdf sorts after dopis.pdf by name, so it leads a descending name order.
    EXPECT_EQ(m.Soubor(0).cFileName, QStringLiteral("priloha.pdf"));
}
