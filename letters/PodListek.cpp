/*
 * Downloads posting receipts one number at a time. TPodListek collects the numbers. When the
 * worker is created, it copies the settings (through Zadani) and the list of numbers into a
 * TPodListekThread. The thread reuses one TCommonHttp for every number, saves each receipt, and
 * reports items, errors and progress through signals. The owner's lambdas copy those signals into
 * fields that the dialog reads. ChybaListku and CilListku hold the error-text and target-path
 * rules.
 */
#include "letters/PodListek.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "platform/FileUtils.h"
#include "server/CommonHttp.h"
#include "server/XmlAnswerReader.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QSaveFile>

namespace kres::letters {

// A missing kod element gives the unreadable-answer text, while a missing popis only gives an
// empty description. For example: "123, 5: text".
QString ChybaListku(const QString& podCislo, const QByteArray& odpoved)
{
    QDomDocument doc;
    if (!kres::server::ParseXmlAnswer(odpoved, doc))
        return kNecitelnaOdpovedListku;
    const QDomElement root = doc.documentElement();
    const QDomElement kod = root.elementsByTagName(QStringLiteral("kod")).item(0).toElement();
    if (kod.isNull())
        return kNecitelnaOdpovedListku;
    const QString popis = root.elementsByTagName(QStringLiteral("popis")).item(0).toElement().text();
    return podCislo + QStringLiteral(", ") + kod.text().trimmed() + QStringLiteral(": ") + popis.trimmed();
}

QString CilListku(const QString& pathSave, const QString& podCislo, int pocetCisel)
{
    const QFileInfo fi(pathSave);
    // For example, with pathSave "x/l.pdf": one number gives "x/l.pdf" itself. Two numbers treat
    // "x/l.pdf" as a folder and give "123.pdf" inside it.
    if (pocetCisel == 1 && !fi.suffix().isEmpty() && !fi.isDir())
        return pathSave;
    return kres::platform::FileInFolder(pathSave, podCislo + QStringLiteral(".pdf"));
}

} // namespace kres::letters

using namespace kres::letters;

namespace {
// Receipts are a page or two; anything near this is no receipt.
constexpr qint64 kMaxListek = qint64(64) * 1024 * 1024;
} // namespace

TPodListekThread::TPodListekThread(TDatModule& dm, TPodListekZadani zadani, QStringList data, QObject* parent)
    : TWorkerThread(parent), m_dm(dm), m_zadani(std::move(zadani)), m_data(std::move(data))
{
}

void TPodListekThread::Execute()
{
    if (IsStopRequested()) {
        SetState(dtsAborted);
        return;
    }
    SetState(dtsPreparing);
    TCommonHttp http;
    http.SetOptions(m_dm);
    http.SetMaxAnswerSize(kMaxListek);
    qint64 posledni = -1;
    // Progress is emitted only when the percent changes. With total 200000, done 1000 and done
    // 1500 are both step 0, so only the first is sent. When the total is unknown, the step is
    // every 64 KiB.
    http.SetOnProgress([this, &posledni](TCommonHttp&, qint64 total, qint64 done, bool&) {
        // A percent step at most: the dialog shows no finer progress.
        const qint64 krok = total > 0 ? done * 100 / total : done / 65536;
        if (krok == posledni)
            return;
        posledni = krok;
        Q_EMIT ProgressMax(total);
        Q_EMIT Progress(done);
    });
    const TStopHook hook = AbortOnStop(http);

    for (const QString& cislo : std::as_const(m_data)) {
        if (!CheckPoint())
            break;
        fItem = cislo;
        // Resetting the step makes the first progress of each number be sent.
        posledni = -1;
        ReportItem(cislo);
        fDataItem.clear();
        SetState(dtsProcess);
        http.CreateMime();
        http.SetMime(QStringLiteral("user"), m_zadani.user);
        http.SetMime(QStringLiteral("password"), m_zadani.password);
        http.SetMime(QStringLiteral("podcislo"), cislo);
        http.SetMime(QStringLiteral("typvystupu"), QStringLiteral("D"));
        QByteArray odpoved;
        const bool ok = http.DownloadPage(m_zadani.url, odpoved);
        http.ClearMime(false);
        // A failed transfer ends the whole run. If stop was requested, the loop ends without
        // reporting an error.
        if (!ok) {
            if (IsStopRequested())
                break;
            fErrorItem = http.LastErrorMsg();
            SetState(dtsItemFailed);
            ReportError(fErrorItem);
            break;
        }
        // A short answer is an error document for this number only, and the run moves on to the
        // next number.
        if (odpoved.size() < kMinVelikostListku) {
            fDataItem = odpoved;
            fErrorItem = ChybaListku(cislo, fDataItem);
            SetState(dtsItemFailed);
            ReportError(fErrorItem);
            continue;
        }
        // pocetCisel is the count of all numbers, so a file path is used as is only when the run
        // has one number.
        const QString cil = CilListku(m_zadani.pathSave, cislo, int(m_data.size()));
        if (cil.isEmpty()) {
            fErrorItem = cislo + QStringLiteral(": podací číslo nelze použít jako název souboru.");
            SetState(dtsItemFailed);
            ReportError(fErrorItem);
            continue;
        }
        QSaveFile f(cil);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial receipt.
        if (!f.open(QIODevice::WriteOnly) || f.write(odpoved) != odpoved.size() || !f.commit()) {
            fErrorItem =
                cislo + QStringLiteral(": soubor %1 se nepodařilo uložit (%2).").arg(cil, f.errorString());
            SetState(dtsItemFailed);
            ReportError(fErrorItem);
            continue;
        }
        SetState(dtsItemFinished);
    }
    // The final state depends only on a stop request. Item failures still end in dtsFinished.
    SetState(IsStopRequested() ? dtsAborted : dtsFinished);
}

TPodListek::TPodListek(TDatModule& dm, const QString& pathSave, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), fPathSave(pathSave)
{
    // The sizes are reset so that a new item does not show the previous item's progress.
    connect(this, &TWorkerOwner::ItemReported, this, [this](const QString& cislo) {
        fItem = cislo;
        fTotalSize = 0;
        fDownloadedSize = 0;
    });
    connect(this, &TWorkerOwner::ErrorReported, this, [this](const QString& text) { fErrorMessage = text; });
    connect(this, &TWorkerOwner::ProgressMax, this, [this](qint64 v) { fTotalSize = v; });
    connect(this, &TWorkerOwner::Progress, this, [this](qint64 v) { fDownloadedSize = v; });
}

TPodListek::~TPodListek()
{
    StopAndWait();
}

TPodListekZadani TPodListek::Zadani(const TDatModule& dm, const QString& pathSave)
{
    TPodListekZadani z;
    z.url = dm.dataNastaveni.Url_web + dm.dataNastaveni.Url_podlistek;
    z.user = dm.dataApl.User.str();
    z.password = dm.dataApl.Passwd;
    z.pathSave = pathSave;
    return z;
}

TWorkerThread* TPodListek::CreateWorker()
{
    // The list and the settings are copied when the worker is created. AddItem calls made later do
    // not reach a running worker.
    return new TPodListekThread(m_dm, Zadani(m_dm, fPathSave), fData);
}
