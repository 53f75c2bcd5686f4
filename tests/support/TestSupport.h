#pragma once
// Shared helpers of the test suites.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace kres::test {

// Reads a whole file (empty when missing).
QByteArray ReadFile(const QString& path);
// Writes a whole file, creating folders; returns success.
bool WriteFile(const QString& path, const QByteArray& data);
// Folder of build-time generated fixtures (databases, PDFs, ...).
QString TestDataDir();
// Processes events until `cond` holds or `ms` pass; returns cond().
bool WaitFor(const std::function<bool()>& cond, int ms = 10000);

} // namespace kres::test

class QWidget;
namespace kres::test {
// Saves a picture of `w` as <name>.png in $KRES_SCREENSHOT_DIR (default
// <build>/screenshots); the `screenshots` target runs every test named Screenshot*.
bool SaveScreenshot(QWidget* w, const QString& name);
} // namespace kres::test
