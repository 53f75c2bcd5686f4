#pragma once
// The worker of one hybrid mail upload (see HybridApi.h). It works on its own
// copy of the order's record and reports every change of it before the state
// change that follows, so the owner's copy is current when the state arrives.
#include "core/Worker.h"
#include "hybrid/Archiv7z.h"
#include "hybrid/FrontaData.h"
#include "hybrid/HybridOdpoved.h"

#include <QElapsedTimer>

#include <optional>

class TDatModule;

// What the worker needs, taken on the user interface thread at the start.
struct THybridUloha
{
    TFrontaData zakazka;
    QString url; // Url_web + Url_api_hybrid
    QString user;
    QString passwd;
    QString dataDir; // with a trailing separator
    kres::hybrid::TArchiv7zNastaveni archiv;
    TDatModule* dm = nullptr; // proxy settings of the requests
};

class THybridApiThread : public TWorkerThread
{
    Q_OBJECT
public:
    explicit THybridApiThread(THybridUloha uloha, QObject* parent = nullptr);

Q_SIGNALS:
    void RecordChanged(const TFrontaVysledek& vysledek);
    // Caption, its display mode, and whether the queue is to show it now.
    void LabelChanged(const QString& value, const QString& component, bool notify);
    void TransferProgress(qint64 total, qint64 done);
    void ExceptionRaised(const QString& className, const QString& message);

protected:
    void Execute() override;

private:
    enum class TPost
    {
        Odpoved,  // an answer was read (accepted or refused)
        Selhal,   // no answer: transport error or a status other than 200
        Necitelna // an answer came but could not be read
    };

    void Run();
    void CheckFiles();
    void Compress();
    QString OpenOrder();
    void SendVolumes(const QString& hash);
    void CloseOrder(const QString& hash);

    TPost Post(const QList<QPair<QString, QString>>& pole, const QString& soubor,
               std::optional<kres::hybrid::THybridOdpoved>& odpoved);
    [[noreturn]] void GiveUp(const QString& zprava);
    void Report(const QString& caption); // a step with its caption ("ok")
    void SetLabel(const QString& value, const QString& component, bool notify);
    void Publish();
    void SetRecordState(TThreadState s);
    bool Stopping() const { return IsStopRequested(); }

    THybridUloha m_u;
    QString m_chyba; // error text of the last failed step
    QString m_label;
    QString m_component;
    QElapsedTimer m_lastProgress;
};
