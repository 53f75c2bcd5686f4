/*
 * Owns the upload objects of the queue in fList, in the order they were added, and keeps the
 * started ones in a second list, fHybridList, that never holds an item twice. Add gives each item
 * two restarts and the current packing settings, and forwards its signals as (queue, item). When
 * an item's thread finishes, the item leaves the started list, so a later StartAll can start it
 * again. Being in fHybridList is how StartAll keeps two uploads of one hash from running at once.
 * Delete and Clear free the items.
 */
#include "hybrid/HybridFronta.h"

#include "hybrid/HybridApi.h"

THybridFronta::THybridFronta(TDatModule& dm, QObject* parent) : QObject(parent), m_dm(dm) {}

THybridFronta::~THybridFronta()
{
    Clear();
}

THybridApi* THybridFronta::Add(const QString& Hash, const TFrontaData& Data)
{
    // The queue is the item's Qt parent, but Delete and Clear free it explicitly and take it out
    // of fList first.
    auto* item = new THybridApi(m_dm, Hash, Data, this);
    // StartAll lowers this count by one on each restart of a failed item, so a failed item is
    // restarted at most twice.
    item->SetRetryCount(2);
    // Items added after a SetArchiv call get the same settings as the existing ones.
    item->SetArchiv(m_archiv);
    connect(item, &THybridApi::OnStateChange, this, [this, item] { Q_EMIT OnStateChange(this, item); });
    connect(item, &THybridApi::OnError, this, [this, item] { Q_EMIT OnError(this, item); });
    connect(item, &THybridApi::OnProgress, this, [this, item] { Q_EMIT OnProgress(this, item); });
    connect(item, &THybridApi::OnLabel, this, [this, item] { Q_EMIT OnLabel(this, item); });
    // Listeners get OnFinished while the item is still in the started list. Stop then removes it,
    // so StartAll may restart it.
    connect(item, &THybridApi::OnThreadFinished, this, [this, item] {
        Q_EMIT OnFinished(this, item);
        Stop(item);
    });
    fList.append(item);
    Q_EMIT OnListChange();
    return item;
}

THybridApi* THybridFronta::Find(const QString& Hash) const
{
    // Linear search that returns the first match. Add does not reject a hash that is already
    // queued.
    for (THybridApi* i : fList)
        if (i->Hash() == Hash)
            return i;
    return nullptr;
}

void THybridFronta::Delete(int Index)
{
    // An index out of range does nothing.
    if (Index >= 0 && Index < fList.size())
        Delete(fList.at(Index));
}

void THybridFronta::Delete(THybridApi* Item)
{
    // A pointer that is not in the queue is ignored and never deleted.
    if (!fList.contains(Item))
        return;
    // The item leaves the started list before it is freed, so fHybridList never keeps a dangling
    // pointer.
    Stop(Item);
    fList.removeOne(Item);
    delete Item; // waits for a worker that is still ending
    Q_EMIT OnListChange();
}

void THybridFronta::Start(THybridApi* Item)
{
    if (!Item)
        return;
    // Calling Start again on a listed item adds no second entry, but it still calls Item->Start().
    if (!fHybridList.contains(Item))
        fHybridList.append(Item);
    Item->Start();
}

void THybridFronta::Stop(THybridApi* Item)
{
    // removeOne is true only for a listed item, so only started items get Stop. Start rejects
    // null, so null is never listed.
    if (fHybridList.removeOne(Item))
        Item->Stop();
}

void THybridFronta::Pause(THybridApi* Item)
{
    if (fHybridList.contains(Item))
        Item->Pause();
}

bool THybridFronta::StartedWithKey(const QString& hash) const
{
    for (THybridApi* i : fHybridList)
        if (i->Hash() == hash)
            return true;
    return false;
}

void THybridFronta::StartAll()
{
    // Three passes run in order: resume paused uploads, then start waiting items, then retry
    // failed ones. Start adds each item to fHybridList at once, so if two waiting items share hash
    // "A", only the first is started.
    for (THybridApi* i : std::as_const(fHybridList))
        if (i->GetPaused())
            i->Start();
    for (THybridApi* i : std::as_const(fList))
        if (i->GetWaiting() && !StartedWithKey(i->Hash()))
            Start(i);
    for (THybridApi* i : std::as_const(fList))
        if (i->GetFailed() && i->RetryCount() > 0 && !StartedWithKey(i->Hash())) {
            i->SetRetryCount(i->RetryCount() - 1);
            Start(i);
        }
}

void THybridFronta::StopAll()
{
    // Stop removes the first entry each time, so the loop ends when the list is empty. A range
    // loop could not be used over a list that shrinks.
    while (!fHybridList.isEmpty())
        Stop(fHybridList.first());
}

void THybridFronta::PauseAll()
{
    for (THybridApi* i : std::as_const(fHybridList))
        i->Pause();
}

void THybridFronta::Clear()
{
    StopAll();
    // fList is emptied before any item is freed, so nothing sees freed pointers. This path emits
    // no OnListChange.
    const QList<THybridApi*> items = std::exchange(fList, {});
    qDeleteAll(items);
}

void THybridFronta::SetArchiv(const kres::hybrid::TArchiv7zNastaveni& n)
{
    m_archiv = n;
    // Updates the items already queued; m_archiv covers items added later.
    for (THybridApi* i : std::as_const(fList))
        i->SetArchiv(n);
}
