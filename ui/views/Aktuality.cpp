/*
 * Shows the news page at most once per view. The constructor lays the browser over the whole
 * widget, and ViewBrowser asks the page source again and again until one page has loaded. The
 * source that CreateAsSubform supplies reads the news through TAktualityApi on the given database
 * module; an exception there is logged and counts as no news.
 */
#include "ui/views/Aktuality.h"

#include "db/SqlDataModule.h"
#include "ui/AktualityApi.h"
#include "ui/views/HtmlView.h"

#include <QVBoxLayout>

TAktuality::TAktuality(TPageSource source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), WebBrowser1(new THtmlView(this))
{
    setObjectName(QStringLiteral("Aktuality"));
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
}

TAktuality* TAktuality::CreateAsSubform(QWidget* owner, QWidget* tab, TSqlDataModule& sql)
{
    Q_UNUSED(owner);
    auto* form = new TAktuality([&sql](QString& page) {
        try {
            TAktualityApi api(sql);
            return api.GetHTML(page);
        } catch (const std::exception& e) {
            TSqlDataModule::ErrLog(&e, QStringLiteral("TAktuality"));
            return false;
        }
    });
    EmbedAsSubform(form, tab);
    return form;
}

void TAktuality::ViewBrowser()
{
    if (fViewState)
        return;
    QString page;
    if (!m_source || !m_source(page))
        return;
    WebBrowser1->LoadPage(page);
    // Set only after a successful load, so a source that fails or has nothing is asked again on
    // the next activation.
    fViewState = true;
}
