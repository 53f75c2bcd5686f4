#pragma once
// The HTML view of the news tab and the parcel status window: filled from
// memory, never follows a link itself; links go to the desktop's browser and
// the view keeps its page and position.
#include <QTextBrowser>
#include <QUrl>

#include <functional>

using TUrlOpener = std::function<bool(const QUrl&)>;

class THtmlView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit THtmlView(QWidget* parent = nullptr);

    // Replaces the page; the view starts at its top.
    void LoadPage(const QString& html);

    // Who opens a clicked link (the desktop by default; tests observe it).
    void SetUrlOpener(TUrlOpener opener) { m_opener = std::move(opener); }
    static TUrlOpener DesktopOpener();

    // Only web and mail addresses leave the program; a page cannot make the
    // desktop open local files or programs.
    static bool MayOpen(const QUrl& url);

Q_SIGNALS:
    void LinkOpened(const QUrl& url);

protected:
    // Resources of a page loaded from memory are never fetched.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void onAnchorClicked(const QUrl& url);

    TUrlOpener m_opener;
};
