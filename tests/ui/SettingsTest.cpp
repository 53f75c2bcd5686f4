// The settings dialog: every page stored and back after a restart, the proxy
// of the settings used by the next request, and the address windows.
#include "core/Options.h"
#include "core/views/StyleFile.h"
#include "pdf/BrelkSablona.h"
#include "pdf/views/PDFPoziceAdres.h"
#include "server/CommonHttp.h"
#include "tests/db/DbFixture.h"
#include "tests/server/support/StandinProcess.h"
#include "ui/views/Nastaveni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

using namespace kres::test;
using kres::pdf::TWindowFields;

namespace {

// These credentials are both set on `standin` and typed into the dialog; the password is also
// searched for in the log files at the end.
const QString kProxyUser = QStringLiteral("firma-proxy");
const QString kProxyPass = QStringLiteral("Proxy-Heslo-4471");

// Only visible tabs are listed, so a page that exists but is hidden does not count.
QStringList PageTitles(const QTabWidget* tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            titles << tabs->tabText(i);
    return titles;
}

// Selecting everything first makes the typed text replace the old text, as a user would; for an
// empty text keyClicks sends nothing, so Delete clears the selection.
void Type(QLineEdit* e, const QString& text)
{
    e->selectAll();
    QTest::keyClicks(e, text);
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
}

// The same installation as the program finds it after a restart.
void Restart(TempInstall& inst)
{
    // The folders are kept, the database and module are dropped and a new TDatModule on the same
    // folders opens the database and loads the settings again, so only what was written to disk
    // survives.
    const TPlatformFolders f = inst.dm->PlatformFolders();
    inst.db.reset();
    inst.dm = std::make_unique<TDatModule>(f);
    inst.Open().nactiNastaveni();
}

// One row of brelk_sablona; the defaulted == compares all five fields, so lists of rows can be
// compared whole.
struct StoredWindow
{
    QString nazev;
    int x, y, width, height;
    bool operator==(const StoredWindow&) const = default;
};

// Returns the non-preset rows (prednastavena = 0) for the address type typ, in the order the query
// yields them; the preset row is read separately with NactiSablonu.
QList<StoredWindow> OwnWindows(TSqlDataModule& db, int typ)
{
    QList<StoredWindow> rows;
    TDbStatement st(db.FDCon(), QStringLiteral("SELECT nazev,x,y,width,height FROM brelk_sablona "
                                               "WHERE typ_adresy = :t AND prednastavena = 0"));
    st.Bind(QStringLiteral(":t"), typ);
    while (st.Step())
        rows.append({st.Text(0), int(st.Int(1)), int(st.Int(2)), int(st.Int(3)), int(st.Int(4))});
    return rows;
}

// POSTs a form with type 1 to a host that does not resolve, using the proxy settings of dm, so it
// returns true only when a working proxy relays the request.
bool UrlList(TDatModule& dm)
{
    TCommonHttp http;
    http.SetOptions(dm);
    http.CreateMime();
    http.SetMime(QStringLiteral("type"), QStringLiteral("1"));
    QByteArray data;
    return http.DownloadPage(QStringLiteral("http://operator.invalid/urlseznam"), data, hmPOST);
}

} // namespace

TEST(Settings, EveryPageSurvivesARestartAndTheNextRequestUsesTheProxy)
{
    TStandinProcess standin;
    ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
    ASSERT_TRUE(standin.SetProxyCredentials(kProxyUser, kProxyPass));
    // The stand-in proxies absolute-form requests only (no tunnel): plain http.
    TCommonHttp::SetAllowPlainHttpForTests(true);
    const auto plainHttpOff = qScopeGuard([] { TCommonHttp::SetAllowPlainHttpForTests(false); });

    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    db.nactiNastaveni();
    // A style file in the skin folder makes Tmavy one of the entries in the style list.
    WriteFile(inst.dm->SkinDir() + QStringLiteral("Tmavy.vsf"), "/* @style Tmavy */\nQWidget { }\n");
    QTemporaryDir scans;
    // The trailing slash is kept so the later comparison with KVARNXmlSken matches exactly.
    const QString scanDir = scans.path() + u'/';
    // The server's name does not resolve: without the proxy nothing gets through.
    EXPECT_FALSE(UrlList(*inst.dm));

    {
        // The dialog lives only inside this block, so the checks below see what Apply stored, not
        // the dialog's state.
        TNastaveni dlg(*inst.dm, db);
        EXPECT_EQ(PageTitles(dlg.Pages()), QStringList({"Internet", "Aktualizace", "Program", "Výřezy"}));
        // Apply stays disabled until something on a page changes.
        EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
        EXPECT_EQ(dlg.StyleList()->itemText(0), "Windows");
        EXPECT_NE(dlg.StyleList()->findText("Tmavy"), -1);
        EXPECT_EQ(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);

        dlg.UseProxyBox()->setChecked(true);
        EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
        // The spaces around the address check that it is stored trimmed.
        Type(dlg.AddressEdit(), " 127.0.0.1 ");
        Type(dlg.PortEdit(), QString::number(standin.HttpPort()));
        Type(dlg.UserEdit(), kProxyUser);
        Type(dlg.PasswordEdit(), kProxyPass);
        dlg.UpdateBox()->setChecked(true);
        dlg.DuplicityBox()->setChecked(true);
        dlg.StyleList()->setCurrentText("Tmavy");
        Type(dlg.ScanFolderEdit(), scanDir);
        dlg.SetWindowFields(okOdesilatel, {"12", "10", "70", "30"});
        // With x at 0 the address window is refused and left as it was: ADR_width stays 0 and no
        // own address row is written.
        dlg.SetWindowFields(okAdresat, {"0", "45", "90", "50"}); // not all positive: left alone
        QTest::mouseClick(dlg.ApplyButton(), Qt::LeftButton);
        EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
    }
    // The style and the sender position take effect at Apply, before any restart.
    EXPECT_EQ(ActiveStyleName(), "Tmavy");
    EXPECT_EQ(inst.dm->BrelkPozice.ODS_x, 12);
    EXPECT_EQ(inst.dm->BrelkPozice.ADR_width, 0);
    EXPECT_TRUE(UrlList(*inst.dm)) << "the next request goes through the saved proxy";
    // Exactly one request was recorded under urllist, showing the call went through the proxy.
    EXPECT_EQ(standin.Requests(QStringLiteral("urllist")).size(), 1);

    Restart(inst);
    const TDataNastaveni& n = inst.dm->dataNastaveni;
    EXPECT_EQ(n.ProxyUse, 1);
    EXPECT_EQ(n.ProxyIE, 0);
    EXPECT_EQ(n.ProxyName, "127.0.0.1") << "trimmed";
    EXPECT_EQ(n.ProxyPort, standin.HttpPort());
    EXPECT_EQ(n.ProxyUser, kProxyUser);
    EXPECT_EQ(n.ProxyPass, kProxyPass);
    EXPECT_EQ(n.Aktualizace, 1);
    EXPECT_TRUE(n.Duplicita);
    // The style name is read from the options file after the restart.
    EXPECT_EQ(inst.dm->xmloptions().IDEStyle(), "Tmavy");
    EXPECT_EQ(inst.dm->xmloptions().KVARNXmlSken(), scanDir);
    // The sender's own window is stored as one row named Vlastní Ods with the values typed
    // earlier.
    EXPECT_EQ(OwnWindows(*inst.db, okOdesilatel), QList<StoredWindow>({{"Vlastní Ods", 12, 10, 70, 30}}));
    EXPECT_TRUE(OwnWindows(*inst.db, okAdresat).isEmpty());

    // After Reset the recorded requests start from zero and the credentials are set again, so the
    // count of 1 belongs to this request alone.
    ASSERT_TRUE(standin.Reset());
    ASSERT_TRUE(standin.SetProxyCredentials(kProxyUser, kProxyPass));
    EXPECT_TRUE(UrlList(*inst.dm)) << "after the restart as well";
    EXPECT_EQ(standin.Requests(QStringLiteral("urllist")).size(), 1);

    // The dialog opens on what was stored.
    TNastaveni again(*inst.dm, *inst.db);
    EXPECT_TRUE(again.UseProxyBox()->isChecked());
    EXPECT_EQ(again.PortEdit()->text(), QString::number(standin.HttpPort()));
    EXPECT_EQ(again.PasswordEdit()->text(), kProxyPass);
    EXPECT_TRUE(again.UpdateBox()->isChecked());
    EXPECT_TRUE(again.DuplicityBox()->isChecked());
    EXPECT_EQ(again.StyleList()->currentText(), "Tmavy");
    EXPECT_EQ(again.ScanFolderEdit()->text(), scanDir);
    EXPECT_EQ(again.WindowFields(okOdesilatel), TWindowFields({"12", "10", "70", "30"}));
    EXPECT_FALSE(again.ApplyButton()->isEnabled());

    // A wrong proxy password stored through the dialog fails the next request.
    Type(again.PasswordEdit(), QStringLiteral("jine-heslo"));
    ASSERT_TRUE(again.Apply());
    EXPECT_FALSE(UrlList(*inst.dm));

    // Back to the built-in look, which needs no file.
    again.StyleList()->setCurrentText("Windows");
    ASSERT_TRUE(again.Apply());
    EXPECT_EQ(ActiveStyleName(), "Windows");

    // The proxy password reached no log.
    GetLog().Flush();
    QDirIterator it(inst.dm->LogsDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(ReadFile(file).contains(kProxyPass.toUtf8())) << file.toStdString();
    }
}

TEST(Settings, OwnWindowsAreInsertedOnceUpdatedAndRefusedWhenTooLarge)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    db.nactiNastaveni();
    QStringList warnings;
    // Installs a handler that collects warning texts instead of showing boxes, so refusals can be
    // counted.
    const auto open = [&](TNastaveni& dlg) {
        dlg.SetMessageHandler([&warnings](const QString&, const QString& text) { warnings << text; });
    };

    // The rows are applied in turn to the same database, so each row's expected windows depend on
    // what earlier rows stored; for example, row three's empty y keeps the sender at 8, 3, 70, 30
    // while the address window moves on to 119, 52.
    struct Case
    {
        const char* name;
        TWindowFields ods, adr;
        bool applied;
        QList<StoredWindow> storedOds, storedAdr;
    };
    // Row two stores 051 as 51, and rows four and five show that one window over its limit (width
    // 81 > 80, height 51 > 50) refuses the whole apply, leaving the other, valid window unchanged
    // as well.
    const Case cases[] = {
        {"first save inserts",
         {"7", "2", "72", "37"},
         {"117", "50", "71", "27"},
         true,
         {{"Vlastní Ods", 7, 2, 72, 37}},
         {{"Vlastní Adr", 117, 50, 71, 27}}},
        {"later saves update the same rows",
         {"8", "3", "70", "30"},
         {"118", "051", "80", "40"},
         true,
         {{"Vlastní Ods", 8, 3, 70, 30}},
         {{"Vlastní Adr", 118, 51, 80, 40}}},
        {"an empty field leaves its window alone",
         {"9", "", "70", "30"},
         {"119", "52", "80", "40"},
         true,
         {{"Vlastní Ods", 8, 3, 70, 30}},
         {{"Vlastní Adr", 119, 52, 80, 40}}},
        {"a sender window wider than 80 mm stops the whole apply",
         {"9", "4", "81", "30"},
         {"120", "53", "80", "40"},
         false,
         {{"Vlastní Ods", 8, 3, 70, 30}},
         {{"Vlastní Adr", 119, 52, 80, 40}}},
        {"an address window higher than 50 mm as well",
         {"9", "4", "70", "30"},
         {"120", "53", "80", "51"},
         false,
         {{"Vlastní Ods", 8, 3, 70, 30}},
         {{"Vlastní Adr", 119, 52, 80, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        TNastaveni dlg(*inst.dm, db);
        open(dlg);
        dlg.SetWindowFields(okOdesilatel, c.ods);
        dlg.SetWindowFields(okAdresat, c.adr);
        EXPECT_EQ(dlg.Apply(), c.applied);
        // A refused apply gives exactly one warning and an accepted one gives none.
        EXPECT_EQ(warnings.size(), c.applied ? 0 : 1) << warnings.join('\n').toStdString();
        EXPECT_EQ(OwnWindows(db, okOdesilatel), c.storedOds);
        EXPECT_EQ(OwnWindows(db, okAdresat), c.storedAdr);
    }

    // The default buttons fill a group from the preset template; the PDF
    // editor gets the eight values and gives them back when it closes with OK.
    TNastaveni dlg(*inst.dm, db);
    open(dlg);
    EXPECT_EQ(dlg.WindowFields(okAdresat), TWindowFields({"119", "52", "80", "40"})) << "own window shown";
    // true asks for the preset template, whose fields the default button must copy.
    const auto preset = kres::pdf::NactiSablonu(db.FDCon(), okAdresat, true);
    ASSERT_TRUE(preset);
    dlg.DefaultButton(okAdresat)->click();
    EXPECT_EQ(dlg.WindowFields(okAdresat), preset->fields());
    // Filling the fields from the preset counts as a change, so Apply becomes enabled.
    EXPECT_TRUE(dlg.ApplyButton()->isEnabled());

    // First pass: the runner returns false and the dialog keeps 8, 3, 70, 30. Second pass: it
    // returns true and the dialog takes 15, 14, 60, 25. The runner sees 8, 3, 70, 30 both times
    // because the first pass changed nothing.
    for (bool ok : {false, true}) {
        TWindowFields seen;
        // The runner takes the place of running the PDF editor: it reads the sender fields the
        // editor was given, sets new ones and returns whether the editor closed with OK.
        dlg.SetPdfEditorRunner([&](TPDFPoziceAdres& editor) {
            seen = editor.Fields(okOdesilatel);
            editor.SetFields(okOdesilatel, {"15", "14", "60", "25"});
            return ok;
        });
        dlg.FromPdfButton()->click();
        EXPECT_EQ(seen, TWindowFields({"8", "3", "70", "30"}));
        EXPECT_EQ(dlg.WindowFields(okOdesilatel),
                  ok ? TWindowFields({"15", "14", "60", "25"}) : TWindowFields({"8", "3", "70", "30"}));
    }
}

TEST(Settings, ProxyFieldsFollowTheirCheckBoxesAndTheLimitedViewShowsOnlyThem)
{
    TempInstall inst;
    TSqlDataModule& db = inst.Open();
    db.nactiNastaveni();
    // The environment variable is saved and restored by the scope guard; an empty saved value is
    // treated as not set, and the variable is removed.
    const QByteArray saved = qgetenv("https_proxy");
    qputenv("https_proxy", "http://proxy.firma.test:3128");
    const auto restore = qScopeGuard([&saved] {
        if (saved.isEmpty())
            qunsetenv("https_proxy");
        else
            qputenv("https_proxy", saved);
    });

    TNastaveni dlg(*inst.dm, db);
    QList<QWidget*> proxyFields{dlg.SystemProxyBox(), dlg.AddressEdit(), dlg.PortEdit(), dlg.UserEdit(),
                                dlg.PasswordEdit()};
    // Fresh settings use no proxy, so all five proxy fields start disabled; checking the use box
    // enables them all.
    for (QWidget* w : proxyFields)
        EXPECT_FALSE(w->isEnabled()) << "no proxy in the settings";
    dlg.UseProxyBox()->setChecked(true);
    for (QWidget* w : proxyFields)
        EXPECT_TRUE(w->isEnabled());

    // The desktop's proxy stands for the system one.
    dlg.SystemProxyBox()->setChecked(true);
    // Address and port come from https_proxy, split into host and port, and stay read-only while
    // the system box is checked.
    EXPECT_EQ(dlg.AddressEdit()->text(), "proxy.firma.test");
    EXPECT_EQ(dlg.PortEdit()->text(), "3128");
    EXPECT_FALSE(dlg.AddressEdit()->isEnabled());
    EXPECT_FALSE(dlg.PortEdit()->isEnabled());
    dlg.SystemProxyBox()->setChecked(false);
    // Unchecking the system box clears the address and makes the fields editable again.
    EXPECT_TRUE(dlg.AddressEdit()->text().isEmpty());
    EXPECT_TRUE(dlg.PortEdit()->isEnabled());

    // Storno applies nothing.
    Type(dlg.AddressEdit(), "jinde.test");
    dlg.reject();
    // reject stores nothing: ProxyUse stays 0 and the name empty, even though the box was checked
    // and an address typed.
    EXPECT_EQ(inst.dm->dataNastaveni.ProxyUse, 0);
    EXPECT_TRUE(inst.dm->dataNastaveni.ProxyName.isEmpty());

    // Before login only the proxy page exists.
    TProxyNastaveni limited(*inst.dm, db);
    // The limited dialog on the same module shows only the Internet page.
    EXPECT_EQ(PageTitles(limited.Pages()), QStringList{"Internet"});
    EXPECT_EQ(limited.windowTitle(), "Nastavení");
}
