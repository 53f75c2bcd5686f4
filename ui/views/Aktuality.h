#pragma once
// The news tab: the stored news as one page, built once per program run.
#include "ui/views/Subform.h"

#include <QWidget>

#include <functional>

class THtmlView;
class TSqlDataModule;

class TAktuality : public QWidget, public TSubform
{
    Q_OBJECT
public:
    // Builds the page into its argument; false when there is nothing to show.
    using TPageSource = std::function<bool(QString&)>;

    explicit TAktuality(TPageSource source, QWidget* parent = nullptr);

    // Creates the view inside `tab`, reading the news from the database.
    static TAktuality* CreateAsSubform(QWidget* owner, QWidget* tab, TSqlDataModule& sql);

    // Shows the news page unless one has been shown already; without news
    // nothing is shown and the next call tries again.
    void ViewBrowser();
    bool ViewState() const { return fViewState; }
    THtmlView* Browser() const { return WebBrowser1; }

    void TabActivated() override { ViewBrowser(); }

private:
    TPageSource m_source;
    THtmlView* WebBrowser1;
    bool fViewState = false;
};
