#pragma once
// Handing a document or a folder to the desktop's default application.
#include <QString>

namespace kres::platform {

// Opens an existing file or folder with the desktop's handler; false when the
// path does not exist or no handler took it.
bool OpenWithSystem(const QString& path);

} // namespace kres::platform
