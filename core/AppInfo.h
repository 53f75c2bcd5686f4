/*
 * Inline accessors for the program's caption, version, web addresses, help file name and icon
 * resource path, so that every caller builds these texts the same way.
 */
#pragma once
// The program's own names and addresses, kept in one place.
#include "core/AppTypes.h"

#include <QString>

namespace kres::app {

inline QString Caption()
{
    return QStringLiteral("Kresvolin");
}
inline QString Version()
{
    return QString::fromLatin1(kVersionApl);
}
inline QString WebUrl()
{
    return QStringLiteral("https://www.kresvolin.cz/");
}
inline QString ServiceInfoUrl()
{
    return QStringLiteral("https://www.kresvolin.cz/informace-o-sluzbe");
}
inline QString HelpFileName()
{
    return QStringLiteral("Kresvolin_navod.pdf");
}
inline QString ErrorReportSubject()
{
    // Built from Caption and Version at each call, so the subject follows any change to either.
    return Caption() + QStringLiteral(" ") + Version() + QStringLiteral(" - Nahlášení chyby");
}
inline QString IconResource()
{
    return QStringLiteral(":/kres/ui/kresvolin.svg");
}

} // namespace kres::app
