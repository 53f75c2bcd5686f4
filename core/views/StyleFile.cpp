/*
 * Reads a style file and applies it to the application on the Fusion style. The file is a Qt style
 * sheet whose first line names the style and whose palette lines set colours. ApplyStyleFile gets
 * the file through ReadStyleFile and caches it by name in a process-wide registry. It then hands
 * it to activate, which sets the palette, the sheet and the active name that ActiveStyleName
 * reports.
 */
#include "core/views/StyleFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

namespace {

struct TStyleRegistry
{
    QHash<QString, TStyleFile> loaded;
    QString active = QLatin1String(kBuiltinStyleName);
};

TStyleRegistry& registry()
{
    static TStyleRegistry r;
    return r;
}

const QRegularExpression& directivePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*/\*\s*@(\w+)\s+(.*?)\s*\*/\s*$)"));
    return re;
}

std::optional<TStyleFile::TColour> parseColour(const QString& spec)
{
    // The spec needs exactly two space-separated parts. For example, "Disabled:Text #808080" gives
    // group Disabled, role Text and that colour, while "Text #808080" leaves the group at its
    // default.
    const QStringList parts = spec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    TStyleFile::TColour c;
    QString role = parts.at(0);
    const int colon = role.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString group = role.left(colon);
        role = role.mid(colon + 1);
        if (group == QLatin1String("Disabled"))
            c.group = QPalette::Disabled;
        else if (group == QLatin1String("Inactive"))
            c.group = QPalette::Inactive;
        else if (group == QLatin1String("Active"))
            c.group = QPalette::Active;
        else
            return std::nullopt;
    }
    bool ok = false;
    const int value = QMetaEnum::fromType<QPalette::ColorRole>().keyToValue(role.toLatin1().constData(), &ok);
    // The role is looked up by its enum key name; NColorRoles is also a key but not a role, hence
    // the range check.
    if (!ok || value < 0 || value >= QPalette::NColorRoles)
        return std::nullopt;
    c.role = QPalette::ColorRole(value);
    c.colour = QColor::fromString(parts.at(1));
    if (!c.colour.isValid())
        return std::nullopt;
    return c;
}

QStyle* fusion()
{
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

void activate(const TStyleFile& style)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(fusion());
    // Starts from the style's standard palette so that colours set by a previously applied file do
    // not linger.
    QPalette palette = QApplication::style()->standardPalette();
    for (const auto& c : style.palette)
        palette.setColor(c.group, c.role, c.colour);
    QApplication::setPalette(palette);
    app->setStyleSheet(style.sheet);
    registry().active = style.name;
}

} // namespace

std::optional<TStyleFile> ReadStyleFile(const QString& fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    TStyleFile style;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto first = directivePattern().match(lines.value(0).trimmed());
    if (!first.hasMatch() || first.captured(1) != QLatin1String("style") || first.captured(2).isEmpty())
        return std::nullopt;
    style.name = first.captured(2);
    for (const QString& line : lines) {
        const auto m = directivePattern().match(line.trimmed());
        if (m.hasMatch() && m.captured(1) == QLatin1String("palette")) {
            // Like a style sheet, an unknown colour line is skipped, not fatal.
            if (const auto colour = parseColour(m.captured(2)))
                style.palette << *colour;
        }
    }
    // The whole text becomes the sheet; the directive lines are comments in it and change nothing.
    style.sheet = text;
    return style;
}

bool ApplyStyleFile(const QString& fileName)
{
    auto& reg = registry();
    if (!QFileInfo::exists(fileName)) {
        // A missing file means the built-in style: Fusion's standard palette and no sheet.
        activate(TStyleFile{QLatin1String(kBuiltinStyleName), QString(), {}});
        return true;
    }
    const auto style = ReadStyleFile(fileName);
    if (!style)
        return false;
    // A file naming the built-in style applies it without its own sheet or palette.
    if (style->name == QLatin1String(kBuiltinStyleName)) {
        activate(TStyleFile{style->name, QString(), {}});
        return true;
    }
    // Only the first file read under a name is kept, so a later file with the same name applies
    // the cached copy rather than its own contents.
    auto it = reg.loaded.constFind(style->name);
    if (it == reg.loaded.constEnd())
        it = reg.loaded.insert(style->name, *style);
    activate(*it);
    return true;
}

QString ActiveStyleName()
{
    return registry().active;
}
