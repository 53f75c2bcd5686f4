// The entry points the main window and the letter forms call, on a real
// installation with the application and database modules.
#include "addresses/AddressStore.h"
#include "addresses/views/AddressBooks.h"
#include "addresses/views/BRELKAdresarAdr.h"
#include "addresses/views/BRELKAdresarOds.h"
#include "addresses/views/ImportAdres.h"
#include "tests/addresses/AddrTestDb.h"
#include "tests/db/DbFixture.h"

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Polls every 10 ms for the active modal widget and acts only once it is a T. It must be armed
// before the call that opens the window, because that call blocks in its own event loop and the
// timer fires inside it. If no T ever appears, the timer keeps polling.
template <typename T> void PriOkne(std::function<void(T*)> akce)
{
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, akce] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer is stopped and queued for deletion before the action runs, so a modal loop
            // opened by the action cannot run it a second time.
            t->stop();
            t->deleteLater();
            akce(w);
        }
    });
    t->start();
}

// Runs the import and the recipient pick through the same entry points the application uses, on
// one installation database.
TEST(AddressEntryPoints, ImportThenPickOnTheInstallationDatabase)
{
    kres::test::TempInstall inst;
    ASSERT_TRUE(inst.dm);
    TSqlDataModule& sql = inst.Open();
    // Set before AddressEnv is built, which is why env.duplicita reads true below.
    inst.dm->dataNastaveni.Duplicita = true;

    const TAddressEnv env = kres::addr::AddressEnv(*inst.dm, sql);
    EXPECT_EQ(env.conn, &sql.FDCon());
    EXPECT_EQ(env.logoDir, inst.dm->LogoDir());
    EXPECT_EQ(env.workerDb.database, inst.dm->DbPath());
    EXPECT_TRUE(env.duplicita);

    // Two semicolon-separated rows with CRLF endings. The first row leaves the last field (the
    // country) empty; the second gives DE.
    const QString soubor = inst.dir.filePath("adresy.csv");
    ASSERT_TRUE(kres::test::WriteFile(soubor,
                                      "Vážená paní;Novák a syn s.r.o.;Jana Nováková;Dlouhá;12;3a;Praha 1;"
                                      "11000;\r\nHerr;Müller GmbH;Hans Müller;Hauptstraße;5;;Berlin;"
                                      "10115;DE\r\n"));
    // Armed before OpenAddressImport, which blocks until the window closes. Any message raised
    // through SetHlaseni fails the test. ImportSkoncil rejects the window, so the blocking call
    // returns once the import has finished.
    PriOkne<TImportAdres>([&](TImportAdres* w) {
        EXPECT_EQ(w->windowTitle(), "Import adresátů");
        w->SetHlaseni([](const QString& t) { ADD_FAILURE() << t.toStdString(); });
        QObject::connect(w, &TImportAdres::ImportSkoncil, w, [w] { w->reject(); });
        w->SetSoubor(soubor);
        w->Importuj();
    });
    kres::addr::OpenAddressImport(nullptr, *inst.dm, sql, "adresati");
    // Both CSV rows became recipients.
    EXPECT_EQ(kres::addr::AdresatiIds(sql.FDCon()).size(), 2u);

    // The search narrows the list to the foreign row, so row 0 is the one the double click picks.
    PriOkne<TBRELKAdresarAdr>([](TBRELKAdresarAdr* book) {
        book->Hledej("Müller");
        Q_EMIT book->Seznam()->doubleClicked(book->Model().index(0, TAdresatiModel::sFirma));
    });
    const std::optional<TAdrAdresar> adr = kres::addr::PickRecipient(nullptr, *inst.dm, sql);
    ASSERT_TRUE(adr.has_value());
    EXPECT_EQ(adr->Adr_firma.str(), "Müller GmbH");
    EXPECT_EQ(adr->Adr_ulice.str(), "Hauptstraße");
    EXPECT_EQ(adr->Adr_psc.str(), "10115");
    EXPECT_EQ(adr->Adr_iso.str(), "DE");

    // Rejecting the book makes PickRecipient return an empty optional instead of a record.
    PriOkne<TBRELKAdresarAdr>([](TBRELKAdresarAdr* book) { book->reject(); });
    EXPECT_FALSE(kres::addr::PickRecipient(nullptr, *inst.dm, sql).has_value());
}

TEST(AddressEntryPoints, PickSenderAndLogoFromTheLogoFolder)
{
    kres::test::TempInstall inst;
    TSqlDataModule& sql = inst.Open();
    // On an empty installation the first sender gets id 1, which is why IndexOdesilatele(1) below
    // finds it.
    const qint64 id = kres::addr::VlozOdesilatele(
        sql.FDCon(), {"", "Alfa Tisk a.s.", "Petra Svobodová", "Nádražní", "5", "", "Brno", "60200", ""});
    QTemporaryDir src;
    // 800×300 lies inside the accepted logo size, so PridejLogo accepts it.
    ASSERT_TRUE(kres::test::addr::WriteLogo(src.filePath("logo.jpg"), 800, 300));
    const kres::addr::TVysledekLoga logo =
        kres::addr::PridejLogo(sql.FDCon(), inst.dm->LogoDir(), id, src.filePath("logo.jpg"));
    ASSERT_TRUE(logo.chyba.isEmpty()) << logo.chyba.toStdString();
    EXPECT_TRUE(QFile::exists(inst.dm->LogoDir() + logo.logo.Logo_soubor));

    PriOkne<TBRELKAdresarOds>(
        [](TBRELKAdresarOds* book) { book->Dvojklik(book->Model().IndexOdesilatele(1)); });
    const std::optional<TODSData> ods = kres::addr::PickSender(nullptr, *inst.dm, sql);
    ASSERT_TRUE(ods.has_value());
    EXPECT_EQ(ods->Firma, "Alfa Tisk a.s.");
    EXPECT_EQ(ods->PSC, "60200");

    // Row 0 under the sender is its only logo. A double click there makes PickLogo return that
    // logo's stored file name.
    PriOkne<TBRELKAdresarOds>([](TBRELKAdresarOds* book) {
        const QModelIndex s = book->Model().IndexOdesilatele(1);
        book->Dvojklik(book->Model().index(0, 0, s));
    });
    EXPECT_EQ(kres::addr::PickLogo(nullptr, *inst.dm, sql), logo.logo.Logo_soubor);
}

} // namespace
