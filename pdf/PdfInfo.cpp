/*
 * Reads a PDF with qpdf and keeps what the forms check: page sizes and rotation, encryption,
 * version, embedded files and the count of filled signature fields. Start resets the object, opens
 * the file (whole in memory when small) and hands it to ReadDocument. ReadDocument walks the page
 * tree, the embedded-file name tree, page annotations and form fields, each with a visited set and
 * a depth cap. The Engine kept afterwards holds the parsed document and one stream per attachment,
 * in fAttachments order, so later size, data and save calls stream bytes through CappedSink and
 * PipeAttachment.
 */
#include "pdf/PdfInfo.h"

#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Deep or cyclic structures in hostile files must not exhaust the stack.
constexpr int kMaxTreeDepth = 256;
constexpr int kMaxWarningsKept = 20;
// Files of up to 64 MiB are read whole into Engine::data; larger ones, or ones that cannot be
// opened here, are left to the engine to read from disk.
constexpr qint64 kMaxInMemory = 64 * 1024 * 1024;
// Sizes and angles beyond any real page are cut here so they stay integers.
constexpr int kMaxSide = 1000000000;

// Clamps to ±kMaxSide, then rounds to the nearest integer with halves away from zero; NaN and
// infinity give 0. Example: 595.28 gives 595, and 1e12 gives 1000000000.
int ClampedInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::lround(qBound(-double(kMaxSide), v, double(kMaxSide))));
}

// Passes decoded attachment bytes on until `limit` is reached; beyond it
// the decoding is stopped, so a small stream that expands to gigabytes
// costs no more than the limit.
class CappedSink : public Pipeline
{
public:
    using Target = std::function<bool(const char*, size_t)>;
    CappedSink(qint64 limit, Target target)
        : Pipeline("capped", nullptr), m_limit(limit), m_target(std::move(target))
    {
    }
    // The count grows before the check, so a write that crosses the limit sets overflow and throws
    // without passing any of its bytes on. The flag lets callers tell this cutoff from other
    // failures, whether the exception reaches them or the engine turns it into a failed pipe.
    void write(unsigned char const* data, size_t len) override
    {
        count += qint64(len);
        if (count > m_limit) {
            overflow = true;
            throw std::length_error("embedded file larger than the limit");
        }
        // Once the target has returned false, further bytes are still counted but no longer passed
        // on; when only measuring there is no target at all.
        if (!failed && m_target && !m_target(reinterpret_cast<const char*>(data), len))
            failed = true;
    }
    void finish() override {}
    // Clears count and failed before each attempt; overflow stays set, since a cut-off attempt is
    // not retried.
    void restart()
    {
        count = 0;
        failed = false;
    }
    qint64 count = 0;
    bool overflow = false;
    bool failed = false;

private:
    qint64 m_limit;
    Target m_target;
};

QString Utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Puts engine messages on one line: a CR LF pair is removed, any other CR or LF becomes a space,
// and the ends are trimmed.
QString OneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString());
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// A box corner as text, the way it stands in the file. Unknown tokens such
// as "12,5" come back from the parser as strings and are kept as such.
QString NumberText(QPDFObjectHandle o)
{
    // Integers are reformatted, and reals come back from the engine as text and pass unchanged.
    // Anything that is neither a number nor a string gives empty text, which ParseBoxValue
    // rejects.
    if (o.isInteger())
        return QString::number(o.getIntValue());
    if (o.isReal())
        return Utf8(o.getRealValue());
    if (o.isString())
        return Utf8(o.getUTF8Value()).trimmed();
    return {};
}

// Inheritable page attribute; walks /Parent with a guard against loops.
QPDFObjectHandle Inherited(QPDFObjectHandle node, const char* key)
{
    // Returns the first value of `key` found on the node or its ancestors, or null. Only indirect
    // nodes go into `seen`; the depth cap bounds chains of direct dictionaries. Example: a page
    // without /MediaBox whose parent /Pages node has one gets the parent's.
    std::set<QPDFObjGen> seen;
    for (int depth = 0; depth < kMaxTreeDepth && node.isDictionary(); ++depth) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
            break;
        if (node.hasKey(key))
            return node.getKey(key);
        node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

// The embedded stream of a file entry, or null.
QPDFObjectHandle EmbeddedStream(QPDFObjectHandle fs)
{
    if (!fs.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle ef = fs.getKey("/EF");
    if (!ef.isDictionary())
        return QPDFObjectHandle::newNull();
    // These keys are tried first, in this order; after them, any other key of /EF that holds a
    // stream is taken.
    for (const char* key : {"/UF", "/F", "/Unix", "/DOS", "/Mac"}) {
        QPDFObjectHandle s = ef.getKey(key);
        if (s.isStream())
            return s;
    }
    for (auto& key : ef.getKeys()) {
        QPDFObjectHandle s = ef.getKey(key);
        if (s.isStream())
            return s;
    }
    return QPDFObjectHandle::newNull();
}

QString FileSpecName(QPDFObjectHandle fs, const QString& fallback)
{
    // A string file specification is itself the name; a dictionary is searched in the same key
    // order as EmbeddedStream. `fallback` is the name-tree key, or empty for annotations.
    if (fs.isString())
        return Utf8(fs.getUTF8Value());
    if (fs.isDictionary()) {
        for (const char* key : {"/UF", "/F", "/Unix", "/DOS", "/Mac"}) {
            QPDFObjectHandle n = fs.getKey(key);
            if (n.isString())
                return Utf8(n.getUTF8Value());
        }
    }
    return fallback;
}

// Streams the decoded data of an embedded file; the raw bytes when the
// filters cannot be undone. False when neither worked or the data is
// larger than the sink takes.
bool PipeAttachment(QPDFObjectHandle stream, CappedSink& sink, const std::function<void()>& restart)
{
    // `restart` lets the caller discard output left by a failed decode, so raw bytes are not
    // appended to it; the sink's counters are reset the same way before each attempt.
    bool attempted = false;
    restart();
    sink.restart();
    // First attempt: undo generalized filters with warnings suppressed, telling the engine that a
    // retry may follow.
    if (stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true, true))
        return !sink.overflow && !sink.failed;
    // An oversized result is not retried raw: the raw bytes would pass for the file.
    if (sink.overflow)
        return false;
    restart();
    sink.restart();
    // Second attempt: the stream's bytes with no decoding at all.
    return stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_none, true, false) && !sink.overflow &&
           !sink.failed;
}

} // namespace

// One per opened document. Members are destroyed in reverse order, so pdf goes before the buffer
// it was read from. attachmentStreams[i] belongs to fAttachments[i]; ReadDocument appends both
// together.
struct TPdfInfo::Engine
{
    QByteArray data; // the whole file when it is small enough to hold
    QPDF pdf;
    std::vector<QPDFObjectHandle> attachmentStreams;
};

TPdfInfo::TPdfInfo() = default;
TPdfInfo::~TPdfInfo() = default;

// Also drops the engine, so streams of an earlier document cannot be read under the new file's
// entries.
void TPdfInfo::Reset()
{
    fErr.clear();
    fErrCode = 0;
    fPageCount = 0;
    fSignCount = 0;
    fIsEncrypted = false;
    fIsSigned = false;
    fHasPages = false;
    fPages.clear();
    fBoxes.clear();
    fAttachments.clear();
    fVersion.clear();
    fWarnings.clear();
    fRefused.clear();
    fFailed.clear();
    fEngine.reset();
}

void TPdfInfo::Start(const QString& aFileName)
{
    Reset();
    fFileName = aFileName;
    fEngine = std::make_unique<Engine>();
    QPDF& pdf = fEngine->pdf;
    // Warnings are gathered silently and read back through getWarnings at the end of Start.
    pdf.setSuppressWarnings(true);

    // Opening: whatever stops the engine here means the file cannot be used.
    try {
        const QByteArray path = QFile::encodeName(aFileName);
        const QFileInfo fi(aFileName);
        if (!fi.isFile())
            throw std::runtime_error("file not found: " + path.toStdString());
        // Reading objects straight from disk costs a seek and a read each;
        // ordinary letters are read whole first. Huge files stream.
        QFile f(aFileName);
        if (fi.size() <= kMaxInMemory && f.open(QIODevice::ReadOnly)) {
            fEngine->data = f.readAll();
            f.close();
            pdf.processMemoryFile(path.constData(), fEngine->data.constData(), size_t(fEngine->data.size()));
        } else {
            pdf.processFile(path.constData());
        }
        // Without a catalogue there is no document to read.
        if (!pdf.getRoot().isDictionary())
            throw std::runtime_error("the document has no catalogue (/Root)");
    } catch (const QPDFExc& e) {
        fErr = OneLine(Utf8(e.what()));
        // A user password we do not have, or a security handler the engine
        // does not know: the document is encrypted, which the forms report
        // in their own way.
        if (e.getErrorCode() == qpdf_e_password || e.getObject() == "encryption dictionary") {
            // Such files get fIsEncrypted, ErrCode 0, no error text and no page list; every other
            // opening failure gets kErrCannotOpen.
            fIsEncrypted = true;
            fErrCode = 0;
            fErr.clear();
        } else {
            fErrCode = kErrCannotOpen;
        }
        fEngine.reset();
        return;
    } catch (const std::exception& e) {
        fErr = OneLine(Utf8(e.what()));
        fErrCode = kErrCannotOpen;
        fEngine.reset();
        return;
    }

    // A failure while reading keeps whatever was gathered up to that point, so fHasPages can be
    // true while ErrCode is set.
    try {
        ReadDocument();
    } catch (const QPDFExc& e) {
        fErr = OneLine(Utf8(e.what()));
        // A positive engine code is kept as ErrCode; zero or a negative code becomes -1.
        fErrCode = int(e.getErrorCode()) > 0 ? int(e.getErrorCode()) : -1;
    } catch (const std::exception& e) {
        fErr = OneLine(Utf8(e.what()));
        fErrCode = -1;
    }
    // Warnings are collected even after a failed read, but only the first kMaxWarningsKept of
    // them.
    for (const QPDFExc& w : pdf.getWarnings()) {
        if (fWarnings.size() >= kMaxWarningsKept)
            break;
        fWarnings << OneLine(Utf8(w.what()));
    }
}

void TPdfInfo::ReadDocument()
{
    QPDF& pdf = fEngine->pdf;
    fVersion = Utf8(pdf.getPDFVersion());
    fIsEncrypted = pdf.isEncrypted();

    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle pagesRoot = root.getKey("/Pages");
    if (!pagesRoot.isDictionary()) {
        fErrCode = kErrCannotOpen;
        fErr = QStringLiteral("the document has no page tree");
        return;
    }

    // The page tree is walked by hand: every object is entered once only, so
    // loops, repeated subtrees and a page listed over and over cannot blow up
    // the walk (a page belongs to one place in a sound tree). /Count is never
    // trusted.
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> pages;
    // The walk is depth-first, so pages come out in document order. Any dictionary whose /Kids is
    // not an array counts as a page, whatever its /Type. Only indirect objects are remembered;
    // direct ones are bounded by the depth cap.
    std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle node, int depth) {
        if (depth > kMaxTreeDepth)
            return;
        if (node.isIndirect() && !visited.insert(node.getObjGen()).second)
            return;
        if (!node.isDictionary())
            return;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            pages.push_back(node);
            return;
        }
        const int n = kids.getArrayNItems();
        for (int i = 0; i < n; ++i)
            walk(kids.getArrayItem(i), depth + 1);
    };
    walk(pagesRoot, 0);
    // fHasPages stays false here, so both paper checks return -1.
    if (pages.empty()) {
        fErrCode = kErrCannotOpen;
        fErr = QStringLiteral("the document has no pages");
        return;
    }

    fPages.reserve(qsizetype(pages.size()));
    fBoxes.reserve(qsizetype(pages.size()));
    std::set<QPDFObjGen> fileSpecs;
    // An indirect file specification reached from both the name tree and an annotation is listed
    // once. Entries without an embedded stream are skipped. declaredSize takes /Params /Size only
    // when it is a non-negative integer; otherwise it stays -1.
    auto addFileSpec = [&](QPDFObjectHandle fs, const QString& key) {
        if (fs.isIndirect() && !fileSpecs.insert(fs.getObjGen()).second)
            return;
        QPDFObjectHandle stream = EmbeddedStream(fs);
        if (!stream.isStream())
            return;
        AttachmentEntry entry{FileSpecName(fs, key), -1};
        QPDFObjectHandle declared = stream.getDict().getKey("/Params");
        declared = declared.isDictionary() ? declared.getKey("/Size") : QPDFObjectHandle::newNull();
        if (declared.isInteger() && declared.getIntValue() >= 0)
            entry.declaredSize = qint64(declared.getIntValue());
        fAttachments.append(entry);
        fEngine->attachmentStreams.push_back(stream);
    };

    // Document-level embedded files (a name tree).
    {
        std::set<QPDFObjGen> seen;
        std::function<void(QPDFObjectHandle, int)> names = [&](QPDFObjectHandle node, int depth) {
            if (depth > kMaxTreeDepth || !node.isDictionary())
                return;
            if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
                return;
            QPDFObjectHandle arr = node.getKey("/Names");
            if (arr.isArray()) {
                const int n = arr.getArrayNItems();
                // Keys and values alternate. A trailing key without a value is ignored, and a key
                // that is not a string gives an empty fallback name.
                for (int i = 0; i + 1 < n; i += 2) {
                    QPDFObjectHandle k = arr.getArrayItem(i);
                    addFileSpec(arr.getArrayItem(i + 1), k.isString() ? Utf8(k.getUTF8Value()) : QString());
                }
            }
            QPDFObjectHandle kids = node.getKey("/Kids");
            if (kids.isArray()) {
                const int n = kids.getArrayNItems();
                for (int i = 0; i < n; ++i)
                    names(kids.getArrayItem(i), depth + 1);
            }
        };
        QPDFObjectHandle nameDict = root.getKey("/Names");
        if (nameDict.isDictionary())
            names(nameDict.getKey("/EmbeddedFiles"), 0);
    }

    for (QPDFObjectHandle& page : pages) {
        TPdfPage p;
        PageEntry boxes;
        // Needs exactly four items. The parse stands first in the && so every corner is filled
        // even after one fails; readable ends true only when all four parsed.
        auto readBox = [](QPDFObjectHandle box, RawBox& raw) {
            if (!box.isArray() || box.getArrayNItems() != 4)
                return;
            raw.readable = true;
            for (int k = 0; k < 4; ++k)
                raw.readable = ParseBoxValue(NumberText(box.getArrayItem(k)), raw.v[k]) && raw.readable;
        };
        readBox(Inherited(page, "/MediaBox"), boxes.media);
        readBox(Inherited(page, "/CropBox"), boxes.crop);

        // The paper size is the media box; the crop box stands in for a
        // media box that cannot be read.
        const RawBox& sizeBox = boxes.media.readable ? boxes.media : boxes.crop;
        // Example: /MediaBox [0 0 595.28 841.89] gives 595 by 842. fabs makes reversed corners
        // such as [595 842 0 0] give the same size, although BoxFromRaw marks that box invalid.
        if (sizeBox.readable) {
            const TPDFBox size = BoxFromRaw(sizeBox);
            p.Width = ClampedInt(std::fabs(size.R - size.L));
            p.Height = ClampedInt(std::fabs(size.T - size.B));
        }
        // Integers are clamped and reals rounded; any other type leaves 0. The angle is not
        // normalised, so 450 or -90 stay as they are.
        QPDFObjectHandle rotate = Inherited(page, "/Rotate");
        if (rotate.isInteger())
            p.Rotate = int(std::clamp<long long>(rotate.getIntValue(), -kMaxSide, kMaxSide));
        else if (rotate.isReal())
            p.Rotate = ClampedInt(rotate.getNumericValue());
        fPages.append(p);
        fBoxes.append(boxes);

        QPDFObjectHandle annots = page.getKey("/Annots");
        if (annots.isArray()) {
            const int n = annots.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle a = annots.getArrayItem(i);
                if (a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/FileAttachment"))
                    addFileSpec(a.getKey("/FS"), QString());
            }
        }
    }
    fPageCount = int(fPages.size());
    fHasPages = true;

    // Signatures: terminal signature fields that carry a value.
    QPDFObjectHandle acro = root.getKey("/AcroForm");
    if (acro.isDictionary()) {
        std::set<QPDFObjGen> seen;
        // Field type and value pass down from a field to its kids. Kids that carry /T are fields
        // of their own; the others are widgets, so a field whose kids are all widgets counts as
        // terminal. A /V that is not a dictionary clears the value below it. Each terminal /Sig
        // field with a value adds one, and `seen` keeps a shared field from counting twice.
        std::function<void(QPDFObjectHandle, std::string, bool, int)> field =
            [&](QPDFObjectHandle f, std::string type, bool hasValue, int depth) {
                if (depth > kMaxTreeDepth || !f.isDictionary())
                    return;
                if (f.isIndirect() && !seen.insert(f.getObjGen()).second)
                    return;
                QPDFObjectHandle ft = f.getKey("/FT");
                if (ft.isName())
                    type = ft.getName();
                if (f.hasKey("/V"))
                    hasValue = f.getKey("/V").isDictionary();
                QPDFObjectHandle kids = f.getKey("/Kids");
                bool fieldKids = false;
                if (kids.isArray()) {
                    const int n = kids.getArrayNItems();
                    for (int i = 0; i < n; ++i) {
                        QPDFObjectHandle k = kids.getArrayItem(i);
                        if (k.isDictionary() && k.hasKey("/T")) {
                            fieldKids = true;
                            field(k, type, hasValue, depth + 1);
                        }
                    }
                }
                if (!fieldKids && type == "/Sig" && hasValue)
                    ++fSignCount;
            };
        QPDFObjectHandle fields = acro.getKey("/Fields");
        if (fields.isArray()) {
            const int n = fields.getArrayNItems();
            for (int i = 0; i < n; ++i)
                field(fields.getArrayItem(i), std::string(), false, 0);
        }
    }
    fIsSigned = fSignCount > 0;
}

bool TPdfInfo::ParseBoxValue(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // With "." as the decimal separator and no grouping, so "12,500" is
    // not read as twelve thousand five hundred but falls to the comma rule.
    QLocale strict = QLocale::c();
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = strict.toDouble(t, &ok);
    // Example: "12,5" fails the strict read, has one comma and no dot, and is read again as
    // "12.5", giving 12.5. "1,234.5" has a dot and is rejected; "12,500" gives 12.5.
    if (!ok && t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.'))) {
        QString comma = t;
        comma.replace(QLatin1Char(','), QLatin1Char('.'));
        v = strict.toDouble(comma, &ok);
    }
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

TPDFBox TPdfInfo::BoxFromRaw(const RawBox& raw)
{
    TPDFBox b;
    // An unreadable box comes back all zero with Valid false.
    if (!raw.readable)
        return b;
    b.L = raw.v[0];
    b.B = raw.v[1];
    b.R = raw.v[2];
    b.T = raw.v[3];
    // Example: [0 0 595 842] is valid, and [595 842 0 0] is not.
    b.Valid = b.R > b.L && b.T > b.B;
    return b;
}

TPDFBox TPdfInfo::GetMediaBox(int i) const
{
    if (i < 0 || i >= fPageCount)
        return {};
    if (fBoxes[i].media.readable)
        return BoxFromRaw(fBoxes[i].media);
    // Without a readable media box, a box at the origin is built from the stored size, which then
    // came from the crop box: a crop box [10 10 600 850] gives 0 0 590 840.
    TPDFBox b;
    b.R = fPages[i].Width;
    b.T = fPages[i].Height;
    b.Valid = fPages[i].Width > 0 && fPages[i].Height > 0;
    return b;
}

TPDFBox TPdfInfo::GetCropBox(int i) const
{
    if (i < 0 || i >= fPageCount)
        return {};
    // An unreadable crop box falls back to the media box, and from there possibly to the stored
    // size.
    return fBoxes[i].crop.readable ? BoxFromRaw(fBoxes[i].crop) : GetMediaBox(i);
}

int TPdfInfo::GetPagesRotate(int i) const
{
    return i >= 0 && i < fPageCount ? fPages[i].Rotate : 0;
}

int TPdfInfo::GetPagesWidth(int i) const
{
    return i >= 0 && i < fPageCount ? fPages[i].Width : 0;
}

int TPdfInfo::GetPagesHeight(int i) const
{
    return i >= 0 && i < fPageCount ? fPages[i].Height : 0;
}

bool TPdfInfo::IsPageA4(int Idx) const
{
    if (!fHasPages || Idx < 0 || Idx >= fPageCount)
        return false;
    const TPdfPage& p = fPages[Idx];
    // A rotation such as 45 is never A4; -90 and 270 pass.
    if (p.Rotate % 90 != 0)
        return false;
    const int w = p.Width;
    const int h = p.Height;
    // Accepts widths 577 to 596 with heights 814 to 842, either way round: 595 by 842 and 842 by
    // 595 pass, 612 by 792 fails.
    const bool portrait = w >= 577 && w <= 596 && h >= 814 && h <= 842;
    const bool landscape = w >= 814 && w <= 842 && h >= 577 && h <= 596;
    return portrait || landscape;
}

int TPdfInfo::VerifyFormatPaper() const
{
    // An error after pages were already gathered still gives -1.
    if (!fHasPages || fErrCode != 0)
        return -1;
    int notA4 = 0;
    for (int i = 0; i < fPageCount; ++i)
        if (!IsPageA4(i))
            ++notA4;
    return notA4;
}

int TPdfInfo::VerifyFormatPaperHP() const
{
    if (!fHasPages || fErrCode != 0)
        return -1;
    int refused = 0;
    // Widths are whole points, so 612 passes and 613 is refused.
    for (const TPdfPage& p : fPages)
        if (p.Rotate % 90 != 0 || p.Width > 612.283 || p.Height > 856)
            ++refused;
    return refused;
}

QString TPdfInfo::PageSizeText(int points, const QString& convert, bool rounding) const
{
    // Any other unit, including an empty one, gives the whole number of points.
    if (convert.compare(QLatin1String("mm"), Qt::CaseInsensitive) != 0)
        return QString::number(points);
    // Uses 0.352777778 mm per point. Example: 595 points are 209.9028 mm, giving "210" when
    // rounding and "209.903" otherwise; 720 points give "254.000", trimmed to "254".
    const double mm = points * 0.352777778;
    if (rounding)
        return QString::number(qint64(std::nearbyint(mm)));
    // The default locale supplies the decimal point, so a German setting gives "209,903".
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = loc.toString(mm, 'f', 3);
    const QString dec = loc.decimalPoint();
    if (s.contains(dec)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(dec))
            s.chop(dec.size());
    }
    return s;
}

QString TPdfInfo::GetPagesWidth(int Page, const QString& Convert, bool Rounding) const
{
    if (!fHasPages || Page < 0 || Page >= fPageCount)
        return {};
    return PageSizeText(fPages[Page].Width, Convert, Rounding);
}

QString TPdfInfo::GetPagesHeight(int Page, const QString& Convert, bool Rounding) const
{
    if (!fHasPages || Page < 0 || Page >= fPageCount)
        return {};
    return PageSizeText(fPages[Page].Height, Convert, Rounding);
}

QString TPdfInfo::GetAttachmentName(int i) const
{
    return i >= 0 && i < fAttachments.size() ? fAttachments[i].name : QString();
}

qint64 TPdfInfo::GetAttachmentSize(int i) const
{
    // A declared size is returned as it stands. Otherwise the stream is decoded with no target,
    // only counting bytes: the result is its length, -1 past kMaxAttachmentBytes, or 0 when
    // reading fails.
    if (!fEngine || i < 0 || i >= fAttachments.size())
        return 0;
    // The size the file declares; decoding a stream only to measure it
    // would let a small file cost gigabytes of work.
    if (fAttachments[i].declaredSize >= 0)
        return fAttachments[i].declaredSize;
    try {
        CappedSink sink(kMaxAttachmentBytes, {});
        if (PipeAttachment(fEngine->attachmentStreams[size_t(i)], sink, [] {}))
            return sink.count;
        return sink.overflow ? -1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

QByteArray TPdfInfo::GetAttachmentData(int i) const
{
    if (!fEngine || i < 0 || i >= fAttachments.size())
        return {};
    QByteArray data;
    try {
        // Collects bytes in memory; the restart callback empties `data`, so a failed decode leaves
        // nothing ahead of the raw retry.
        CappedSink sink(kMaxAttachmentBytes, [&](const char* bytes, size_t len) {
            data.append(bytes, qsizetype(len));
            return true;
        });
        if (!PipeAttachment(fEngine->attachmentStreams[size_t(i)], sink, [&] { data.clear(); }))
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return data;
}

bool TPdfInfo::IsSafeAttachmentName(const QString& name)
{
    // Uses the same test as SaveAllAttachmed: a name is accepted when FileInFolder gives a
    // non-empty path for it under ".".
    return !kres::platform::FileInFolder(QStringLiteral("."), name).isEmpty();
}

int TPdfInfo::SaveAllAttachmed(const QString& Path)
{
    fRefused.clear();
    fFailed.clear();
    if (!fEngine || fAttachments.isEmpty())
        return 0;
    QString folder = Path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // When the folder cannot be made, every attachment is listed as failed and nothing is written.
    if (!QDir().mkpath(folder)) {
        for (const AttachmentEntry& a : fAttachments)
            fFailed << a.name;
        return 0;
    }

    int written = 0;
    for (int i = 0; i < fAttachments.size(); ++i) {
        const QString name = fAttachments[i].name;
        // Two attachments with the same name map to one target: the later one removes and replaces
        // the earlier, and both count as written.
        const QString target = kres::platform::FileInFolder(folder, name);
        if (target.isEmpty()) {
            fRefused << name;
            continue;
        }
        // Removing first means a planted link is replaced, never followed.
        QFile::remove(target);
        QFile f(target);
        // NewOnly makes the open fail when something still stands at the target, such as a file
        // that could not be removed; that name is listed as failed.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            fFailed << name;
            continue;
        }
        bool ok = false;
        try {
            CappedSink sink(kMaxAttachmentBytes, [&](const char* bytes, size_t len) {
                // A short write, for example on a full disk, marks the sink failed, and the save
                // of this file fails.
                return f.write(bytes, qint64(len)) == qint64(len);
            });
            ok = PipeAttachment(fEngine->attachmentStreams[size_t(i)], sink, [&] {
                // Empties the file before each attempt, so bytes from a failed decode do not come
                // before the raw ones.
                f.resize(0);
                f.seek(0);
            });
        } catch (const std::exception&) {
            ok = false;
        }
        f.close();
        if (ok) {
            ++written;
        } else {
            // A partly written file is deleted before its name is listed as failed.
            f.remove();
            fFailed << name;
        }
    }
    return written;
}
