/*
 * Checks that OpenWithSystem passes existing files and folders to the desktop as file URLs, and
 * returns false for a missing or empty path without calling the desktop. A FileHandler registered
 * for the file scheme records each URL instead of launching anything.
 */
#include "platform/Desktop.h"

#include "tests/support/TestSupport.h"

#include <QDesktopServices>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's handler of local files.
class FileHandler : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

TEST(Desktop, HandsExistingPathsToTheDesktopAsFileUrls)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Spaces, diacritics and '#' must survive the round trip through the URL.
    const QString doc = tmp.path() + "/Podací arch #1.pdf";
    ASSERT_TRUE(kres::test::WriteFile(doc, "%PDF"));
    FileHandler handler;
    QDesktopServices::setUrlHandler("file", &handler, "open");

    EXPECT_TRUE(kres::platform::OpenWithSystem(doc));
    EXPECT_TRUE(kres::platform::OpenWithSystem(tmp.path()));
    EXPECT_FALSE(kres::platform::OpenWithSystem(tmp.path() + "/missing.pdf"));
    EXPECT_FALSE(kres::platform::OpenWithSystem(QString()));
    // The handler is unregistered before the local FileHandler is destroyed at the end of the
    // scope.
    QDesktopServices::unsetUrlHandler("file");

    // Only the two existing paths reached the handler.
    ASSERT_EQ(handler.opened.size(), 2);
    EXPECT_EQ(handler.opened.at(0).toLocalFile(), doc);
    EXPECT_EQ(handler.opened.at(1).toLocalFile(), tmp.path());
}

} // namespace

#include "DesktopTest.moc"
