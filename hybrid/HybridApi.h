#pragma once
// The upload of one hybrid mail order: the worker checks the order's files,
// packs them into 7z volumes, opens the order on the server, posts each
// volume (three attempts each) and closes the order (four attempts). Its
// outcome goes into the order's record; the volumes are deleted on every way
// out. THybridApi is the order's object on the user interface thread.
#include "core/Worker.h"
#include "hybrid/Archiv7z.h"
#include "hybrid/FrontaData.h"

#include <QStringList>

#include <stdexcept>

class TDatModule;

// Ends an upload; its message is what the user is shown.
class EThreadError : public std::runtime_error
{
public:
    explicit EThreadError(const QString& zprava) : std::runtime_error(zprava.toStdString()), m_zprava(zprava)
    {
    }
    const QString& Zprava() const { return m_zprava; }

private:
    QString m_zprava;
};

// Error of the server: its code and text.
struct TErrorMessage
{
    int code = 0;
    QString text;
};

namespace kres::hybrid {

// Captions of the steps, shown in the queue.
inline const QString kKomprese = QStringLiteral("Komprese dat");
inline const QString kSpojeni = QStringLiteral("Spojení k serveru");
inline const QString kOdesilaniSouboru = QStringLiteral("Odesílání souboru (%1)");
inline const QString kUzavirani = QStringLiteral("Uzavírání zakázky");
inline const QString kPreneseno = QStringLiteral("Zakázka byla přenesena");
inline const QString kZruseno = QStringLiteral("Odesílání zakázky bylo zrušeno.");
inline const QString kChybiSoubory =
    QStringLiteral("Chyba, počet souborů v zakázce se nerovná se soubory na disku. S největší "
                   "pravděpodobností byl soubor přesunut, nebo smazán.");
inline const QString kKompreseSelhala = QStringLiteral("Nepodařila se komprese dat.");
inline const QString kNelzePripojit = QStringLiteral("Nepodařilo se připojit k serveru.");
inline const QString kNelzeNacist = QStringLiteral("Nepodařilo se načíst vrácenou XML odpověď ze serveru.");
// Display modes of the caption (FLabelComponent).
inline const QString kJenPopisek = QStringLiteral("ok");
inline const QString kSProcenty = QStringLiteral("Komprese");

// Steps, attempts and the hash length the server works with.
inline constexpr int kPokusuSvazek = 3;
inline constexpr int kPokusuUzavreni = 4;
inline constexpr int kDelkaHash = 40;

// Whether `nazev` is a volume (or a leftover) of the order `zakazkaId`.
bool PatriZakazce(const QString& nazev, const QString& zakazkaId);
// The order's volumes in `slozka` in the order of their numbers.
QStringList SvazkyZakazky(const QString& slozka, const QString& zakazkaId);
// Deletes every file of `slozka` that belongs to the order; the count deleted.
int SmazSvazky(const QString& slozka, const QString& zakazkaId);
// A compression progress in steps of 256 until the maximum fits a byte.
void ZmensiPrubeh(qint64& hodnota, qint64& maximum);

} // namespace kres::hybrid

class THybridApiThread;

class THybridApi : public TWorkerOwner
{
    Q_OBJECT
public:
    // `hash` is the order id: the key in the queue and the volumes' base name.
    THybridApi(TDatModule& dm, const QString& hash, const TFrontaData& data, QObject* parent = nullptr);
    ~THybridApi() override;

    void Start() { TWorkerOwner::Start(); }
    void Stop() { TWorkerOwner::Stop(); }
    void Pause() { TWorkerOwner::Pause(true); }

    bool GetPaused() const { return Paused(); }
    bool GetWaiting() const { return fState == dtsWaiting; }
    bool GetProcess() const { return fState == dtsPreparing || fState == dtsProcess; }
    bool GetFailed() const { return fState == dtsFailed; }
    bool GetFinished() const { return fState == dtsFinished || fState == dtsFailed || fState == dtsAborted; }

    void AddItem(const QString& lItem) { fData << lItem; }
    const QStringList& Items() const { return fData; }

    const QString& Hash() const { return fHash; }
    // The order's record with what the last upload wrote into it.
    const TFrontaData& Data() const { return FNData; }
    TFrontaData& Data() { return FNData; }

    TThreadState StateValue() const { return fState; }
    TActivityIndicatorState AIStateValue() const { return fAIState; }
    const QString& ErrorMessage() const { return fErrorMessage; }
    const QString& ErrorClass() const { return fErrorClass; }
    const QString& Item() const { return fItem; }
    const TErrorMessage& RErrorMessage() const { return fRErrorMessage; }
    qint64 TotalSize() const { return fTotalSize; }
    qint64 DownloadedSize() const { return fDownloadedSize; }
    const QString& LabelValue() const { return FLabelValue; }
    const QString& LabelComponent() const { return FLabelComponent; }
    qint64 MaxProgress() const { return FMaxProgress; }
    int RetryCount() const { return fRetryCount; }
    void SetRetryCount(int n) { fRetryCount = n; }

    // Packing settings of the next runs (tests set a small volume size).
    void SetArchiv(const kres::hybrid::TArchiv7zNastaveni& n) { m_archiv = n; }
    const kres::hybrid::TArchiv7zNastaveni& Archiv() const { return m_archiv; }

Q_SIGNALS:
    void OnAIStateChange();
    void OnStateChange();
    void OnThreadFinished();
    void OnError();
    void OnItem();
    void OnRErrorMessage();
    void OnProgress();
    void OnLabel();
    void OnMaxProgress();

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    TThreadState fState = dtsWaiting;
    TActivityIndicatorState fAIState = aiStop;
    QString fErrorMessage;
    QString fErrorClass;
    QString fItem;
    QString fHash;
    QStringList fData;
    TErrorMessage fRErrorMessage;
    qint64 fTotalSize = 0;
    qint64 fDownloadedSize = 0;
    QString FLabelValue;
    QString FLabelComponent;
    qint64 FMaxProgress = 0;
    TFrontaData FNData;
    int fRetryCount = 2;
    kres::hybrid::TArchiv7zNastaveni m_archiv;
};
