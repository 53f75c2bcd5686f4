/*
 * Small helpers shared by the test suites: whole-file reading and writing, the fixture folder, an
 * event-pumping wait, a mouse click on a header section and a widget screenshot.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace kres::test {

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    // Parent folders are created first. A write counts only if every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QString TestDataDir()
{
    // KRES_TEST_DATA overrides the build-time default when set.
    return qEnvironmentVariable("KRES_TEST_DATA", QStringLiteral(KRES_TEST_DATA_DEFAULT));
}

bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is checked before the timer, so one already true returns at once even with ms
    // 0. On timeout it returns false without a final check.
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace kres::test

#include <QHeaderView>
#include <QTest>
#include <QWidget>
namespace kres::test {
void ClickHeader(QHeaderView* header, int section)
{
    const QPoint p(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                   header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
}

bool SaveScreenshot(QWidget* w, const QString& name)
{
    const QString dir =
        qEnvironmentVariable("KRES_SCREENSHOT_DIR", QStringLiteral(KRES_SCREENSHOT_DIR_DEFAULT));
    QDir().mkpath(dir);
    return w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
} // namespace kres::test
