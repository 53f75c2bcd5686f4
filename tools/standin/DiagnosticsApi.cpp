// The diagnostic upload: HTTP basic authentication (checked by the envelope),
// the package as file part "file" and its description as part "meta".
// Accepted packages are kept in the data folder under "diagnostics/".
#include "tools/standin/Standin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace standin {
namespace {

TAnswer JsonAnswer(int status, const QJsonObject& o)
{
    return TAnswer{
        status, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json; charset=utf-8", {}};
}

// Uses the same status and {ok, error} shape as the envelope's refusal for this request, so the
// client reads every failure the same way.
TAnswer Refuse(const QString& error)
{
    return JsonAnswer(400, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

TAnswer Diagnostics(TServer& s, const TRequest& r)
{
    // The description travels as JSON in a part of its own type.
    const QByteArray metaType = r.fieldTypes.value(QStringLiteral("meta"));
    // A prefix match lets parameters through, such as "application/json; charset=utf-8". An absent
    // part has an empty type and is refused here.
    if (!metaType.startsWith("application/json"))
        return Refuse(QStringLiteral("Část „meta“ musí mít typ application/json."));
    QJsonParseError error;
    const QJsonDocument meta = QJsonDocument::fromJson(r.field(QStringLiteral("meta")).toUtf8(), &error);
    // Well-formed JSON that is an array or a scalar is refused as well.
    if (error.error != QJsonParseError::NoError || !meta.isObject())
        return Refuse(QStringLiteral("Část „meta“ není objekt JSON."));
    const TUploadedFile& file = r.files.value(QStringLiteral("file"));
    // Only the leading ZIP local-header signature is checked; the archive itself and the file name
    // are not inspected.
    if (!file.content.startsWith("PK\x03\x04"))
        return Refuse(QStringLiteral("Soubor není archiv ZIP."));

    // The serial is padded to at least six digits and never cut. For example, serial 42 gives
    // DG-<yyyyMMdd>-000042, and 1234567 keeps all seven digits.
    const qint64 serial = s.Store().Next(QStringLiteral("diagnostics"));
    const QString id = QStringLiteral("DG-%1-%2")
                           .arg(s.Store().Now().toString(QStringLiteral("yyyyMMdd")))
                           .arg(serial, 6, 10, QLatin1Char('0'));
    const QString folder = QDir(s.DataDir()).filePath(QStringLiteral("diagnostics"));
    // A failed mkpath is not reported here; it shows up as a failed open and a 500 answer.
    QDir().mkpath(folder);
    QFile zip(QDir(folder).filePath(id + QStringLiteral(".zip")));
    QFile json(QDir(folder).filePath(id + QStringLiteral(".json")));
    // Short-circuiting means the JSON file is opened only after the whole package has been
    // written. Both files share the id as their stem.
    if (!zip.open(QIODevice::WriteOnly) || zip.write(file.content) != file.content.size() ||
        !json.open(QIODevice::WriteOnly) || json.write(meta.toJson()) < 0)
        return JsonAnswer(500, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), zip.errorString()}});
    return JsonAnswer(200, {{QStringLiteral("ok"), true}, {QStringLiteral("uploadId"), id}});
}

} // namespace

void RegisterDiagnosticsApi(TServer& s)
{
    s.AddHandler(QStringLiteral("diagnostics"), Diagnostics);
    // The route maps POST /diagnostika to the request name "diagnostics", the name under which the
    // handler is registered and under which the envelope table lists its credentials and parts.
    s.AddRoute(QStringLiteral("POST"), QStringLiteral("/diagnostika"),
               [](const TRequest&) { return QStringLiteral("diagnostics"); });
}

} // namespace standin
