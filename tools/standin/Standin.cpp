/*
 * Runs a scriptable request server. Routes map a method and path through a selector to a named
 * handler, and each resolved request is checked against that handler's envelope, logged and
 * answered. Per-handler rules set through /_control/ can delay, replace, cut, redirect, drop or
 * throttle an answer. Handle runs Resolve, CheckEnvelope, Record, Enter, TakeRule, the handler and
 * then the rule's overrides, with Leave run on scope exit. The log, rules, concurrency counts,
 * answer format, proxy credentials and news share m_mutex, and Sleep waits on m_wake so that
 * Shutdown ends pending delays. Control also passes clock, ladder and items commands to the item
 * store, and the account helpers supply the known users.
 */
#include "tools/standin/Standin.h"

#include "tools/standin/Envelope.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

// Status 200 with the object as compact JSON and no extra headers.
TAnswer JsonAnswer(const QJsonObject& o)
{
    return TAnswer{200, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json", {}};
}

} // namespace

// Missing keys give neutral defaults. Delays of 0 mean none, and status 0 keeps the handler's
// status. hasBody tells an absent body from an empty one, so {"body": ""} empties the answer.
// times defaults to -1, and TakeRule removes a rule only when a positive count reaches zero.
// bytes_per_second is read as a number and truncated toward zero.
TRule TRule::FromJson(const QJsonObject& o)
{
    TRule r;
    r.delayMs = o.value(QStringLiteral("delay_ms")).toInt(0);
    r.delayAfterMs = o.value(QStringLiteral("delay_after_ms")).toInt(0);
    r.status = o.value(QStringLiteral("status")).toInt(0);
    r.drop = o.value(QStringLiteral("drop")).toBool(false);
    r.malformed = o.value(QStringLiteral("malformed")).toBool(false);
    r.hasBody = o.contains(QStringLiteral("body"));
    r.body = o.value(QStringLiteral("body")).toString().toUtf8();
    r.contentType = o.value(QStringLiteral("content_type")).toString().toUtf8();
    r.times = o.value(QStringLiteral("times")).toInt(-1);
    r.bytesPerSecond = qint64(o.value(QStringLiteral("bytes_per_second")).toDouble(0));
    return r;
}

// With a data directory the store uses store.json inside it. Without one it gets an empty path.
TServer::TServer(QList<TAccount> accounts, QString dataDir)
    : m_accounts(std::move(accounts)), m_dataDir(std::move(dataDir)),
      m_store(m_dataDir.isEmpty() ? QString() : QDir(m_dataDir).filePath(QStringLiteral("store.json")))
{
}

void TServer::AddHandler(const QString& name, THandler handler)
{
    // The process stops at registration time, so a handler name missing from the request table
    // cannot reach Handle, which dereferences its envelope without a check.
    if (!RequestEnvelope(name)) {
        // A handler without an envelope would take requests unchecked.
        std::fprintf(stderr, "kres-standin: request %s is not in the request table\n", qPrintable(name));
        std::abort();
    }
    m_handlers.insert(name, std::move(handler));
}

// Routes are kept in registration order, and Resolve takes the first one that yields a handler, so
// earlier routes win.
void TServer::AddRoute(const QString& method, const QString& path, TSelector selector)
{
    m_routes.append({method, path, std::move(selector)});
}

// Scans routes in order. The path must match exactly, and an empty route method matches any
// method. A HEAD request matches routes for GET or HEAD. The selector names a handler, and an
// empty or unregistered name falls through to the next route. status is set only on failure: 400
// when some route had the path, 404 when none did, with an empty name returned.
QString TServer::Resolve(const TRequest& request, int& status) const
{
    // HEAD is answered like GET, without the body.
    const QString method = request.method == QLatin1String("HEAD") ? QStringLiteral("GET") : request.method;
    bool pathKnown = false;
    for (const TRoute& r : m_routes) {
        if (r.path != request.path)
            continue;
        pathKnown = true;
        if (!r.method.isEmpty() && r.method != method && r.method != request.method)
            continue;
        const QString name = r.selector(request);
        if (!name.isEmpty() && m_handlers.contains(name))
            return name;
    }
    status = pathKnown ? 400 : 404;
    return {};
}

TOutcome TServer::Handle(const TRequest& incoming)
{
    int status = 0;
    const QString name = Resolve(incoming, status);
    // Unresolved requests are still logged, with an empty handler name, and get a bare status
    // answer.
    if (name.isEmpty()) {
        Record(incoming, name, {});
        return {TAnswer::Status(status), false};
    }
    // CheckEnvelope receives a copy, because it may change the request and its account, and the
    // handler sees the changed copy.
    TRequest request = incoming;
    const TEnvelope& envelope = *RequestEnvelope(name);
    const TRefusal refusal = CheckEnvelope(*this, envelope, request, request.account);
    Record(request, name, refusal.ReasonName());
    Enter(name);
    // The guard runs Leave on every return below, including the early return when there is no
    // rule, so active counts stay balanced.
    const auto leave = qScopeGuard([this, &name] { Leave(name); });

    TRule rule;
    const bool hasRule = TakeRule(name, rule);
    // The delay runs after Enter, so requests held here count toward peak concurrency.
    if (hasRule && rule.delayMs > 0)
        Sleep(rule.delayMs);

    TAnswer answer;
    // The handler runs only if the envelope check passed. Otherwise the envelope's own refusal
    // answer is used when it has one, and a bare 400 when it does not.
    if (!refusal.refused())
        answer = m_handlers.value(name)(*this, request);
    else if (envelope.refuse)
        answer = envelope.refuse(refusal);
    else
        answer = TAnswer::Status(400);
    // XML is indented unless the format asks for compact XML, and this happens before rule
    // overrides, so a rule's replacement body is left unformatted.
    if (answer.contentType.contains("xml"))
        answer.body = ReformatXml(answer.body, !Format().compactXml);
    if (!hasRule)
        return {answer, false};
    if (rule.delayAfterMs > 0)
        Sleep(rule.delayAfterMs);
    if (rule.hasBody) {
        answer.body = rule.body;
        if (!rule.contentType.isEmpty())
            answer.contentType = rule.contentType;
    }
    // This runs after any body replacement, so it cuts the final body, e.g. 100 bytes become 50.
    if (rule.malformed)
        answer.body = answer.body.left(answer.body.size() / 2); // cut inside the document element
    if (rule.status)
        answer.status = rule.status;
    // Location is added only here, on the rule path. A 3xx status returned by a handler with no
    // rule gets no header.
    if (answer.status >= 300 && answer.status < 400)
        answer.headers.append(qMakePair(QByteArray("Location"), request.baseUrl.toUtf8()));
    return {answer, rule.drop, rule.bytesPerSecond};
}

// Appends one log entry per request. Password fields are masked as ***, uploaded files are logged
// by name, size and type only, and field_types and refused appear only when non-empty. The mutex
// is held only for the append.
void TServer::Record(const TRequest& request, const QString& handler, const QString& refused)
{
    QJsonObject fields;
    for (auto it = request.fields.cbegin(); it != request.fields.cend(); ++it) {
        const bool secret = it.key() == QLatin1String("passwd") || it.key() == QLatin1String("password");
        fields.insert(it.key(), secret ? QStringLiteral("***") : it.value());
    }
    QJsonObject files;
    for (auto it = request.files.cbegin(); it != request.files.cend(); ++it)
        files.insert(it.key(),
                     QJsonObject{{QStringLiteral("file_name"), it->fileName},
                                 {QStringLiteral("size"), it->content.size()},
                                 {QStringLiteral("content_type"), QString::fromLatin1(it->contentType)}});
    QJsonObject query;
    for (auto it = request.query.cbegin(); it != request.query.cend(); ++it)
        query.insert(it.key(), it.value());
    QJsonObject entry{{QStringLiteral("handler"), handler},   {QStringLiteral("method"), request.method},
                      {QStringLiteral("path"), request.path}, {QStringLiteral("tls"), request.tls},
                      {QStringLiteral("query"), query},       {QStringLiteral("fields"), fields},
                      {QStringLiteral("files"), files}};
    if (!request.fieldTypes.isEmpty()) {
        QJsonObject types;
        for (auto it = request.fieldTypes.cbegin(); it != request.fieldTypes.cend(); ++it)
            types.insert(it.key(), QString::fromLatin1(it.value()));
        entry.insert(QStringLiteral("field_types"), types);
    }
    if (!refused.isEmpty())
        entry.insert(QStringLiteral("refused"), refused);
    std::lock_guard lock(m_mutex);
    m_log.append(entry);
}

// Copies the handler's rule out under the lock. A positive times counts down on each use: with
// times 2 the rule applies to two requests and is then erased. Zero or negative times never
// expire.
bool TServer::TakeRule(const QString& handler, TRule& rule)
{
    std::lock_guard lock(m_mutex);
    auto it = m_rules.find(handler);
    if (it == m_rules.end())
        return false;
    rule = *it;
    if (it->times > 0 && --it->times == 0)
        m_rules.erase(it);
    return true;
}

// The condition-variable wait releases the mutex while sleeping. The predicate makes the wait
// return at once once m_shutdown is set, and every later Sleep then returns immediately.
void TServer::Sleep(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_shutdown; });
}

// The flag is set under the lock so that a waiter cannot miss it between checking and waiting.
// Notification then wakes every sleeping request.
void TServer::Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    m_wake.notify_all();
}

void TServer::SetRule(const QString& handler, const TRule& rule)
{
    std::lock_guard lock(m_mutex);
    m_rules.insert(handler, rule);
}

// Raises the per-handler active count and keeps the highest value seen. Two overlapping requests
// for one handler leave a peak of 2.
void TServer::Enter(const QString& handler)
{
    std::lock_guard lock(m_mutex);
    const int now = ++m_active[handler];
    m_peak[handler] = qMax(m_peak.value(handler), now);
}

void TServer::Leave(const QString& handler)
{
    std::lock_guard lock(m_mutex);
    --m_active[handler];
}

QJsonObject TServer::PeakConcurrency() const
{
    std::lock_guard lock(m_mutex);
    QJsonObject o;
    for (auto it = m_peak.cbegin(); it != m_peak.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Clears peak counts, rules, the log, proxy credentials and the answer format. m_active is kept,
// so requests still running still balance their Leave. News and the item store are not touched.
void TServer::Reset()
{
    std::lock_guard lock(m_mutex);
    m_peak.clear();
    m_rules.clear();
    m_log = {};
    m_proxyAuth.clear();
    m_format = {};
}

TAnswerFormat TServer::Format() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

QJsonArray TServer::RequestLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

// command is the path after /_control/. A body that is not a JSON object parses as an empty
// object, so every key then reads as missing. rule, reset, news and proxy act only on POST.
// requests, concurrency and format answer any method. Other commands go to StoreControl.
TAnswer TServer::Control(const TRequest& request)
{
    const QString command = request.path.mid(QStringLiteral("/_control/").size());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (command == QLatin1String("rule") && request.method == QLatin1String("POST")) {
        const QString handler = body.value(QStringLiteral("request")).toString();
        if (!m_handlers.contains(handler))
            return TAnswer::Status(400, "unknown request " + handler.toUtf8());
        SetRule(handler, TRule::FromJson(body));
        return TAnswer::Status(200, "ok");
    }
    if (command == QLatin1String("reset") && request.method == QLatin1String("POST")) {
        Reset();
        return TAnswer::Status(200, "ok");
    }
    if (command == QLatin1String("requests")) {
        TAnswer a = TAnswer::Status(200, QJsonDocument(RequestLog()).toJson(QJsonDocument::Compact));
        a.contentType = "application/json";
        return a;
    }
    if (command == QLatin1String("concurrency"))
        return JsonAnswer(PeakConcurrency());
    if (command == QLatin1String("news") && request.method == QLatin1String("POST")) {
        if (body.contains(QStringLiteral("items")))
            SetNews(body.value(QStringLiteral("items")).toArray());
        if (body.value(QStringLiteral("bump")).toBool())
            BumpNewsRevision();
        return TAnswer::Status(200, NewsHash().toUtf8());
    }
    if (command == QLatin1String("proxy") && request.method == QLatin1String("POST")) {
        SetProxyCredentials(body.value(QStringLiteral("user")).toString(),
                            body.value(QStringLiteral("password")).toString());
        return TAnswer::Status(200, "ok");
    }
    // The lock is held across Apply and ToJson, so the answer shows the format as it was just set.
    // GET only reads it.
    if (command == QLatin1String("format")) {
        std::lock_guard lock(m_mutex);
        if (request.method == QLatin1String("POST") && !m_format.Apply(body))
            return TAnswer::Status(
                400, "xml is \"indented\" or \"compact\", json_integers \"number\" or \"text\"");
        return JsonAnswer(m_format.ToJson());
    }
    return StoreControl(command, request, body);
}

// Store failures answer 500 with the store's last error. Clock steps run in the order set, freeze,
// advance, and a failure stops the later steps while earlier ones stay applied. advance is
// truncated to whole seconds, e.g. 1.9 gives 1.
TAnswer TServer::StoreControl(const QString& command, const TRequest& request, const QJsonObject& body)
{
    const bool post = request.method == QLatin1String("POST");
    auto failed = [this] { return TAnswer::Status(500, m_store.LastError().toUtf8()); };
    if (command == QLatin1String("clock")) {
        if (post) {
            if (body.contains(QStringLiteral("set"))) {
                const QDateTime at =
                    QDateTime::fromString(body.value(QStringLiteral("set")).toString(), Qt::ISODateWithMs);
                if (!at.isValid())
                    return TAnswer::Status(400, "set is an ISO date and time");
                if (!m_store.SetNow(at))
                    return failed();
            }
            if (body.contains(QStringLiteral("freeze")) &&
                !m_store.Freeze(body.value(QStringLiteral("freeze")).toBool()))
                return failed();
            if (body.contains(QStringLiteral("advance"))) {
                const QJsonValue v = body.value(QStringLiteral("advance"));
                if (!v.isDouble() || v.toDouble() < 0)
                    return TAnswer::Status(400, "advance is a number of seconds, not negative");
                if (!m_store.Advance(qint64(v.toDouble())))
                    return failed();
            }
        }
        return JsonAnswer(m_store.ClockJson());
    }
    // POST takes kind from the body and GET from the query. A POST replaces the whole ladder, and
    // a missing array sets an empty one. The first bad rung answers 400 before the store is
    // changed.
    if (command == QLatin1String("ladder")) {
        const QString kindName = post ? body.value(QStringLiteral("kind")).toString()
                                      : request.query.value(QStringLiteral("kind"));
        const auto kind = KindFromName(kindName);
        if (!kind)
            return TAnswer::Status(400, "kind is letter, conversion or hybrid");
        if (post) {
            QList<TRung> ladder;
            QString error;
            for (const QJsonValue& v : body.value(QStringLiteral("ladder")).toArray()) {
                const auto rung = TRung::FromJson(v.toObject(), error);
                if (!rung)
                    return TAnswer::Status(400, error.toUtf8());
                ladder << *rung;
            }
            if (!m_store.SetLadder(*kind, ladder))
                return failed();
        }
        QJsonArray rungs;
        for (const TRung& r : m_store.Ladder(*kind))
            rungs.append(r.ToJson());
        return JsonAnswer(QJsonObject{{QStringLiteral("kind"), kindName}, {QStringLiteral("ladder"), rungs}});
    }
    // A POST stores all given items first. The answer then lists items, filtered by the optional
    // kind and id query parameters, together with the clock's current time.
    if (command == QLatin1String("items")) {
        if (post) {
            QString error;
            if (!m_store.PutJsonAll(body.value(QStringLiteral("items")).toArray(), error))
                return TAnswer::Status(400, error.toUtf8());
        }
        std::optional<TItemKind> kind;
        if (request.query.contains(QStringLiteral("kind"))) {
            kind = KindFromName(request.query.value(QStringLiteral("kind")));
            if (!kind)
                return TAnswer::Status(400, "kind is letter, conversion or hybrid");
        }
        const QString id = request.query.value(QStringLiteral("id"));
        QJsonArray items;
        for (const TItem& item : m_store.List(kind))
            if (id.isEmpty() || item.id == id)
                items.append(item.ToJson());
        return JsonAnswer(
            QJsonObject{{QStringLiteral("now"), m_store.ClockJson().value(QStringLiteral("now"))},
                        {QStringLiteral("items"), items}});
    }
    return TAnswer::Status(404);
}

// Stores the exact header value expected, e.g. user a with password b gives "Basic YTpi". An empty
// user clears it, which turns the proxy check off.
void TServer::SetProxyCredentials(const QString& user, const QString& password)
{
    std::lock_guard lock(m_mutex);
    m_proxyAuth = user.isEmpty() ? QByteArray() : "Basic " + (user + u':' + password).toUtf8().toBase64();
}

// Passes any request when no credentials are set. Otherwise the header must match the stored value
// byte for byte.
bool TServer::ProxyAuthorized(const QByteArray& proxyAuthorization) const
{
    std::lock_guard lock(m_mutex);
    return m_proxyAuth.isEmpty() || proxyAuthorization == m_proxyAuth;
}

// Returns the first account with that user. The pointer refers into m_accounts.
const TAccount* TServer::FindAccount(const QString& user) const
{
    for (const TAccount& a : m_accounts)
        if (a.user == user)
            return &a;
    return nullptr;
}

QJsonArray TServer::News() const
{
    std::lock_guard lock(m_mutex);
    return m_news;
}

void TServer::SetNews(const QJsonArray& items)
{
    std::lock_guard lock(m_mutex);
    m_news = items;
}

void TServer::BumpNewsRevision()
{
    std::lock_guard lock(m_mutex);
    ++m_newsRevision;
}

// MD5 hex of the compact news JSON followed by the revision number, so a bump changes the hash
// even when the items stay the same.
QString TServer::NewsHash() const
{
    std::lock_guard lock(m_mutex);
    QByteArray seed = QJsonDocument(m_news).toJson(QJsonDocument::Compact);
    seed += QByteArray::number(m_newsRevision);
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex());
}

QList<TAccount> BuiltInAccounts()
{
    // Every built-in account has its user name as its password and shares the same kodzak,
    // idregistrace, spojcislo and standard orders.
    auto account = [](const QString& user, const QString& jmeno, const QString& prijmeni,
                      const QString& typzak, const QString& opravneni, bool hasKvarn, const QString& kvarn) {
        TAccount a;
        a.user = user;
        a.password = user;
        a.jmeno = jmeno;
        a.prijmeni = prijmeni;
        a.kodzak = QStringLiteral("102030");
        a.idregistrace = QStringLiteral("405060");
        a.typzak = typzak;
        a.spojcislo = QStringLiteral("7012345678");
        a.opravneni = opravneni;
        a.hasKvarn = hasKvarn;
        a.kvarnOpravneni = kvarn;
        a.standardOrders = {QStringLiteral("SZ-001"), QStringLiteral("SZ-002"), QStringLiteral("SZ-FAKTURY")};
        return a;
    };
    // Permission string positions: 1 access, 2 super user, 3 hybrid mail,
    // 4 and 5 overviews, 6 letters, 8 bulk conversion mail.
    return {
        account(QStringLiteral("demo"), QStringLiteral("Jana"), QStringLiteral("Dvořáková"),
                QStringLiteral("1"), QStringLiteral("11111111"), true, QStringLiteral("1")),
        account(QStringLiteral("velmora"), QStringLiteral("Petr"), QStringLiteral("Svoboda"),
                QStringLiteral("1"), QStringLiteral("10000100"), true, QStringLiteral("0")),
        account(QStringLiteral("hybrid"), QStringLiteral("Eva"), QStringLiteral("Králová"),
                QStringLiteral("1"), QStringLiteral("10100000"), true, QStringLiteral("0")),
        account(QStringLiteral("kvarn"), QStringLiteral("Tomáš"), QStringLiteral("Černý"),
                QStringLiteral("1"), QStringLiteral("10000001"), true, QStringLiteral("0")),
        account(QStringLiteral("archiv"), QStringLiteral("Marie"), QStringLiteral("Veselá"),
                QStringLiteral("1"), QStringLiteral("10000001"), true, QStringLiteral("1")),
        account(QStringLiteral("prehledy"), QStringLiteral("Karel"), QStringLiteral("Horák"),
                QStringLiteral("1"), QStringLiteral("11011000"), true, QStringLiteral("0")),
        account(QStringLiteral("typ3"), QStringLiteral("Lucie"), QStringLiteral("Němcová"),
                QStringLiteral("3"), QStringLiteral("11111111"), true, QStringLiteral("1")),
        account(QStringLiteral("bezkvarn"), QStringLiteral("Pavel"), QStringLiteral("Marek"),
                QStringLiteral("1"), QStringLiteral("10000100"), false, QString()),
        account(QStringLiteral("bezpristupu"), QStringLiteral("Alena"), QStringLiteral("Pokorná"),
                QStringLiteral("1"), QStringLiteral("01111111"), true, QStringLiteral("1")),
    };
}

// accounts is replaced only after every entry has been read, so on any error it is left as it was.
// An array entry that is not an object reads as empty and fails the user check. hasKvarn follows
// the presence of the kvarn key, whatever its value.
bool LoadAccounts(const QString& path, QList<TAccount>& accounts, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        error = path + QStringLiteral(": expected a JSON array of accounts");
        return false;
    }
    QList<TAccount> loaded;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        TAccount a;
        a.user = o.value(QStringLiteral("user")).toString();
        a.password = o.value(QStringLiteral("password")).toString();
        if (a.user.isEmpty()) {
            error = path + QStringLiteral(": an account without \"user\"");
            return false;
        }
        a.jmeno = o.value(QStringLiteral("jmeno")).toString();
        a.prijmeni = o.value(QStringLiteral("prijmeni")).toString();
        a.kodzak = o.value(QStringLiteral("kodzak")).toString(QStringLiteral("102030"));
        a.idregistrace = o.value(QStringLiteral("idregistrace")).toString(QStringLiteral("405060"));
        a.typzak = o.value(QStringLiteral("typzak")).toString(QStringLiteral("1"));
        a.spojcislo = o.value(QStringLiteral("spojcislo")).toString();
        a.opravneni = o.value(QStringLiteral("opravneni")).toString();
        a.hasKvarn = o.contains(QStringLiteral("kvarn"));
        a.kvarnOpravneni = o.value(QStringLiteral("kvarn")).toString();
        for (const QJsonValue& s : o.value(QStringLiteral("standzak")).toArray())
            a.standardOrders.append(s.toString());
        loaded.append(a);
    }
    accounts = loaded;
    return true;
}

} // namespace standin
