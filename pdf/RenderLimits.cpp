#include "pdf/RenderLimits.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace kres::pdf {

namespace {

constexpr int kMaxTreeDepth = 256;
constexpr qint64 kMaxInMemory = 64 * 1024 * 1024;
constexpr double kA4WidthPt = 595.276;
constexpr double kA4HeightPt = 841.89;

// What a page inherits from the nodes above it.
struct Inheritance
{
    QPDFObjectHandle mediaBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle rotate = QPDFObjectHandle::newNull();
};

bool ReadBox(QPDFObjectHandle box, double& width, double& height)
{
    if (!box.isArray() || box.getArrayNItems() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle n = box.getArrayItem(i);
        if (!n.isNumber())
            return false;
        v[i] = n.getNumericValue();
    }
    width = std::fabs(v[2] - v[0]);
    height = std::fabs(v[3] - v[1]);
    // NaN and infinities stay: they are refused as too large, never rendered.
    return !(width == 0 || height == 0);
}

} // namespace

bool FirstPageSizePt(const QString& pdf, QSizeF& size)
{
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // Read whole when small enough: parsing straight from disk costs a
        // seek and a read per object, which hostile files multiply.
        const QByteArray path = QFile::encodeName(pdf);
        QByteArray data;
        QFile f(pdf);
        if (f.size() <= kMaxInMemory && f.open(QIODevice::ReadOnly)) {
            data = f.readAll();
            f.close();
            doc.processMemoryFile(path.constData(), data.constData(), size_t(data.size()));
        } else {
            doc.processFile(path.constData());
        }

        // Depth first to the first leaf, carrying inherited attributes down;
        // every object is entered once, so loops end.
        std::set<QPDFObjGen> seen;
        QPDFObjectHandle page = QPDFObjectHandle::newNull();
        Inheritance found;
        std::function<bool(QPDFObjectHandle, Inheritance, int)> firstLeaf =
            [&](QPDFObjectHandle node, Inheritance inherited, int depth) {
                if (depth > kMaxTreeDepth)
                    return false;
                if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
                    return false;
                if (!node.isDictionary())
                    return false;
                if (node.hasKey("/MediaBox"))
                    inherited.mediaBox = node.getKey("/MediaBox");
                if (node.hasKey("/Rotate"))
                    inherited.rotate = node.getKey("/Rotate");
                QPDFObjectHandle kids = node.getKey("/Kids");
                if (!kids.isArray()) {
                    page = node;
                    found = inherited;
                    return true;
                }
                const int n = kids.getArrayNItems();
                for (int i = 0; i < n; ++i)
                    if (firstLeaf(kids.getArrayItem(i), inherited, depth + 1))
                        return true;
                return false;
            };
        if (!firstLeaf(doc.getRoot().getKey("/Pages"), Inheritance{}, 0))
            return false;

        // The interpreter lays a page without a usable box out on its
        // current paper, which the caller fixes at A4.
        double width = kA4WidthPt;
        double height = kA4HeightPt;
        if (ReadBox(found.mediaBox, width, height)) {
            QPDFObjectHandle unit = page.getKey("/UserUnit");
            if (unit.isNumber() && unit.getNumericValue() > 0) {
                width *= unit.getNumericValue();
                height *= unit.getNumericValue();
            }
        }
        if (found.rotate.isInteger()) {
            const long long quarter = ((found.rotate.getIntValue() % 360) + 360) % 360;
            if (quarter == 90 || quarter == 270)
                std::swap(width, height);
        }
        size = QSizeF(width, height);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

qint64 RenderPixels(const QSizeF& sizePt, int dpi)
{
    const double w = std::ceil(sizePt.width() * dpi / 72.0);
    const double h = std::ceil(sizePt.height() * dpi / 72.0);
    const double pixels = w * h;
    if (!(pixels < 9.0e18)) // also NaN
        return std::numeric_limits<qint64>::max();
    return qint64(pixels);
}

} // namespace kres::pdf
