// Hybrid mail orders: step 1 opens an order and answers its hash, step 2
// takes one archive volume, step 3 puts the volumes back together, unpacks
// them with 7zz and closes the order. Each file that arrived is kept with its
// size and SHA-256 in the order's store entry, so tests compare exactly what
// came through.
#include "tools/standin/Standin.h"
#include "tools/standin/XmlWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace standin {
namespace {

// Ten minutes, in milliseconds: how long Unpack waits for 7zz before giving up.
constexpr int kUnpackMs = 10 * 60 * 1000;

// Builds the XML answer that every step gets: a "hybrid" root with "hodnota" and "popis", plus
// "hash" and "kodobjednavky" only when they are non-empty. This file uses 0 for success and 4 to 9
// for the different refusals.
TAnswer Answer(int hodnota, const QString& popis, const QString& hash = {}, const QString& kod = {})
{
    TXmlWriter x(QStringLiteral("hybrid"));
    x.text(QStringLiteral("hodnota"), QString::number(hodnota));
    x.text(QStringLiteral("popis"), popis);
    if (!hash.isEmpty())
        x.text(QStringLiteral("hash"), hash);
    if (!kod.isEmpty())
        x.text(QStringLiteral("kodobjednavky"), kod);
    return TAnswer::Xml(x.finish());
}

// Each order has its own folder under the data folder, named by its hash, e.g. `<data>/hybrid/<40
// hex digits>`.
QString OrderDir(TServer& s, const QString& hash)
{
    return QDir(s.DataDir()).filePath(QStringLiteral("hybrid/") + hash);
}

// Reads `in` from its current position to the end and returns the digest as lowercase hex.
QByteArray Sha256(QIODevice& in)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&in);
    return h.result().toHex();
}

// The order a step 2 or 3 names: known and still open.
std::optional<TItem> OpenOrder(TServer& s, const TRequest& r, TAnswer& refusal)
{
    // An unknown hash and an order without "open" get the same refusal, code 5.
    std::optional<TItem> item = s.Store().Find(TItemKind::Hybrid, r.field(QStringLiteral("hash")));
    if (!item || !item->Has(QStringLiteral("open"))) {
        refusal = Answer(5, QStringLiteral("Neznámá nebo již uzavřená zakázka."));
        return std::nullopt;
    }
    return item;
}

// Step 1 checks that "standzak" is one of the account's standard orders, then creates a Hybrid
// item. Its id is the SHA-1 hex (40 characters) of user name, counter value and 64 random bits,
// and its order code comes from the same counter: n = 42 gives "HP0000000042".
TAnswer OpenStep(TServer& s, const TRequest& r)
{
    const QString standzak = r.field(QStringLiteral("standzak"));
    if (!r.account->standardOrders.contains(standzak))
        return Answer(4, QStringLiteral("Neznámá standardní zakázka „%1“.").arg(standzak));
    const qint64 n = s.Store().Next(QStringLiteral("hybrid"));
    const QByteArray seed = r.account->user.toUtf8() + QByteArray::number(n) +
                            QByteArray::number(QRandomGenerator::global()->generate64());
    TItem item;
    item.kind = TItemKind::Hybrid;
    item.id = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex());
    item.user = r.account->user;
    item.orderCode = QStringLiteral("HP%1").arg(n, 10, 10, QLatin1Char('0'));
    item.data = {{QStringLiteral("standzak"), standzak},
                 {QStringLiteral("jobzak"), r.field(QStringLiteral("jobzak"))},
                 {QStringLiteral("poznamka"), r.field(QStringLiteral("poznamka"))},
                 {QStringLiteral("volumes"), QJsonObject()}};
    // Add refuses an id that already exists, which is answered with code 9.
    if (!s.Store().Add(item))
        return Answer(9, QStringLiteral("Zakázku nelze založit."));
    return Answer(0, QStringLiteral("Zakázka byla založena."), item.id);
}

// Step 2 stores one archive volume of an open order. The number is taken from the file name:
// "zak.7z.001" gives 1, while "zak.7z.000", a name with a slash or backslash, a suffix of fewer
// than 3 digits, or a missing "soubor" part gives 0 and is refused with code 6.
TAnswer VolumeStep(TServer& s, const TRequest& r)
{
    TAnswer refusal;
    const std::optional<TItem> item = OpenOrder(s, r, refusal);
    if (!item)
        return refusal;
    const TUploadedFile& f = r.files.value(QStringLiteral("soubor"));
    static const QRegularExpression volumeName(QStringLiteral("^[^/\\\\]+\\.7z\\.(\\d{3,6})$"));
    const auto m = volumeName.match(f.fileName);
    const int number = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (number < 1)
        return Answer(6, QStringLiteral("Neplatný název svazku „%1“.").arg(f.fileName));

    // Stored under a name of our own; a repeated volume replaces the earlier one.
    const QString dir = OrderDir(s, item->id);
    QDir().mkpath(dir);
    // The number is padded to at least three digits, so 1 becomes "001" and 1234 stays "1234";
    // this key names both the file and the entry in "volumes".
    const QString key = QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
    QSaveFile out(QDir(dir).filePath(QStringLiteral("svazek.") + key));
    // QSaveFile writes beside the target and only replaces it on commit, so a failed write leaves
    // the earlier volume of that number in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(f.content) != f.content.size() || !out.commit())
        return Answer(9, QStringLiteral("Svazek nelze uložit."));
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(f.content, QCryptographicHash::Sha256).toHex());
    // The entry for the key is replaced, so a volume sent again overwrites both its recorded name,
    // size and hash and its stored file.
    s.Store().Update(TItemKind::Hybrid, item->id, [&](TItem& i) {
        QJsonObject volumes = i.data.value(QStringLiteral("volumes")).toObject();
        volumes.insert(key, QJsonObject{{QStringLiteral("file_name"), f.fileName},
                                        {QStringLiteral("size"), f.content.size()},
                                        {QStringLiteral("sha256"), sha}});
        i.data.insert(QStringLiteral("volumes"), volumes);
    });
    return Answer(0, QStringLiteral("Svazek %1 byl přijat.").arg(number), {}, item->orderCode);
}

// Puts the volumes together in their order; false when one is missing.
bool Reassemble(const QString& dir, const QJsonObject& volumes, const QString& archive)
{
    // Keys are sorted by value rather than as text, so "1000" comes after "999".
    QStringList keys = volumes.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    if (keys.isEmpty())
        return false;
    QFile out(archive);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The keys must run exactly 1, 2, …, n: with {001, 002, 004} the loop fails at i = 2. Each
    // volume is copied in 1 MiB chunks.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i).toInt() != i + 1)
            return false;
        QFile in(QDir(dir).filePath(QStringLiteral("svazek.") + keys.at(i)));
        if (!in.open(QIODevice::ReadOnly))
            return false;
        while (!in.atEnd())
            if (out.write(in.read(1 << 20)) < 0)
                return false;
    }
    return out.flush();
}

// Empties `target` before unpacking, so a second attempt does not mix in files from the first.
// Uses 7zz from the search path, or the bare name when it is not found. "x" extracts with folders,
// "-y" answers every prompt with yes, "-bso0" and "-bsp0" silence output and progress, and "--"
// keeps an archive path that starts with "-" from being read as a switch.
bool Unpack(const QString& archive, const QString& target, QString& error)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QProcess p;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    p.start(program.isEmpty() ? QStringLiteral("7zz") : program,
            {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"),
             QStringLiteral("-o") + target, QStringLiteral("--"), archive});
    // A program that cannot start, does not finish in time, crashes or exits non-zero all count as
    // failure; `error` then holds its standard error as one line.
    if (!p.waitForFinished(kUnpackMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QString::fromUtf8(p.readAllStandardError()).simplified();
        return false;
    }
    return true;
}

// Lists every file below `root`, hidden and system files included, by relative path in sorted
// order, with its size and SHA-256. Files that cannot be opened are left out.
QJsonArray Files(const QString& root)
{
    QJsonArray files;
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();
    for (const QString& name : names) {
        QFile f(QDir(root).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        files.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("size"), f.size()},
                                 {QStringLiteral("sha256"), QString::fromLatin1(Sha256(f))}});
    }
    return files;
}

// Step 3 reassembles the volumes, unpacks them, records the unpacked files and moves the order on
// its ladder with Step. The volumes are deleted only after a successful unpack, so after code 7 or
// 8 the client can send the missing volumes again and close once more. The temporary archive is
// removed in both cases.
TAnswer CloseStep(TServer& s, const TRequest& r)
{
    // Closing again (the answer to the first close was lost) is answered as before.
    const std::optional<TItem> closed = s.Store().Find(TItemKind::Hybrid, r.field(QStringLiteral("hash")));
    // An order that is no longer open and already has "files" gets the same success answer again,
    // with its order code.
    if (closed && !closed->Has(QStringLiteral("open")) && closed->data.contains(QStringLiteral("files")))
        return Answer(0, QStringLiteral("Zakázka již byla přijata ke zpracování."), {}, closed->orderCode);
    TAnswer refusal;
    const std::optional<TItem> item = OpenOrder(s, r, refusal);
    if (!item)
        return refusal;
    const QString dir = OrderDir(s, item->id);
    const QString archive = QDir(dir).filePath(QStringLiteral("zakazka.7z"));
    if (!Reassemble(dir, item->data.value(QStringLiteral("volumes")).toObject(), archive))
        return Answer(7, QStringLiteral("Zakázce chybí některý ze svazků."));
    QString error;
    const QString target = QDir(dir).filePath(QStringLiteral("soubory"));
    const bool unpacked = Unpack(archive, target, error);
    QFile::remove(archive);
    if (!unpacked)
        return Answer(8, QStringLiteral("Archiv zakázky nelze rozbalit. ") + error);
    const QJsonArray files = Files(target);
    for (const QString& v : QDir(dir).entryList({QStringLiteral("svazek.*")}, QDir::Files))
        QFile::remove(QDir(dir).filePath(v));
    s.Store().Update(TItemKind::Hybrid, item->id,
                     [&](TItem& i) { i.data.insert(QStringLiteral("files"), files); });
    // Moves the item to its next rung, stamped now; in the Hybrid ladder that is "20", which the
    // clock never reaches by itself because its delay is -1.
    s.Store().Step(TItemKind::Hybrid, item->id);
    return Answer(0, QStringLiteral("Zakázka byla přijata ke zpracování."), {}, item->orderCode);
}

} // namespace

// Registers the three steps under the names that HybridStep returns.
void RegisterHybridOrders(TServer& s)
{
    s.AddHandler(QStringLiteral("hybrid-open"), OpenStep);
    s.AddHandler(QStringLiteral("hybrid-volume"), VolumeStep);
    s.AddHandler(QStringLiteral("hybrid-close"), CloseStep);
}

// Maps the "krok" field to a handler name: "1", "2" and "3" to the three steps, and any other
// value, including a missing one, to an empty string.
QString HybridStep(const TRequest& r)
{
    const QString krok = r.field(QStringLiteral("krok"));
    return krok == QLatin1String("1")   ? QStringLiteral("hybrid-open")
           : krok == QLatin1String("2") ? QStringLiteral("hybrid-volume")
           : krok == QLatin1String("3") ? QStringLiteral("hybrid-close")
                                        : QString();
}

} // namespace standin
