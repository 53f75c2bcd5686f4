// Sending conversion submissions to the stand-in: what is stored for every
// outcome (accepted, refused, a dropped or timed-out connection, an error
// status, an unreadable answer), that the temporary document never stays,
// that the server checks the schema too, and the worker around it all.
#include "conversion/KvarnOdeslani.h"
#include "conversion/KvarnZapis.h"
#include "server/CommonHttp.h"
#include "tests/conversion/KvarnDb.h"
#include "tests/server/support/StandinProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kres::kvarn;
using kres::test::TStandinProcess;
using kres::test::kvarn::TKvarnInstall;

namespace {

// Every test starts a fresh installation whose conversion URL is the server's HTTPS base. The
// server's CA bundle and short timeouts are set as defaults for every TCommonHttp.
class KvarnSend : public kres::test::StandinTest
{
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        // These defaults are static on TCommonHttp, so TearDown clears them; otherwise later tests
        // would inherit them.
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 2, 1});
        in = std::make_unique<TKvarnInstall>();
        // Url_kvarn and Url_kvarn_api together give the "/kvarn/api" path that the server records
        // for each send.
        in->dm->dataNastaveni.Url_kvarn = standin.HttpsBase();
        in->dm->dataNastaveni.Url_kvarn_api = QStringLiteral("kvarn/api");
        pdf = in->Pdf(QStringLiteral("dopis.pdf"));
    }
    void TearDown() override
    {
        // The installation is destroyed before the shared defaults are cleared.
        in.reset();
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }

    // Each call uses a fresh TCommonHttp. SendSubmission runs to its end before returning, so the
    // row and the server's log can be read right after.
    TVysledekOdeslani Send(const TPodani& p)
    {
        TCommonHttp http;
        return SendSubmission(*in->dm, in->Conn(), http, p);
    }
    // One submission carrying the single PDF, with optional field overrides keyed by control name.
    TPodani Podani(const QHash<QString, QString>& zmeny = {}) { return in->Podani({pdf}, zmeny, tzOdeslani); }
    // Looks for the generated XML under the data directory by its name. Every test expects it
    // gone, whatever the outcome.
    bool DocumentLeft(const TPodani& p) const
    {
        return QFile::exists(in->dm->DataDir() + u'/' + p.xmlsoubor);
    }
    // Reads the conversion items the server kept, through its control interface rather than
    // through the client.
    QJsonArray Items()
    {
        return standin.Control(QStringLiteral("items?kind=conversion"))
            .value(QStringLiteral("items"))
            .toArray();
    }

    std::unique_ptr<TKvarnInstall> in;
    QString pdf;
};

} // namespace

TEST_F(KvarnSend, AcceptedSubmissionIsStoredHereAndKeptByTheServer)
{
    // Both answer layouts must be read the same way. The barcode carries the layout name so that
    // each item can be found again.
    for (const char* layout : {"indented", "compact"}) {
        ASSERT_FALSE(standin.Control(QStringLiteral("format"), {{"xml", layout}}).isEmpty());
        const TPodani p = Podani({{"edtAdrCarKod", QStringLiteral("BC-%1").arg(layout)}});
        const TVysledekOdeslani v = Send(p);
        ASSERT_EQ(v.krok, koOdeslano) << layout << ": " << v.zprava.text.toStdString();
        EXPECT_TRUE(v.zprava.ok);
        EXPECT_EQ(v.zprava.text, "Zásilka byla odeslána.");
        EXPECT_FALSE(DocumentLeft(p));

        // On success the row stores status_code "0", typ_zalozeni 2 and a sending time.
        const QVariantMap row = in->Zasilka(p.xmlsoubor);
        EXPECT_EQ(row.value("status_code").toString(), "0");
        EXPECT_EQ(row.value("status_message").toString(), "Odesláno, čekání na stav zásilky.");
        EXPECT_EQ(row.value("typ_zalozeni").toInt(), 2);
        EXPECT_FALSE(row.value("odeslano").isNull());

        // The server keeps the item under the identifier the row now carries.
        QJsonObject item;
        // Items are matched by file_name, which is the row's xmlsoubor. dmID and podaci_kod must
        // then equal the server's id and posting_number.
        for (const QJsonValue& i : Items())
            if (i.toObject().value("file_name").toString() == p.xmlsoubor)
                item = i.toObject();
        ASSERT_FALSE(item.isEmpty()) << layout;
        EXPECT_EQ(row.value("dmID").toString(), item.value("id").toString());
        EXPECT_EQ(row.value("podaci_kod").toString(), item.value("posting_number").toString());
        EXPECT_EQ(item.value("barcode").toString(), QStringLiteral("BC-%1").arg(layout));
        EXPECT_EQ(item.value("user").toString(), "demo");
        const QJsonArray files = item.value("data").toObject().value("soubory").toArray();
        ASSERT_EQ(files.size(), 1);
        // The size the server records for the one file must equal the PDF's size on disk.
        EXPECT_EQ(files[0].toObject().value("size").toInteger(), QFileInfo(pdf).size());
    }

    // There is one request per layout and neither is refused. The form fields carry type "7" and
    // the user, the password appears masked in the server's log, and the document goes as the
    // "file" part.
    const QJsonArray requests = standin.Requests(QStringLiteral("conversion-send"));
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonValue& r : requests) {
        const QJsonObject o = r.toObject();
        EXPECT_FALSE(o.contains("refused"));
        EXPECT_EQ(o.value("path").toString(), "/kvarn/api");
        const QJsonObject fields = o.value("fields").toObject();
        EXPECT_EQ(fields.value("type").toString(), "7");
        EXPECT_EQ(fields.value("user").toString(), "demo");
        EXPECT_EQ(fields.value("password").toString(), "***");
        EXPECT_TRUE(o.value("files").toObject().contains("file"));
    }
}

TEST_F(KvarnSend, EveryOutcomeIsStoredAndTheDocumentNeverStays)
{
    // Each case pairs a server rule with the expected step, the code and message stored in the
    // row, and the text shown to the user.
    struct Case
    {
        const char* name;
        QJsonObject rule;
        TKrokOdeslani krok;
        const char* status;
        const char* message;
        const char* shown;
    };
    const char* sent = "Odesláno, čekání na stav zásilky.";
    const char* failed = "Chyba, nepodařilo se odeslat zásilku.";
    // Status 7 with an id still counts as refused while the row keeps the sent message. A dropped
    // connection, status 500 and a delay past the timeouts all store "99". An answer that cannot
    // be read, or that lacks a status, stores "10".
    const Case cases[] = {
        {"refused",
         {{"body", "<dataroot><status>-5</status><message>Duplicitní zásilka</message></dataroot>"}},
         koOdmitnuto,
         "-5",
         "Duplicitní zásilka",
         failed},
        {"other status",
         {{"body", "<dataroot><status>7</status><id>DM9</id></dataroot>"}},
         koOdmitnuto,
         "7",
         sent,
         failed},
        {"dropped connection",
         {{"drop", true}},
         koPrenos,
         "99",
         failed,
         "Chyba, nepodařilo se přenést XML soubor."},
        {"server error",
         {{"status", 500}},
         koPrenos,
         "99",
         failed,
         "Chyba, nepodařilo se přenést XML soubor."},
        {"time-out",
         {{"delay_ms", 6000}},
         koPrenos,
         "99",
         failed,
         "Chyba, nepodařilo se přenést XML soubor."},
        {"cut answer",
         {{"malformed", true}},
         koOdpoved,
         "10",
         "Uložen XML soubor. Čekání na stav.",
         "Chyba, nepodařilo se načíst odpověď ze serveru."},
        {"answer without a status",
         {{"body", "<dataroot><message>OK</message></dataroot>"}},
         koOdpoved,
         "10",
         "Uložen XML soubor. Čekání na stav.",
         "Chyba, nepodařilo se načíst odpověď ze serveru."},
    };
    for (const Case& c : cases) {
        // "times" 1 limits the rule to the next request, so it cannot reach the next case.
        QJsonObject rule = c.rule;
        rule.insert("times", 1);
        ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-send"), rule)) << c.name;
        const TPodani p = Podani();
        const TVysledekOdeslani v = Send(p);
        EXPECT_EQ(v.krok, c.krok) << c.name << ": " << v.zprava.text.toStdString();
        EXPECT_FALSE(v.zprava.ok) << c.name;
        EXPECT_EQ(v.zprava.text, QString::fromUtf8(c.shown)) << c.name;
        const QVariantMap row = in->Zasilka(p.xmlsoubor);
        EXPECT_EQ(row.value("status_code").toString(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(row.value("status_message").toString(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(DocumentLeft(p)) << c.name;
    }
    // Each send made one row; none of them was taken for a success.
    EXPECT_EQ(in->Pocet("kvarn_zasilky"), int(std::size(cases)));
    EXPECT_EQ(in->Row("SELECT count(*) AS n FROM kvarn_zasilky WHERE status_code = '0'").value("n").toInt(),
              0);
}

TEST_F(KvarnSend, NothingIsSentOrStoredWhenTheDocumentBreaksTheSchema)
{
    // A postcode holding a letter fails the local XSD check at ods_psc. The message names the
    // element and a line, no row is stored, the server sees no request, and the XML is still
    // removed.
    const TPodani p = Podani({{"edtOdsPsc", "60A00"}});
    const TVysledekOdeslani v = Send(p);
    EXPECT_EQ(v.krok, koValidace);
    EXPECT_TRUE(v.zprava.text.startsWith(
        QStringLiteral("Nepodařila se validace XML dokumentu.: Neprošlo XSD validací: Element 'ods_psc'")))
        << v.zprava.text.toStdString();
    EXPECT_TRUE(v.zprava.text.contains(QStringLiteral("(řádek ")));
    EXPECT_FALSE(DocumentLeft(p));
    EXPECT_EQ(in->Pocet("kvarn_zasilky"), 0);
    EXPECT_EQ(standin.Requests(QStringLiteral("conversion-send")).size(), 0);

    // Without a validator the document goes on unchecked, and the server's own check stops it.
    TPodani unchecked = p;
    // A validator that reports svNedostupna lets the send go on. The server then refuses with
    // "-10", the stored message names ods_psc, and the server keeps no item.
    unchecked.validace = [](const QString&) { return TValidace{false, svNedostupna, {}, 0, 0}; };
    const TVysledekOdeslani u = Send(unchecked);
    EXPECT_EQ(u.krok, koOdmitnuto);
    const QString message = in->Zasilka(p.xmlsoubor).value("status_message").toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Dokument neodpovídá schématu: Element 'ods_psc'")))
        << message.toStdString();
    EXPECT_EQ(in->Zasilka(p.xmlsoubor).value("status_code").toString(), "-10");
    EXPECT_TRUE(Items().isEmpty());

    // A valid document without a validator is stored and sent as usual.
    TPodani valid = Podani();
    // The same unavailable validator on a valid document still ends in koOdeslano.
    valid.validace = unchecked.validace;
    EXPECT_EQ(Send(valid).krok, koOdeslano);
}

TEST_F(KvarnSend, ServerRefusesSubmissionsOfAnotherCustomer)
{
    // Customer code 999999 is refused with status "-12", and the server keeps nothing.
    in->dm->dataApl.Kodzak = QStringLiteral("999999");
    const TPodani p = Podani();
    const TVysledekOdeslani v = Send(p);
    EXPECT_EQ(v.krok, koOdmitnuto);
    EXPECT_EQ(in->Zasilka(p.xmlsoubor).value("status_code").toString(), "-12");
    EXPECT_TRUE(Items().isEmpty());

    // A wrong password is refused in the same answer format.
    in->dm->dataApl.Kodzak = QStringLiteral("102030");
    // With the customer code restored and a wrong password, the send is refused and the stored
    // message is the server's text.
    in->dm->dataApl.Passwd = QStringLiteral("spatne");
    const TPodani q = Podani();
    EXPECT_EQ(Send(q).krok, koOdmitnuto);
    EXPECT_EQ(in->Zasilka(q.xmlsoubor).value("status_message").toString(), "Neplatné přihlašovací údaje.");

    // The request carries the credentials as "password"; "passwd" is another endpoint's.
    in->dm->dataApl.Passwd = QStringLiteral("demo");
    const TPodani r = Podani();
    ASSERT_TRUE(BuildSubmissionXml(r.templatePath, r.fields, r.rows, in->dir.filePath("r.xml")));
    TCommonHttp http;
    http.CreateMime();
    http.SetMime(QStringLiteral("type"), QStringLiteral("7"));
    http.SetMime(QStringLiteral("user"), QStringLiteral("demo"));
    http.SetMime(QStringLiteral("passwd"), QStringLiteral("demo"));
    http.SetFileMime(QStringLiteral("file"), in->dir.filePath("r.xml"));
    QByteArray answer;
    ASSERT_TRUE(http.DownloadPage(standin.HttpsBase() + QStringLiteral("kvarn/api"), answer, hmPOST));
    TXMLResponse refused;
    ASSERT_TRUE(ParseSubmissionResponse(answer, r.xmlsoubor, refused));
    EXPECT_LT(refused.rStatus, 0);
    EXPECT_EQ(
        standin.Requests(QStringLiteral("conversion-send")).last().toObject().value("refused").toString(),
        "credentials");
    EXPECT_TRUE(Items().isEmpty());
}

TEST_F(KvarnSend, WorkerReportsOnceAndTakesOneSendAtATime)
{
    // The 800 ms delay keeps the first send running, so a second Odesli is turned down. WaitFor
    // then polls for up to 20000 ms until there is one Odeslano signal and the worker has stopped.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-send"), {{"delay_ms", 800}, {"times", 1}}));
    TKvarnOdeslani owner(*in->dm, in->Sql());
    QSignalSpy spy(&owner, &TKvarnOdeslani::Odeslano);
    const TPodani p = Podani();
    ASSERT_TRUE(owner.Odesli(p));
    EXPECT_FALSE(owner.Odesli(Podani())) << "one send at a time";
    ASSERT_TRUE(kres::test::WaitFor([&] { return spy.size() == 1 && !owner.Running(); }, 20000));
    // The result travels in the signal as a QVariant holding TVysledekOdeslani, and it carries the
    // xmlsoubor of the submission that was sent.
    const auto v = spy.at(0).at(0).value<TVysledekOdeslani>();
    EXPECT_EQ(v.krok, koOdeslano) << v.zprava.text.toStdString();
    EXPECT_EQ(v.xmlsoubor, p.xmlsoubor);
    EXPECT_EQ(in->Zasilka(p.xmlsoubor).value("status_code").toString(), "0");
    EXPECT_EQ(in->Pocet("kvarn_zasilky"), 1);
    EXPECT_FALSE(DocumentLeft(p));
}

TEST_F(KvarnSend, StoppingTheWorkerAbortsTheTransferAndStoresAFailure)
{
    // Only the stop can end this transfer before the wait below gives up.
    TCommonHttp::SetDefaultTimeouts({3, 60, 1});
    // The server holds its answer for 40000 ms, far longer than the 20000 ms wait below.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("conversion-send"), {{"delay_ms", 40000}, {"times", 1}}));
    TKvarnOdeslani owner(*in->dm, in->Sql());
    QSignalSpy spy(&owner, &TKvarnOdeslani::Odeslano);
    const TPodani p = Podani();
    ASSERT_TRUE(owner.Odesli(p));
    // Stop is called only after the server has logged the request, so it hits a transfer already
    // under way.
    ASSERT_TRUE(
        kres::test::WaitFor([&] { return standin.Requests(QStringLiteral("conversion-send")).size() == 1; }));
    owner.Stop();
    ASSERT_TRUE(kres::test::WaitFor([&] { return spy.size() == 1; }, 20000));
    // A stopped transfer is reported and stored like any other transfer failure: koPrenos, "99",
    // and no XML left behind.
    EXPECT_EQ(spy.at(0).at(0).value<TVysledekOdeslani>().krok, koPrenos);
    EXPECT_EQ(in->Zasilka(p.xmlsoubor).value("status_code").toString(), "99");
    EXPECT_FALSE(DocumentLeft(p));
}
