// One order uploaded to the stand-in: packing, the three steps with their
// retries, refusals and failures, stopping, and what the stand-in unpacked.
#include "hybrid/HybridApi.h"
#include "hybrid/HybridOdpoved.h"
#include "hybrid/SouboryZakazky.h"
#include "server/CommonHttp.h"
#include "server/InitUrl.h"
#include "tests/server/support/ServerFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime function that reports the bytes currently allocated, declared here
// for the memory test.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace kres::hybrid;
using kres::test::ServerDbTest;
using kres::test::WaitFor;
using kres::test::WriteFile;

namespace {

QByteArray Random(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    // Writes n / 4 whole words. Every size used in this file is a multiple of 4.
    g.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

QString Sha256(const QByteArray& b)
{
    // Hex SHA-256, the same form the standin server reports for each unpacked file.
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

QByteArray Odmitnuti(int hodnota, const QString& popis)
{
    // A server answer with this hodnota and popis and no hash. The failure table uses it to refuse
    // a step.
    return QStringLiteral("<hybrid><hodnota>%1</hodnota><popis>%2</popis></hybrid>")
        .arg(hodnota)
        .arg(popis)
        .toUtf8();
}

// What one upload reported, in order.
struct TBeh
{
    // Every state, read when OnStateChange fires.
    QList<TThreadState> stavy;
    QStringList popisky; // each new caption
    // ErrorMessage at each OnError, so the last entry is the final error.
    QStringList chyby;
    // Set by OnThreadFinished. Nahraj and the stop tests wait on it.
    bool skoncil = false;
};

class HybridUpload : public ServerDbTest
{
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        // Each volume and the closed order are synced to disk by the stand-in.
        AllowSlowDiskAnswers();
        // Points the data module's URLs at the standin server. The credentials below are the ones
        // the open step sends and the memory test sends by hand.
        ASSERT_TRUE(InitUrl(dm(), *db));
        dm().dataApl.User = QStringLiteral("hybrid");
        dm().dataApl.Passwd = QStringLiteral("hybrid");
        dm().dataApl.Prihlasen = true;
        // The upload goes to the network only outside offline mode.
        dm().SetIsOfflineMode(false);
    }

    // Ends in a slash. Each file entry of an order holds its name and this folder.
    QString Slozka() const { return install->dir.filePath(QStringLiteral("pdf")) + u'/'; }

    // An order of the given files (name -> content), written to disk.
    TFrontaData Zakazka(const QMap<QString, QByteArray>& soubory)
    {
        TFrontaData d;
        d.pZakazkaId = TSouboryZakazky::NoveId();
        d.pStandZak = QStringLiteral("SZ-001");
        d.pJob = QStringLiteral("Výpisy 03/2025");
        d.pPoznamka = QStringLiteral("Tisk oboustranně, 'bez' obálek");
        // QMap iterates in key order, so the files of an order are listed by name.
        for (auto it = soubory.cbegin(); it != soubory.cend(); ++it) {
            EXPECT_TRUE(WriteFile(Slozka() + it.key(), it.value()));
            d.Soubory.append({it.key(), Slozka()});
        }
        d.pSouboru = int(d.Soubory.size());
        return d;
    }

    // One 20000-byte file, which packs into a single volume.
    TFrontaData MalaZakazka() { return Zakazka({{QStringLiteral("dopis.pdf"), Random(20000, 1)}}); }

    // Starts the upload; what it reports lands in the returned record.
    static std::shared_ptr<TBeh> Spust(THybridApi& api, const std::function<void(THybridApi&)>& priStavu = {})
    {
        // Shared, so the record outlives this call while the slots that fill it are still
        // connected.
        auto beh = std::make_shared<TBeh>();
        // Each connection uses api as its context, so the slots go away with api. They are made
        // before Start, so the first state, dtsPreparing, is not missed. priStavu runs inside the
        // state slot, which lets a test act at a chosen state.
        QObject::connect(&api, &THybridApi::OnStateChange, &api, [&api, beh, priStavu] {
            beh->stavy << api.StateValue();
            if (priStavu)
                priStavu(api);
        });
        // Progress fires many times under the same label. Only a label that differs from the last
        // recorded one is added.
        const auto popisek = [&api, beh] {
            if (beh->popisky.isEmpty() || beh->popisky.last() != api.LabelValue())
                beh->popisky << api.LabelValue();
        };
        QObject::connect(&api, &THybridApi::OnProgress, &api, popisek);
        QObject::connect(&api, &THybridApi::OnLabel, &api, popisek);
        QObject::connect(&api, &THybridApi::OnError, &api, [&api, beh] { beh->chyby << api.ErrorMessage(); });
        QObject::connect(&api, &THybridApi::OnThreadFinished, &api, [beh] { beh->skoncil = true; });
        api.Start();
        return beh;
    }

    static TBeh Nahraj(THybridApi& api)
    {
        const auto beh = Spust(api);
        // Waits at most 60 seconds. On timeout the expectation fails and a partial record is
        // returned.
        EXPECT_TRUE(WaitFor([beh] { return beh->skoncil; }, 60000));
        return *beh;
    }

    // The number of requests the standin server recorded for that handler name since its last
    // Reset.
    int Pozadavku(const char* handler) const { return int(standin.Requests(QLatin1String(handler)).size()); }
    QStringList Zbytky(const QString& id) const
    {
        // Every file in the data folder whose name starts with the id, hidden ones included, which
        // catches volumes and other leftovers of the order.
        return QDir(dm().DataDir()).entryList({id + u'*'}, QDir::Files | QDir::Hidden);
    }
    TDatModule& dm() const { return *install->dm; }
};

} // namespace

TEST_F(HybridUpload, OrderArrivesIntactInThreeVolumesAndLeftoversAreGone)
{
    // 300000 random bytes over three files with 120000-byte volumes need three volumes.
    const QMap<QString, QByteArray> soubory{
        {QStringLiteral("-r výpis 'březen' \"2025\".pdf"), Random(110000, 11)},
        {QStringLiteral("Žluťoučký kůň.pdf"), Random(100000, 12)},
        {QStringLiteral("faktura *?.pdf"), Random(90000, 13)},
    };
    const TFrontaData d = Zakazka(soubory);
    // Leftovers of an earlier attempt: packed on top of them, the archive would be broken.
    ASSERT_TRUE(WriteFile(dm().DataDir() + d.pZakazkaId.str() + QStringLiteral(".7z.001"), "stary svazek"));
    ASSERT_TRUE(WriteFile(dm().DataDir() + d.pZakazkaId.str() + QStringLiteral(".7z.007"), "stary svazek"));

    THybridApi api(dm(), d.pZakazkaId, d);
    api.SetArchiv({{}, 120000, 4});
    const TBeh beh = Nahraj(api);

    EXPECT_EQ(api.StateValue(), dtsFinished) << api.ErrorMessage().toStdString();
    EXPECT_EQ(api.AIStateValue(), aiStop);
    EXPECT_TRUE(beh.chyby.isEmpty()) << beh.chyby.join(u'\n').toStdString();
    // Captions come in step order, one per volume numbered from 1, ending with kPreneseno.
    EXPECT_EQ(beh.popisky,
              (QStringList{kKomprese, kSpojeni, kOdesilaniSouboru.arg(1), kOdesilaniSouboru.arg(2),
                           kOdesilaniSouboru.arg(3), kUzavirani, kPreneseno}));
    EXPECT_EQ(beh.stavy.first(), dtsPreparing);
    EXPECT_TRUE(beh.stavy.contains(dtsProcess));
    // One request per step and per volume means nothing was retried.
    EXPECT_EQ(Pozadavku("hybrid-open"), 1);
    EXPECT_EQ(Pozadavku("hybrid-volume"), 3);
    EXPECT_EQ(Pozadavku("hybrid-close"), 1);
    // Each step carries exactly its fields and passed the server's checks.
    const struct
    {
        const char* handler;
        QStringList fields;
        QStringList files;
    } kroky[] = {
        {"hybrid-open", {"jobzak", "krok", "passwd", "poznamka", "standzak", "typvystupu", "user"}, {}},
        {"hybrid-volume", {"hash", "krok", "typvystupu"}, {"soubor"}},
        {"hybrid-close", {"hash", "krok", "typvystupu"}, {}},
    };
    for (const auto& k : kroky)
        for (const QJsonValue& r : standin.Requests(QLatin1String(k.handler))) {
            const QJsonObject o = r.toObject();
            // The standin server marks a request it refused as "refused". No request may carry
            // that mark.
            EXPECT_FALSE(o.contains(QStringLiteral("refused"))) << k.handler;
            EXPECT_EQ(o.value(QStringLiteral("fields")).toObject().keys(), k.fields) << k.handler;
            EXPECT_EQ(o.value(QStringLiteral("files")).toObject().keys(), k.files) << k.handler;
        }

    const TFrontaData& v = api.Data();
    EXPECT_EQ(v.pCodeError, 0);
    // The order code is taken from the server's answer, and the standin server's codes start with
    // "HP".
    EXPECT_TRUE(v.pKodObj.str().startsWith(QLatin1String("HP"))) << v.pKodObj.str().toStdString();
    EXPECT_EQ(v.pTextStav.str(), QStringLiteral("Zakázka byla přijata ke zpracování."));
    EXPECT_TRUE(v.pOdeslano.isValid());
    EXPECT_TRUE(Zbytky(d.pZakazkaId).isEmpty()) << Zbytky(d.pZakazkaId).join(u' ').toStdString();

    // The stand-in put the volumes together and unpacked exactly these files.
    const QJsonArray items =
        standin.Control(QStringLiteral("items?kind=hybrid")).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items.at(0).toObject();
    EXPECT_EQ(item.value(QStringLiteral("order_code")).toString(), v.pKodObj.str());
    const QJsonObject data = item.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("poznamka")).toString(), d.pPoznamka);
    EXPECT_EQ(data.value(QStringLiteral("jobzak")).toString(), d.pJob.str());
    QMap<QString, QString> prislo;
    for (const QJsonValue& f : data.value(QStringLiteral("files")).toArray())
        prislo.insert(f.toObject().value(QStringLiteral("name")).toString(),
                      f.toObject().value(QStringLiteral("sha256")).toString());
    QMap<QString, QString> odeslano;
    for (auto it = soubory.cbegin(); it != soubory.cend(); ++it)
        odeslano.insert(it.key(), Sha256(it.value()));
    // Comparing name-to-hash maps checks the file names and their contents together.
    EXPECT_EQ(prislo, odeslano);
}

TEST_F(HybridUpload, FailuresEndWithTheirCodeTextAndState)
{
    // One character short of a valid hash, so a step 1 answer that is otherwise accepted must be
    // turned down.
    const QString hash39(39, u'c');
    struct Case
    {
        const char* name;
        const char* handler; // the rule's request, empty for none
        QJsonObject rule;
        bool smazatSoubor;
        int kod;
        QString text;
        TThreadState stav;
        // Together these columns show the attempts: open is sent once, each volume up to three
        // times, and close up to four times.
        int otevreni, svazku, uzavreni; // requests expected
    };
    // A rule that makes the handler answer with this body for the first `times` requests.
    const auto body = [](const QByteArray& b, int times) {
        return QJsonObject{{QStringLiteral("body"), QString::fromUtf8(b)}, {QStringLiteral("times"), times}};
    };
    // Codes the table fixes: -7 for a file gone before packing, with no request sent at all; -5
    // for a bad or refused step 1; -6 for a server error; the server's own hodnota after the third
    // refused volume; -2 for unreadable answers; -4 for a close refused four times. A close
    // accepted after earlier failures gives the "již" text instead of the usual one.
    const Case cases[] = {
        {"file deleted after queueing", "", {}, true, -7, QString(), dtsAborted, 0, 0, 0},
        {"step 1 hash of 39 characters", "hybrid-open",
         body("<hybrid><hodnota>0</hodnota><popis>OK</popis><hash>" + hash39.toLatin1() + "</hash></hybrid>",
              1),
         false, -5, QStringLiteral("Server nevrátil platný identifikátor zakázky."), dtsFailed, 1, 0, 0},
        {"step 1 refused", "hybrid-open",
         body(Odmitnuti(3, QStringLiteral("Zákazník nemá hybridní poštu.")), 1), false, -5,
         QStringLiteral("Zákazník nemá hybridní poštu."), dtsFailed, 1, 0, 0},
        {"step 1 server error",
         "hybrid-open",
         {{QStringLiteral("status"), 500}},
         false,
         -6,
         kNelzePripojit,
         dtsFailed,
         1,
         0,
         0},
        {"volume refused twice, accepted the third time", "hybrid-volume",
         body(Odmitnuti(12, QStringLiteral("Svazek je poškozený.")), 2), false, 0,
         QStringLiteral("Zakázka byla přijata ke zpracování."), dtsFinished, 1, 3, 1},
        {"volume refused three times", "hybrid-volume",
         body(Odmitnuti(12, QStringLiteral("Svazek je poškozený.")), 3), false, 12,
         QStringLiteral("Svazek je poškozený."), dtsFailed, 1, 3, 0},
        {"volume answers unreadable three times",
         "hybrid-volume",
         {{QStringLiteral("malformed"), true}, {QStringLiteral("times"), 3}},
         false,
         -2,
         kNelzeNacist,
         dtsFailed,
         1,
         3,
         0},
        {"close refused four times", "hybrid-close",
         body(Odmitnuti(20, QStringLiteral("Zakázku nelze uzavřít.")), 4), false, -4,
         QStringLiteral("Zakázku nelze uzavřít."), dtsFailed, 1, 1, 4},
        {"close failing three times, then accepted",
         "hybrid-close",
         {{QStringLiteral("status"), 503}, {QStringLiteral("times"), 3}},
         false,
         0,
         QStringLiteral("Zakázka již byla přijata ke zpracování."),
         dtsFinished,
         1,
         1,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's rule and recorded requests, so the counts below belong to
        // this case alone.
        ASSERT_TRUE(standin.Reset());
        // An empty handler means the case sets no rule.
        if (*c.handler) {
            ASSERT_TRUE(standin.SetRule(QLatin1String(c.handler), c.rule));
        }
        // A new order id each time, so leftovers of one case cannot satisfy another.
        const TFrontaData d = MalaZakazka();
        if (c.smazatSoubor) {
            ASSERT_TRUE(QFile::remove(d.Soubory.at(0).CelaCesta()));
        }
        THybridApi api(dm(), d.pZakazkaId, d);
        const TBeh beh = Nahraj(api);

        EXPECT_EQ(api.StateValue(), c.stav);
        EXPECT_EQ(api.Data().pCodeError, c.kod);
        EXPECT_EQ(api.Data().pTextStav.str(), c.text);
        EXPECT_EQ(api.AIStateValue(), aiStop);
        EXPECT_EQ(Pozadavku("hybrid-open"), c.otevreni);
        EXPECT_EQ(Pozadavku("hybrid-volume"), c.svazku);
        EXPECT_EQ(Pozadavku("hybrid-close"), c.uzavreni);
        // Leftovers are removed whatever the outcome, failures included.
        EXPECT_TRUE(Zbytky(d.pZakazkaId).isEmpty());
        if (c.stav != dtsFinished) {
            // The user learns why: the message of the give-up is never empty.
            ASSERT_FALSE(beh.chyby.isEmpty());
            EXPECT_FALSE(beh.chyby.last().isEmpty());
        }
        if (c.kod == -7) {
            // For a missing file, the error message starts with kChybiSoubory.
            EXPECT_TRUE(beh.chyby.last().startsWith(kChybiSoubory)) << beh.chyby.last().toStdString();
        }
    }
}

TEST_F(HybridUpload, StoppingBetweenStepsAndDuringAPostCancelsTheOrder)
{
    // What a stopped order must look like: aborted, code 0, text kZruseno, no close sent, nothing
    // left on disk.
    const auto zruseno = [this](THybridApi& api, const TFrontaData& d) {
        EXPECT_EQ(api.StateValue(), dtsAborted);
        EXPECT_EQ(api.Data().pCodeError, 0);
        EXPECT_EQ(api.Data().pTextStav.str(), kZruseno);
        EXPECT_EQ(api.AIStateValue(), aiStop);
        EXPECT_EQ(Pozadavku("hybrid-close"), 0);
        EXPECT_TRUE(Zbytky(d.pZakazkaId).isEmpty());
    };
    {
        SCOPED_TRACE("between steps: held by a pause after packing, then stopped");
        const TFrontaData d = MalaZakazka();
        THybridApi api(dm(), d.pZakazkaId, d);
        // Pauses as soon as the upload reports dtsPreparing, that is, while the order is still
        // being packed.
        const auto beh = Spust(api, [](THybridApi& a) {
            if (a.StateValue() == dtsPreparing && !a.GetPaused())
                a.Pause();
        });
        // kSpojeni shows that packing is done and the next step has been announced.
        ASSERT_TRUE(WaitFor([&] { return beh->popisky.contains(kSpojeni); }));
        // The predicate is never true. The call only lets 300 ms pass, so an open request sent
        // despite the pause would have time to arrive.
        WaitFor([] { return false; }, 300);
        EXPECT_TRUE(api.GetPaused());
        EXPECT_EQ(Pozadavku("hybrid-open"), 0);
        // Stopping while paused must end the upload before any request is made.
        api.Stop();
        ASSERT_TRUE(WaitFor([&] { return beh->skoncil; }, 5000));
        zruseno(api, d);
        EXPECT_EQ(Pozadavku("hybrid-open"), 0);
    }
    {
        SCOPED_TRACE("during the post of a volume");
        ASSERT_TRUE(standin.Reset());
        // The standin server holds its answer to a volume for 30 seconds, so the stop must hit a
        // post that is still in flight.
        ASSERT_TRUE(standin.SetRule(QStringLiteral("hybrid-volume"), {{QStringLiteral("delay_ms"), 30000}}));
        const TFrontaData d = MalaZakazka();
        THybridApi api(dm(), d.pZakazkaId, d);
        const auto beh = Spust(api);
        ASSERT_TRUE(WaitFor([&] { return Pozadavku("hybrid-volume") == 1; }, 20000));
        QElapsedTimer t;
        t.start();
        api.Stop();
        ASSERT_TRUE(WaitFor([&] { return beh->skoncil; }, 10000));
        // Well under the 30-second delay, so the post was cancelled and not waited out.
        EXPECT_LT(t.elapsed(), 3000);
        zruseno(api, d);
        EXPECT_EQ(Pozadavku("hybrid-volume"), 1);
    }
}

// The volume goes out from the file: the process does not hold it in memory.
TEST_F(HybridUpload, AVolumeIsPostedFromDiskWithoutGrowingMemory)
{
    // Returns -1 when the figure cannot be read, and the ASSERT_GT on the starting value catches
    // that.
    const auto rss = [] {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed blocks in quarantine, so the resident size grows anyway: count the
        // blocks in use instead.
        return qint64(__sanitizer_get_current_allocated_bytes());
#else
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return qint64(-1);
#endif
    };
    const QString url = dm().dataNastaveni.Url_web + dm().dataNastaveni.Url_api_hybrid;
    TCommonHttp open;
    open.SetOptions(dm());
    open.CreateMime();
    // The same fields the upload's step 1 sends. The answer's hash then authorizes the volume post
    // below.
    for (const auto& [k, v] : QList<QPair<QString, QString>>{{"krok", "1"},
                                                             {"typvystupu", "xml"},
                                                             {"user", "hybrid"},
                                                             {"passwd", "hybrid"},
                                                             {"jobzak", ""},
                                                             {"poznamka", ""},
                                                             {"standzak", "SZ-002"}})
        open.SetMime(k, v);
    QByteArray answer;
    ASSERT_TRUE(open.DownloadPage(url, answer)) << open.LastErrorMsg().toStdString();
    const auto o = CtiOdpoved(answer);
    // Only an accepted answer with a full-length hash is usable for posting a volume.
    ASSERT_TRUE(o && o->hash.size() == kDelkaHash);

    constexpr qint64 kVelikost = qint64(128) << 20;
    const QString svazek = install->dir.filePath(QStringLiteral("velky.7z.001"));
    QFile f(svazek);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Extending the empty file makes a 128 MiB volume without the test holding 128 MiB itself.
    ASSERT_TRUE(f.resize(kVelikost));
    f.close();

    TCommonHttp post;
    post.SetOptions(dm());
    // The stand-in stores the volume before it answers.
    post.SetTimeouts({10, 60, 1});
    post.CreateMime();
    post.SetMime(QStringLiteral("krok"), QStringLiteral("2"));
    post.SetMime(QStringLiteral("typvystupu"), QStringLiteral("xml"));
    post.SetMime(QStringLiteral("hash"), o->hash);
    ASSERT_TRUE(post.SetFileMime(QStringLiteral("soubor"), svazek));
    const qint64 pred = rss();
    ASSERT_GT(pred, 0);
    qint64 nejvic = pred;
    qint64 odeslano = 0;
    // Memory is sampled on every progress report and the peak is kept. A total above the file size
    // belongs to the body carrying the file, so only that body's progress is recorded.
    post.SetOnProgress([&](TCommonHttp&, qint64 total, qint64 done, bool&) {
        nejvic = qMax(nejvic, rss());
        if (total > kVelikost)
            odeslano = done;
    });
    ASSERT_TRUE(post.DownloadPage(url, answer)) << post.LastErrorMsg().toStdString();
    // More than half of the body was reported as sent, so peaks were sampled during the transfer.
    EXPECT_GT(odeslano, kVelikost / 2);
    EXPECT_EQ(CtiOdpoved(answer).value_or(THybridOdpoved{}).hodnota, 0);
    // Loading the 128 MiB volume into memory would push the peak far past this 32 MiB margin.
    EXPECT_LT(nejvic - pred, qint64(32) << 20) << "resident memory grew by " << (nejvic - pred) << " bytes";
}
