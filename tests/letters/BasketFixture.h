/*
 * Creates a letters installation that talks to the `standin` server and puts basket items straight
 * into its velmora and brelk_soubory tables, with zpracovani 40. SetUp starts the server, points
 * the process-wide TCommonHttp CA bundle and timeouts at it, creates the installation and logs its
 * data module in. TearDown drops the installation and then resets those defaults. Pridej writes a
 * TPolozka as one velmora row, one brelk_soubory row per file and, optionally, the XML that
 * DokumentXml builds under the data directory. Odesli and Over run a TBrelkSend over chosen keys
 * through Dobehni, which waits for ThreadFinished and returns the reported states and the outcome
 * of each item.
 */
#pragma once
// Items in the basket of the stand-in's letters account: rows as the batch
// leaves them (state 40) and the documents the stand-in reads.
#include "letters/BrelkSend.h"
#include "letters/PriceBasket.h"
#include "server/CommonHttp.h"
#include "tests/letters/LettersDb.h"
#include "tests/server/support/StandinProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <type_traits>

namespace kres::test::letters {

using kres::test::TStandinProcess;
using kres::test::WaitFor;
using kres::test::WriteFile;

// One basket item. strany and tisk hold one entry per file in step; if tisk is shorter, value()
// reads 0 for the missing entries.
struct TPolozka
{
    QString key;
    int typ = 101;
    QList<int> strany = {1}; // pages of each file
    QList<int> tisk = {0};   // print side of each file
    int kodchyby = 0;
    QString uzivatel = QStringLiteral("velmora");
    QString obec = QStringLiteral("Praha");
    bool poukazka = false;
};

// Writes one soubor element per entry of strany, named <key>-<i>.pdf with its tisk value and the
// same fixed dataSoubor text. typ, poukazka and obec go into their own elements.
QByteArray DokumentXml(const TPolozka& p)
{
    QByteArray soubory;
    for (int i = 0; i < p.strany.size(); ++i)
        soubory += "<soubor mimeType=\"\" name=\"" + p.key.toUtf8() + "-" + QByteArray::number(i) +
                   ".pdf\"><typtisku>" + QByteArray::number(p.tisk.value(i)) +
                   "</typtisku><dataSoubor>JVBERi0xLjQK</dataSoubor></soubor>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<velmora verze=\"1.90\"><typvyplatneho>" +
           QByteArray::number(p.typ) + "</typvyplatneho><obalkac4>0</obalkac4><tiskpoukazky>" +
           (p.poukazka ? "1" : "0") + "</tiskpoukazky><adrobec>" + p.obec.toUtf8() + "</adrobec><soubory>" +
           soubory + "</soubory></velmora>\n";
}

// The basket's server and installation: the letters account of the stand-in.
class TBasketFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed start prints the server output and stops the test.
        ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
        TCommonHttp::SetDefaultCaBundle(TStandinProcess::CaFile());
        TCommonHttp::SetDefaultTimeouts({3, 3, 1});
        inst = std::make_unique<TLettersInstall>();
        Prihlas(dm());
    }
    void TearDown() override
    {
        // The installation is dropped first, then the process-wide TCommonHttp defaults are reset
        // so the next test does not inherit this server's CA bundle or timeouts.
        inst.reset();
        TCommonHttp::SetDefaultCaBundle({});
        TCommonHttp::SetDefaultTimeouts({});
    }
    // Takes any TDatModule, not only dm(), and sets the credentials plus the web, API and price
    // URLs of the `standin` account.
    void Prihlas(TDatModule& d)
    {
        d.dataApl.User = QStringLiteral("velmora");
        d.dataApl.Passwd = QStringLiteral("velmora");
        d.dataNastaveni.Url_web = standin.HttpsBase();
        d.dataNastaveni.Url_api = QStringLiteral("api/velmora");
        d.dataNastaveni.Url_cena = QStringLiteral("cena");
    }
    TDatModule& dm() { return *inst->dm; }
    TDbConnection& conn() { return inst->Conn(); }

    void Pridej(const TPolozka& p, bool sDokumentem = true)
    {
        // poradi counts every Pridej call in the process, and the minute is poradi % 60: the first
        // call stamps 10:01, the 60th 10:00, and times repeat after 60 items.
        static int poradi = 0;
        TDbStatement st(
            conn(),
            QStringLiteral("INSERT INTO velmora (xmlsoubor,uzivatel,typvyplatneho,druh_zasilky,sluzba_apost,"
                           "poukazka,obalkac4,pstran,plistu,adresat_iso,zpracovani,kodchyby,strchyby,"
                           "zmeneno) VALUES (:k,:u,:t,:d,'',:pk,0,:ps,:pl,'CZ',40,:kch,:sch,:z)"));
        // pstran and plistu both get the page total, so strany {2, 3} gives 5.
        int stran = 0;
        for (int s : p.strany)
            stran += s;
        // druh_zasilky follows typ: 102 gives 1, 104 gives 4 and anything else 0. strchyby is
        // "Chyba <code>" only when kodchyby is nonzero; otherwise it is a null string.
        st.Bind(QStringLiteral(":k"), p.key)
            .Bind(QStringLiteral(":u"), p.uzivatel)
            .Bind(QStringLiteral(":t"), p.typ)
            .Bind(QStringLiteral(":d"), p.typ == 102   ? 1
                                        : p.typ == 104 ? 4
                                                       : 0)
            .Bind(QStringLiteral(":pk"), p.poukazka ? 1 : 0)
            .Bind(QStringLiteral(":ps"), stran)
            .Bind(QStringLiteral(":pl"), stran)
            .Bind(QStringLiteral(":kch"), p.kodchyby)
            .Bind(QStringLiteral(":sch"), p.kodchyby ? QStringLiteral("Chyba %1").arg(p.kodchyby) : QString())
            .Bind(QStringLiteral(":z"),
                  QStringLiteral("2024-05-01 10:%1:00").arg(++poradi % 60, 2, 10, QChar(u'0')));
        st.Execute();
        // Files stored in reverse order, so only the ordering puts them right.
        for (int i = int(p.strany.size()) - 1; i >= 0; --i) {
            // Each file row gets poradi = i, its own page count and tisk.value(i), so an item
            // without tisk entries stores 0.
            TDbStatement f(conn(),
                           QStringLiteral("INSERT INTO brelk_soubory (soubor,soubor_dodzak,xmlsoubor,poradi,"
                                          "pocet_stran,typtisku) VALUES (:s,:s,:k,:p,:ps,:t)"));
            f.Bind(QStringLiteral(":s"), QStringLiteral("%1-%2.pdf").arg(p.key).arg(i))
                .Bind(QStringLiteral(":k"), p.key)
                .Bind(QStringLiteral(":p"), i)
                .Bind(QStringLiteral(":ps"), p.strany[i])
                .Bind(QStringLiteral(":t"), p.tisk.value(i));
            f.Execute();
        }
        // With sDokumentem false, only the database rows exist and no document file is written.
        if (sDokumentem) {
            ASSERT_TRUE(WriteFile(Dokument(p.key), DokumentXml(p)));
        }
    }
    // The path is DataDir() followed directly by the key, with no separator added.
    QString Dokument(const QString& key) { return dm().DataDir() + key; }
    // Runs sql with :k bound to key and returns its column v as text.
    QString Hodnota(const QString& sql, const QString& key)
    {
        return inst->Row(sql, {{QStringLiteral("k"), key}}).value(QStringLiteral("v")).toString();
    }
    // The stored price exactly: "25.0000" when the column holds the nearest
    // number to a four-decimal amount, every digit otherwise (printf in SQL
    // would round a stray 0.30000000000000004 away).
    QString Cena(const QString& key)
    {
        const QVariant v =
            inst->Row(QStringLiteral("SELECT cena_celkem v FROM velmora WHERE xmlsoubor = :k"), {{"k", key}})
                .value(QStringLiteral("v"));
        // A missing or null value converts to 0 and is returned as 0.0000.
        const double d = v.toDouble();
        const QString ctyri = QString::number(d, 'f', 4);
        // 25 gives 25.0000, which reads back equal and is returned. 0.30000000000000004 gives
        // 0.3000, which reads back as 0.3 ≠ d, so the 17-digit form is returned instead.
        return ctyri.toDouble() == d ? ctyri : QString::number(d, 'g', 17);
    }
    QJsonArray Dopisy()
    {
        return standin.Control(QStringLiteral("items?kind=letter")).value(QStringLiteral("items")).toArray();
    }
    QStringList KlicePosilani(const QString& handler = QStringLiteral("letter-send"))
    {
        QStringList out;
        // Each recorded request adds files.soubor.file_name, or an empty string when that field is
        // absent, so the list is as long as the request count.
        for (const QJsonValue& r : standin.Requests(handler))
            out << r[QStringLiteral("files")][QStringLiteral("soubor")][QStringLiteral("file_name")]
                       .toString();
        return out;
    }

    // Runs to its end; the states it reported and the outcome of each item.
    struct TBeh
    {
        QList<int> stavy;
        QStringList hotove;
        QMap<QString, QString> chyby;
    };
    template <class TOwner> TBeh Dobehni(TOwner& owner, const std::function<void()>& start)
    {
        TBeh beh;
        // StateChanged is collected for every owner type. ItemDone exists only on TBrelkSend, so
        // if constexpr connects it only there, putting successful keys in hotove and failures with
        // their text in chyby.
        QObject::connect(&owner, &TWorkerOwner::StateChanged, [&](int s) { beh.stavy << s; });
        if constexpr (std::is_same_v<TOwner, TBrelkSend>)
            QObject::connect(&owner, &TBrelkSend::ItemDone, [&](const QString& k, bool ok, const QString& e) {
                if (ok)
                    beh.hotove << k;
                else
                    beh.chyby.insert(k, e);
            });
        // The spy exists before start() runs, so a ThreadFinished emitted early is still counted.
        QSignalSpy konec(&owner, &TWorkerOwner::ThreadFinished);
        start();
        // If ThreadFinished does not arrive within 30 s, the expectation fails and whatever was
        // collected so far is returned.
        EXPECT_TRUE(WaitFor([&] { return konec.count() > 0; }, 30000));
        return beh;
    }
    TBeh Odesli(const QStringList& keys)
    {
        TBrelkSend send(dm(), inst->Sql());
        for (const QString& k : keys)
            send.AddItem(k);
        return Dobehni(send, [&] { send.Start(); });
    }
    // A verifying run over items of unknown outcome.
    TBeh Over(const QStringList& keys)
    {
        TBrelkSend send(dm(), inst->Sql());
        // Verification mode is set before any item is added or the run starts.
        send.SetOvereni(true);
        for (const QString& k : keys)
            send.AddItem(k);
        return Dobehni(send, [&] { send.Start(); });
    }

    TStandinProcess standin;
    std::unique_ptr<TLettersInstall> inst;
};

} // namespace kres::test::letters
