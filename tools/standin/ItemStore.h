#pragma once
// The items the stand-in accepted (letters, conversion items, hybrid orders)
// with their state histories, kept in one JSON file in the data folder and
// rewritten atomically after every change. States follow a ladder per kind
// that advances on the stand-in's clock; tests move the clock forward.
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace standin {

enum class TItemKind
{
    Letter,
    Conversion,
    Hybrid,
};

QString KindName(TItemKind kind);
std::optional<TItemKind> KindFromName(const QString& name);

// One step of a ladder. `after` seconds after the state before it the clock
// takes the item there; a negative `after` is taken only by a request
// (TItemStore::Step), never by the clock.
struct TRung
{
    QString code;
    QString text;
    QString detail;
    qint64 after = 0;
    QStringList flags; // free marks the handlers test: "cancellable", "receipt", "scan", ...

    QJsonObject ToJson() const;
    static std::optional<TRung> FromJson(const QJsonObject& o, QString& error);
};

struct TItemState
{
    QString code;
    QString text;
    QString detail;
    QDateTime at; // UTC, on the stand-in's clock
    QStringList flags;

    QJsonObject ToJson() const;
};

struct TItem
{
    TItemKind kind = TItemKind::Letter;
    // Key within the kind: a letter's order code, a conversion item's dmID,
    // a hybrid order's hash.
    QString id;
    QString user;
    QDateTime accepted; // UTC, on the stand-in's clock
    QString fileName;   // the letter's batch file, the conversion item's xmlsoubor
    QString postingNumber;
    QString orderCode; // the hybrid order's code (a letter's is its id)
    QString price;
    QString office;  // posting office of a letter, scanning office of a conversion item
    QString barcode; // recipient barcode of a conversion item
    bool cancelled = false;
    QList<TItemState> history; // oldest first; the last is the current state
    QList<TRung> pending;      // rungs still to come
    QJsonObject data;          // whatever else a handler keeps (files, volumes, ...)

    const TItemState* State() const { return history.isEmpty() ? nullptr : &history.last(); }
    QString StateCode() const { return history.isEmpty() ? QString() : history.last().code; }
    // A flag of the current state.
    bool Has(const QString& flag) const { return !history.isEmpty() && history.last().flags.contains(flag); }

    QJsonObject ToJson() const;
    static std::optional<TItem> FromJson(const QJsonObject& o, QString& error);
};

class TItemStore
{
public:
    // `path` empty: nothing is written (tests of the logic).
    explicit TItemStore(QString path = {});

    // Reads the file; a missing file is an empty store. False with `error`
    // when the file cannot be read or is not a store.
    bool Load(QString& error);
    QString LastError() const;

    // The clock: system time plus an offset, or frozen at a moment.
    QDateTime Now() const;
    bool Frozen() const;
    // These and the other changes write the store; false when that failed.
    bool Advance(qint64 seconds);
    bool Freeze(bool frozen);
    bool SetNow(const QDateTime& now); // freezes the clock there
    QJsonObject ClockJson() const;

    QList<TRung> Ladder(TItemKind kind) const;
    bool SetLadder(TItemKind kind, const QList<TRung>& ladder);

    // Stores a new item or replaces the one with the same kind and id. An
    // item without history starts at the first rung of its kind's ladder at
    // `accepted` (now when unset), with the rest of the ladder pending.
    // Rungs already due are taken at once. False on an empty id.
    bool Put(TItem item);
    // Like Put, but false when the kind already has the id.
    bool Add(const TItem& item);
    // Seeds one item from its JSON form (see README): besides the members of
    // ToJson, "state" names the rung of the kind's ladder to start at.
    bool PutJson(const QJsonObject& o, QString& error);
    // Seeds many at once and writes the store once: all of them, or none when
    // one is not an item (`error` names it).
    bool PutJsonAll(const QJsonArray& items, QString& error);
    // Reads take the rungs that fell due first, so they see current states.
    std::optional<TItem> Find(TItemKind kind, const QString& id);
    std::optional<TItem> FindIf(TItemKind kind, const std::function<bool(const TItem&)>& match);
    QList<TItem> List(std::optional<TItemKind> kind = std::nullopt);
    // Changes one item in place and writes the store; false when unknown.
    bool Update(TItemKind kind, const QString& id, const std::function<void(TItem&)>& change);
    // Takes the next pending rung now, whatever its `after`.
    bool Step(TItemKind kind, const QString& id);
    // Marks the item cancelled, adds `state` (stamped now) and stops its ladder.
    bool Cancel(TItemKind kind, const QString& id, const TItemState& state);
    // Next value of a named counter (1, 2, ...), kept with the store.
    qint64 Next(const QString& counter);
    bool Clear(); // items and counters; clock and ladders stay

    QJsonObject ToJson();

    static QList<TRung> DefaultLadder(TItemKind kind);

private:
    QDateTime NowLocked() const;
    // Takes every rung due by now; true when something changed.
    bool CatchUpLocked();
    void StartLocked(TItem& item) const;
    bool PutLocked(TItem item);
    void InsertLocked(TItem item);
    std::optional<TItem> ItemFromJsonLocked(const QJsonObject& o, QString& error) const;
    void ReindexLocked();
    bool SaveLocked();
    QJsonObject RootJsonLocked() const;
    int IndexLocked(TItemKind kind, const QString& id) const;

    QString m_path;
    mutable std::mutex m_mutex;
    mutable QString m_error;
    qint64 m_offsetMs = 0;
    std::optional<QDateTime> m_frozenAt;
    QList<TRung> m_ladders[3];
    QList<TItem> m_items;
    QHash<QString, int> m_index[3]; // id -> position in m_items, per kind
    // No pending rung falls due before this (invalid: none is pending); only
    // known while m_dueKnown, which every change of the items clears. Spares
    // a read the walk over every item.
    QDateTime m_nextDue;
    bool m_dueKnown = false;
    QJsonObject m_counters;
};

// A posting number of the form AA123456785CZ: prefix, eight digits of the
// serial, the check digit over them, country code.
QString PostingNumber(const QString& prefix, qint64 serial);

} // namespace standin
