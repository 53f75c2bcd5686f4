// The program's file dialogs: where they start, and that listing a folder
// never opens a file in it (closing any descriptor of the database would drop
// the process's locks on it).
#include "ui/views/FileDialogs.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>

using namespace kres::test;

namespace {

// Names of the files opened in one folder, as the kernel reports them.
class TOpenWatch
{
public:
    // Watches only the folder itself for IN_OPEN, not its subfolders. If inotify_init1 fails, m_fd
    // stays negative and Valid reports false.
    explicit TOpenWatch(const QString& folder)
    {
        // The descriptor is non-blocking, so Opened can drain the queue and stop when nothing is
        // left instead of waiting for more events.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~TOpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Valid() const { return m_fd >= 0; }
    QStringList Opened()
    {
        QStringList names;
        // The buffer is aligned for inotify_event so records can be read in place. 4096 bytes hold
        // several events with their names.
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            // With IN_NONBLOCK an empty queue makes read fail, and that ends the drain.
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                // Events on the watched folder itself carry no name (len 0) and are skipped. The
                // name field is padded with NULs up to len bytes.
                if (e->len > 0)
                    names << QString::fromLocal8Bit(e->name);
                // Each record is the fixed header plus len name bytes, so the next record starts
                // right after them.
                i += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        // A file opened several times is listed once. Each call empties the queue, so it reports
        // only the opens since the previous call.
        names.removeDuplicates();
        return names;
    }

private:
    int m_fd = -1;
};

// A home of the test's own, with a documents folder: where the dialogs fall
// back to, and where Qt's dialog keeps its settings.
QString documents()
{
    // Runs once per process, on the first call. HOME, XDG_CONFIG_HOME and the folder are set
    // before Qt reads them, and the static QTemporaryDir lives until exit.
    static const QString docs = [] {
        static QTemporaryDir home;
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        QDir().mkpath(home.filePath(QStringLiteral("Documents")));
        return QDir::cleanPath(home.filePath(QStringLiteral("Documents")));
    }();
    return docs;
}

class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Confirms that the Documents location Qt reports is the test's own, so the fallback cases
        // compare against the right folder.
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents());
        ASSERT_TRUE(root.isValid());
        app = root.filePath(QStringLiteral("app"));
        data = root.filePath(QStringLiteral("data"));
        outside = root.filePath(QStringLiteral("dopisy"));
        for (const QString& d : {app + QStringLiteral("/temp"), data, outside})
            QDir().mkpath(d);
        // app is given with a trailing slash and data without one. The cases below expect both,
        // and their subfolders, to be avoided.
        TFileDialogs::SetAvoidedFolders({app + u'/', data});
    }
    // Cleared so the avoided list does not carry over into other tests in the process.
    void TearDown() override { TFileDialogs::SetAvoidedFolders({}); }

    QTemporaryDir root;
    QString app, data, outside;
};

} // namespace

TEST_F(FileDialogs, StartOutsideTheInstallationFolders)
{
    ASSERT_TRUE(QFile::link(app, root.filePath(QStringLiteral("odkaz"))));
    // LastFolder is kept across the process. Once another test has chosen a folder, the fallback
    // is that folder rather than Documents.
    const QString fallback = TFileDialogs::LastFolder().isEmpty() ? documents() : TFileDialogs::LastFolder();
    // An avoided folder, a link to one, a relative name, an empty suggestion or a missing folder
    // all start in the fallback, keeping any file name. For example data/zaloha.xml becomes
    // fallback/zaloha.xml, while outside/ only loses its slash.
    const struct
    {
        QString suggestion;
        QString start;
    } cases[] = {
        {outside, outside},
        {outside + u'/', outside},
        {outside + QStringLiteral("/dopis.pdf"), outside + QStringLiteral("/dopis.pdf")},
        {app, fallback},
        {app + QStringLiteral("/temp"), fallback},
        {root.filePath(QStringLiteral("odkaz")), fallback},
        {data + QStringLiteral("/zaloha.xml"), fallback + QStringLiteral("/zaloha.xml")},
        // Taken from the working folder, which may be the program's.
        {QStringLiteral("filename.log"), fallback + QStringLiteral("/filename.log")},
        {QString(), fallback},
        {root.filePath(QStringLiteral("neni/dopis.pdf")), fallback + QStringLiteral("/dopis.pdf")},
        {QCoreApplication::applicationDirPath(), fallback},
    };
    // The suggestion is streamed with any failure so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(TFileDialogs::StartPath(c.suggestion).toStdString(), c.start.toStdString())
            << c.suggestion.toStdString();
}

TEST_F(FileDialogs, AChosenFolderIsWhereTheNextDialogStarts)
{
    const QString chosen = outside + QStringLiteral("/naposledy");
    QDir().mkpath(chosen);
    QString shownIn;
    // Queued to run once the dialog's modal loop is running, because GetExistingDirectory blocks
    // until the dialog closes.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Recorded before the folder is changed, to check that the dialog did not open in the
        // avoided app folder passed as its start.
        shownIn = dlg->directory().absolutePath();
        dlg->setDirectory(chosen);
        dlg->selectFile(chosen);
        QMetaObject::invokeMethod(dlg, "accept");
    });
    EXPECT_EQ(TFileDialogs::GetExistingDirectory(nullptr, QStringLiteral("Složka"), app), chosen);
    EXPECT_FALSE(TFileDialogs::IsAvoided(shownIn)) << shownIn.toStdString();
    EXPECT_EQ(TFileDialogs::LastFolder(), chosen);
    // Once a folder has been chosen, it replaces the fallback for avoided suggestions, and a file
    // name still carries over, as with x.csv.
    EXPECT_EQ(TFileDialogs::StartPath(app), chosen);
    EXPECT_EQ(TFileDialogs::StartPath(data + QStringLiteral("/x.csv")), chosen + QStringLiteral("/x.csv"));
}

TEST_F(FileDialogs, ListingAFolderOpensNoFileInIt)
{
    const QStringList files = {QStringLiteral("Kresvolin.sdb"), QStringLiteral("Kresvolin.sdb-wal"),
                               QStringLiteral("Kresvolin.sdb-shm"), QStringLiteral("dopis.pdf"),
                               QStringLiteral("bez_pripony")};
    // Includes the database name with its -wal and -shm companions, a PDF, and a file without a
    // suffix.
    for (const QString& f : files)
        ASSERT_TRUE(WriteFile(outside + u'/' + f, QByteArray(4096, '\x5a')));
    TOpenWatch watch(outside);
    ASSERT_TRUE(watch.Valid());
    {
        // The watch sees what opening a file looks like.
        QFile probe(outside + QStringLiteral("/dopis.pdf"));
        ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
    }
    // A deliberate open shows the watch works, so an empty list at the end means no file was
    // opened rather than a broken watch.
    ASSERT_EQ(watch.Opened().join(u' ').toStdString(), "dopis.pdf");

    // The dialog is shown without exec, so the test keeps control and can poll the model.
    std::unique_ptr<QFileDialog> dlg(TFileDialogs::Create(nullptr, QStringLiteral("Přidat"), {}));
    auto* model = dlg->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    dlg->setDirectory(outside);
    dlg->show();
    // A file's type is known once the dialog has looked at the file.
    const auto typed = [&] {
        for (const QString& f : files) {
            const QModelIndex i = model->index(outside + u'/' + f);
            // An empty type means the model has not looked at that file yet. When all five files
            // have a type, the listing is complete.
            if (!i.isValid() || model->type(i).isEmpty())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitFor(typed));
    // The PDF is typed with the MIME comment for application/pdf, and the empty watch below shows
    // that this came without opening the file.
    EXPECT_EQ(model->type(model->index(outside + QStringLiteral("/dopis.pdf"))),
              QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment());
    // The dialog is destroyed before the last read, so any open made while it shuts down is caught
    // too.
    dlg.reset();
    EXPECT_EQ(watch.Opened().join(u' ').toStdString(), "");
}
