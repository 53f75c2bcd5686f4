// Writes the stand-in's answers to the requests whose answers the client
// parses, one folder per fuzz target, as the targets' seed corpus:
//   kres-fuzz-seeds <folder>
// Each request is sent in both answer shapes (XML indented and compact, JSON
// integers as text and as numbers), accepted and refused where it can be.
#include "tools/standin/Envelope.h"
#include "tools/standin/Standin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One request to send; `target` names the output folder and `name` the file stem, so the entry
// {"login", "ok", ...} ends up as `<folder>/login/ok_a` and `<folder>/login/ok_b`.
struct TSeed
{
    const char* target; // folder: the fuzz target's name without "fuzz_"
    const char* name;
    const char* method;
    QString path;
    QMap<QString, QString> fields;
    QMultiMap<QString, QString> query;
    QMap<QString, standin::TUploadedFile> files;
};

// Returns `fields` with "user" and "passwd" both set to `user`, so the password always equals the
// user name; with no second argument both are "demo".
QMap<QString, QString> A(QMap<QString, QString> fields, const QString& user = QStringLiteral("demo"))
{
    fields.insert(QStringLiteral("user"), user);
    fields.insert(QStringLiteral("passwd"), user);
    return fields;
}

// Same as A, but the password goes into "password" instead of "passwd".
QMap<QString, QString> B(QMap<QString, QString> fields, const QString& user = QStringLiteral("demo"))
{
    fields.insert(QStringLiteral("user"), user);
    fields.insert(QStringLiteral("password"), user);
    return fields;
}

// The seed requests: 26 entries, each sent once per answer shape. Several entries drop credentials
// or a field that their accepted twin carries, or give a different value, so that the refusal
// answer is captured too; for example, pricing "refused" has no "data" and news "refused" asks for
// "pocet" 0.
QList<TSeed> Seeds()
{
    using Q = QMultiMap<QString, QString>;
    // Used only as the "data" field of the kvarnsync "unknown" entry.
    const QString statusData = QStringLiteral("[\"DM00000001\",\"DM00000002\"]");
    return {
        {"urllist", "urllist", "POST", "/urlseznam", {{"type", "1"}}, {}, {}},
        {"login", "ok", "POST", "/urlseznam", A({{"type", "2"}}), {}, {}},
        {"login", "kvarn", "POST", "/urlseznam", A({{"type", "2"}}, "kvarn"), {}, {}},
        {"login", "wrong", "POST", "/urlseznam", {{"type", "2"}, {"user", "demo"}, {"passwd", "x"}}, {}, {}},
        {"postage", "v190", "POST", "/ciselnik/postovne", {{"type", "7"}}, {}, {}},
        {"postage", "v163", "POST", "/ciselnik/postovne", {{"type", "6"}}, {}, {}},
        {"countries", "iso", "POST", "/ciselnik/staty", {{"typciselniku", "iso"}}, {}, {}},
        {"news", "five", "GET", "/aktuality", {}, Q{{"pocet", "5"}, {"kodovani", "utf-8"}}, {}},
        {"news", "refused", "GET", "/aktuality", {}, Q{{"pocet", "0"}, {"kodovani", "utf-8"}}, {}},
        {"standzak",
         "ok",
         "POST",
         "/api/hybrid",
         A({{"type", "7"}, {"typvystupu", "xml"}, {"krok", "7"}}, "hybrid"),
         {},
         {}},
        {"standzak",
         "refused",
         "POST",
         "/api/hybrid",
         {{"type", "7"}, {"typvystupu", "xml"}, {"krok", "7"}},
         {},
         {}},
        {"xmlanswer",
         "parcel",
         "GET",
         "/services/ParcelHistory/getDataAsXml",
         {},
         Q{{"idParcel", "RR000000017CZ"}},
         {}},
        {"xmlanswer", "unknown", "GET", "/services/ParcelHistory/getDataAsXml", {}, Q{{"idParcel", "X"}}, {}},
        {"lettersend",
         "refused",
         "POST",
         "/api/velmora",
         B({{"aplikace", "13"}}),
         {},
         {{"soubor", {"240101120000042.xml", "application/xml", "<velmora/>"}}}},
        {"lettersend", "credentials", "POST", "/api/velmora", {{"aplikace", "13"}}, {}, {}},
        {"lettercancel", "unknown", "POST", "/storno", B({{"typ", "1"}, {"zasilka", "123"}}), {}, {}},
        {"lettercancel", "refused", "POST", "/storno", B({{"typ", "2"}, {"zasilka", "123"}}), {}, {}},
        {"pricing", "empty", "POST", "/cena", {{"type", "3"}, {"kodzak", "102030"}, {"data", "{}"}}, {}, {}},
        {"pricing",
         "one",
         "POST",
         "/cena",
         {{"type", "3"},
          {"kodzak", "102030"},
          {"data", "{\"240101120000042.xml\":[{\"poukazka\":\"0\",\"obalkac4\":\"0\",\"typtisku\":\"0\","
                   "\"typvyplatneho\":\"1\",\"sluzby\":\"\",\"druh_zasilky\":\"1\",\"adriso\":\"CZ\","
                   "\"pdf\":[{\"stran\":\"1\",\"typtisku\":\"0\"}]}]}"}},
         {},
         {}},
        {"pricing", "refused", "POST", "/cena", {{"type", "3"}, {"kodzak", "102030"}}, {}, {}},
        {"scan",
         "unknown",
         "POST",
         "/kvarn/scan",
         B({{"pobocka", ""}, {"dmID", "DM00000001"}}, "kvarn"),
         {},
         {}},
        {"scan", "refused", "POST", "/kvarn/scan", B({{"pobocka", ""}}, "kvarn"), {}, {}},
        {"kvarnsync",
         "unknown",
         "POST",
         "/kvarn/prehled",
         A({{"type", "8"}, {"data", statusData}}, "kvarn"),
         {},
         {}},
        {"kvarnsync", "refused", "POST", "/kvarn/prehled", A({{"type", "8"}}, "kvarn"), {}, {}},
        {"kvarnanswer",
         "refused",
         "POST",
         "/kvarn/api",
         B({{"type", "7"}}, "kvarn"),
         {},
         {{"file", {"240513080509abcdef.xml", "application/xml", "<zasilky/>"}}}},
        {"kvarnanswer", "credentials", "POST", "/kvarn/api", {{"type", "7"}}, {}, {}},
    };
}

// Changes how the server shapes its answers by sending it a control request with `format` as
// compact JSON. `main` calls it once before each pass over the seeds.
void SetFormat(standin::TServer& server, const QJsonObject& format)
{
    standin::TRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/_control/format");
    r.body = QJsonDocument(format).toJson(QJsonDocument::Compact);
    server.Control(r);
}

} // namespace

// Exits with 2 on wrong usage, 1 when the store cannot be set up or a file cannot be written, and
// 0 after writing every answer.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kres-fuzz-seeds <folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The server's data lives in a temporary folder that is removed when `data` goes out of scope,
    // so each run starts from an empty store.
    QTemporaryDir data;
    standin::TServer server(standin::BuiltInAccounts(), data.path());
    QString error;
    // When the temporary folder is invalid, `error` is still empty and the message carries no
    // detail.
    if (!data.isValid() || !server.LoadStore(error)) {
        std::fprintf(stderr, "kres-fuzz-seeds: %s\n", qPrintable(error));
        return 1;
    }
    standin::RegisterOperatorApi(server);

    // The suffix becomes the end of every file name: "a" for indented XML with JSON integers as
    // text, "b" for compact XML with integers as numbers.
    const QList<QPair<const char*, QJsonObject>> shapes = {
        {"a", {{"xml", "indented"}, {"json_integers", "text"}}},
        {"b", {{"xml", "compact"}, {"json_integers", "number"}}},
    };
    // Counts written files; with two shapes and 26 seeds it ends at 52.
    int written = 0;
    for (const auto& [suffix, format] : shapes) {
        SetFormat(server, format);
        for (const TSeed& s : Seeds()) {
            standin::TRequest r;
            r.method = QString::fromLatin1(s.method);
            r.path = s.path;
            r.fields = s.fields;
            r.query = s.query;
            r.files = s.files;
            // Every request carries the same base address and TLS flag, so every seed is built
            // from the same address.
            r.baseUrl = QStringLiteral("https://127.0.0.1:48443/");
            r.tls = true;
            const standin::TOutcome o = server.Handle(r);
            const QString dir = out + QLatin1Char('/') + QLatin1String(s.target);
            // mkpath also creates `out` itself and any missing parent folders.
            QDir().mkpath(dir);
            QFile f(dir + QLatin1Char('/') + QLatin1String(s.name) + QLatin1Char('_') +
                    QLatin1String(suffix));
            // Only the answer body is written, without status or headers; refused answers are
            // written the same way as accepted ones.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(o.answer.body) < 0) {
                std::fprintf(stderr, "kres-fuzz-seeds: cannot write %s\n", qPrintable(f.fileName()));
                return 1;
            }
            ++written;
        }
    }
    std::printf("kres-fuzz-seeds: %d answers in %s\n", written, qPrintable(out));
    return 0;
}
