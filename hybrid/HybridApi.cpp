/*
 * Finds and deletes the numbered 7z volumes an order leaves in the data folder, and provides
 * THybridApi, which starts each run's worker on the user interface thread and mirrors what it
 * reports. CreateWorker copies the settings and the order record into a task and resets the error
 * and progress fields. It then connects the worker's signals so that record changes, captions,
 * transfer progress and exceptions update the owner's fields and re-emit its own signals. The base
 * class's state, activity, error and item signals are connected once, in the constructor.
 */
#include "hybrid/HybridApi.h"

#include "core/DatModule.h"
#include "hybrid/HybridApiThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kres::hybrid {

namespace {

// The order id names files in the data folder: nothing but letters, digits
// and dashes, so a prefix can never reach other files.
bool PlatneId(const QString& id)
{
    // The id must be 1 to 40 characters long and start with a letter or digit, so it can never
    // begin with a dash.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z-]{0,39}$"));
    return re.match(id).hasMatch();
}

// Reads the volume number from a name of the form "<id>.7z.<n>": "AB1.7z.003" gives 3. A different
// prefix, a non-numeric suffix or a number of zero or less gives -1.
int CisloSvazku(const QString& nazev, const QString& zakazkaId)
{
    const QString predpona = zakazkaId + QStringLiteral(".7z.");
    if (!nazev.startsWith(predpona))
        return -1;
    bool ok = false;
    const int n = nazev.mid(predpona.size()).toInt(&ok);
    return ok && n > 0 ? n : -1;
}

} // namespace

// This is only a prefix test, so the unsplit "<id>.7z" and any other name that begins with the id
// also match.
bool PatriZakazce(const QString& nazev, const QString& zakazkaId)
{
    return PlatneId(zakazkaId) && nazev.startsWith(zakazkaId);
}

QStringList SvazkyZakazky(const QString& slozka, const QString& zakazkaId)
{
    if (!PlatneId(zakazkaId))
        return {};
    // The list holds pairs of number and path, so sorting orders the volumes by number rather than
    // by name: ".7z.10" comes after ".7z.9".
    QList<QPair<int, QString>> svazky;
    for (const QFileInfo& fi : QDir(slozka).entryInfoList(QDir::Files | QDir::Hidden))
        if (const int n = CisloSvazku(fi.fileName(), zakazkaId); n > 0)
            svazky.append({n, fi.absoluteFilePath()});
    std::sort(svazky.begin(), svazky.end());
    QStringList out;
    for (const auto& s : svazky)
        out << s.second;
    return out;
}

int SmazSvazky(const QString& slozka, const QString& zakazkaId)
{
    if (!PlatneId(zakazkaId))
        return 0;
    int smazano = 0;
    // System files are listed too. Only removals that succeed are counted. An invalid id returns 0
    // before the folder is read.
    for (const QFileInfo& fi : QDir(slozka).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (PatriZakazce(fi.fileName(), zakazkaId) && QFile::remove(fi.absoluteFilePath()))
            ++smazano;
    return smazano;
}

void ZmensiPrubeh(qint64& hodnota, qint64& maximum)
{
    // Both values are divided by 256 (integer division) until the maximum is 255 or less. For
    // example, 500 of 1000 becomes 1 of 3, and a maximum already at 255 or less is left unchanged.
    while (maximum > 255) {
        hodnota /= 256;
        maximum /= 256;
    }
}

} // namespace kres::hybrid

using namespace kres::hybrid;

// ------------------------------------------------------------------ owner

THybridApi::THybridApi(TDatModule& dm, const QString& hash, const TFrontaData& data, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm), fHash(hash), FNData(data)
{
    // Registers the type so that RecordChanged, which the worker thread emits, can carry it into
    // this thread.
    qRegisterMetaType<TFrontaVysledek>();
    connect(this, &TWorkerOwner::StateChanged, this, [this](int s) {
        fState = TThreadState(s);
        Q_EMIT OnStateChange();
    });
    connect(this, &TWorkerOwner::AIStateChanged, this, [this](int s) {
        fAIState = TActivityIndicatorState(s);
        Q_EMIT OnAIStateChange();
    });
    // What the base catches (anything but a give-up) arrives here.
    connect(this, &TWorkerOwner::ErrorReported, this, [this](const QString& text) {
        // Errors from the base get the generic class name "Exception". The worker's own errors
        // arrive through ExceptionRaised, which carries its class name.
        fErrorClass = QStringLiteral("Exception");
        fErrorMessage = text;
        Q_EMIT OnError();
    });
    connect(this, &TWorkerOwner::ItemReported, this, [this](const QString& text) {
        fItem = text;
        Q_EMIT OnItem();
    });
    connect(this, &TWorkerOwner::ThreadFinished, this, &THybridApi::OnThreadFinished);
}

THybridApi::~THybridApi()
{
    StopAndWait();
}

TWorkerThread* THybridApi::CreateWorker()
{
    const TDataNastaveni& n = m_dm.dataNastaveni;
    THybridUloha u;
    u.zakazka = FNData;
    // The queue key replaces whatever id the copied record holds, so the volumes are named after
    // fHash.
    u.zakazka.pZakazkaId = fHash;
    u.url = n.Url_web + n.Url_api_hybrid;
    u.user = m_dm.dataApl.User;
    u.passwd = m_dm.dataApl.Passwd;
    u.dataDir = m_dm.DataDir();
    u.archiv = m_archiv;
    u.dm = &m_dm;
    // These are cleared for each run, so a restarted order does not show the previous run's error
    // or byte counts.
    fErrorMessage.clear();
    fErrorClass.clear();
    fTotalSize = 0;
    fDownloadedSize = 0;

    auto* t = new THybridApiThread(std::move(u));
    connect(t, &THybridApiThread::RecordChanged, this,
            [this](const TFrontaVysledek& v) { FNData.Prevezmi(v); });
    connect(t, &THybridApiThread::LabelChanged, this,
            [this](const QString& value, const QString& component, bool notify) {
                // A new caption resets the byte counters so the previous step's progress does not
                // show under it. With notify the owner emits OnProgress; without it, only a
                // changed caption emits OnLabel.
                const bool jiny = value != FLabelValue;
                FLabelValue = value;
                FLabelComponent = component;
                if (jiny) {
                    fTotalSize = 0;
                    fDownloadedSize = 0;
                }
                if (notify)
                    Q_EMIT OnProgress();
                else if (jiny)
                    Q_EMIT OnLabel();
            });
    connect(t, &THybridApiThread::TransferProgress, this, [this](qint64 total, qint64 done) {
        fTotalSize = total;
        fDownloadedSize = done;
        Q_EMIT OnProgress();
    });
    connect(t, &THybridApiThread::ExceptionRaised, this, [this](const QString& cls, const QString& msg) {
        fErrorClass = cls;
        fErrorMessage = msg;
        Q_EMIT OnError();
    });
    return t;
}
