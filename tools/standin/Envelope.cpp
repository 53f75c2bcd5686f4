/*
 * Decides whether a request's outer form is acceptable before any handler runs. A table built once
 * lists, for each request name, the credential variant, the fields, file parts and query
 * parameters it needs, and a builder that turns a refusal into an answer in that request's own
 * format. CheckEnvelope checks credentials first and then each requirement in table order. It
 * returns the first failure as a TRefusal carrying a numeric code and Czech text, or a default
 * TRefusal when everything passes. RequestEnvelope finds a table entry by request name.
 */
#include "tools/standin/Envelope.h"

#include "tools/standin/XmlWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace standin {
namespace {

// Required by default. A non-empty values list limits the field to those exact strings.
TRequirement Field(const QString& name, const QStringList& values = {})
{
    TRequirement r;
    r.name = name;
    r.values = values;
    return r;
}

// Must be present, but a blank value is accepted.
TRequirement MayBeEmpty(const QString& name)
{
    TRequirement r = Field(name);
    r.mayBeEmpty = true;
    return r;
}

// Only presence counts for a file part, because CheckEnvelope skips the blank check for files.
TRequirement FilePart(const QString& name)
{
    TRequirement r = Field(name);
    r.where = TRequirement::File;
    return r;
}

TRequirement Query(const QString& name, const QStringList& values = {})
{
    TRequirement r = Field(name, values);
    r.where = TRequirement::Query;
    return r;
}

// Decodes the literals as UTF-8, so the Czech texts keep their accents.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

TAnswer Json(int status, const QJsonObject& o)
{
    return TAnswer{
        status, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json; charset=utf-8", {}};
}

// Refusals in the answer format of each request. Where the real server's
// failure answer is known it is that one; the others are the stand-in's
// own, in the format the client reads (see README).

TAnswer RefuseLogin(const TRefusal&)
{
    // The login refusal says only check=false and carries neither code nor text, whatever the
    // reason.
    TXmlWriter x(S("prihlaseni"));
    x.text(S("check"), S("false"));
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseHybrid(const TRefusal& r)
{
    TXmlWriter x(S("hybrid"));
    x.text(S("hodnota"), QString::number(r.code));
    x.text(S("popis"), r.text);
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseNews(const TRefusal& r)
{
    TXmlWriter x(S("aktuality"));
    x.text(S("stav"), S("chyba"));
    x.text(S("popis"), r.text);
    return TAnswer::Xml(x.finish());
}

TAnswer RefusePricing(const TRefusal& r)
{
    // A refusal still uses status 200; the failure is visible only in the "chyba" object.
    return Json(200, {{S("chyba"), QJsonObject{{S("kod"), r.code}, {S("popis"), r.text}}}});
}

TAnswer RefuseUpdateCheck(const TRefusal& r)
{
    return TAnswer{200, "Error: " + r.text.toUtf8(), "text/plain; charset=utf-8", {}};
}

TAnswer RefuseNotFound(const TRefusal&)
{
    // Every reason gives the same bare 404.
    return TAnswer::Status(404);
}

TAnswer RefuseConversionSend(const TRefusal& r)
{
    // No identifiers and no date: the client reads a present "date" strictly.
    TXmlWriter x(S("dataroot"));
    // The code is negated, so a missing field (code 2) gives status -2.
    x.text(S("status"), QString::number(-r.code));
    x.text(S("message"), r.text);
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseConversionStatus(const TRefusal& r)
{
    // The state is sent as a string, "-1" here and "0" for cancel.
    return Json(200, {{S("datove_zpravy"), QJsonObject{{S("state"), S("-1")}, {S("text"), r.text}}}});
}

TAnswer RefuseConversionCancel(const TRefusal& r)
{
    return Json(200, {{S("datove_zpravy"), QJsonObject{{S("state"), S("0")}, {S("text"), r.text}}}});
}

TAnswer RefuseLetterCancel(const TRefusal& r)
{
    TXmlWriter x(S("storno"));
    x.text(S("stav"), QString::number(r.code));
    x.text(S("popis"), r.text);
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseLetterSend(const TRefusal& r)
{
    // The client reads the second child of `chyba` as the error text.
    TXmlWriter x(S("odpoved"));
    // Builds odpoved/chyby/zasilka/chyba. The three end() calls close chyba, zasilka and chyby,
    // and finish closes the root. Writing "kod" as the first child puts "popis" second, where the
    // client looks.
    x.start(S("chyby"));
    x.attr(S("stav"), S("1"));
    x.start(S("zasilka"));
    x.attr(S("stav"), S("1"));
    x.start(S("chyba"));
    x.attr(S("kod"), QString::number(r.code));
    x.text(S("kod"), QString::number(r.code));
    x.text(S("popis"), r.text);
    x.end();
    x.end();
    x.end();
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseReceipt(const TRefusal& r)
{
    TXmlWriter x(S("podlistek"));
    x.text(S("kod"), QString::number(r.code));
    x.text(S("popis"), r.text);
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseScan(const TRefusal& r)
{
    TXmlWriter x(S("chyba"));
    x.text(S("kod"), QString::number(r.code));
    x.text(S("popis"), r.text);
    return TAnswer::Xml(x.finish());
}

TAnswer RefuseDiagnostics(const TRefusal& r)
{
    // Only a credentials refusal gets 401 and the Basic challenge header; every other reason gets
    // 400.
    TAnswer a = Json(r.reason == TRefusal::Credentials ? 401 : 400, {{S("ok"), false}, {S("error"), r.text}});
    if (r.reason == TRefusal::Credentials)
        a.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"diagnostika\"")));
    return a;
}

QList<TEnvelope> MakeTable()
{
    using C = TCredentials;
    // Optional, but if present the value must be exactly "1".
    TRequirement duplicita = Field(S("duplicita"), {S("1")});
    duplicita.optional = true;
    TRequirement pocet = Query(S("pocet"));
    // Accepts 1 to 9999 with no leading zero. For example, "10" passes, while "0", "01" and
    // "10000" are refused.
    pocet.pattern = S("[1-9][0-9]{0,3}");
    TRequirement size = Query(S("size"));
    // Must be present, but may be blank, as in ?size=&ver=1.
    size.mayBeEmpty = true;
    // Each entry gives the name, credential variant, requirements and refusal builder.
    // Requirements are checked in the order listed and only the first failure is reported. Entries
    // ending in {} have no refusal builder.
    return {
        {S("urllist"), C::None, {Field(S("type"), {S("1")})}, {}},
        {S("login"), C::A, {Field(S("type"), {S("2")})}, RefuseLogin},
        {S("pricing"),
         C::None,
         {Field(S("type"), {S("3")}), Field(S("kodzak")), Field(S("data"))},
         RefusePricing},
        {S("update-check"),
         C::None,
         {Field(S("type"), {S("4")}), MayBeEmpty(S("version"))},
         RefuseUpdateCheck},
        {S("update-size"), C::None, {size, Query(S("ver"))}, RefuseNotFound},
        {S("update-download"), C::None, {Field(S("type"), {S("5")}), Field(S("version"))}, RefuseNotFound},
        {S("postage"), C::None, {Field(S("type"), {S("6"), S("7")})}, {}},
        {S("standard-orders"),
         C::A,
         {Field(S("type"), {S("7")}), Field(S("typvystupu"), {S("xml")}), Field(S("krok"), {S("7")})},
         RefuseHybrid},
        {S("conversion-send"), C::B, {Field(S("type"), {S("7")}), FilePart(S("file"))}, RefuseConversionSend},
        {S("conversion-status"),
         C::A,
         {Field(S("type"), {S("8")}), Field(S("data"))},
         RefuseConversionStatus},
        {S("conversion-cancel"),
         C::A,
         {Field(S("type"), {S("9")}), Field(S("data"))},
         RefuseConversionCancel},
        {S("letter-cancel"), C::B, {Field(S("typ"), {S("1")}), Field(S("zasilka"))}, RefuseLetterCancel},
        {S("letter-send"),
         C::B,
         {Field(S("aplikace"), {S("13")}), duplicita, FilePart(S("soubor"))},
         RefuseLetterSend},
        {S("receipt"), C::B, {Field(S("podcislo")), Field(S("typvystupu"), {S("D")})}, RefuseReceipt},
        // Nothing the client learns tells it the scanning office, so it may send none.
        {S("scan"), C::B, {MayBeEmpty(S("pobocka")), Field(S("dmID"))}, RefuseScan},
        {S("countries"), C::None, {Field(S("typciselniku"), {S("iso")})}, {}},
        {S("news"), C::None, {pocet, Query(S("kodovani"), {S("utf-8")})}, RefuseNews},
        {S("hybrid-open"),
         C::A,
         {Field(S("krok"), {S("1")}), Field(S("typvystupu"), {S("xml")}), MayBeEmpty(S("jobzak")),
          MayBeEmpty(S("poznamka")), Field(S("standzak"))},
         RefuseHybrid},
        {S("hybrid-volume"),
         C::None,
         {Field(S("krok"), {S("2")}), Field(S("typvystupu"), {S("xml")}), Field(S("hash")),
          FilePart(S("soubor"))},
         RefuseHybrid},
        {S("hybrid-close"),
         C::None,
         {Field(S("krok"), {S("3")}), Field(S("typvystupu"), {S("xml")}), Field(S("hash"))},
         RefuseHybrid},
        {S("diagnostics"), C::Basic, {Field(S("meta")), FilePart(S("file"))}, RefuseDiagnostics},
        {S("parcel-history"), C::None, {Query(S("idParcel"))}, {}},
    };
}

// Credentials, missing and wrong-value refusals use codes 1, 2 and 3. Passed leaves code and text
// at their defaults.
TRefusal Refuse(TRefusal::TReason reason, const QString& name)
{
    TRefusal r;
    r.reason = reason;
    r.name = name;
    switch (reason) {
    case TRefusal::Credentials:
        r.code = 1;
        r.text = S("Neplatné přihlašovací údaje.");
        break;
    case TRefusal::Missing:
        r.code = 2;
        r.text = S("Chybí povinný údaj „%1“.").arg(name);
        break;
    case TRefusal::WrongValue:
        r.code = 3;
        r.text = S("Neplatná hodnota údaje „%1“.").arg(name);
        break;
    case TRefusal::Passed:
        break;
    }
    return r;
}

// User name and password of a request in the envelope's variant; false when
// the request does not carry them in that variant.
bool Credentials(const TRequest& request, TCredentials variant, QString& user, QString& password)
{
    // The "Basic " prefix is matched case-sensitively. Invalid base64 decodes to an empty array,
    // which has no colon and is refused.
    if (variant == TCredentials::Basic) {
        const QByteArray h = request.header("authorization");
        if (!h.startsWith("Basic "))
            return false;
        const QByteArray pair =
            QByteArray::fromBase64(h.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        // The split is at the first colon, so a password may contain colons: "ana:pa:ss" gives
        // user "ana" and password "pa:ss".
        const int colon = pair.indexOf(':');
        if (colon < 0)
            return false;
        user = QString::fromUtf8(pair.left(colon));
        password = QString::fromUtf8(pair.mid(colon + 1));
        return true;
    }
    // Variant A reads "passwd" and every other non-Basic variant reads "password". Only presence
    // is checked here; empty values go on to the account comparison.
    const QString passwordField = variant == TCredentials::A ? S("passwd") : S("password");
    if (!request.fields.contains(S("user")) || !request.fields.contains(passwordField))
        return false;
    user = request.field(S("user"));
    password = request.field(passwordField);
    return true;
}

} // namespace

// Gives a short English description of the reason; it is empty for Passed.
QString TRefusal::ReasonName() const
{
    switch (reason) {
    case Credentials:
        return S("credentials");
    case Missing:
        return S("missing ") + name;
    case WrongValue:
        return S("wrong value of ") + name;
    case Passed:
        break;
    }
    return {};
}

const QList<TEnvelope>& RequestTable()
{
    // The function-local static is built once, on the first call, and lives until the program
    // ends, so references and pointers into the table stay valid.
    static const QList<TEnvelope> table = MakeTable();
    return table;
}

const TEnvelope* RequestEnvelope(const QString& request)
{
    // Returns the first entry with the name, or nullptr for an unknown request.
    for (const TEnvelope& e : RequestTable())
        if (e.request == request)
            return &e;
    return nullptr;
}

TRefusal CheckEnvelope(const TServer& server, const TEnvelope& envelope, const TRequest& request,
                       const TAccount*& account)
{
    // Reset first so that account is null on every refusal and for requests without credentials.
    account = nullptr;
    if (envelope.credentials != TCredentials::None) {
        QString user;
        QString password;
        if (!Credentials(request, envelope.credentials, user, password))
            return Refuse(TRefusal::Credentials, {});
        const TAccount* a = server.FindAccount(user);
        if (!a || a->password != password)
            return Refuse(TRefusal::Credentials, user);
        account = a;
    }
    for (const TRequirement& req : envelope.requirements) {
        bool present = false;
        QString value;
        switch (req.where) {
        case TRequirement::Field:
            present = request.fields.contains(req.name);
            value = request.field(req.name);
            break;
        case TRequirement::File:
            present = request.files.contains(req.name);
            // For a file part, the values and the pattern are checked against the uploaded file
            // name.
            value = request.files.value(req.name).fileName;
            break;
        case TRequirement::Query:
            present = request.query.contains(req.name);
            value = request.query.value(req.name);
            break;
        }
        if (!present) {
            if (req.optional)
                continue;
            return Refuse(TRefusal::Missing, req.name);
        }
        // A whitespace-only value such as "  " counts as missing unless blank values are allowed.
        if (value.trimmed().isEmpty() && !req.mayBeEmpty && req.where != TRequirement::File)
            return Refuse(TRefusal::Missing, req.name);
        // The match is exact and case-sensitive, so "XML" fails where only "xml" is listed.
        if (!req.values.isEmpty() && !req.values.contains(value))
            return Refuse(TRefusal::WrongValue, req.name);
        // anchoredPattern makes the pattern cover the whole value, not just a substring.
        if (!req.pattern.isEmpty() &&
            !QRegularExpression(QRegularExpression::anchoredPattern(req.pattern)).match(value).hasMatch())
            return Refuse(TRefusal::WrongValue, req.name);
    }
    // A default-constructed TRefusal means every check passed.
    return {};
}

} // namespace standin
