// The diagnostic dialog and its upload against the stand-in server.
#include "diagnostics/DiagUpload.h"
#include "diagnostics/views/FrmDiagSend.h"
#include "tests/diagnostics/DiagTestSupport.h"
#include "tests/server/support/ServerFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace kres::diag;
using namespace kres::test;

// A status outside 2xx fails with "Upload selhal (HTTP n): " followed by the raw body. On 2xx,
// only an object whose ok is exactly false fails, and it takes that object's error text. Any other
// ok value, or none, counts as success. uploadId is read from a string or a number (42 gives
// "42"). An empty, array or non-JSON body succeeds with no id.
TEST(DiagUploadAnswer, StatusAndBodyDecideTheResult)
{
    struct Case
    {
        int status;
        QByteArray body;
        bool ok;
        QString id, error;
    } cases[] = {
        {401, "{\"ok\":false,\"error\":\"Neplatné přihlašovací údaje.\"}", false, "",
         "Upload selhal (HTTP 401): {\"ok\":false,\"error\":\"Neplatné přihlašovací údaje.\"}"},
        {500, "", false, "", "Upload selhal (HTTP 500): "},
        {200, "{\"ok\": false, \"error\": \"X\"}", false, "", "X"},
        {200, "{\"uploadId\": \"U\"}", true, "U", ""},
        {201, "{\"ok\": \"ano\", \"uploadId\": 42}", true, "42", ""},
        {200, "{\"ok\": null}", true, "", ""},
        {204, "", true, "", ""},
        {200, "[\"pole\"]", true, "", ""},
        {200, "Děkujeme", true, "", ""},
    };
    for (const Case& c : cases) {
        const TDiagUploadResult r = ReadUploadAnswer(c.status, c.body);
        EXPECT_EQ(r.Ok, c.ok) << c.body.toStdString();
        EXPECT_EQ(r.HttpStatus, c.status);
        EXPECT_EQ(r.UploadId, c.id);
        EXPECT_EQ(r.ErrorMsg, c.error);
        EXPECT_EQ(r.ResponseText, QString::fromUtf8(c.body));
    }
}

class DiagSend : public ServerDbTest
{
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        TDataNastaveni& n = dm().dataNastaveni;
        // The dialog sends to the test server's HTTPS base under the "diagnostika" path.
        n.Url_web = standin.HttpsBase();
        n.Url_diagnostika = QStringLiteral("diagnostika");
        dm().dataApl.User = QStringLiteral("demo");
        dm().dataApl.Passwd = QStringLiteral("demo");
        // Kodzak 12345 becomes the customer id in the package name checked below.
        dm().dataApl.Kodzak = QStringLiteral("12345");
        // Writes a log entry so the logs folder has a recent file to pack.
        dm().Log(QStringLiteral("Spuštění programu"));
        dlg = std::make_unique<TFrmDiagSend>(dm(), *db);
        dlg->SetOutputFolder(out.path());
        // Records the folder instead of opening a file manager.
        dlg->SetFolderOpener([this](const QString& folder) {
            opened << folder;
            return true;
        });
    }
    void TearDown() override
    {
        // The dialog is destroyed before the base teardown takes down the server and the database
        // it uses.
        dlg.reset();
        ServerDbTest::TearDown();
    }

    bool WaitState(TFrmDiagSend::TState s, int ms = 20000)
    {
        return WaitFor([&] { return dlg->State() == s; }, ms);
    }
    void Build()
    {
        dlg->BuildButton()->click();
        // The click moves at once to dsBuilding, and the build ends later, which WaitState polls
        // for.
        EXPECT_EQ(dlg->State(), TFrmDiagSend::dsBuilding);
        ASSERT_TRUE(WaitState(TFrmDiagSend::dsBuilt)) << dlg->StatusLabel()->text().toStdString();
        ASSERT_TRUE(QFileInfo::exists(dlg->ZipPath()));
    }
    // Enabled buttons: build, send, cancel, open folder.
    QString Enabled() const
    {
        // One character per button in the order above, '1' when enabled: "1101" means build, send
        // and open folder are enabled and cancel is not.
        QString s;
        for (QPushButton* b :
             {dlg->BuildButton(), dlg->SendButton(), dlg->CancelButton(), dlg->OpenFolderButton()})
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    }

    QTemporaryDir out;
    std::unique_ptr<TFrmDiagSend> dlg;
    QStringList opened;
};

TEST_F(DiagSend, BuildSendAndPassTheUploadIdOn)
{
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Odeslat diagnostická data"));
    EXPECT_EQ(dlg->StatusLabel()->text(), QStringLiteral("Připraveno."));
    // Before a build, only Build is enabled.
    EXPECT_EQ(Enabled(), QStringLiteral("1000"));
    EXPECT_TRUE(dlg->Range7d()->isChecked());
    EXPECT_TRUE(dlg->LastErrorBox()->isChecked() && dlg->ConfigBox()->isChecked());
    EXPECT_EQ(dlg->SizeLabel()->text(), QStringLiteral("Velikost balíčku: —"));
    EXPECT_TRUE(dlg->UploadIdEdit()->isHidden() && dlg->CopyButton()->isHidden());

    dlg->NoteEdit()->setPlainText(QStringLiteral("Nejde odeslat dávka."));
    Build();
    EXPECT_EQ(dlg->StatusLabel()->text(), QStringLiteral("Balíček je připraven. Můžeš ho odeslat."));
    EXPECT_EQ(dlg->Progress()->value(), 30);
    EXPECT_EQ(Enabled(), QStringLiteral("1101"));
    EXPECT_EQ(dlg->LocationLabel()->text(), QStringLiteral("Umístění: ") + dlg->ZipPath());
    EXPECT_TRUE(dlg->SizeLabel()->text().startsWith(QStringLiteral("Velikost balíčku: 0")));
    EXPECT_TRUE(QFileInfo(dlg->ZipPath()).fileName().startsWith(QStringLiteral("KresvolinDiag_12345__")));
    EXPECT_TRUE(dlg->ZipPath().endsWith(QStringLiteral("_7d.zip")));
    const auto zip = ReadZip(dlg->ZipPath());
    EXPECT_TRUE(zip.contains("context/config_sanitized.json"));
    EXPECT_TRUE(zip.contains("logs/debug.log"));
    EXPECT_TRUE(zip.value("meta.json").contains("\"userNote\": \"Nejde odeslat dávka.\""));
    dlg->OpenFolderButton()->click();
    EXPECT_EQ(opened, QStringList{QFileInfo(dlg->ZipPath()).absolutePath()});

    const QString zipPath = dlg->ZipPath();
    dlg->SendButton()->click();
    EXPECT_EQ(dlg->StatusLabel()->text(), QStringLiteral("Odesílám diagnostiku…"));
    // While sending, only Cancel is enabled.
    EXPECT_EQ(Enabled(), QStringLiteral("0010"));
    ASSERT_TRUE(WaitState(TFrmDiagSend::dsSent)) << dlg->StatusLabel()->text().toStdString();
    EXPECT_EQ(dlg->StatusLabel()->text(), QStringLiteral("Odesláno."));
    EXPECT_EQ(dlg->Progress()->value(), 100);
    EXPECT_TRUE(dlg->UploadId().startsWith(QStringLiteral("DG-")));
    EXPECT_EQ(dlg->UploadIdEdit()->text(), dlg->UploadId());
    EXPECT_FALSE(dlg->UploadIdEdit()->isHidden());
    // After success the package and the configuration copy are gone.
    EXPECT_FALSE(QFileInfo::exists(zipPath));
    EXPECT_FALSE(QFileInfo::exists(dm().LogsDir() + QStringLiteral("config_sanitized.json")));
    // After success nothing can be rebuilt or sent from this dialog.
    EXPECT_EQ(Enabled(), QStringLiteral("0000"));
    EXPECT_EQ(dlg->LocationLabel()->text(), QStringLiteral("Umístění: —"));

    dlg->CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), dlg->UploadId());

    // What the server received: basic credentials, meta as JSON, the ZIP.
    const QJsonObject entry = standin.Requests(QStringLiteral("diagnostics")).at(0).toObject();
    EXPECT_FALSE(entry.contains("refused"));
    EXPECT_EQ(entry["field_types"]["meta"].toString(), QStringLiteral("application/json"));
    EXPECT_EQ(entry["files"]["file"]["content_type"].toString(), QStringLiteral("application/zip"));
    EXPECT_EQ(entry["fields"]["meta"].toString(), dlg->MetaJson());
}

TEST_F(DiagSend, ScreenshotAfterUpload)
{
    dlg->NoteEdit()->setPlainText(QStringLiteral("Od rána nejde odeslat hromadná dávka."));
    Build();
    dlg->SendButton()->click();
    ASSERT_TRUE(WaitState(TFrmDiagSend::dsSent));
    dlg->show();
    QApplication::processEvents();
    EXPECT_TRUE(SaveScreenshot(dlg.get(), QStringLiteral("FrmDiagSend")));
}

TEST_F(DiagSend, RefusalsAndServerAnswersEndInTheirStates)
{
    struct Case
    {
        QString password;
        QJsonObject rule;
        TFrmDiagSend::TState state;
        QString status;
        QString uploadId;
    } cases[] = {
        {"spatne",
         {},
         TFrmDiagSend::dsFailed,
         "Odeslání se nezdařilo: Upload selhal (HTTP 401): {\"error\":\"Neplatné přihlašovací "
         "údaje.\",\"ok\":false}",
         ""},
        {"demo",
         {{"body", "{\"ok\": false, \"error\": \"X\"}"}, {"content_type", "application/json"}},
         TFrmDiagSend::dsFailed,
         "Odeslání se nezdařilo: X",
         ""},
        {"demo",
         {{"body", "{\"uploadId\": \"U\"}"}, {"content_type", "application/json"}},
         TFrmDiagSend::dsSent,
         "Odesláno.",
         "U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        if (!c.rule.isEmpty()) {
            ASSERT_TRUE(standin.SetRule(QStringLiteral("diagnostics"), c.rule));
        }
        dm().dataApl.Passwd = c.password;
        // Each row builds a new package before sending.
        Build();
        dlg->SendButton()->click();
        // Waits for any state other than sending, so both failure and success end the wait.
        ASSERT_TRUE(WaitFor([&] { return dlg->State() != TFrmDiagSend::dsSending; }, 20000));
        EXPECT_EQ(dlg->State(), c.state);
        EXPECT_EQ(dlg->StatusLabel()->text(), c.status) << dlg->StatusLabel()->text().toStdString();
        EXPECT_EQ(dlg->UploadIdEdit()->isHidden(), c.state != TFrmDiagSend::dsSent);
        if (c.state == TFrmDiagSend::dsFailed) {
            // On failure the dialog returns to its built state: the package is kept, Build and
            // Send are enabled again, and progress is back at 0.
            EXPECT_TRUE(QFileInfo::exists(dlg->ZipPath())) << "kept for another try";
            EXPECT_EQ(Enabled(), QStringLiteral("1101"));
            EXPECT_EQ(dlg->Progress()->value(), 0);
            EXPECT_EQ(dlg->LocationLabel()->text(), QStringLiteral("Umístění: ") + dlg->ZipPath());
        } else {
            EXPECT_EQ(dlg->UploadIdEdit()->text(), c.uploadId);
        }
        standin.Reset();
    }
}

TEST_F(DiagSend, CancelDuringTheTransferKeepsThePackage)
{
    // The 20-second delay keeps the upload running when Cancel is clicked.
    ASSERT_TRUE(standin.SetRule(QStringLiteral("diagnostics"), {{QStringLiteral("delay_ms"), 20000}}));
    Build();
    dlg->SendButton()->click();
    // The package is on its way when the user gives up.
    ASSERT_TRUE(WaitFor([&] { return standin.Requests(QStringLiteral("diagnostics")).size() == 1; }));
    dlg->CancelButton()->click();
    EXPECT_EQ(dlg->State(), TFrmDiagSend::dsCancelled);
    EXPECT_EQ(dlg->StatusLabel()->text(), QStringLiteral("Zrušeno uživatelem."));
    // Build and Send come back and the package stays for another try.
    EXPECT_EQ(Enabled(), QStringLiteral("1100"));
    EXPECT_TRUE(QFileInfo::exists(dlg->ZipPath()));

    // Whatever the aborted upload reports, the dialog stays cancelled.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(dlg->State(), TFrmDiagSend::dsCancelled);
    // The transfer ended at once, not when the server answers.
    QElapsedTimer t;
    t.start();
    // Destroying the dialog must not wait for the delayed answer: it must take under 3 seconds
    // against a 20-second delay.
    dlg.reset();
    EXPECT_LT(t.elapsed(), 3000);
}
