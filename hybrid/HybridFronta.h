#pragma once
// The uploads of the queued hybrid mail orders, keyed by order id in the
// order they were added, with the ones currently started; every upload's
// events reach one listener as (queue, item).
#include "hybrid/Archiv7z.h"
#include "hybrid/FrontaData.h"

#include <QList>
#include <QObject>

class TDatModule;
class THybridApi;

class THybridFronta : public QObject
{
    Q_OBJECT
public:
    explicit THybridFronta(TDatModule& dm, QObject* parent = nullptr);
    // Stops every upload and waits for them.
    ~THybridFronta() override;

    // A new upload of the order `hash` with its record; two restarts allowed.
    THybridApi* Add(const QString& Hash, const TFrontaData& Data);

    int GetCount() const { return fList.size(); }
    THybridApi* GetItem(int i) const { return fList.value(i); }
    int GetHybridCount() const { return fHybridList.size(); }
    THybridApi* GetHybridItem(int i) const { return fHybridList.value(i); }
    int IndexOf(THybridApi* Item) const { return fList.indexOf(Item); }
    THybridApi* Find(const QString& Hash) const;

    // Stops the item, frees it and takes it out of the queue.
    void Delete(int Index);
    void Delete(THybridApi* Item);

    void Start(THybridApi* Item);
    void Stop(THybridApi* Item);
    void Pause(THybridApi* Item);
    // Resumes the paused uploads, starts the waiting items and then the
    // failed ones with restarts left, never two uploads of one order.
    void StartAll();
    void StopAll();
    void PauseAll();
    void Clear();

    // Packing settings of every upload (tests use small volumes).
    void SetArchiv(const kres::hybrid::TArchiv7zNastaveni& n);

Q_SIGNALS:
    void OnStateChange(THybridFronta* sender, THybridApi* item);
    void OnError(THybridFronta* sender, THybridApi* item);
    void OnFinished(THybridFronta* sender, THybridApi* item);
    void OnProgress(THybridFronta* sender, THybridApi* item);
    void OnLabel(THybridFronta* sender, THybridApi* item);
    void OnListChange();

private:
    bool StartedWithKey(const QString& hash) const;

    TDatModule& m_dm;
    QList<THybridApi*> fList;
    QList<THybridApi*> fHybridList;
    kres::hybrid::TArchiv7zNastaveni m_archiv;
};
