#pragma once
// Visual styles. A style file ("<name>.vsf" in the skin folder) is a UTF-8
// Qt style sheet whose first line names the style:
//
//     /* @style Dark */
//
// Further lines of the form "/* @palette <Role> <colour> */" set a colour of
// the application palette for every colour group, "/* @palette
// Disabled:<Role> <colour> */" only for disabled widgets (roles as in
// QPalette::ColorRole, colours as QColor accepts them). The whole text is
// applied as the application style sheet on top of the Fusion style.
// A file that cannot be read or whose first line names no style is invalid;
// a palette line that cannot be understood is skipped.
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

inline constexpr const char* kBuiltinStyleName = "Windows";

struct TStyleFile
{
    struct TColour
    {
        QPalette::ColorGroup group = QPalette::All;
        QPalette::ColorRole role = QPalette::Window;
        QColor colour;
    };
    QString name;
    QString sheet;
    QList<TColour> palette;
};

// Parses a style file; nothing when it is invalid.
std::optional<TStyleFile> ReadStyleFile(const QString& fileName);

// Switches the application's look: a missing file selects the built-in style
// "Windows"; a valid file selects the style it names (a style already loaded
// under that name is reused as loaded); an invalid file changes nothing and
// yields false.
bool ApplyStyleFile(const QString& fileName);

// Name of the style in use.
QString ActiveStyleName();
