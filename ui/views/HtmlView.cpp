/*
 * Shows HTML handed to it from memory with link following turned off, so a click reaches
 * onAnchorClicked, passes MayOpen and goes to a replaceable opener; only Qt resources are loaded
 * for a page.
 */
#include "ui/views/HtmlView.h"

#include <QDesktopServices>
#include <QScrollBar>
#include <QTextDocument>

THtmlView::THtmlView(QWidget* parent) : QTextBrowser(parent), m_opener(DesktopOpener())
{
    // With both switched off the browser neither navigates nor opens a link itself, and
    // anchorClicked is the only path a click takes.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(10);
    connect(this, &QTextBrowser::anchorClicked, this, &THtmlView::onAnchorClicked);
}

TUrlOpener THtmlView::DesktopOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool THtmlView::MayOpen(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lower-cased, so "HTTPS:" passes while file: or any other scheme is
    // refused.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

void THtmlView::LoadPage(const QString& html)
{
    setHtml(html);
    // Both bars are reset so that each new page starts at its top-left corner.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void THtmlView::onAnchorClicked(const QUrl& url)
{
    // With openLinks off the browser neither navigates nor scrolls; the page stays.
    if (!MayOpen(url) || !m_opener)
        return;
    // LinkOpened is emitted only when the opener reports success.
    if (m_opener(url))
        Q_EMIT LinkOpened(url);
}

QVariant THtmlView::loadResource(int type, const QUrl& name)
{
    // Only qrc resources load; any other name yields an empty value, so images or stylesheets a
    // page names are not fetched.
    if (name.scheme() == QLatin1String("qrc"))
        return QTextBrowser::loadResource(type, name);
    return {};
}
