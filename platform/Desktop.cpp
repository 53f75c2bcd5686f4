/*
 * Hands an existing file or folder, as a local file URL, to the desktop's default handler,
 * refusing empty or missing paths.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kres::platform {

bool OpenWithSystem(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

} // namespace kres::platform
