/*
 * Keeps items of three kinds in memory and saves them as one JSON document, together with a ladder
 * of states for each kind, named counters and an adjustable clock. Each item starts on its
 * ladder's first rung and moves through its pending rungs as the clock passes each rung's delay
 * after the previous state; CatchUpLocked applies these moves lazily whenever items are read or
 * changed, and Step forces the next one. The clock is real UTC time plus an offset, or a frozen
 * moment, so tests can move or pin it. Public methods take the mutex and call the *Locked helpers,
 * which expect it held; changes end in SaveLocked, which rewrites the whole file.
 */
#include "tools/standin/ItemStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace standin {
namespace {

// Load refuses a file whose "version" differs, and RootJsonLocked writes this value.
constexpr int kFormatVersion = 1;

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// An invalid time is written as an empty string.
QString IsoText(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime FromIso(const QString& text)
{
    // A text without an offset parses as local time and is then relabeled as UTC without shifting
    // it, so "2024-01-01T10:00:00" means 10:00 UTC.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC); // a stamp without offset is the store's own, UTC
    return t.toUTC();
}

QJsonArray ToArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// Elements that are not strings become empty strings; a value that is not an array gives an empty
// list.
QStringList ToStrings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

// Stops at the first bad rung and returns nothing, leaving that rung's message in `error`.
std::optional<QList<TRung>> RungsFromJson(const QJsonValue& v, QString& error)
{
    if (!v.isArray()) {
        error = S("a ladder is an array of rungs");
        return std::nullopt;
    }
    QList<TRung> out;
    for (const QJsonValue& e : v.toArray()) {
        const auto rung = TRung::FromJson(e.toObject(), error);
        if (!rung)
            return std::nullopt;
        out << *rung;
    }
    return out;
}

QJsonArray RungsToJson(const QList<TRung>& rungs)
{
    QJsonArray a;
    for (const TRung& r : rungs)
        a.append(r.ToJson());
    return a;
}

// The rung's detail stays empty; `after` is the delay in seconds after the previous state.
TRung Rung(const char* code, const char* text, qint64 after, const QStringList& flags = {})
{
    return TRung{S(code), S(text), {}, after, flags};
}

// The enum value serves as the index into the per-kind arrays m_ladders and m_index.
int KindIndex(TItemKind kind)
{
    return static_cast<int>(kind);
}

} // namespace

QString KindName(TItemKind kind)
{
    switch (kind) {
    case TItemKind::Letter:
        return S("letter");
    case TItemKind::Conversion:
        return S("conversion");
    case TItemKind::Hybrid:
        return S("hybrid");
    }
    return {};
}

// The inverse of KindName; any other text, including an empty one, gives no value.
std::optional<TItemKind> KindFromName(const QString& name)
{
    for (TItemKind k : {TItemKind::Letter, TItemKind::Conversion, TItemKind::Hybrid})
        if (KindName(k) == name)
            return k;
    return std::nullopt;
}

QJsonObject TRung::ToJson() const
{
    return {{S("code"), code},
            {S("text"), text},
            {S("detail"), detail},
            {S("after"), after},
            {S("flags"), ToArray(flags)}};
}

// "code" must be non-empty. A missing "after" means 0 and a non-number is an error; fractions are
// truncated, so 90.7 becomes 90 seconds. Missing text, detail or flags become empty.
std::optional<TRung> TRung::FromJson(const QJsonObject& o, QString& error)
{
    TRung r;
    r.code = o.value(S("code")).toString();
    if (r.code.isEmpty()) {
        error = S("a rung needs a \"code\"");
        return std::nullopt;
    }
    r.text = o.value(S("text")).toString();
    r.detail = o.value(S("detail")).toString();
    const QJsonValue after = o.value(S("after"));
    if (!after.isUndefined() && !after.isDouble()) {
        error = S("\"after\" of rung %1 is not a number of seconds").arg(r.code);
        return std::nullopt;
    }
    r.after = qint64(after.toDouble(0));
    r.flags = ToStrings(o.value(S("flags")));
    return r;
}

QJsonObject TItemState::ToJson() const
{
    return {{S("code"), code},
            {S("text"), text},
            {S("detail"), detail},
            {S("at"), IsoText(at)},
            {S("flags"), ToArray(flags)}};
}

QJsonObject TItem::ToJson() const
{
    QJsonArray states;
    for (const TItemState& s : history)
        states.append(s.ToJson());
    // "state" duplicates the last history entry for readers of the JSON; FromJson ignores it and
    // rebuilds the state from "history".
    return {{S("kind"), KindName(kind)},
            {S("id"), id},
            {S("user"), user},
            {S("accepted"), IsoText(accepted)},
            {S("file_name"), fileName},
            {S("posting_number"), postingNumber},
            {S("order_code"), orderCode},
            {S("price"), price},
            {S("office"), office},
            {S("barcode"), barcode},
            {S("cancelled"), cancelled},
            {S("state"), history.isEmpty() ? QJsonValue() : QJsonValue(history.last().ToJson())},
            {S("history"), states},
            {S("pending"), RungsToJson(pending)},
            {S("data"), data}};
}

// Kind and a non-empty id are required. "accepted" is checked only when the key is present, and
// every history entry needs a code and a valid time. "pending" is optional; without it the item
// has no further rungs.
std::optional<TItem> TItem::FromJson(const QJsonObject& o, QString& error)
{
    TItem item;
    const auto kind = KindFromName(o.value(S("kind")).toString());
    if (!kind) {
        error = S("unknown item kind \"%1\"").arg(o.value(S("kind")).toString());
        return std::nullopt;
    }
    item.kind = *kind;
    item.id = o.value(S("id")).toString();
    if (item.id.isEmpty()) {
        error = S("an item needs an \"id\"");
        return std::nullopt;
    }
    item.user = o.value(S("user")).toString();
    if (o.contains(S("accepted"))) {
        item.accepted = FromIso(o.value(S("accepted")).toString());
        if (!item.accepted.isValid()) {
            error = S("\"accepted\" of item %1 is not an ISO date and time").arg(item.id);
            return std::nullopt;
        }
    }
    item.fileName = o.value(S("file_name")).toString();
    item.postingNumber = o.value(S("posting_number")).toString();
    item.orderCode = o.value(S("order_code")).toString();
    item.price = o.value(S("price")).toString();
    item.office = o.value(S("office")).toString();
    item.barcode = o.value(S("barcode")).toString();
    item.cancelled = o.value(S("cancelled")).toBool();
    for (const QJsonValue& v : o.value(S("history")).toArray()) {
        const QJsonObject s = v.toObject();
        TItemState state{s.value(S("code")).toString(), s.value(S("text")).toString(),
                         s.value(S("detail")).toString(), FromIso(s.value(S("at")).toString()),
                         ToStrings(s.value(S("flags")))};
        if (state.code.isEmpty() || !state.at.isValid()) {
            error = S("a state of item %1 needs a \"code\" and an ISO \"at\"").arg(item.id);
            return std::nullopt;
        }
        item.history << state;
    }
    if (o.contains(S("pending"))) {
        const auto pending = RungsFromJson(o.value(S("pending")), error);
        if (!pending)
            return std::nullopt;
        item.pending = *pending;
    }
    item.data = o.value(S("data")).toObject();
    return item;
}

// Starts with the default ladders, no items and the real clock; nothing is read until Load.
TItemStore::TItemStore(QString path) : m_path(std::move(path))
{
    for (TItemKind k : {TItemKind::Letter, TItemKind::Conversion, TItemKind::Hybrid})
        m_ladders[KindIndex(k)] = DefaultLadder(k);
}

// Delays are counted from the previous state: a letter accepted at time T reaches "20" at T+1h,
// "30" at T+5h and "40" at T+2d+5h.
QList<TRung> TItemStore::DefaultLadder(TItemKind kind)
{
    const QStringList cancellable{S("cancellable")};
    constexpr qint64 hour = 3600;
    constexpr qint64 day = 24 * hour;
    switch (kind) {
    case TItemKind::Letter:
        return {Rung("10", "Přijato ke zpracování", 0, cancellable), Rung("20", "Ve zpracování", hour),
                Rung("30", "Podáno", 4 * hour, {S("receipt")}),
                Rung("40", "Doručeno", 2 * day, {S("receipt")})};
    case TItemKind::Conversion:
        return {Rung("0000", "Přijato ke zpracování", 0, cancellable),
                Rung("0010", "Čeká na tisk", hour, cancellable),
                Rung("0100", "Zkonvertováno, sken k dispozici", 4 * hour, {S("converted"), S("scan")}),
                Rung("0091", "Předáno k doručení", day, {S("converted"), S("scan")}),
                Rung("1000", "Doručeno", 2 * day, {S("converted"), S("scan")})};
    // A negative delay stops CatchUpLocked at that rung, so only Step leaves "10".
    case TItemKind::Hybrid:
        // Opened by the first step, closed by the last one; the clock only
        // moves a closed order on.
        return {Rung("10", "Zakázka otevřena", 0, {S("open")}),
                Rung("20", "Zakázka uzavřena", -1, {S("closed")}),
                Rung("30", "Ve zpracování", hour, {S("closed")}),
                Rung("40", "Vytištěno a předáno k doručení", day, {S("closed")})};
    }
    return {};
}

// A missing file, or an empty path, is not an error: the store stays empty with the default
// ladders. Everything is parsed into locals first and assigned only at the end, so a failed load
// leaves the current state untouched. A kind missing from "ladders" keeps its default.
bool TItemStore::Load(QString& error)
{
    std::lock_guard lock(m_mutex);
    if (m_path.isEmpty() || !QFile::exists(m_path))
        return true;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = S("cannot read %1: %2").arg(m_path, f.errorString());
        return false;
    }
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = S("%1 is not a store: %2").arg(m_path, pe.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    if (root.value(S("version")).toInt() != kFormatVersion) {
        error = S("%1: unknown store version").arg(m_path);
        return false;
    }
    const QJsonObject clock = root.value(S("clock")).toObject();
    const qint64 offset = qint64(clock.value(S("offset_ms")).toDouble(0));
    std::optional<QDateTime> frozen;
    if (clock.value(S("frozen_at")).isString()) {
        frozen = FromIso(clock.value(S("frozen_at")).toString());
        if (!frozen->isValid()) {
            error = S("%1: the clock's \"frozen_at\" is not an ISO date and time").arg(m_path);
            return false;
        }
    }
    QList<TRung> ladders[3];
    const QJsonObject l = root.value(S("ladders")).toObject();
    for (TItemKind k : {TItemKind::Letter, TItemKind::Conversion, TItemKind::Hybrid}) {
        ladders[KindIndex(k)] = DefaultLadder(k);
        if (!l.contains(KindName(k)))
            continue;
        const auto rungs = RungsFromJson(l.value(KindName(k)), error);
        if (!rungs) {
            error = m_path + S(": ") + error;
            return false;
        }
        ladders[KindIndex(k)] = *rungs;
    }
    QList<TItem> items;
    for (const QJsonValue& v : root.value(S("items")).toArray()) {
        const auto item = TItem::FromJson(v.toObject(), error);
        if (!item) {
            error = m_path + S(": ") + error;
            return false;
        }
        items << *item;
    }
    m_offsetMs = offset;
    m_frozenAt = frozen;
    for (int i = 0; i < 3; ++i)
        m_ladders[i] = ladders[i];
    m_items = items;
    ReindexLocked();
    m_counters = root.value(S("counters")).toObject();
    return true;
}

QString TItemStore::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// Caller holds the mutex. A frozen moment wins; otherwise real UTC time is shifted by the offset.
QDateTime TItemStore::NowLocked() const
{
    if (m_frozenAt)
        return *m_frozenAt;
    return QDateTime::currentDateTimeUtc().addMSecs(m_offsetMs);
}

QDateTime TItemStore::Now() const
{
    std::lock_guard lock(m_mutex);
    return NowLocked();
}

bool TItemStore::Frozen() const
{
    std::lock_guard lock(m_mutex);
    return m_frozenAt.has_value();
}

// Moves the clock by `seconds` (negative moves it back), whether frozen or running, then lets
// items catch up and saves.
bool TItemStore::Advance(qint64 seconds)
{
    std::lock_guard lock(m_mutex);
    if (m_frozenAt)
        m_frozenAt = m_frozenAt->addSecs(seconds);
    else
        m_offsetMs += seconds * 1000;
    CatchUpLocked();
    return SaveLocked();
}

bool TItemStore::Freeze(bool frozen)
{
    std::lock_guard lock(m_mutex);
    if (frozen && !m_frozenAt) {
        // Freezing pins the current clock reading, including any offset.
        m_frozenAt = NowLocked();
    } else if (!frozen && m_frozenAt) {
        // Runs on from where it stood.
        m_offsetMs = QDateTime::currentDateTimeUtc().msecsTo(*m_frozenAt);
        m_frozenAt.reset();
    }
    return SaveLocked();
}

// Freezes the clock at `now`, as UTC.
bool TItemStore::SetNow(const QDateTime& now)
{
    std::lock_guard lock(m_mutex);
    m_frozenAt = now.toUTC();
    CatchUpLocked();
    return SaveLocked();
}

QJsonObject TItemStore::ClockJson() const
{
    std::lock_guard lock(m_mutex);
    return {{S("now"), IsoText(NowLocked())}, {S("frozen"), m_frozenAt.has_value()}};
}

QList<TRung> TItemStore::Ladder(TItemKind kind) const
{
    std::lock_guard lock(m_mutex);
    return m_ladders[KindIndex(kind)];
}

// Only items created or given a state afterwards follow the new ladder; existing items keep the
// pending rungs they already have.
bool TItemStore::SetLadder(TItemKind kind, const QList<TRung>& ladder)
{
    std::lock_guard lock(m_mutex);
    m_ladders[KindIndex(kind)] = ladder;
    return SaveLocked();
}

// Stamps an unset accepted time with the clock, and gives an item without history its ladder's
// first rung at that time, with the remaining rungs as pending. An item that already has history,
// or whose ladder is empty, gets no rungs.
void TItemStore::StartLocked(TItem& item) const
{
    if (!item.accepted.isValid())
        item.accepted = NowLocked();
    if (!item.history.isEmpty())
        return;
    QList<TRung> ladder = m_ladders[KindIndex(item.kind)];
    if (ladder.isEmpty())
        return;
    const TRung first = ladder.takeFirst();
    item.history << TItemState{first.code, first.text, first.detail, item.accepted, first.flags};
    item.pending = ladder;
}

// Returns -1 when no item of that kind has the id.
int TItemStore::IndexLocked(TItemKind kind, const QString& id) const
{
    return m_index[KindIndex(kind)].value(id, -1);
}

// Rebuilds the id-to-position maps after m_items is replaced or cleared, and forgets the next due
// time.
void TItemStore::ReindexLocked()
{
    for (auto& index : m_index)
        index.clear();
    for (int i = 0; i < m_items.size(); ++i)
        m_index[KindIndex(m_items.at(i).kind)].insert(m_items.at(i).id, i);
    m_dueKnown = false;
}

// An item with the same kind and id replaces the earlier one at its position; otherwise it is
// appended. The same id may exist once per kind.
void TItemStore::InsertLocked(TItem item)
{
    StartLocked(item);
    m_dueKnown = false;
    const int i = IndexLocked(item.kind, item.id);
    if (i >= 0) {
        m_items[i] = std::move(item);
    } else {
        m_index[KindIndex(item.kind)].insert(item.id, int(m_items.size()));
        m_items << std::move(item);
    }
}

bool TItemStore::PutLocked(TItem item)
{
    if (item.id.isEmpty()) {
        m_error = S("an item needs an id");
        return false;
    }
    InsertLocked(std::move(item));
    CatchUpLocked();
    return SaveLocked();
}

bool TItemStore::Put(TItem item)
{
    std::lock_guard lock(m_mutex);
    return PutLocked(std::move(item));
}

// Unlike Put, refuses an id that already exists for that kind, leaving the message in m_error.
bool TItemStore::Add(const TItem& item)
{
    std::lock_guard lock(m_mutex);
    if (IndexLocked(item.kind, item.id) >= 0) {
        m_error = S("%1 %2 exists already").arg(KindName(item.kind), item.id);
        return false;
    }
    return PutLocked(item);
}

// Parses an item for PutJson and PutJsonAll. A "state" code puts an item without history directly
// on that rung, stamped at its accepted time; without "pending" the rungs after it become pending.
// For example, a hybrid with state "30" gets history [30] and pending [40].
std::optional<TItem> TItemStore::ItemFromJsonLocked(const QJsonObject& o, QString& error) const
{
    auto item = TItem::FromJson(o, error);
    if (!item)
        return std::nullopt;
    if (item->id.isEmpty()) {
        error = S("an item needs an id");
        return std::nullopt;
    }
    const QJsonValue state = o.value(S("state"));
    if (state.isString() && item->history.isEmpty()) {
        QList<TRung> ladder = m_ladders[KindIndex(item->kind)];
        int at = -1;
        for (int i = 0; i < ladder.size() && at < 0; ++i)
            if (ladder.at(i).code == state.toString())
                at = i;
        if (at < 0) {
            error = S("the %1 ladder has no state \"%2\"").arg(KindName(item->kind), state.toString());
            return std::nullopt;
        }
        if (!item->accepted.isValid())
            item->accepted = NowLocked();
        const TRung r = ladder.at(at);
        item->history << TItemState{r.code, r.text, r.detail, item->accepted, r.flags};
        if (!o.contains(S("pending")))
            item->pending = ladder.mid(at + 1);
    }
    return item;
}

bool TItemStore::PutJson(const QJsonObject& o, QString& error)
{
    std::lock_guard lock(m_mutex);
    const auto item = ItemFromJsonLocked(o, error);
    if (!item)
        return false;
    if (!PutLocked(*item)) {
        error = m_error;
        return false;
    }
    return true;
}

// All items are parsed before any is inserted, so one bad entry inserts nothing; the message names
// its position, e.g. "item 2: …".
bool TItemStore::PutJsonAll(const QJsonArray& items, QString& error)
{
    std::lock_guard lock(m_mutex);
    QList<TItem> parsed;
    parsed.reserve(items.size());
    for (const QJsonValue& v : items) {
        auto item = ItemFromJsonLocked(v.toObject(), error);
        if (!item) {
            error = S("item %1: %2").arg(parsed.size()).arg(error);
            return false;
        }
        parsed << std::move(*item);
    }
    for (TItem& item : parsed)
        InsertLocked(std::move(item));
    CatchUpLocked();
    if (!SaveLocked()) {
        error = m_error;
        return false;
    }
    return true;
}

// Caller holds the mutex. Moves every item that is not cancelled through each pending rung whose
// delay has passed, stamping it with its due time rather than now, and stops at the first rung not
// yet due or with a negative delay. The earliest such due time is cached, so later calls return at
// once until the clock reaches it or a change clears m_dueKnown. Returns whether any item moved.
bool TItemStore::CatchUpLocked()
{
    const QDateTime now = NowLocked();
    // No next due time means nothing is waiting on the clock.
    if (m_dueKnown && (!m_nextDue.isValid() || now < m_nextDue))
        return false;
    bool changed = false;
    QDateTime next;
    for (TItem& item : m_items) {
        if (item.cancelled)
            continue;
        while (!item.pending.isEmpty() && !item.history.isEmpty() && item.pending.first().after >= 0) {
            const QDateTime due = item.history.last().at.addSecs(item.pending.first().after);
            if (due > now) {
                if (!next.isValid() || due < next)
                    next = due;
                break;
            }
            const TRung r = item.pending.takeFirst();
            item.history << TItemState{r.code, r.text, r.detail, due, r.flags};
            changed = true;
        }
    }
    m_nextDue = next;
    m_dueKnown = true;
    return changed;
}

// Reads catch up first and save only when an item moved; a save failure here is not reported to
// the caller.
std::optional<TItem> TItemStore::Find(TItemKind kind, const QString& id)
{
    std::lock_guard lock(m_mutex);
    if (CatchUpLocked())
        SaveLocked();
    const int i = IndexLocked(kind, id);
    if (i < 0)
        return std::nullopt;
    return m_items.at(i);
}

// Returns a copy of the first matching item in stored order.
std::optional<TItem> TItemStore::FindIf(TItemKind kind, const std::function<bool(const TItem&)>& match)
{
    std::lock_guard lock(m_mutex);
    if (CatchUpLocked())
        SaveLocked();
    for (const TItem& item : m_items)
        if (item.kind == kind && match(item))
            return item;
    return std::nullopt;
}

QList<TItem> TItemStore::List(std::optional<TItemKind> kind)
{
    std::lock_guard lock(m_mutex);
    if (CatchUpLocked())
        SaveLocked();
    QList<TItem> out;
    for (const TItem& item : m_items)
        if (!kind || item.kind == *kind)
            out << item;
    return out;
}

// Applies `change` to a copy and writes it back. Kind and id are restored afterward, so `change`
// cannot move the item to another key.
bool TItemStore::Update(TItemKind kind, const QString& id, const std::function<void(TItem&)>& change)
{
    std::lock_guard lock(m_mutex);
    CatchUpLocked();
    const int i = IndexLocked(kind, id);
    if (i < 0) {
        m_error = S("no %1 %2").arg(KindName(kind), id);
        return false;
    }
    TItem item = m_items.at(i);
    change(item);
    // The key stays; a handler that wants another one puts a new item.
    item.kind = kind;
    item.id = id;
    m_items[i] = item;
    m_dueKnown = false;
    CatchUpLocked();
    return SaveLocked();
}

// Moves the next pending rung into history, stamped now, even when its delay has not passed or is
// negative. It fails for an unknown, cancelled or finished item.
bool TItemStore::Step(TItemKind kind, const QString& id)
{
    std::lock_guard lock(m_mutex);
    CatchUpLocked();
    const int i = IndexLocked(kind, id);
    if (i < 0 || m_items.at(i).pending.isEmpty() || m_items.at(i).cancelled) {
        m_error = S("%1 %2 has no state to go to").arg(KindName(kind), id);
        return false;
    }
    TItem& item = m_items[i];
    m_dueKnown = false;
    const TRung r = item.pending.takeFirst();
    item.history << TItemState{r.code, r.text, r.detail, NowLocked(), r.flags};
    CatchUpLocked();
    return SaveLocked();
}

// Appends the caller's state stamped now, whatever stamp it had, and drops all pending rungs. The
// item then stays out of every later catch-up and Step.
bool TItemStore::Cancel(TItemKind kind, const QString& id, const TItemState& state)
{
    std::lock_guard lock(m_mutex);
    CatchUpLocked();
    const int i = IndexLocked(kind, id);
    if (i < 0) {
        m_error = S("no %1 %2").arg(KindName(kind), id);
        return false;
    }
    TItem& item = m_items[i];
    m_dueKnown = false;
    TItemState s = state;
    s.at = NowLocked();
    item.history << s;
    item.pending.clear();
    item.cancelled = true;
    return SaveLocked();
}

// An unknown counter starts at 0, so its first call returns 1. The value is saved before it is
// returned, but a failed save is not reported.
qint64 TItemStore::Next(const QString& counter)
{
    std::lock_guard lock(m_mutex);
    const qint64 next = qint64(m_counters.value(counter).toDouble(0)) + 1;
    m_counters.insert(counter, next);
    SaveLocked();
    return next;
}

// Ladders and the clock are kept; only items and counters are reset.
bool TItemStore::Clear()
{
    std::lock_guard lock(m_mutex);
    m_items.clear();
    ReindexLocked();
    m_counters = {};
    return SaveLocked();
}

QJsonObject TItemStore::ToJson()
{
    std::lock_guard lock(m_mutex);
    CatchUpLocked();
    return RootJsonLocked();
}

QJsonObject TItemStore::RootJsonLocked() const
{
    QJsonObject ladders;
    for (TItemKind k : {TItemKind::Letter, TItemKind::Conversion, TItemKind::Hybrid})
        ladders.insert(KindName(k), RungsToJson(m_ladders[KindIndex(k)]));
    QJsonArray items;
    for (const TItem& item : m_items)
        items.append(item.ToJson());
    return {{S("version"), kFormatVersion},
            {S("clock"),
             QJsonObject{{S("offset_ms"), m_offsetMs},
                         {S("frozen_at"), m_frozenAt ? QJsonValue(IsoText(*m_frozenAt)) : QJsonValue()}}},
            {S("ladders"), ladders},
            {S("counters"), m_counters},
            {S("items"), items}};
}

// With an empty path the store lives only in memory and saving always succeeds.
bool TItemStore::SaveLocked()
{
    if (m_path.isEmpty())
        return true;
    // Written beside the old file and renamed over it, so a stop in the
    // middle leaves the previous store whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(RootJsonLocked()).toJson()) < 0 ||
        !f.commit()) {
        m_error = S("cannot write %1: %2").arg(m_path, f.errorString());
        return false;
    }
    return true;
}

// Takes the last 8 digits of `serial`, weights them 8,6,4,2,3,5,9,7 and adds a check digit: 11 −
// sum mod 11, where 10 becomes 0 and 11 becomes 5. For serial 42 the digits are "00000042", the
// sum is 4·9 + 2·7 = 50, 50 mod 11 = 6 and the check digit is 5, giving prefix + "000000425CZ".
QString PostingNumber(const QString& prefix, qint64 serial)
{
    const QString digits = QString::number(serial % 100000000).rightJustified(8, QLatin1Char('0'));
    static constexpr int weights[8] = {8, 6, 4, 2, 3, 5, 9, 7};
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += digits.at(i).digitValue() * weights[i];
    int check = 11 - sum % 11;
    if (check == 10)
        check = 0;
    else if (check == 11)
        check = 5;
    return prefix + digits + QString::number(check) + QStringLiteral("CZ");
}

} // namespace standin
