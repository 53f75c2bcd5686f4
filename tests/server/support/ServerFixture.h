#pragma once
// A temporary portable installation (database of a chosen layout) whose URL
// list points at a fresh stand-in server; HTTP time-outs kept short.
#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"
#include "server/LoginThread.h"
#include "tests/db/DbFixture.h"
#include "tests/server/support/StandinProcess.h"

#include <memory>

namespace kres::test {

class ServerDbTest : public StandinTest
{
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 3, 1});
        install = std::make_unique<TempInstall>(Layout());
        db = &install->Open();
        db->nactiNastaveni();
        dm().dataNastaveni.Url = standin.UrlList();
    }
    void TearDown() override
    {
        // A cancelled login still uses the installation until it has ended.
        TLoginThread::WaitForReleased();
        install.reset();
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }
    virtual QString Layout() const { return QStringLiteral("1_90"); }
    // For fixtures whose requests make the stand-in sync files to disk before it answers: a busy disk
    // keeps it silent past the three seconds above, and none of their cases is about a stalled server.
    static void AllowSlowDiskAnswers() { TCommonHttp::SetDefaultTimeouts({3, 30, 1}); }

    TDatModule& dm() { return *install->dm; }
    void SetVersion(const QString& v)
    {
        ASSERT_EQ(
            db->zapisDoDB(QStringLiteral("UPDATE nastaveni SET verzeDB = :v"), {{QStringLiteral("v"), v}}),
            0);
    }
    // The first column of every row, as text.
    QStringList Column(const QString& sql)
    {
        QStringList out;
        TDbStatement st(db->FDCon(), sql);
        while (st.Step())
            out << (st.IsNull(0) ? QStringLiteral("NULL") : st.Text(0));
        return out;
    }
    QString Value(const QString& sql) { return Column(sql).value(0); }

    std::unique_ptr<TempInstall> install;
    TSqlDataModule* db = nullptr;
};

} // namespace kres::test
