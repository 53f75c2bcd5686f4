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

class QHeaderView;
class QWidget;
namespace kres::test {
// Clicks the middle of `section` with the mouse, as a person does: press and
// release on the header's viewport, so the header's own handling runs first.
void ClickHeader(QHeaderView* header, int section);
// Saves a picture of `w` as <name>.png in $KRES_SCREENSHOT_DIR (default
// <build>/screenshots); the `screenshots` target runs every test named Screenshot*.
bool SaveScreenshot(QWidget* w, const QString& name);
} // namespace kres::test
