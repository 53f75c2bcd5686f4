// The requests of the operator's server that the client sends, answered in
// the shapes the client parses. One handler per request; routes pick the
// handler from the address and the request's type field.
#include "tools/standin/LetterApi.h"
#include "tools/standin/Standin.h"
#include "tools/standin/XmlWriter.h"
#include "xml/XsdValidator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace standin {
namespace {

// Paths of the services, relative to the base address the URL list gives.
struct TPath
{
    // Lookup key: RoutePath matches it exactly with qstrcmp, and UrlList sends it as the url
    // element's nazev attribute.
    const char* key;
    // Relative path with no leading slash. RoutePath adds the slash for routing, while UrlList
    // sends the path unchanged so it can be joined to the base address.
    const char* path;
};
// UrlList lists the services in the order of this table. RoutePath returns the first entry whose
// key matches, so a repeated key would make any later entry unreachable.
constexpr TPath kPaths[] = {
    {"api", "api/velmora"},
    {"ciselnik", "ciselnik/postovne"},
    {"prehled", "prehled"},
    {"podlistek", "podlistek"},
    {"storno", "storno"},
    {"verze", "verze"},
    {"cena", "cena"},
    {"api_hybrid", "api/hybrid"},
    {"ciselnik_staty", "ciselnik/staty"},
    {"aktuality", "aktuality"},
    {"kvarn_api", "kvarn/api"},
    {"kvarn_prehled", "kvarn/prehled"},
    {"kvarn_scan", "kvarn/scan"},
    {"diagnostika", "diagnostika"},
};

// Linear scan of kPaths. For example, "kvarn_api" becomes "/kvarn/api". An unknown key gives an
// empty QString. Every key that RegisterOperatorApi passes here is present in the table.
QString RoutePath(const char* key)
{
    for (const TPath& p : kPaths)
        if (qstrcmp(p.key, key) == 0)
            return QLatin1Char('/') + QLatin1String(p.path);
    return {};
}

// Sends the base address of the current request for both web entries, then one relative path per
// kPaths entry. Each entry is written as a url element named by its nazev attribute.
TAnswer UrlList(TServer&, const TRequest& r)
{
    TXmlWriter x(QStringLiteral("urlseznam"));
    // Writes one element per entry. The attribute comes between start and the character data, and
    // end closes the element before the next one starts.
    auto url = [&](const QString& key, const QString& value) {
        x.start(QStringLiteral("url"));
        x.attr(QStringLiteral("nazev"), key);
        x.characters(value);
        x.end();
    };
    url(QStringLiteral("web"), r.baseUrl);
    url(QStringLiteral("kvarn_web"), r.baseUrl);
    for (const TPath& p : kPaths)
        url(QLatin1String(p.key), QLatin1String(p.path));
    return TAnswer::Xml(x.finish());
}

// Wrong credentials never get here: the envelope's refusal answers them.
TAnswer Login(TServer&, const TRequest& r)
{
    // r.account is dereferenced without a check, so the route must only reach this handler for a
    // request whose account is already set.
    TXmlWriter x(QStringLiteral("prihlaseni"));
    const TAccount* a = r.account;
    // Account fields are copied verbatim, in a fixed element order.
    x.text(QStringLiteral("check"), QStringLiteral("true"));
    x.text(QStringLiteral("jmeno"), a->jmeno);
    x.text(QStringLiteral("prijmeni"), a->prijmeni);
    x.text(QStringLiteral("kodzak"), a->kodzak);
    x.text(QStringLiteral("idregistrace"), a->idregistrace);
    x.text(QStringLiteral("typzak"), a->typzak);
    x.text(QStringLiteral("spojcislo"), a->spojcislo);
    x.text(QStringLiteral("opravneni"), a->opravneni);
    // The kvarn element, with its own opravneni taken from kvarnOpravneni, is written only for
    // accounts with hasKvarn. A client that finds no such element sees no kvarn rights.
    if (a->hasKvarn) {
        x.start(QStringLiteral("kvarn"));
        x.text(QStringLiteral("opravneni"), a->kvarnOpravneni);
        x.end();
    }
    return TAnswer::Xml(x.finish());
}

// One row of the postage list. Postage writes the fields as elements in declaration order: popis
// as description_1, zkrac as description_2, druh as type, sluzby as service, prevod as
// interpretation, aktivni as active. kvarn and kvarnListu are written only for type 7.
struct TPostage
{
    int code;
    const char* popis;
    const char* zkrac;
    int druh;
    const char* sluzby;
    int prevod;
    int aktivni;
    int kvarn;
    // Zero is written as empty element text, not as "0".
    int kvarnListu;
};
// Output order is table order. The 401 and 402 rows are the only ones with prevod 1. They are also
// the only ones with aktivni 0, yet kvarn 1.
constexpr TPostage kPostage[] = {
    {101, "Obyčejné psaní", "Obyč. psaní", 0, "", 0, 1, 1, 5},
    {102, "Doporučené psaní", "Dop. psaní", 1, "", 0, 1, 1, 5},
    {103, "Doporučené psaní – do vlastních rukou", "Dop. psaní DVR", 1, "7", 0, 1, 1, 5},
    {104, "Doporučené psaní s dodejkou", "Dop. s dodejkou", 4, "", 0, 1, 1, 5},
    {105, "Úřední psaní", "Úř. psaní", 5, "", 0, 1, 0, 0},
    {106, "Doporučené psaní 'Expres' – doručení následující den", "Dop. 'Expres'", 1, "E", 0, 1, 0, 0},
    {201, "Obyčejné psaní do zahraničí – EU", "Obyč. EU", 2, "", 0, 1, 0, 0},
    {202, "Doporučené psaní do zahraničí – EU", "Dop. EU", 3, "", 0, 1, 0, 0},
    {203, "Doporučené psaní s dodejkou do zahraničí – EU", "Dop. dodejka EU", 6, "8", 0, 1, 0, 0},
    {301, "Obyčejné psaní do zahraničí – svět", "Obyč. svět", 7, "", 0, 1, 0, 0},
    {302, "Doporučené psaní do zahraničí – svět", "Dop. svět", 8, "", 0, 1, 0, 0},
    {303, "Doporučené psaní s dodejkou do zahraničí – svět", "Dop. dodejka svět", 9, "8", 0, 1, 0, 0},
    {401, "Konverze dokumentu – obyčejné psaní", "Konverze obyč.", 0, "O", 1, 0, 1, 10},
    {402, "Konverze dokumentu – doporučené psaní", "Konverze dop.", 1, "O", 1, 0, 1, 10},
};

// Type 6 is the older list without the conversion columns; type 7 has them.
TAnswer Postage(TServer&, const TRequest& r)
{
    // The route passes only type "6" or "7" here, so full is false exactly for type 6.
    const bool full = r.field(QStringLiteral("type")) == QLatin1String("7");
    TXmlWriter x(QStringLiteral("postovne"));
    for (const TPostage& p : kPostage) {
        x.start(QStringLiteral("post"));
        x.text(QStringLiteral("code"), QString::number(p.code));
        x.text(QStringLiteral("description_1"), QString::fromUtf8(p.popis));
        x.text(QStringLiteral("description_2"), QString::fromUtf8(p.zkrac));
        x.text(QStringLiteral("type"), QString::number(p.druh));
        x.text(QStringLiteral("service"), QString::fromUtf8(p.sluzby));
        x.text(QStringLiteral("interpretation"), QString::number(p.prevod));
        x.text(QStringLiteral("active"), QString::number(p.aktivni));
        if (full) {
            x.text(QStringLiteral("kvarn"), QString::number(p.kvarn));
            // kvarnListu is 0 for code 105, so its element has empty text; code 401 gives "10".
            x.text(QStringLiteral("kvarn_count_page"),
                   p.kvarnListu ? QString::number(p.kvarnListu) : QString());
        }
        x.end();
    }
    return TAnswer::Xml(x.finish());
}

// One country row. The int members are 0/1 flags written as numbers. In every row exactly one of
// eu and svet is 1, and doporucene is 1 throughout.
struct TCountry
{
    const char* kod;
    const char* popis;
    const char* popis2;
    int eu, svet, doporucene, dodejka, doVlRukou;
};
constexpr TCountry kCountries[] = {
    {"SK", "Slovensko", "Slovenská republika", 1, 0, 1, 1, 1},
    {"DE", "Německo", "Spolková republika Německo", 1, 0, 1, 1, 0},
    {"AT", "Rakousko", "Rakouská republika", 1, 0, 1, 1, 1},
    {"PL", "Polsko", "Polská republika", 1, 0, 1, 1, 0},
    {"FR", "Francie", "Francouzská republika", 1, 0, 1, 1, 0},
    {"IT", "Itálie", "Italská republika", 1, 0, 1, 0, 0},
    {"GB", "Spojené království", "Spojené království Velké Británie a Severního Irska", 0, 1, 1, 1, 0},
    {"US", "Spojené státy americké", "Spojené státy", 0, 1, 1, 0, 0},
    {"CI", "Pobřeží slonoviny", "Côte d'Ivoire", 0, 1, 1, 0, 0},
    {"JP", "Japonsko", "Japonsko", 0, 1, 1, 1, 0},
};

// The request is ignored. Each country becomes a ciselnik element whose three service flags are
// nested one level deeper, in zahranicni_sluzby.
TAnswer Countries(TServer&, const TRequest&)
{
    TXmlWriter x(QStringLiteral("staty"));
    for (const TCountry& c : kCountries) {
        x.start(QStringLiteral("ciselnik"));
        x.text(QStringLiteral("kod"), QLatin1String(c.kod));
        x.text(QStringLiteral("popis"), QString::fromUtf8(c.popis));
        x.text(QStringLiteral("popis2"), QString::fromUtf8(c.popis2));
        x.text(QStringLiteral("eu"), QString::number(c.eu));
        x.text(QStringLiteral("svet"), QString::number(c.svet));
        x.start(QStringLiteral("zahranicni_sluzby"));
        x.text(QStringLiteral("doporucene"), QString::number(c.doporucene));
        x.text(QStringLiteral("dodejka"), QString::number(c.dodejka));
        x.text(QStringLiteral("do_vl_rukou"), QString::number(c.doVlRukou));
        // The first end closes zahranicni_sluzby and the second closes ciselnik. Swapping or
        // dropping one would nest the next country inside this one.
        x.end();
        x.end();
    }
    return TAnswer::Xml(x.finish());
}

// Hashes the UTF-8 bytes of the text and returns 32 lowercase hex characters. News writes this per
// item, so the item's hash changes whenever its text changes.
QString Md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

TAnswer News(TServer& s, const TRequest& r)
{
    // A missing or non-numeric pocet converts to 0. That lists no items, so the answer carries
    // only stav and the overall hash.
    const int limit = r.query.value(QStringLiteral("pocet")).toInt();
    const QJsonArray items = s.News();
    TXmlWriter x(QStringLiteral("aktuality"));
    x.text(QStringLiteral("stav"), QStringLiteral("ok"));
    // The overall hash comes from the server and does not depend on pocet.
    x.text(QStringLiteral("hash"), s.NewsHash());
    // Stops at whichever is smaller, the stored count or pocet. With the four default items and
    // pocet=2, ids 3 and 2 are sent, in stored order rather than id order.
    for (int i = 0; i < items.size() && i < limit; ++i) {
        const QJsonObject o = items.at(i).toObject();
        x.start(QStringLiteral("aktualita"));
        // A missing id or typ is written as 0, because QJsonValue::toInt falls back to 0.
        x.attr(QStringLiteral("id"), QString::number(o.value(QStringLiteral("id")).toInt()));
        x.text(QStringLiteral("typ"), QString::number(o.value(QStringLiteral("typ")).toInt()));
        x.text(QStringLiteral("datum_vlozeni"), o.value(QStringLiteral("datum")).toString());
        const QString text = o.value(QStringLiteral("text")).toString();
        x.text(QStringLiteral("text"), text);
        x.text(QStringLiteral("hash"), Md5(text));
        // A missing or non-object odstavka value gives an empty object, so the outage element is
        // left out.
        const QJsonObject outage = o.value(QStringLiteral("odstavka")).toObject();
        if (!outage.isEmpty()) {
            x.start(QStringLiteral("odstavka"));
            x.attr(QStringLiteral("sluzby"), outage.value(QStringLiteral("sluzby")).toString());
            x.text(QStringLiteral("od"), outage.value(QStringLiteral("od")).toString());
            x.text(QStringLiteral("do"), outage.value(QStringLiteral("do")).toString());
            x.end();
        }
        x.end();
    }
    return TAnswer::Xml(x.finish());
}

// One standzak element per code of the account, in stored order. An account with no codes gets
// just the empty root element.
TAnswer StandardOrders(TServer&, const TRequest& r)
{
    TXmlWriter x(QStringLiteral("standardni_zakazky"));
    for (const QString& code : r.account->standardOrders)
        x.text(QStringLiteral("standzak"), code);
    return TAnswer::Xml(x.finish());
}

// A tracking record made up from the posting number, stable between calls.
TAnswer ParcelHistory(TServer&, const TRequest& r)
{
    // A missing idParcel gives an empty string, which fails the pattern, so the answer is an empty
    // parcelHistory root.
    const QString id = r.query.value(QStringLiteral("idParcel"));
    TXmlWriter x(QStringLiteral("parcelHistory"));
    // Two capital letters, nine digits, two capital letters. Anything else gets no parcel element.
    static const QRegularExpression postingNumber(QStringLiteral("^[A-Z]{2}[0-9]{9}[A-Z]{2}$"));
    if (postingNumber.match(id).hasMatch()) {
        // The nine digits always fit in an int. For example, RR000000123CZ gives 123 % 7 = 4, so
        // the same number always produces the same record.
        const int seed = id.mid(2, 9).toInt() % 7;
        x.start(QStringLiteral("parcel"));
        x.attr(QStringLiteral("id"), id);
        x.start(QStringLiteral("attributes"));
        x.text(QStringLiteral("parcelType"), id.left(2));
        // The weight ranges over 12 + seed*3, that is "0.12" to "0.30". Seed 4 gives "0.24".
        x.text(QStringLiteral("weight"), QStringLiteral("0.%1").arg(12 + seed * 3));
        x.text(QStringLiteral("currency"), QStringLiteral("CZK"));
        x.text(QStringLiteral("dobirka"), QStringLiteral("0"));
        x.text(QStringLiteral("ulozniDoba"), QStringLiteral("15"));
        x.end();
        x.start(QStringLiteral("states"));
        struct TState
        {
            const char* date;
            const char* text;
            const char* postcode;
            const char* office;
        };
        // States in time order. A prefix of this list is sent, so the later, delivered states
        // appear only for some seeds.
        static const TState states[] = {
            {"2024-05-13T07:42:00", "Obdrženy údaje k zásilce.", "", ""},
            {"2024-05-13T15:10:00", "Zásilka převzata do přepravy.", "11000", "Praha 1"},
            {"2024-05-14T06:05:00", "Zásilka v přepravě.", "60200", "Brno 2"},
            {"2024-05-14T11:31:00", "Zásilka doručena adresátovi.", "60200", "Brno 2"},
        };
        // seed % 3 is 0 to 2, so count is 2 to 4 and never overruns the four states. Seed 4 gives
        // 3 states, seed 5 gives 4 and seed 6 gives 2.
        const int count = 2 + seed % 3;
        for (int i = 0; i < count; ++i) {
            x.start(QStringLiteral("state"));
            x.text(QStringLiteral("date"), QLatin1String(states[i].date));
            x.text(QStringLiteral("text"), QString::fromUtf8(states[i].text));
            // An empty postcode or office string leaves that element out. The first state has
            // neither.
            if (*states[i].postcode)
                x.text(QStringLiteral("postcode"), QLatin1String(states[i].postcode));
            if (*states[i].office)
                x.text(QStringLiteral("postoffice"), QString::fromUtf8(states[i].office));
            x.end();
        }
        // Closes states, then parcel.
        x.end();
        x.end();
    }
    return TAnswer::Xml(x.finish());
}

// The schema the client validates against; the server checks the same.
QByteArray KvarnSchema()
{
    // Loaded from the Qt resource for each call. If the resource fails to open, an empty array is
    // returned, and ConversionSend answers 500 when the schema does not load.
    QFile f(QStringLiteral(":/standin/KVARN.xsd"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// extra holds name/value pairs written as elements after status and message. For example,
// {"id_hp","5"} adds id_hp with text 5.
TAnswer ConversionAnswer(int status, const QString& message, const QStringList& extra = {})
{
    TXmlWriter x(QStringLiteral("dataroot"));
    x.text(QStringLiteral("status"), QString::number(status));
    x.text(QStringLiteral("message"), message);
    // i + 1 < size skips a trailing odd element instead of reading past the end.
    for (int i = 0; i + 1 < extra.size(); i += 2)
        x.text(extra.at(i), extra.at(i + 1));
    return TAnswer::Xml(x.finish());
}

// A bulk conversion submission: the document must pass the schema and belong
// to the caller; the accepted item goes into the store.
TAnswer ConversionSend(TServer& s, const TRequest& r)
{
    // A request without a "file" part yields default-constructed content, which then goes to
    // schema validation.
    const QByteArray document = r.files.value(QStringLiteral("file")).content;
    kres::xml::TXsdValidator validator;
    if (!validator.LoadSchemaData(KvarnSchema()))
        return TAnswer::Status(500, "schema");
    // A schema failure answers -10 with the validator's message, line and column. Nothing is
    // stored.
    if (!validator.ValidateData(document)) {
        const kres::xml::TXsdError& e = validator.LastError();
        return ConversionAnswer(-10, QStringLiteral("Dokument neodpovídá schématu: %1 (řádek %2, sloupec %3)")
                                         .arg(e.message)
                                         .arg(e.line)
                                         .arg(e.column));
    }

    // Valid against the schema, so every value below is where it belongs.
    QHash<QString, QString> values;
    QJsonArray files;
    QXmlStreamReader x(document);
    while (!x.atEnd()) {
        // Skips everything but start elements, and skips the kvarn root itself so its children are
        // visited one by one.
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() == QLatin1String("kvarn"))
            continue;
        // The soubory wrapper has no text of its own, and its soubor children are handled below.
        if (x.name() == QLatin1String("soubory"))
            continue;
        // A missing konverze attribute converts to 0, which StatusItem treats as "no conversion
        // asked".
        if (x.name() == QLatin1String("soubor")) {
            QJsonObject f{
                {QStringLiteral("name"), x.attributes().value(QStringLiteral("name")).toString()},
                {QStringLiteral("konverze"), x.attributes().value(QStringLiteral("konverze")).toInt()}};
            // Walks the children of one soubor until its end element. After readElementText the
            // reader sits on the child's end element, which has the same name, so the name tests
            // below still see the child.
            while (x.readNextStartElement()) {
                const QString text = x.readElementText();
                if (x.name() == QLatin1String("typtisku"))
                    f.insert(QStringLiteral("typtisku"), text.toInt());
                else if (x.name() == QLatin1String("dataSoubor"))
                    f.insert(QStringLiteral("size"), QByteArray::fromBase64(text.toLatin1()).size());
            }
            files.append(f);
            continue;
        }
        // Every other element goes into values by name. A repeated name keeps the last text,
        // because QHash::insert replaces.
        const QString name = x.name().toString();
        values.insert(name, x.readElementText());
    }

    const TAccount* a = r.account;
    // The checks run in this order: user (-11), then customer code (-12), then duplicate (-13). A
    // mismatch stops before anything is stored.
    if (values.value(QStringLiteral("uzivatel")) != a->user)
        return ConversionAnswer(-11, QStringLiteral("Zásilka je podána za jiného uživatele."));
    if (values.value(QStringLiteral("kodzak")) != a->kodzak)
        return ConversionAnswer(-12, QStringLiteral("Kód zákazníka neodpovídá přihlášenému uživateli."));
    const QString xmlsoubor = values.value(QStringLiteral("xmlsoubor"));
    TItemStore& store = s.Store();
    // A duplicate is the same user sending the same xmlsoubor again. A different user may reuse a
    // file name.
    if (store.FindIf(TItemKind::Conversion,
                     [&](const TItem& i) { return i.user == a->user && i.fileName == xmlsoubor; }))
        return ConversionAnswer(-13, QStringLiteral("Zásilka %1 již byla přijata.").arg(xmlsoubor));

    // The serial drives every derived identifier. Serial 42 gives id DM00000042 through the
    // 8-digit zero padding, and the posting number is built from the "RR" prefix and the same
    // serial.
    const qint64 serial = store.Next(QStringLiteral("conversion"));
    TItem item;
    item.kind = TItemKind::Conversion;
    item.id = QStringLiteral("DM%1").arg(serial, 8, 10, QLatin1Char('0'));
    item.user = a->user;
    item.fileName = xmlsoubor;
    item.postingNumber = PostingNumber(QStringLiteral("RR"), serial);
    item.barcode = values.value(QStringLiteral("adr_carovy_kod"));
    QJsonObject data;
    // Only these keys are kept in data. A key absent from the document is stored as an empty
    // string, e.g. pocet_listu, which StatusItem then prices as no postage.
    for (const char* key :
         {"kodzak", "typvyplatneho", "druh_zasilky", "sluzby", "typtisku", "archivace", "pocet_stran",
          "pocet_listu", "adr_iso", "adr_firma", "adr_osoba", "adr_obec", "adr_psc"})
        data.insert(QLatin1String(key), values.value(QLatin1String(key)));
    data.insert(QStringLiteral("soubory"), files);
    item.data = data;
    if (!store.Add(item))
        return TAnswer::Status(500, "store");
    // Re-read so the answer carries the acceptance time the store recorded, falling back to the
    // store's clock if the item cannot be found again.
    const std::optional<TItem> stored = store.Find(TItemKind::Conversion, item.id);
    const QDateTime accepted = stored ? stored->accepted : store.Now();
    // The pairs become id_hp (the bare serial), id_post, date (local time, seconds precision) and
    // id (the DM... form).
    return ConversionAnswer(0, QStringLiteral("Zásilka byla přijata ke zpracování."),
                            {QStringLiteral("id_hp"), QString::number(serial), QStringLiteral("id_post"),
                             item.postingNumber, QStringLiteral("date"),
                             accepted.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                             QStringLiteral("id"), item.id});
}

// Always status 200 with compact UTF-8 JSON, so refusals in these answers are carried in the
// body's state fields.
TAnswer JsonAnswer(const QJsonObject& o)
{
    return TAnswer{
        200, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json; charset=utf-8", {}};
}

// Dates of the status document carry the offset of Central European summer
// time, so that readers have to convert them.
QString StatusDate(const QDateTime& at)
{
    // Shifts to a fixed +02:00 offset whatever the season; an instant at 10:00 UTC is written as
    // 12:00:00+02:00. An invalid time gives an empty string.
    return at.isValid() ? at.toOffsetFromUtc(2 * 3600).toString(Qt::ISODate) : QString();
}

// Two decimals with a decimal comma: 23.5 becomes "23,50".
QString Koruny(double amount)
{
    return QString::number(amount, 'f', 2).replace(u'.', u',');
}

// The state of one conversion item as the status document gives it. Files
// count as converted once the item reached a state marked "converted".
QJsonObject StatusItem(TServer& s, int type, const TItem& item)
{
    // May be null. Each field that uses it below falls back to an empty string.
    const TItemState* state = item.State();
    QDateTime converted;
    // The time of the first history entry flagged "converted" is the conversion date of every
    // file. It stays invalid if no entry has the flag.
    for (const TItemState& h : item.history)
        if (h.flags.contains(QStringLiteral("converted"))) {
            converted = h.at;
            break;
        }
    QJsonArray stavy;
    // Every history entry is listed in stored order, not just the current state.
    for (const TItemState& h : item.history)
        stavy.append(QJsonObject{{QStringLiteral("stav_datum"), StatusDate(h.at)},
                                 {QStringLiteral("kvarn_stav"), h.code},
                                 {QStringLiteral("stav_detail"), h.detail},
                                 {QStringLiteral("stav_popis"), h.text}});
    QJsonArray soubory;
    const QJsonArray files = item.data.value(QStringLiteral("soubory")).toArray();
    // Drops the two-letter prefix, so DM00000042 gives "00000042" for the clause numbers.
    const QString serial = item.id.mid(2);
    bool anyConversion = false;
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject f = files.at(i).toObject();
        // A file shows as converted only if it asked for conversion and the item has reached a
        // converted state.
        const bool konverze = f.value(QStringLiteral("konverze")).toInt() == 1 && converted.isValid();
        // Set from the request alone, so the service price appears even before the files are
        // converted.
        anyConversion = anyConversion || f.value(QStringLiteral("konverze")).toInt() == 1;
        soubory.append(QJsonObject{
            {f.value(QStringLiteral("name")).toString(),
             QJsonObject{{QStringLiteral("konverze"), konverze ? QStringLiteral("1") : QStringLiteral("0")},
                         {QStringLiteral("datum_konverze"), konverze ? StatusDate(converted) : QString()},
                         {QStringLiteral("poradove_cislo_dolozky"),
                          konverze ? QStringLiteral("%1/%2").arg(serial).arg(i + 1) : QString()}}}});
    }
    // pocet_listu is stored as a string. Empty, non-numeric or 0 gives no postage price. 4 sheets
    // give 19 + 1.5*4 = 25, written "25,00".
    const int sheets = item.data.value(QStringLiteral("pocet_listu")).toString().toInt();
    QJsonObject o{{QStringLiteral("type"), s.Format().Integer(type)},
                  {QStringLiteral("dmID"), item.id},
                  {QStringLiteral("adrcar"), item.barcode},
                  {QStringLiteral("pxmlsoubor"), item.fileName},
                  {QStringLiteral("podaci_cislo"), item.postingNumber},
                  {QStringLiteral("stav_kod"), state ? state->code : QString()},
                  {QStringLiteral("stav_popis"), state ? state->text : QString()},
                  {QStringLiteral("stav_detail"), state ? state->detail : QString()},
                  {QStringLiteral("stav_datum"), state ? StatusDate(state->at) : QString()},
                  {QStringLiteral("cena_postovne"), sheets > 0 ? Koruny(19.0 + 1.5 * sheets) : QString()},
                  {QStringLiteral("cena_sluzby"), anyConversion ? Koruny(12.5) : QStringLiteral("0")},
                  {QStringLiteral("odeslano"), StatusDate(item.accepted)}};
    // The brace form uses QJsonArray's initializer-list constructor, so stavy ends up nested one
    // level deeper, as [[...]]. The same holds for soubory.
    if (!stavy.isEmpty())
        o.insert(QStringLiteral("stavy"), QJsonArray{stavy});
    if (!soubory.isEmpty())
        o.insert(QStringLiteral("soubory"), QJsonArray{soubory});
    return o;
}

// The state of one conversion item of the caller, by its dmID (type 2) or by
// its file name (type 1). An item the server does not know (or another
// customer's) is answered with state "-1".
TAnswer ConversionStatus(TServer& s, const TRequest& r)
{
    // Only the first entry of zasilky is answered. Any further entries are ignored.
    const QJsonDocument doc = QJsonDocument::fromJson(r.field(QStringLiteral("data")).toUtf8());
    const QJsonArray asked = doc.object().value(QStringLiteral("zasilky")).toArray();
    const QJsonObject q = asked.isEmpty() ? QJsonObject() : asked.first().toObject();
    // Invalid JSON, a missing or empty zasilky, or an empty first entry all get state -1 with no
    // per-item answer.
    if (!doc.isObject() || q.isEmpty())
        return JsonAnswer(
            {{QStringLiteral("datove_zpravy"),
              QJsonObject{{QStringLiteral("state"), QStringLiteral("-1")},
                          {QStringLiteral("text"), QStringLiteral("Neplatná hodnota údaje „data“.")}}}});
    // Going through QVariant accepts both 2 and "2". Anything else gives 0.
    const int type = q.value(QStringLiteral("type")).toVariant().toInt();
    const QString dmid = q.value(QStringLiteral("dmid")).toString();
    const QString adrcar = q.value(QStringLiteral("adrcar")).toString();
    const QString xmlsoubor = q.value(QStringLiteral("pxmlsoubor")).toString();
    const QString user = r.account->user;
    std::optional<TItem> item;
    // A non-blank dmid is looked up by id after trimming. Otherwise the first conversion item with
    // that file name, of any user, is taken, and ownership is checked afterwards.
    if (!dmid.trimmed().isEmpty()) {
        item = s.Store().Find(TItemKind::Conversion, dmid.trimmed());
    } else {
        item =
            s.Store().FindIf(TItemKind::Conversion, [&](const TItem& i) { return i.fileName == xmlsoubor; });
    }
    QJsonObject answer;
    // An item of another user is answered exactly like an unknown one, so its existence is not
    // revealed.
    if (item && item->user == user) {
        answer = StatusItem(s, type, *item);
    } else {
        // Echoes dmid and adrcar as sent, untrimmed, and leaves every other field empty.
        answer = QJsonObject{{QStringLiteral("type"), s.Format().Integer(type)},
                             {QStringLiteral("dmID"), dmid},
                             {QStringLiteral("adrcar"), adrcar},
                             {QStringLiteral("podaci_cislo"), QString()},
                             {QStringLiteral("stav_kod"), QStringLiteral("-1")},
                             {QStringLiteral("stav_popis"), QStringLiteral("Zásilka nebyla nalezena.")},
                             {QStringLiteral("stav_detail"), QString()},
                             {QStringLiteral("stav_datum"), QString()},
                             {QStringLiteral("cena_postovne"), QString()},
                             {QStringLiteral("cena_sluzby"), QString()},
                             {QStringLiteral("odeslano"), QString()}};
    }
    // Nested as [[{"0": answer}]], because each brace-initialised QJsonArray wraps its argument in
    // one more array.
    return JsonAnswer({{QStringLiteral("datove_zpravy"),
                        QJsonObject{{QStringLiteral("zasilky"),
                                     QJsonArray{QJsonArray{QJsonObject{{QStringLiteral("0"), answer}}}}}}}});
}

TAnswer CancelAnswer(const QString& state, const QString& text)
{
    return JsonAnswer({{QStringLiteral("datove_zpravy"),
                        QJsonObject{{QStringLiteral("state"), state}, {QStringLiteral("text"), text}}}});
}

// Cancelling one conversion item of the caller while its state allows it.
// Cancelling it again answers as the first time (a client may have lost that
// answer).
TAnswer ConversionCancel(TServer& s, const TRequest& r)
{
    // Here data is a bare object with dmID, unlike the zasilky list that ConversionStatus reads.
    const QJsonDocument doc = QJsonDocument::fromJson(r.field(QStringLiteral("data")).toUtf8());
    const QJsonValue id = doc.object().value(QStringLiteral("dmID"));
    // A non-string or blank dmID is refused with state "0". In these answers, "1" means cancelled.
    if (!doc.isObject() || !id.isString() || id.toString().trimmed().isEmpty())
        return CancelAnswer(QStringLiteral("0"), QStringLiteral("Neplatná hodnota údaje „data“."));
    const QString dmID = id.toString().trimmed();
    const std::optional<TItem> item = s.Store().Find(TItemKind::Conversion, dmID);
    // Another user's item gets the same "not found" answer as an unknown id.
    if (!item || item->user != r.account->user)
        return CancelAnswer(QStringLiteral("0"), QStringLiteral("Zásilka %1 nebyla nalezena.").arg(dmID));
    // Checked before the cancellable test, so a repeat call still succeeds after the state has
    // moved on.
    if (item->cancelled)
        return CancelAnswer(QStringLiteral("1"), QStringLiteral("Zásilka byla stornována."));
    // The refusal names the current state's text, or nothing if the item has no state.
    if (!item->Has(QStringLiteral("cancellable")))
        return CancelAnswer(QStringLiteral("0"), QStringLiteral("Zásilku ve stavu „%1“ již nelze stornovat.")
                                                     .arg(item->State() ? item->State()->text : QString()));
    TItemState cancel;
    cancel.code = QStringLiteral("1010");
    cancel.text = QStringLiteral("Storno zásilky");
    // The store receives a state with code 1010. If the store does not accept it, the answer is
    // 500, not a refusal.
    if (!s.Store().Cancel(TItemKind::Conversion, dmID, cancel))
        return TAnswer::Status(500, "store");
    return CancelAnswer(QStringLiteral("1"), QStringLiteral("Zásilka byla stornována."));
}

// A one-page PDF that names the scanned file, written by hand (ASCII only).
QByteArray ScanPdf(const QString& dmID, const QString& name, const QString& clause)
{
    // NFD splits an accented letter into its base letter and a combining mark. The mark is outside
    // 32..126 and is dropped, so "č" becomes "c". Parentheses and backslashes are dropped because
    // they would end or escape a PDF literal string.
    auto ascii = [](const QString& t) {
        QByteArray out;
        for (QChar c : t.normalized(QString::NormalizationForm_D))
            if (c.unicode() >= 32 && c.unicode() < 127 && c != u'(' && c != u')' && c != u'\\')
                out += char(c.unicode());
        return out;
    };
    // Three lines of Helvetica text and a horizontal blue rule, in PDF page coordinates with the
    // origin at the bottom left.
    const QByteArray text = "BT /F1 20 Tf 60 760 Td (Sken zasilky " + ascii(dmID) + ") Tj ET\n" +
                            "BT /F1 12 Tf 60 730 Td (Soubor: " + ascii(name) + ") Tj ET\n" +
                            "BT /F1 12 Tf 60 712 Td (Dolozka: " + ascii(clause) + ") Tj ET\n" +
                            "0.2 0.4 0.8 RG 4 w 50 690 m 545 690 l S\n";
    // Objects are numbered 1 to 5 by position. The "N 0 R" references inside them rely on this
    // order, so inserting an object means renumbering them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at "N 0 obj", as the
        // cross-reference table requires.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0, so five objects give "0 6".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte offset of the xref keyword recorded above.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

TAnswer ScanRefusal(int code, const QString& text)
{
    TXmlWriter x(QStringLiteral("chyba"));
    x.text(QStringLiteral("kod"), QString::number(code));
    x.text(QStringLiteral("popis"), text);
    return TAnswer::Xml(x.finish());
}

// The scans of one conversion item of the caller, once it reached a state
// marked "scan": one PDF per submitted file, named after the item.
TAnswer ConversionScan(TServer& s, const TRequest& r)
{
    // The dmID is a form field here, trimmed before the lookup.
    const QString dmID = r.field(QStringLiteral("dmID")).trimmed();
    const std::optional<TItem> item = s.Store().Find(TItemKind::Conversion, dmID);
    // Another user's item is refused as not found, code 10.
    if (!item || item->user != r.account->user)
        return ScanRefusal(10, QStringLiteral("Zásilka %1 nebyla nalezena.").arg(dmID));
    QDateTime scanned;
    // The first history entry flagged "scan" gives the scan date. Without one the scan is refused
    // with code 11.
    for (const TItemState& h : item->history)
        if (h.flags.contains(QStringLiteral("scan"))) {
            scanned = h.at;
            break;
        }
    if (!scanned.isValid())
        return ScanRefusal(11, QStringLiteral("Sken zásilky zatím není k dispozici."));
    const QJsonArray files = item->data.value(QStringLiteral("soubory")).toArray();
    const QString serial = item->id.mid(2);
    TXmlWriter x(QStringLiteral("skeny"));
    x.start(QStringLiteral("datova_zprava"));
    x.attr(QStringLiteral("id"), item->id);
    x.text(QStringLiteral("podaci_cislo"), item->postingNumber);
    x.end();
    x.start(QStringLiteral("soubory"));
    // Runs at least once. An item with no stored files still gets one scan, named after its
    // xmlsoubor. Two files give DM00000042_1.pdf and DM00000042_2.pdf.
    for (int i = 0; i < std::max<qsizetype>(files.size(), 1); ++i) {
        const QString original = files.isEmpty()
                                     ? item->fileName
                                     : files.at(i).toObject().value(QStringLiteral("name")).toString();
        // Same clause numbering as StatusItem, so the scan and the status document agree.
        const QString clause = QStringLiteral("%1/%2").arg(serial).arg(i + 1);
        x.start(QStringLiteral("soubor"));
        x.attr(QStringLiteral("nazev"), QStringLiteral("%1_%2.pdf").arg(item->id).arg(i + 1));
        x.text(QStringLiteral("poradove_cislo_dolozky"), clause);
        x.text(QStringLiteral("datum_konverze"), scanned.toString(QStringLiteral("yyyy-MM-dd")));
        // The last four digits of the serial: "00000042" gives "K-0042".
        x.text(QStringLiteral("cislo_krabice"), QStringLiteral("K-%1").arg(serial.right(4)));
        x.text(QStringLiteral("dataSoubor"),
               QString::fromLatin1(ScanPdf(item->id, original, clause).toBase64()));
        x.end();
    }
    x.end();
    return TAnswer::Xml(x.finish());
}

// News sends items in this array order, not by id. The second entry also carries an outage block.
QJsonArray DefaultNews()
{
    auto item = [](int id, int typ, const char* datum, const char* text) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("typ"), typ},
                           {QStringLiteral("datum"), QLatin1String(datum)},
                           {QStringLiteral("text"), QString::fromUtf8(text)}};
    };
    QJsonObject outage = item(2, 50, "2024-05-06T10:00:00",
                              "<b>Plánovaná odstávka</b> služby Velmora v sobotu 11. 5. od 22:00 do 24:00.");
    // Adding odstavka is what makes News write the outage element for this item.
    outage.insert(QStringLiteral("odstavka"),
                  QJsonObject{{QStringLiteral("sluzby"), QStringLiteral("Velmora")},
                              {QStringLiteral("od"), QStringLiteral("2024-05-11T22:00:00")},
                              {QStringLiteral("do"), QStringLiteral("2024-05-11T23:59:59")}});
    return {
        item(3, 10, "2024-05-10T08:30:00",
             "Je k dispozici nová verze aplikace 1.90 s rychlejším ověřováním adres."),
        outage,
        item(1, 10, "2024-04-20T12:15:00.250",
             "Ceník podání platný od 1. 6. 2024 najdete na webu provozovatele."),
        item(4, 10, "2024-04-02T09:00:00", ""),
    };
}

QString Field(const TRequest& r, const char* name)
{
    return r.field(QLatin1String(name));
}

// The version the stand-in's operator releases when no package is there.
const QString kReleasedVersion = QStringLiteral("1.90");

// Packages "kresvolin_1_91.zip" of the update folder, by version ("1.91").
QMap<QString, QString> UpdatePackages(const TServer& s)
{
    QMap<QString, QString> out;
    if (s.UpdateFolder().isEmpty())
        return out;
    static const QRegularExpression name(QStringLiteral("^kresvolin_(\\d+)_(\\d+)\\.zip$"));
    const QDir dir(s.UpdateFolder());
    for (const QString& file : dir.entryList({QStringLiteral("kresvolin_*.zip")}, QDir::Files)) {
        const auto m = name.match(file);
        if (m.hasMatch())
            out.insert(m.captured(1) + QLatin1Char('.') + m.captured(2), dir.filePath(file));
    }
    return out;
}

// Compares the parts numerically, so "1.100" is newer than "1.91". A string comparison would rank
// it lower.
QString NewestVersion(const TServer& s)
{
    QString newest = kReleasedVersion;
    for (const QString& v : UpdatePackages(s).keys())
        if (QVersionNumber::fromString(v) > QVersionNumber::fromString(newest))
            newest = v;
    return newest;
}

TAnswer UpdateCheck(TServer& s, const TRequest&)
{
    // A plain text body such as "Version 1.90".
    return TAnswer{200, "Version " + NewestVersion(s).toUtf8(), "text/plain; charset=utf-8", {}};
}

// An empty version, or one with no package, maps to an empty or missing path that fails to open,
// so both get 404. A found package is read whole into memory.
TAnswer Package(TServer& s, const QString& version)
{
    QFile f(UpdatePackages(s).value(version));
    if (version.isEmpty() || !f.open(QIODevice::ReadOnly))
        return TAnswer::Status(404);
    return TAnswer{200, f.readAll(), "application/zip", {}};
}

// HEAD: the web layer sends the length of the body and not the body.
TAnswer UpdateSize(TServer& s, const TRequest& r)
{
    // The version comes from the "ver" query item. The route requires only that "size" is present.
    return Package(s, r.query.value(QStringLiteral("ver")));
}

TAnswer UpdateDownload(TServer& s, const TRequest& r)
{
    // Here the version comes from the "version" form field.
    return Package(s, Field(r, "version"));
}

} // namespace

// Handlers are registered by name. Each route callback then maps a request to one of those names,
// or to an empty string when its fields match none.
void RegisterOperatorApi(TServer& s)
{
    s.AddHandler(QStringLiteral("urllist"), UrlList);
    s.AddHandler(QStringLiteral("login"), Login);
    s.AddHandler(QStringLiteral("postage"), Postage);
    s.AddHandler(QStringLiteral("countries"), Countries);
    s.AddHandler(QStringLiteral("news"), News);
    s.AddHandler(QStringLiteral("standard-orders"), StandardOrders);
    s.AddHandler(QStringLiteral("parcel-history"), ParcelHistory);
    s.AddHandler(QStringLiteral("conversion-send"), ConversionSend);
    s.AddHandler(QStringLiteral("conversion-status"), ConversionStatus);
    s.AddHandler(QStringLiteral("conversion-cancel"), ConversionCancel);
    s.AddHandler(QStringLiteral("scan"), ConversionScan);
    RegisterHybridOrders(s);
    s.AddHandler(QStringLiteral("update-check"), UpdateCheck);
    s.AddHandler(QStringLiteral("update-size"), UpdateSize);
    s.AddHandler(QStringLiteral("update-download"), UpdateDownload);
    // Replaces the news with the built-in items each time the handlers are registered.
    s.SetNews(DefaultNews());
    RegisterLetterApi(s);
    RegisterDiagnosticsApi(s);

    // A fixed path, not taken from kPaths: the client needs it before it has the URL list.
    s.AddRoute(QStringLiteral("POST"), QStringLiteral("/urlseznam"), [](const TRequest& r) {
        const QString type = Field(r, "type");
        return type == QLatin1String("1")   ? QStringLiteral("urllist")
               : type == QLatin1String("2") ? QStringLiteral("login")
                                            : QString();
    });
    s.AddRoute(QStringLiteral("POST"), RoutePath("ciselnik"), [](const TRequest& r) {
        const QString type = Field(r, "type");
        return type == QLatin1String("6") || type == QLatin1String("7") ? QStringLiteral("postage")
                                                                        : QString();
    });
    s.AddRoute(QStringLiteral("POST"), RoutePath("ciselnik_staty"), [](const TRequest& r) {
        return Field(r, "typciselniku") == QLatin1String("iso") ? QStringLiteral("countries") : QString();
    });
    s.AddRoute(QStringLiteral("POST"), RoutePath("verze"), [](const TRequest& r) {
        const QString type = Field(r, "type");
        return type == QLatin1String("4")   ? QStringLiteral("update-check")
               : type == QLatin1String("5") ? QStringLiteral("update-download")
                                            : QString();
    });
    // A HEAD request only reaches update-size when the "size" query item is present.
    s.AddRoute(QStringLiteral("HEAD"), RoutePath("verze"), [](const TRequest& r) {
        return r.query.contains(QStringLiteral("size")) ? QStringLiteral("update-size") : QString();
    });
    s.AddRoute(QStringLiteral("GET"), RoutePath("aktuality"),
               [](const TRequest&) { return QStringLiteral("news"); });
    // Only krok 7 with type 7 is answered here. Every other step is left to HybridStep.
    s.AddRoute(QStringLiteral("POST"), RoutePath("api_hybrid"), [](const TRequest& r) {
        return Field(r, "krok") == QLatin1String("7") && Field(r, "type") == QLatin1String("7")
                   ? QStringLiteral("standard-orders")
                   : HybridStep(r);
    });
    s.AddRoute(QStringLiteral("POST"), RoutePath("kvarn_api"), [](const TRequest& r) {
        return Field(r, "type") == QLatin1String("7") ? QStringLiteral("conversion-send") : QString();
    });
    s.AddRoute(QStringLiteral("POST"), RoutePath("kvarn_prehled"), [](const TRequest& r) {
        const QString type = Field(r, "type");
        return type == QLatin1String("8")   ? QStringLiteral("conversion-status")
               : type == QLatin1String("9") ? QStringLiteral("conversion-cancel")
                                            : QString();
    });
    s.AddRoute(QStringLiteral("POST"), RoutePath("kvarn_scan"),
               [](const TRequest&) { return QStringLiteral("scan"); });
    // A fixed path outside kPaths. Requests without idParcel are not routed.
    s.AddRoute(QStringLiteral("GET"), QStringLiteral("/services/ParcelHistory/getDataAsXml"),
               [](const TRequest& r) {
                   return r.query.contains(QStringLiteral("idParcel")) ? QStringLiteral("parcel-history")
                                                                       : QString();
               });
}

} // namespace standin
