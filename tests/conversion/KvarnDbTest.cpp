// Conversion submissions on the installation database: the shipped field
// table against the template, the schema and the table; the document and its
// validation; storing in one transaction; the barcode check; the answer and
// the "99" mark.
#include "tests/conversion/KvarnDb.h"
#include "conversion/KvarnParser.h"
#include "conversion/KvarnZapis.h"
#include "conversion/Podani.h"
#include "conversion/PodaniXml.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

using namespace kres::kvarn;
using kres::test::kvarn::TKvarnInstall;
using kres::test::kvarn::TPdf;

namespace {

class KvarnDb : public ::testing::Test
{
protected:
    TKvarnInstall in;

    // The element names below the document element of `xml`, and the text of each.
    static QList<QPair<QString, QString>> Deti(const QByteArray& xml)
    {
        // Collects (name, text) for each child of the document element. `depth` counts open
        // elements, so depth 2 marks a child of the root. For
        // `<k><a>1</a><soubory><soubor/></soubory></k>` the result is (a,"1"), (soubory,"").
        QList<QPair<QString, QString>> out;
        QXmlStreamReader r(xml);
        int depth = 0;
        while (!r.atEnd()) {
            const auto t = r.readNext();
            // Every start element raises `depth`, because `++depth` is evaluated whenever the
            // token is a start element; the comparison only picks out the level-2 ones.
            if (t == QXmlStreamReader::StartElement && ++depth == 2) {
                const QString name = r.name().toString();
                // `soubory` is recorded with empty text and left open. Its children are then read
                // as deeper elements (depth 3 and more) and skipped. Any other child's whole text,
                // nested elements included, is read at once.
                out << qMakePair(name, name == QLatin1String("soubory")
                                           ? QString()
                                           : r.readElementText(QXmlStreamReader::IncludeChildElements));
                // `readElementText` leaves the reader on the element's end, and the loop never
                // sees that as an EndElement, so the increment is undone here. `soubory` is
                // instead undone by its own EndElement.
                if (name != QLatin1String("soubory"))
                    --depth;
            } else if (t == QXmlStreamReader::EndElement) {
                // This is reached by the ends of `soubory`, of its children and of the document
                // element.
                --depth;
            }
        }
        return out;
    }
    // The line of the first occurrence of `text` in the file (from 1).
    static int Radek(const QString& path, const QByteArray& text)
    {
        // Returns i + 1 so that lines count from 1; text on the third line gives 3. Zero means
        // "not found", which callers reject with a greater-than check.
        const QList<QByteArray> lines = kres::test::ReadFile(path).split('\n');
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(text))
                return i + 1;
        return 0;
    }
};

// The database's clock ("now" in SQL) set by the test, in a time zone of its
// choice: a default file system that is the usual one but for its clock.
class THodinyDb
{
public:
    // Saves the old TZ so it can be restored, and sets the zone before `tzset` so that local-time
    // conversion uses it. The clock is set before registration, so the first reading is already
    // the test's time. A connection only sees this clock if it is opened after construction, as in
    // the sync test where the installation is created after `hodiny`.
    THodinyDb(const char* zona, const QDateTime& utc)
    {
        const char* puvodni = std::getenv("TZ");
        m_zona = puvodni ? QByteArray(puvodni) : QByteArray();
        m_melZonu = puvodni != nullptr;
        setenv("TZ", zona, 1);
        tzset();
        Nastav(utc);
        // A copy of the default VFS: file access stays that of the default, and only the two clock
        // callbacks are replaced. The copy lives in the member `m_vfs`, which stays registered
        // until the destructor.
        m_vfs = *sqlite3_vfs_find(nullptr);
        m_vfs.zName = "kres-test-hodiny";
        m_vfs.xCurrentTime = [](sqlite3_vfs*, double* t) {
            *t = 2440587.5 + double(s_ted.load()) / 86400000.0;
            return SQLITE_OK;
        };
        m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) {
            *t = kJulianEpochaMs + s_ted.load();
            return SQLITE_OK;
        };
        // The second argument 1 makes this VFS the default, so a connection that names no VFS
        // takes its "now" from `s_ted`.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~THodinyDb()
    {
        sqlite3_vfs_unregister(&m_vfs);
        // An unset TZ is restored by `unsetenv`, not by an empty value, because an empty TZ is not
        // the same as none.
        if (m_melZonu)
            setenv("TZ", m_zona.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Takes effect on the next SQL "now", since both callbacks read `s_ted` on every call.
    void Nastav(const QDateTime& utc) { s_ted = utc.toMSecsSinceEpoch(); }

private:
    // Equals 2440587.5 days × 86,400,000 ms, the same epoch the double callback adds.
    static constexpr sqlite3_int64 kJulianEpochaMs = 210866760000000LL; // 1970-01-01 as a Julian day, in ms
    // Static because the callbacks capture nothing: that lets them convert to the plain function
    // pointers `sqlite3_vfs` holds, and this is the only state they can reach. All instances share
    // one clock.
    static inline std::atomic<qint64> s_ted{0};
    sqlite3_vfs m_vfs{};
    QByteArray m_zona;
    // Tells an unset TZ apart from an empty one.
    bool m_melZonu = false;
};

} // namespace

// Prague is UTC+1 in winter and UTC+2 in summer. On 2024-03-31 the change falls at 01:00 UTC, so a
// stamp of 01:30 local (00:30 UTC) is followed 119 minutes later by a local 04:29. That is nearly
// three hours on the wall clock, yet the row must not be due until two real hours have passed.
TEST(KvarnSyncStamp, DueAgainAfterTwoHoursInPragueInWinterSummerAndAcrossTheChange)
{
    // The stamp as the synchronisation writes it, and one a previous version
    // left half an hour earlier: both local time.
    const struct
    {
        const char* obdobi;
        QDateTime zapis; // UTC
        const char* lokalne;
        const char* stary;
    } pripady[] = {
        {"zima", QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC), "2024-01-15 13:00:00",
         "2024-01-15 12:30:00"},
        {"léto", QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC), "2024-07-15 14:00:00",
         "2024-07-15 13:30:00"},
        {"přechod na letní čas", QDateTime(QDate(2024, 3, 31), QTime(0, 30), Qt::UTC), "2024-03-31 01:30:00",
         "2024-03-31 01:00:00"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.obdobi);
        THodinyDb hodiny("Europe/Prague", p.zapis);
        TKvarnInstall in;
        // `nova.xml` starts with no stamp and gets one from the statements below. `stara.xml`
        // already carries a stamp 30 minutes older, so it falls due 30 minutes before `nova.xml`.
        in.Conn().Exec(QStringLiteral("INSERT INTO kvarn_zasilky (xmlsoubor, dmID, status_code, "
                                      "datum_synchronizace) VALUES ('nova.xml', 'DM1', '10', NULL), "
                                      "('stara.xml', 'DM2', '10', '%1')")
                           .arg(QLatin1String(p.stary)));
        TZasilka z;
        z.FType = 2;
        z.FDmID = QStringLiteral("DM1");
        z.FXmlName = QStringLiteral("nova.xml");
        z.FStavKod = QStringLiteral("0010");
        // A submission of type 2 for DM1/nova.xml writes the synchronisation stamp. It is read
        // back as local text from the test clock.
        for (const QString& sql : GenerateInsertStatements(z))
            in.Conn().Exec(sql);
        EXPECT_EQ(in.Zasilka(QStringLiteral("nova.xml")).value("datum_synchronizace").toString(),
                  QLatin1String(p.lokalne));

        const struct
        {
            int minut;
            QStringList due;
        } kroky[] = {{89, {}}, {91, {"stara.xml"}}, {119, {"stara.xml"}}, {121, {"nova.xml", "stara.xml"}}};
        for (const auto& k : kroky) {
            hodiny.Nastav(p.zapis.addSecs(60 * k.minut));
            QList<TSyncTaskData> data;
            // Each returned task's P3 is compared with file names, so the test reads it as the due
            // row's xmlsoubor.
            in.Sql().GetSynchData(in.Conn(), data, 1);
            QStringList due;
            for (const TSyncTaskData& d : data)
                due << d.P3;
            // Sorted because the query's order is not part of what is checked.
            due.sort();
            EXPECT_EQ(due, k.due) << k.minut << " min after the stamp";
        }
    }
}

TEST_F(KvarnDb, ShippedFieldTableFitsTheTemplateTheSchemaAndTheTable)
{
    // All 41 shipped rows must map onto existing columns of `kvarn_zasilky`, so the insert uses 41
    // columns.
    const TFormFields fields = LoadFormFields(in.Conn());
    ASSERT_EQ(fields.size(), 41);
    TVlozeni v;
    QString error;
    ASSERT_TRUE(SestavVlozeni(fields, in.Conn().TableColumns("kvarn_zasilky"), v, error))
        << error.toStdString();
    EXPECT_EQ(v.sloupce.size(), 41);

    QSet<QString> xmlNames;
    for (const TFormField& f : fields)
        if (!f.XmlName.isEmpty())
            xmlNames.insert(f.XmlName);
    QSet<QString> templateNames;
    // The set comparison runs both ways: no template element lacks a field, and no field names an
    // element the template lacks. `soubory` holds the files and is no field.
    for (const auto& [name, text] : Deti(kres::test::ReadFile(KRES_TEMPLATE_DIR "/KVARN.xml")))
        templateNames.insert(name);
    templateNames.remove(QStringLiteral("soubory"));
    EXPECT_EQ(xmlNames, templateNames) << "every element is filled and every value written";

    // A submission the form would make passes the schema as written.
    const TPodani p = in.Podani({in.Pdf("dopis.pdf")});
    const QString target = in.dir.filePath("vystup.xml");
    ASSERT_TRUE(BuildSubmissionXml(p.templatePath, p.fields, p.rows, target));
    const TValidace val = ValidateXmlAgainstXsd(target, p.xsdPath);
    EXPECT_EQ(val.status, svPlatny) << val.message.toStdString();
    EXPECT_TRUE(val.ok);
}

// The stored page count is 4: three pages from the signed file and one, the `TPdf` default, from
// the second.
TEST_F(KvarnDb, SavedSubmissionIsWrittenAndStoredInBothTables)
{
    TPdf signedPdf;
    signedPdf.pages = 3;
    signedPdf.podepsany = true;
    const QString a = in.Pdf("prvni.pdf", signedPdf);
    const QString b = in.Pdf("druhy.pdf");
    TPodani p = in.Podani({a, b});
    // `aKonvStrana` on row 0 shows up as `konverze` 1, in the table and in the element's
    // attribute. `aCBStrana` on row 1 shows up as `typtisku` 1.
    p.rows[0].aKonvStrana = 1;
    p.rows[1].aCBStrana = 1;
    const QString target = in.dir.filePath("moje/podani.xml");
    // The target's folder is created first, since the save writes into it.
    QDir().mkpath(in.dir.filePath("moje"));

    const TZprava z = UlozXmlSoubor(in.Conn(), p, target);
    ASSERT_TRUE(z.ok) << z.text.toStdString();
    EXPECT_EQ(z.text, "XML soubor byl vygenerován");

    const QVariantMap row = in.Zasilka(p.xmlsoubor);
    EXPECT_EQ(row.value("status_code").toString(), "10");
    EXPECT_EQ(row.value("status_message").toString(), "Uložen XML soubor. Čekání na stav.");
    EXPECT_EQ(row.value("typ_zalozeni").toInt(), 1);
    EXPECT_EQ(row.value("adrosoba").toString(), "Jan Novák & syn <s.r.o.>");
    EXPECT_EQ(row.value("adr_carovy_kod").toString(), "BC123456");
    EXPECT_EQ(row.value("obalka_c4").toInt(), 1);
    EXPECT_EQ(row.value("typ_archivace").toInt(), 1);
    EXPECT_EQ(row.value("typvyplatneho").toInt(), 104);
    EXPECT_EQ(row.value("adriso").toString(), "CZ");
    EXPECT_EQ(row.value("kodzak").toString(), "102030");
    EXPECT_EQ(row.value("uzivatel").toString(), "demo");
    EXPECT_EQ(row.value("pocet_stran").toInt(), 4);
    // `dmID` stays null until an answer from the server is stored.
    EXPECT_TRUE(row.value("dmID").isNull());

    const auto files =
        in.Rows("SELECT * FROM kvarn_soubory WHERE xmlsoubor = :x ORDER BY poradi", {{"x", p.xmlsoubor}});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].value("soubor").toString(), "prvni.pdf");
    EXPECT_EQ(files[0].value("cesta").toString(), a);
    EXPECT_EQ(files[0].value("pocet_stran").toInt(), 3);
    EXPECT_EQ(files[0].value("konverze").toInt(), 1);
    EXPECT_EQ(files[0].value("typtisku").toInt(), 0);
    EXPECT_EQ(files[1].value("poradi").toInt(), 1);
    EXPECT_EQ(files[1].value("typtisku").toInt(), 1);
    // `velikost` is the file's size on disk in bytes.
    EXPECT_EQ(files[1].value("velikost").toLongLong(), QFileInfo(b).size());
    EXPECT_EQ(files[1].value("kodzak").toString(), "102030");

    // The document carries the values and each file whole, Base64 without line breaks.
    const QByteArray xml = kres::test::ReadFile(target);
    QXmlStreamReader r(xml);
    QList<QByteArray> data;
    QStringList names;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == QLatin1String("soubor"))
            names << r.attributes().value("name").toString() + "/" +
                         r.attributes().value("konverze").toString();
        if (r.name() == QLatin1String("dataSoubor"))
            data << r.readElementText().toLatin1();
    }
    EXPECT_FALSE(r.hasError());
    EXPECT_EQ(names, (QStringList{"prvni.pdf/1", "druhy.pdf/0"}));
    ASSERT_EQ(data.size(), 2);
    // Each file is embedded as one unbroken Base64 line. Decoding it must give back the file byte
    // for byte.
    EXPECT_FALSE(data[0].contains('\n') || data[0].contains('\r'));
    EXPECT_EQ(QByteArray::fromBase64(data[0]), kres::test::ReadFile(a));
    EXPECT_EQ(QByteArray::fromBase64(data[1]), kres::test::ReadFile(b));
    // The table keeps the recipient text as typed, while the document escapes &, < and >.
    EXPECT_TRUE(xml.contains("<adr_osoba>Jan Novák &amp; syn &lt;s.r.o.&gt;</adr_osoba>"));
    EXPECT_TRUE(xml.contains(("<xmlsoubor>" + p.xmlsoubor + "</xmlsoubor>").toUtf8()));
}

TEST_F(KvarnDb, DocumentBreakingTheSchemaIsRefusedWithLineAndColumnAndNothingStored)
{
    struct Case
    {
        const char* input;
        const char* value;
        const char* element;
    };
    // Three cases. A postal code with a letter fails the schema. An empty barcode is no schema
    // fault, so it is saved and leaves the one row counted afterwards. A null `value` means 101
    // characters of x, too long for `adr_osoba`.
    for (const Case& c : {Case{"edtOdsPsc", "60A00", "<ods_psc>"}, Case{"edtAdrCarKod", "", nullptr},
                          Case{"edtAdrOsoba", nullptr, "<adr_osoba>"}}) {
        QString value = c.value ? QString::fromUtf8(c.value) : QString(101, u'x');
        const TPodani p = in.Podani({in.Pdf("dopis.pdf")}, {{QString::fromUtf8(c.input), value}});
        const QString target = in.dir.filePath(QStringLiteral("spatny_%1.xml").arg(c.input));
        const TZprava z = UlozXmlSoubor(in.Conn(), p, target);
        if (!c.element) {
            EXPECT_TRUE(z.ok) << "an empty barcode is no schema fault";
            continue;
        }
        EXPECT_FALSE(z.ok) << c.input;
        // The element's line in the written file must be the one the message names; greater than 2
        // means it was found below the declaration and root lines.
        const int line = Radek(target, c.element);
        ASSERT_GT(line, 2);
        static const QRegularExpression re(
            QStringLiteral("^Neprošlo XSD validací: (.+) \\(řádek (\\d+), sloupec (\\d+)\\)\r\n(.*)$"));
        const auto m = re.match(z.text);
        ASSERT_TRUE(m.hasMatch()) << z.text.toStdString();
        EXPECT_EQ(m.captured(2).toInt(), line);
        EXPECT_GT(m.captured(3).toInt(), 0);
        EXPECT_TRUE(m.captured(4).startsWith(QLatin1String(c.element))) << m.captured(4).toStdString();
        // A refused document is not deleted, and no row is stored under its key.
        EXPECT_TRUE(QFile::exists(target)) << "the user's file stays";
        EXPECT_TRUE(in.Zasilka(p.xmlsoubor).isEmpty());
    }
    EXPECT_EQ(in.Pocet("kvarn_zasilky"), 1);
    EXPECT_EQ(in.Pocet("kvarn_soubory"), 1);

    // A document that is not well formed is a parse error with its place.
    const QString broken = in.dir.filePath("rozbity.xml");
    kres::test::WriteFile(broken, "<?xml version=\"1.0\"?>\n<kvarn verze=\"1\">\n  <xmlsoubor>a</kodzak>\n");
    const TValidace v = ValidateXmlAgainstXsd(broken, KRES_TEMPLATE_DIR "/KVARN.xsd");
    EXPECT_EQ(v.status, svNeplatny);
    EXPECT_EQ(v.line, 3);
    EXPECT_TRUE(v.message.startsWith(QStringLiteral("Chyba při parsování: "))) << v.message.toStdString();
    EXPECT_TRUE(v.message.contains(QStringLiteral("(řádek 3, sloupec ")));
    EXPECT_TRUE(v.message.endsWith(QStringLiteral("\r\n<xmlsoubor>a</kodzak>")));

    // A schema that cannot be read never lets a document through.
    const TValidace missing = ValidateXmlAgainstXsd(broken, in.dir.filePath("chybi.xsd"));
    EXPECT_EQ(missing.status, svNeplatny);
    EXPECT_FALSE(missing.ok);
}

// The size limit is inclusive: exactly `kMaxVelikostXml` bytes passes, and one byte more is
// refused.
TEST_F(KvarnDb, DocumentSizeIsCheckedAtTheByte)
{
    const QString exact = in.dir.filePath("presne.xml");
    {
        QFile f(exact);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxVelikostXml));
    }
    EXPECT_FALSE(XmlPrilisVelky(exact));
    QFile(exact).resize(kMaxVelikostXml + 1);
    EXPECT_TRUE(XmlPrilisVelky(exact));

    // Through the save: a document of exactly 20 MB passes the size check
    // (and then fails the schema on its long fields), one byte more does not.
    const QString pdf = in.Pdf("dopis.pdf");
    const QString target = in.dir.filePath("velky.xml");
    // The text is spread over many fields: an XML reader that grows a text node in small steps copies
    // a single 20 MB node over and over (hundreds of seconds under the address sanitizer).
    const QStringList pole = {"edtOdsFirma",    "edtOdsOsoba",    "edtOdsUlice",    "edtOdsObec",
                              "edtOdsCastObce", "edtOdsDopln1",   "edtOdsDopln2",   "edtOdsDopln3",
                              "edtAdrFirma",    "edtAdrUlice",    "edtAdrCastObce", "edtAdrObec",
                              "edtOznaceniPS1", "edtOznaceniPS2", "edtOznaceniPS3"};
    // Spreads `navic` extra x's over the 15 fields, with the remainder on the first. For 31: 31/15
    // = 2 each, plus 31 % 15 = 1 on the first, 31 in all. Each x is one byte in UTF-8, so the file
    // grows by exactly `navic`.
    const auto podani = [&](qint64 navic) {
        QHash<QString, QString> zmeny;
        for (qsizetype i = 0; i < pole.size(); ++i)
            zmeny.insert(pole[i],
                         QString(1000 + navic / pole.size() + (i == 0 ? navic % pole.size() : 0), u'x'));
        return in.Podani({pdf}, zmeny);
    };
    TPodani p = podani(0);
    ASSERT_TRUE(BuildSubmissionXml(p.templatePath, p.fields, p.rows, target));
    // `base` is the document's size with 1000 x's per field. Adding `kMaxVelikostXml - base`
    // reaches the limit exactly.
    const qint64 base = QFileInfo(target).size();
    for (const qint64 extra : {qint64(0), qint64(1)}) {
        p = podani(kMaxVelikostXml - base + extra);
        const TZprava z = UlozXmlSoubor(in.Conn(), p, target);
        // The file is written either way; only the result tells the two apart. At the limit the
        // long fields fail the schema; one byte over gives the size message.
        EXPECT_EQ(QFileInfo(target).size(), kMaxVelikostXml + extra);
        EXPECT_FALSE(z.ok);
        if (extra == 0)
            EXPECT_TRUE(z.text.startsWith(QStringLiteral("Neprošlo XSD validací")))
                << z.text.left(80).toStdString();
        else
            EXPECT_EQ(z.text, "Byla překročena velikost XML souboru. Maximální velikost je 20 MB.");
    }
    // Neither attempt stores a row.
    EXPECT_EQ(in.Pocet("kvarn_zasilky"), 0);
}

TEST_F(KvarnDb, StoringIsOneTransactionAndRefusesWhatTheTableCannotTake)
{
    const QString pdf = in.Pdf("dopis.pdf");
    struct Case
    {
        const char* name;
        std::function<void(TPodani&)> change;
        const char* logged; // expected in the SQL log
    };
    const Case cases[] = {
        {"a field naming an unknown column",
         [](TPodani& p) { p.fields[5].SqlName = QStringLiteral("adr_neexistuje"); },
         "odkazuje na sloupec „adr_neexistuje“, který tabulka kvarn_zasilky nemá"},
        {"SQL in a column name",
         [](TPodani& p) {
             // A column name carrying SQL is refused as an unknown column, like any other name the
             // table lacks.
             p.fields[5].SqlName = QStringLiteral("adrfirma) VALUES (1); DROP TABLE kvarn_soubory; --");
         },
         "který tabulka kvarn_zasilky nemá"},
        {"text in an integer field",
         [](TPodani& p) {
             for (TFormField& f : p.fields)
                 if (f.FieldName == QLatin1String("typvyplatneho"))
                     f.Value = QStringLiteral("12a");
         },
         "Hodnota „12a“ pole „typvyplatneho“ není celé číslo."},
        {"a file row that cannot be written", [](TPodani& p) { p.rows.append(p.rows.first()); }, "UNIQUE"},
    };
    // A file row that breaks a constraint takes the submission row back with it.
    in.Conn().Exec("CREATE UNIQUE INDEX test_ux ON kvarn_soubory (xmlsoubor, cesta)");
    for (const Case& c : cases) {
        TPodani p = in.Podani({pdf});
        c.change(p);
        QString error;
        EXPECT_FALSE(StoreSubmission(in.Conn(), p.fields, p.rows, p.xmlsoubor, p.kodzak, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(in.Pocet("kvarn_zasilky"), 0) << c.name;
        EXPECT_EQ(in.Pocet("kvarn_soubory"), 0) << c.name;
        EXPECT_TRUE(in.SqlLogLines().join('\n').contains(QString::fromUtf8(c.logged))) << c.name;
    }
    // `kvarn_soubory` still exists after the case with a DROP in the column name.
    EXPECT_TRUE(in.Conn().HasColumn("kvarn_soubory", "xmlsoubor"));

    // The key is the file name: a second row under it is refused and the first stays.
    const TPodani first = in.Podani({pdf});
    ASSERT_TRUE(StoreSubmission(in.Conn(), first.fields, first.rows, first.xmlsoubor, first.kodzak));
    TPodani second = in.Podani({pdf, pdf}, {{"edtAdrObec", "Ostrava"}});
    second.xmlsoubor = first.xmlsoubor;
    for (TFormField& f : second.fields)
        if (f.FieldName == QLatin1String("xmlsoubor"))
            f.Value = first.xmlsoubor;
    // The second submission with the same key is refused as a whole: the first keeps its `adrobec`
    // and its single file row, and none of the second's two file rows remain.
    EXPECT_FALSE(StoreSubmission(in.Conn(), second.fields, second.rows, second.xmlsoubor, second.kodzak));
    EXPECT_EQ(in.Zasilka(first.xmlsoubor).value("adrobec").toString(), "Praha");
    EXPECT_EQ(in.Pocet("kvarn_soubory"), 1);
}

TEST_F(KvarnDb, RecipientBarcodeIsKnownOnceStored)
{
    EXPECT_FALSE(CarovyKodExistuje(in.Conn(), "BC123456"));
    const TPodani p = in.Podani({in.Pdf("dopis.pdf")});
    ASSERT_TRUE(StoreSubmission(in.Conn(), p.fields, p.rows, p.xmlsoubor, p.kodzak));
    // The barcode lookup matches exactly and by case.
    EXPECT_TRUE(CarovyKodExistuje(in.Conn(), "BC123456"));
    EXPECT_FALSE(CarovyKodExistuje(in.Conn(), "bc123456"));
    // The quoted text is matched as a value and finds no row.
    EXPECT_FALSE(CarovyKodExistuje(in.Conn(), "BC123456' OR '1'='1"));
}

TEST_F(KvarnDb, AnswerAndFailureMarkReachOnlyTheirRow)
{
    const QString pdf = in.Pdf("dopis.pdf");
    QStringList keys;
    // The middle key contains a quote. The checks below show that each update and mark changes
    // only the row with its exact key.
    for (const char* k : {"240513080509abcdef.xml", "x' OR '1'='1", "240513080509ghijkl.xml"}) {
        TPodani p = in.Podani({pdf});
        p.xmlsoubor = QString::fromUtf8(k);
        for (TFormField& f : p.fields)
            if (f.FieldName == QLatin1String("xmlsoubor"))
                f.Value = p.xmlsoubor;
        ASSERT_TRUE(StoreSubmission(in.Conn(), p.fields, p.rows, p.xmlsoubor, p.kodzak)) << k;
        keys << p.xmlsoubor;
    }

    struct Case
    {
        int status;
        const char* message;
        const char* stored;
    };
    // For statuses 0 and 3 the stored message is a fixed text; for -5 it is the server's own
    // message. Each call overwrites `keys[0]`, so after the loop it holds status 3.
    for (const Case& c : {Case{0, "Přijato", "Odesláno, čekání na stav zásilky."},
                          Case{-5, "Duplicitní zásilka", "Duplicitní zásilka"},
                          Case{3, "Ve frontě", "Odesláno, čekání na stav zásilky."}}) {
        TXMLResponse r;
        r.rStatus = c.status;
        r.rMessage = QString::fromUtf8(c.message);
        r.rId_post = QStringLiteral("RR000000015CZ");
        r.rIdDm = QStringLiteral("DM00000001");
        r.rDate = QDateTime(QDate(2024, 5, 13), QTime(9, 30, 1));
        r.rXMLFile = keys[0];
        ASSERT_TRUE(StoreSendResult(in.Conn(), r));
        const QVariantMap row = in.Zasilka(keys[0]);
        EXPECT_EQ(row.value("status_code").toString(), QString::number(c.status));
        EXPECT_EQ(row.value("status_message").toString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(row.value("podaci_kod").toString(), "RR000000015CZ");
        EXPECT_EQ(row.value("dmID").toString(), "DM00000001");
        EXPECT_EQ(row.value("odeslano").toString(), "2024-05-13 09:30:01");
    }
    // An answer without a date stores null in `odeslano`; the test expects its status to be stored
    // as 0.
    TXMLResponse bezData;
    bezData.rXMLFile = keys[2];
    ASSERT_TRUE(StoreSendResult(in.Conn(), bezData));
    EXPECT_TRUE(in.Zasilka(keys[2]).value("odeslano").isNull());
    TXMLResponse nikdo;
    nikdo.rXMLFile = QStringLiteral("neni.xml");
    // An answer for a key with no row reports failure.
    EXPECT_FALSE(StoreSendResult(in.Conn(), nikdo));

    // The mark "99" with its fixed message is expected on `keys[1]` only; the other two rows keep
    // their statuses.
    ASSERT_TRUE(OznacNeodeslano(in.Conn(), keys[1]));
    const QVariantMap failed = in.Zasilka(keys[1]);
    EXPECT_EQ(failed.value("status_code").toString(), "99");
    EXPECT_EQ(failed.value("status_message").toString(), "Chyba, nepodařilo se odeslat zásilku.");
    EXPECT_EQ(in.Zasilka(keys[0]).value("status_code").toString(), "3");
    EXPECT_EQ(in.Zasilka(keys[2]).value("status_code").toString(), "0");
}
