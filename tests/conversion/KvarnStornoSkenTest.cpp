// Cancelling an item and downloading its scans against the stand-in, on the
// installation database: what the server is told, what the row and the scan
// folder hold afterwards, and the answers that must change nothing.
#include "conversion/KVARNSken.h"
#include "conversion/KVARNStorno.h"
#include "core/Options.h"
#include "server/CommonHttp.h"
#include "tests/conversion/KvarnDb.h"
#include "tests/server/support/StandinProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kres::kvarn;
using kres::test::TStandinProcess;
using kres::test::kvarn::TKvarnInstall;

namespace {

// Each test gets a fresh installation with overview and scan URLs on the server and a scan folder
// inside the installation directory, created and set in the options before any download.
class KvarnStornoSken : public kres::test::StandinTest
{
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 3, 1});
        in = std::make_unique<TKvarnInstall>();
        in->dm->dataNastaveni.Url_kvarn = standin.HttpsBase();
        in->dm->dataNastaveni.Url_kvarn_prehled = QStringLiteral("kvarn/prehled");
        in->dm->dataNastaveni.Url_kvarn_scan = QStringLiteral("kvarn/scan");
        skeny = in->dir.filePath(QStringLiteral("skeny"));
        QDir().mkpath(skeny);
        in->dm->xmloptions().SetKVARNXmlSken(skeny);
    }
    void TearDown() override
    {
        in.reset();
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }
    // An item the server holds at `state` with `files` PDFs, and its local row.
    void Polozka(const QString& dm, const QString& state, int files = 1)
    {
        // Builds the server's file list dopis1.pdf to dopisN.pdf, each with konverze 1.
        QJsonArray soubory;
        for (int i = 1; i <= files; ++i)
            soubory.append(QJsonObject{{"name", QStringLiteral("dopis%1.pdf").arg(i)}, {"konverze", 1}});
        // The server's items are set through its control interface. Its state and the local row's
        // status_code start out equal.
        const QJsonObject item{
            {"kind", "conversion"}, {"id", dm},
            {"user", "demo"},       {"file_name", dm + ".xml"},
            {"barcode", "BC" + dm}, {"posting_number", "RR000000017CZ"},
            {"state", state},       {"data", QJsonObject{{"pocet_listu", "1"}, {"soubory", soubory}}}};
        ASSERT_FALSE(standin.Control(QStringLiteral("items"), {{"items", QJsonArray{item}}}).isEmpty());
        // The local row ties dm.xml to the identifier, with message 'Stav' so tests can see
        // whether the row was touched.
        TDbStatement st(in->Conn(), QStringLiteral("INSERT INTO kvarn_zasilky (xmlsoubor, dmID, status_code, "
                                                   "status_message) VALUES (?, ?, ?, 'Stav')"));
        st.Bind(1, dm + ".xml").Bind(2, dm).Bind(3, state);
        st.Execute();
    }
    QVariantMap Radek(const QString& dm)
    {
        // Reads the row back by identifier, bound as a named parameter.
        return in->Row(
            QStringLiteral("SELECT status_code, status_message FROM kvarn_zasilky WHERE dmID = :d"),
            {{"d", dm}});
    }
    sken::TVysledek Sken(const QString& dm)
    {
        TCommonHttp http;
        // The last argument is an empty QString.
        return sken::StahniSken(http, *in->dm, in->Sql(), in->Conn(), dm, QString());
    }
    // Lists files only, sorted by name, so the list compares in a fixed order.
    QStringList Soubory() const { return QDir(skeny).entryList(QDir::Files, QDir::Name); }
    // Sets a one-shot answer body for the named handler.
    void Odpoved(const char* handler, const QByteArray& body)
    {
        ASSERT_TRUE(
            standin.SetRule(QLatin1String(handler), {{"body", QString::fromUtf8(body)}, {"times", 1}}));
    }

    std::unique_ptr<TKvarnInstall> in;
    QString skeny;
};

} // namespace

TEST_F(KvarnStornoSken, CancellationChangesTheRowOnlyWhenTheServerCancelled)
{
    struct TPripad
    {
        const char* dm;
        const char* stav; // at the server
        bool zruseno;
        const char* text; // StateCaption afterwards
    };
    // The server accepts cancelling in states 0000 and 0010 and refuses it in 0100, whose caption
    // names that state.
    const TPripad pripady[] = {
        {"DM00000001", "0000", true, "Zásilka byla stornována."},
        {"DM00000002", "0010", true, "Zásilka byla stornována."},
        {"DM00000003", "0100", false,
         "Zásilku ve stavu „Zkonvertováno, sken k dispozici“ již nelze stornovat."},
    };
    for (const TPripad& p : pripady)
        Polozka(QLatin1String(p.dm), QLatin1String(p.stav));
    for (const TPripad& p : pripady) {
        SCOPED_TRACE(p.dm);
        // Each case uses a new TKVARNStorno, with State "0" before the call. On success State
        // becomes "1" and the row gets status_code 1010 and "Storno zásilky"; on refusal the row
        // keeps its seeded values.
        TKVARNStorno s;
        s.SetdmID(QLatin1String(p.dm));
        EXPECT_EQ(s.State(), "0");
        EXPECT_EQ(s.Storno(*in->dm, in->Conn()), p.zruseno);
        EXPECT_EQ(s.State(), p.zruseno ? "1" : "0");
        EXPECT_EQ(s.StateCaption(), QString::fromUtf8(p.text));
        const QVariantMap r = Radek(QLatin1String(p.dm));
        EXPECT_EQ(r.value("status_code").toString(),
                  p.zruseno ? QStringLiteral("1010") : QString::fromLatin1(p.stav));
        EXPECT_EQ(r.value("status_message").toString(), p.zruseno ? "Storno zásilky" : "Stav");
    }
    // Request type 9 with credentials A and the identifier as a JSON string.
    const QJsonArray asked = standin.Requests(QStringLiteral("conversion-cancel"));
    // There is one request per case. The first one's data field is the identifier as a JSON object
    // with a single key.
    ASSERT_EQ(asked.size(), 3);
    const QJsonObject f = asked.first().toObject().value("fields").toObject();
    EXPECT_EQ(f.value("type").toString(), "9");
    EXPECT_EQ(f.value("passwd").toString(), "***");
    EXPECT_EQ(f.value("data").toString(), R"({"dmID":"DM00000001"})");
    // The server follows: the cancelled item reports the cancelling state.
    EXPECT_EQ(standin.Control(QStringLiteral("items?kind=conversion&id=DM00000001"))
                  .value("items")
                  .toArray()
                  .first()
                  .toObject()
                  .value("state")
                  .toObject()
                  .value("code")
                  .toString(),
              "1010");
}

TEST_F(KvarnStornoSken, CancellationAnswersAndFailuresAsTheClientReadsThem)
{
    Polozka(QStringLiteral("DM00000001"), QStringLiteral("0000"));
    struct TPripad
    {
        const char* nazev;
        QJsonObject pravidlo;
        bool zruseno;
        const char* text;
    };
    // State 1 sent as a number counts as cancelled, and a string "0" is a refusal carrying the
    // server's text. A non-JSON body and status 500 fail with their own captions.
    const TPripad pripady[] = {
        {"state as a number", {{"body", R"({"datove_zpravy":{"state":1,"text":"Hotovo"}})"}}, true, "Hotovo"},
        {"refused", {{"body", R"({"datove_zpravy":{"state":"0","text":"Nelze"}})"}}, false, "Nelze"},
        {"not JSON", {{"body", "<html/>"}}, false, "Chyba, nepodařilo se načíst odpověď ze serveru."},
        {"server error", {{"status", 500}}, false, "Internal Server Error"},
    };
    for (const TPripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // Every case starts from 0000, so a cancel in an earlier case cannot decide a later one.
        in->Conn().Exec(QStringLiteral("UPDATE kvarn_zasilky SET status_code = '0000'"));
        QJsonObject rule = p.pravidlo;
        rule.insert("times", 1);
        ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-cancel"), rule));
        TKVARNStorno s;
        s.SetdmID(QStringLiteral("DM00000001"));
        EXPECT_EQ(s.Storno(*in->dm, in->Conn()), p.zruseno);
        EXPECT_TRUE(s.StateCaption().contains(QString::fromUtf8(p.text))) << s.StateCaption().toStdString();
        EXPECT_EQ(Radek(QStringLiteral("DM00000001")).value("status_code").toString(),
                  p.zruseno ? "1010" : "0000");
    }
}

TEST_F(KvarnStornoSken, IdentifierWithQuotesIsSentAsOneJsonString)
{
    // The identifier holds a quote and a second "dmID" key. StornoData must escape it, so the
    // parsed object gives back the whole identifier. The server finds no such item and cancels
    // nothing, so the seeded DM00000001 row keeps 0000.
    const QString dm = QStringLiteral(R"(DM1", "dmID": "DM00000001)");
    EXPECT_EQ(QJsonDocument::fromJson(StornoData(dm)).object().value("dmID").toString(), dm);
    Polozka(QStringLiteral("DM00000001"), QStringLiteral("0000"));
    TKVARNStorno s;
    s.SetdmID(dm);
    EXPECT_FALSE(s.Storno(*in->dm, in->Conn()));
    EXPECT_EQ(Radek(QStringLiteral("DM00000001")).value("status_code").toString(), "0000");
}

TEST_F(KvarnStornoSken, TwoScansAreWrittenAndRecordedOnceEach)
{
    // Two files are named after the identifier and their position, DM00000007_1.pdf and
    // DM00000007_2.pdf. The returned paths are full paths in that order.
    Polozka(QStringLiteral("DM00000007"), QStringLiteral("0100"), 2);
    const sken::TVysledek v = Sken(QStringLiteral("DM00000007"));
    ASSERT_TRUE(v.ok) << v.text.toStdString();
    EXPECT_EQ(Soubory(), (QStringList{"DM00000007_1.pdf", "DM00000007_2.pdf"}));
    ASSERT_EQ(v.soubory.size(), 2);
    EXPECT_EQ(v.soubory.first(), QDir(skeny).filePath("DM00000007_1.pdf"));
    QFile first(v.soubory.first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().startsWith("%PDF-"));

    // Rows sorted by file name line up with the files. The stored CRC is the one Crc32Souboru
    // computes over the written file.
    const auto rows = in->Rows(QStringLiteral("SELECT * FROM kvarn_sken ORDER BY soubor_nazev"));
    ASSERT_EQ(rows.size(), 2);
    quint32 crc = 0;
    ASSERT_TRUE(sken::Crc32Souboru(v.soubory.first(), crc));
    EXPECT_EQ(rows[0].value("souborCRC").toLongLong(), qint64(crc));
    EXPECT_EQ(rows[0].value("dmID").toString(), "DM00000007");
    // cesta_adresar keeps a trailing slash, so the TRIM concatenation below yields the full path.
    EXPECT_EQ(rows[0].value("cesta_adresar").toString(), skeny + "/");
    EXPECT_EQ(rows[1].value("poradove_cislo_dolozky").toString(), "00000007/2");
    EXPECT_EQ(rows[1].value("cislo_krabice").toString(), "K-0007");
    EXPECT_FALSE(rows[1].value("datum_konverze").isNull());
    // Where the overview and the detail find the newest scan.
    EXPECT_EQ(in->Row(QStringLiteral("SELECT TRIM(cesta_adresar) || TRIM(soubor_nazev) AS p FROM kvarn_sken "
                                     "WHERE soubor_nazev = 'DM00000007_1.pdf'"))
                  .value("p")
                  .toString(),
              v.soubory.first());

    // The request: credentials B, the office (may be empty) and the identifier.
    const QJsonObject f =
        standin.Requests(QStringLiteral("scan")).first().toObject().value("fields").toObject();
    // The password is masked in the log, and "pobocka" is sent even when empty.
    EXPECT_EQ(f.value("password").toString(), "***");
    EXPECT_EQ(f.value("dmID").toString(), "DM00000007");
    EXPECT_TRUE(f.contains("pobocka"));

    // Downloaded again: the same files, the same two rows.
    ASSERT_TRUE(Sken(QStringLiteral("DM00000007")).ok);
    // A second download of the same item still leaves two rows and two files.
    EXPECT_EQ(in->Pocet("kvarn_sken"), 2);
    EXPECT_EQ(Soubory().size(), 2);
}

TEST_F(KvarnStornoSken, RefusedOrHostileScanAnswersWriteNothing)
{
    Polozka(QStringLiteral("DM00000001"), QStringLiteral("0000"));
    // Builds one file element. Its data defaults to a fixed Base64 text; the "not Base64" case
    // passes "***".
    auto soubor = [](const char* name, const char* data = "JVBERi0xLjQK") {
        return QByteArray("<soubor nazev=\"") + name +
               "\"><poradove_cislo_dolozky>1</poradove_cislo_dolozky><datum_konverze>2024-05-13</"
               "datum_konverze>"
               "<cislo_krabice>K</cislo_krabice><dataSoubor>" +
               data + "</dataSoubor></soubor>";
    };
    // Wraps the given file elements in a document for DM00000001.
    auto dokument = [&](const QByteArray& soubory) {
        return "<skeny><datova_zprava id=\"DM00000001\"><podaci_cislo>RR1</podaci_cislo></datova_zprava>"
               "<soubory>" +
               soubory + "</soubory></skeny>";
    };
    struct TPripad
    {
        const char* nazev;
        QByteArray body; // empty: the server's own answer
        const char* text;
        bool maKod;
    };
    // An empty body lets the server answer for an item in state 0000. maKod is true only where the
    // server's own error comes in. In the parent-folder case a.pdf comes before ../x.pdf, yet
    // a.pdf is not written either.
    const TPripad pripady[] = {
        {"not scanned yet", {}, "Sken zásilky zatím není k dispozici.", true},
        {"error document", "<chyba><popis>Chyba serveru</popis><kod>7</kod></chyba>", "Chyba serveru", true},
        // Found by fuzz_scan: a refusal without its text showed an empty message.
        {"error document without text", "<chyba/>", "Server ohlásil chybu bez popisu.", false},
        {"parent folder", dokument(soubor("a.pdf") + soubor("../x.pdf")),
         "Neplatný název souboru skenu: ../x.pdf", false},
        {"absolute path", dokument(soubor("/etc/x")), "Neplatný název souboru skenu: /etc/x", false},
        {"not Base64", dokument(soubor("a.pdf", "***")), "není platně zakódován", false},
        {"another item", QByteArray(dokument(soubor("a.pdf"))).replace("DM00000001", "DM00000009"),
         "jiné zásilky", false},
        {"no files", dokument(""), "neobsahuje žádný sken", false},
        {"not XML", "<skeny><soubor", "Nepodařilo se načíst XML soubor: ", false},
    };
    for (const TPripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        // Without a body no rule is set, and the server answers on its own.
        if (!p.body.isEmpty())
            Odpoved("scan", p.body);
        const sken::TVysledek v = Sken(QStringLiteral("DM00000001"));
        EXPECT_FALSE(v.ok);
        EXPECT_TRUE(v.text.contains(QString::fromUtf8(p.text))) << v.text.toStdString();
        EXPECT_EQ(v.maKod, p.maKod);
        EXPECT_TRUE(Soubory().isEmpty());
        EXPECT_EQ(in->Pocet("kvarn_sken"), 0);
    }
    // ../x.pdf resolved from the scan folder would land in the installation directory, so it must
    // not exist there.
    EXPECT_FALSE(QFile::exists(in->dir.filePath("x.pdf")));
}

TEST_F(KvarnStornoSken, TransferFailureAndEmptyAnswerFail)
{
    // A 500 answer shows the contact failure, and a body of a single space is not a valid answer
    // either.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("scan"), {{"status", 500}, {"times", 1}}));
    EXPECT_EQ(Sken(QStringLiteral("DM1")).text, "Nepodařilo se kontaktovat server");
    Odpoved("scan", " ");
    EXPECT_FALSE(Sken(QStringLiteral("DM1")).ok);
}

TEST_F(KvarnStornoSken, ImpossibleConversionDateIsStoredAsNoDate)
{
    // This answer has neither the item element nor cislo_krabice and is still accepted. Only the
    // impossible February 30 is stored as NULL; the rest of the row is kept.
    Odpoved("scan",
            "<skeny><soubory><soubor nazev=\"a.pdf\"><poradove_cislo_dolozky>1/1</poradove_cislo_dolozky>"
            "<datum_konverze>2024-02-30</datum_konverze><dataSoubor>JVBERi0xLjQK</dataSoubor></soubor>"
            "</soubory></skeny>");
    ASSERT_TRUE(Sken(QStringLiteral("DM00000001")).ok);
    const QVariantMap r = in->Row(QStringLiteral("SELECT * FROM kvarn_sken"));
    EXPECT_EQ(r.value("poradove_cislo_dolozky").toString(), "1/1");
    EXPECT_TRUE(r.value("datum_konverze").isNull()) << r.value("datum_konverze").toString().toStdString();
}

TEST(KvarnSkenData, ConversionDatesByPositionAndFileCrc)
{
    struct TPripad
    {
        const char* text;
        QDate datum;
    };
    // As the cases show, year, month and day are read from fixed places at the start. Any
    // separator works and a trailing time is ignored, while an impossible date, an empty text or a
    // day-first text gives an invalid QDate.
    const TPripad pripady[] = {
        {"2024-05-13", QDate(2024, 5, 13)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2024-02-30", {}},
        {"2024-13-01", {}},
        {"2024-05-13T10:00:00", QDate(2024, 5, 13)},
        {"", {}},
        {"2024/05/13", QDate(2024, 5, 13)},
        {"13.05.2024", {}},
    };
    for (const TPripad& p : pripady)
        EXPECT_EQ(sken::DatumKonverze(QLatin1String(p.text)), p.datum) << p.text;

    QTemporaryDir dir;
    const QString path = dir.filePath("c.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 9 + 5000 makes 5009 bytes. The expected CRC is fixed for exactly this content.
    f.write(QByteArray(5000, 'x').prepend("123456789")); // more than one block
    f.close();
    quint32 crc = 0;
    ASSERT_TRUE(sken::Crc32Souboru(path, crc));
    EXPECT_EQ(crc, 0x5282D2AFu);
    // A missing file makes Crc32Souboru return false.
    EXPECT_FALSE(sken::Crc32Souboru(dir.filePath("missing"), crc));
}
