/*
 * Builds the main window from injected parts. The registry supplies menu handlers, tab view
 * factories, after-show hooks, the news refresh, and the update and synchronisation queries. The
 * window itself owns the menu, the coloured tabs and the status bar progress. Tabs are added in
 * MainTabs order, so a tab's index equals its TMainTab value, and every index lookup here relies
 * on that. After the first show a queued afterShow runs the hooks, warns about unsent basket items
 * and starts the news refresh; on close, closeQuery decides first, then onClose notifies the views
 * once and deletes temporary images.
 */
#include "ui/views/Hlavni.h"

#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Options.h"
#include "db/SqlDataModule.h"
#include "platform/Desktop.h"
#include "platform/FileUtils.h"
#include "server/NewsDownload.h"
#include "ui/views/Aktuality.h"
#include "ui/views/ColorTabBar.h"
#include "ui/views/MessageDialog.h"
#include "ui/views/OProgramu.h"
#include "ui/views/PopisZmen.h"
#include "ui/views/Subform.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

const QColor kNewsChanged(0xff, 0xee, 0x58);

struct TActionSpec
{
    QString path;
    std::optional<TMainAction> registered; // none: the window's own
};

const char* const kProgressStyle =
    "QProgressBar { border: 1px solid palette(mid); border-radius: 3px; text-align: center; }"
    "QProgressBar::chunk { background-color: %1; }";

// Error and paused states get their own chunk colours; every other state, normal and indeterminate
// included, uses the default one.
QString progressColour(TStateTaskBar s)
{
    switch (s) {
    case tsbError:
        return QStringLiteral("#d32f2f");
    case tsbPaused:
        return QStringLiteral("#f9a825");
    default:
        return QStringLiteral("#43a047");
    }
}

} // namespace

THlavni::THlavni(TDatModule& dm, TSqlDataModule& sql, TMainWindowRegistry registry, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_sql(sql), m_registry(std::move(registry))
{
    setObjectName(QStringLiteral("Hlavni"));
    setWindowTitle(kres::app::Caption());
    resize(1180, 760);

    // An empty scan folder setting is set to the skeny subfolder of the local folder before any
    // view is created.
    if (m_dm.xmloptions().KVARNXmlSken().isEmpty())
        m_dm.xmloptions().SetKVARNXmlSken(m_dm.LocalDir() + QStringLiteral("skeny/"));

    m_sql.naplnVyplatne();

    buildMenu();
    buildTabs();

    m_userLabel = new QLabel(this);
    // The customer name is preferred; when it is blank the user name is shown instead.
    QString who = m_dm.dataApl.JmenoZak.str().trimmed();
    if (who.isEmpty())
        who = m_dm.dataApl.User.str();
    m_userLabel->setText(QStringLiteral("Přihlášen: ") + who +
                         (m_dm.IsOfflineMode() ? QStringLiteral("  (režim offline)") : QString()));
    statusBar()->addWidget(m_userLabel, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("TaskBarProgress"));
    m_progress->setFixedWidth(240);
    statusBar()->addPermanentWidget(m_progress);
    // Applied once here, so the bar starts hidden while the progress state is none.
    applyTaskBar();
}

THlavni::~THlavni()
{
    // The event loop may have ended under an open window (SIGTERM): its views still finish.
    onClose();
}

bool THlavni::has(TOpravneni o) const
{
    return m_dm.isAccessUser(o);
}

void THlavni::buildMenu()
{
    const QList<TActionSpec> specs = {
        {QStringLiteral("Aplikace/Konec"), std::nullopt},
        {QStringLiteral("Adresář/Odesílatelé"), maOdesilatele},
        {QStringLiteral("Adresář/Adresáti"), maAdresati},
        {QStringLiteral("Nastavení"), maNastaveni},
        {QStringLiteral("Nápověda/Aktualizace"), maAktualizace},
        {QStringLiteral("Nápověda/Nahlásit chybu"), maNahlasitChybu},
        {QStringLiteral("Nápověda/Odeslat diagnostické data"), maDiagnostika},
        {QStringLiteral("Nápověda/O Programu"), std::nullopt},
        {QStringLiteral("Nápověda/Příručka v PDF"), std::nullopt},
        {QStringLiteral("Nápověda/Popis změn"), std::nullopt},
    };
    // Handlers for the entries the window serves itself, looked up by the same path as in specs.
    const QMap<QString, std::function<void()>> own = {
        {QStringLiteral("Aplikace/Konec"), [this]() { close(); }},
        {QStringLiteral("Nápověda/O Programu"), [this]() { ShowAbout(); }},
        {QStringLiteral("Nápověda/Příručka v PDF"), [this]() { OpenManual(); }},
        {QStringLiteral("Nápověda/Popis změn"), [this]() { ShowChangeLog(); }},
    };

    QMap<QString, QMenu*> menus;
    for (const TActionSpec& s : specs) {
        std::function<void()> run;
        if (s.registered) {
            // A registered action that has no handler in the registry gives an empty function,
            // which leaves its entry disabled below.
            const auto handler = m_registry.actions.value(*s.registered);
            if (handler)
                run = [this, handler]() { handler(*this); };
        } else {
            run = own.value(s.path);
        }
        // A path without a slash becomes an action on the menu bar. Otherwise the text before the
        // first slash names a menu, created on first use: Nápověda/O Programu adds O Programu
        // under Nápověda.
        const int slash = s.path.indexOf(QLatin1Char('/'));
        QAction* a = nullptr;
        if (slash < 0) {
            a = menuBar()->addAction(s.path);
        } else {
            const QString top = s.path.left(slash);
            QMenu*& menu = menus[top];
            if (!menu)
                menu = menuBar()->addMenu(top);
            a = menu->addAction(s.path.mid(slash + 1));
        }
        // An entry whose work was not handed to the window stays visible but
        // inert: the menu is the same for everyone.
        if (run)
            connect(a, &QAction::triggered, this, run);
        else
            a->setEnabled(false);
        // Keyed by the full path, which MenuAction looks up.
        m_actions.insert(s.path, a);
    }
}

void THlavni::buildTabs()
{
    auto* tabs = new TColorTabWidget(this);
    m_tabs = tabs;
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    m_tabBar = tabs->ColorTabBar();
    m_tabs->setDocumentMode(false);
    setCentralWidget(m_tabs);

    for (const TMainTabInfo& info : MainTabs()) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(info.name));
        m_tabs->addTab(page, info.caption);
        const int i = int(info.tab);
        if (!info.hint.isEmpty())
            m_tabs->setTabToolTip(i, info.hint);
        if (info.colour.isValid())
            m_tabBar->SetTabColour(i, info.colour);
        // Every tab starts disabled; visibility and the enabled state are set below, once the
        // views exist.
        m_tabs->setTabEnabled(i, false);
        m_pages.append(page);
    }

    // Letter views exist for every user; the other groups only when granted.
    for (TMainTab t : {tbDopisHromadne, tbBrelkDodejka, tbKosik, tbBrelkPrehled})
        createView(t);
    if (has(oNovaZakazka))
        for (TMainTab t : {tbHybrid, tbHybFronta})
            createView(t);
    if (has(oKVARN))
        for (TMainTab t : {tbKVARNPodani, tbKVARNPrehled})
            createView(t);
    // The news view is built directly, not through a factory, so it exists for every user.
    m_aktuality = TAktuality::CreateAsSubform(this, TabPage(tbAktuality), m_sql);
    m_views.insert(tbAktuality, m_aktuality);

    const auto perm = [this](TOpravneni o) { return has(o); };
    const QList<bool> enabled = TabsEnabledAtStart(perm);
    for (const TMainTabInfo& info : MainTabs()) {
        const int i = int(info.tab);
        // A tab is shown only when it is granted and its view exists; a factory that returns null
        // hides its tab.
        const bool shown = TabGranted(info.tab, perm) && m_views.value(info.tab);
        m_tabs->setTabVisible(i, shown);
        m_tabs->setTabEnabled(i, shown && enabled.at(i));
    }

    // A user with oVelmora starts on the basket when it is visible; anyone else starts on the
    // first visible tab, or on news when none is visible.
    TMainTab start = tbAktuality;
    if (has(oVelmora) && TabVisible(tbKosik))
        start = tbKosik;
    else if (const QList<TMainTab> v = VisibleTabs(); !v.isEmpty())
        start = v.first();
    m_tabs->setCurrentIndex(int(start));
    // Connected after the index is set, so the explicit call below activates the start tab exactly
    // once.
    connect(m_tabs, &QTabWidget::currentChanged, this, &THlavni::onTabChanged);
    onTabChanged(int(start));
}

void THlavni::createView(TMainTab tab)
{
    const TTabViewFactory factory = m_registry.tabViews.value(tab);
    if (!factory)
        return;
    if (QWidget* view = factory(*this, TabPage(tab)))
        m_views.insert(tab, view);
}

QWidget* THlavni::TabPage(TMainTab tab) const
{
    return m_pages.value(int(tab));
}

QList<TMainTab> THlavni::VisibleTabs() const
{
    QList<TMainTab> v;
    for (const TMainTabInfo& info : MainTabs())
        if (TabVisible(info.tab))
            v.append(info.tab);
    return v;
}

bool THlavni::TabVisible(TMainTab tab) const
{
    return m_tabs->isTabVisible(int(tab));
}

bool THlavni::TabEnabled(TMainTab tab) const
{
    return m_tabs->isTabEnabled(int(tab));
}

QAction* THlavni::MenuAction(const QString& path) const
{
    return m_actions.value(path);
}

TSubform* THlavni::subform(TMainTab tab) const
{
    // A view that is not a subform, or that has been destroyed, gives null.
    return dynamic_cast<TSubform*>(m_views.value(tab).data());
}

void THlavni::onTabChanged(int index)
{
    if (index < 0 || index >= kMainTabCount)
        return;
    const auto tab = TMainTab(index);
    // Opening the news tab restores its configured colour, which clears the changed-news
    // highlight.
    if (tab == tbAktuality)
        m_tabBar->SetTabColour(index, MainTabInfo(tbAktuality).colour);
    if (TSubform* s = subform(tab))
        s->TabActivated();
}

void THlavni::SetPagesState(TPagesStateSource source, TPagesState state)
{
    // A hidden tab stays disabled whatever the computed state is.
    const QList<bool> enabled = TabsEnabledAfter(source, state, [this](TOpravneni o) { return has(o); });
    for (int i = 0; i < enabled.size(); ++i)
        m_tabs->setTabEnabled(i, enabled.at(i) && m_tabs->isTabVisible(i));
}

void THlavni::SwitchToBasket()
{
    // When the basket is already current, setCurrentIndex would emit no change, so the view is
    // activated directly.
    if (m_tabs->currentIndex() == int(tbKosik)) {
        if (TSubform* s = subform(tbKosik))
            s->TabActivated();
    } else {
        m_tabs->setCurrentIndex(int(tbKosik));
    }
}

void THlavni::MarkNewsChanged(bool changed)
{
    // With news current, the view loads unless a page is already shown; otherwise a change only
    // recolours the tab until it is opened.
    if (m_tabs->currentIndex() == int(tbAktuality))
        m_aktuality->ViewBrowser(); // in view already: show the news unless a page is up
    else if (changed)
        m_tabBar->SetTabColour(int(tbAktuality), kNewsChanged);
}

void THlavni::SetTaskBarState(int state)
{
    m_taskBar.SetState(TStateTaskBar(state));
    applyTaskBar();
}

void THlavni::SetTaskBarMax(int max)
{
    m_taskBar.SetMaximum(max);
    applyTaskBar();
    // repaint draws the bar at once instead of waiting for the event loop.
    m_progress->repaint();
}

void THlavni::SetTaskBarPosition(int value)
{
    m_taskBar.SetValue(value);
    applyTaskBar();
    m_progress->repaint();
}

void THlavni::applyTaskBar()
{
    m_progress->setVisible(m_taskBar.Visible());
    if (m_taskBar.Busy()) {
        // A range of 0..0 makes QProgressBar show its busy animation.
        m_progress->setRange(0, 0);
    } else {
        // A maximum of zero is raised to 1 so the range is never empty; with value 0 the bar then
        // shows empty.
        m_progress->setRange(0, std::max(1, m_taskBar.Maximum()));
        m_progress->setValue(m_taskBar.ShownValue());
    }
    m_progress->setStyleSheet(QString::fromLatin1(kProgressStyle).arg(progressColour(m_taskBar.State())));
}

void THlavni::ShowAbout()
{
    TOProgramu dlg(this);
    dlg.exec();
}

void THlavni::ShowChangeLog()
{
    TPopisZmen dlg(this);
    dlg.exec();
}

bool THlavni::OpenManual()
{
    const QString path = m_dm.HelpDir() + kres::app::HelpFileName();
    if (kres::platform::OpenWithSystem(path))
        return true;
    QMessageBox::warning(this, QStringLiteral("Varování"),
                         QStringLiteral("Příručku se nepodařilo otevřít:\n") +
                             QDir::toNativeSeparators(path));
    return false;
}

void THlavni::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show queues afterShow; the zero-delay timer runs it after the show, once the
    // event loop resumes.
    if (!m_afterShowQueued) {
        m_afterShowQueued = true;
        QTimer::singleShot(0, this, &THlavni::afterShow);
    }
}

void THlavni::afterShow()
{
    for (const TMainHook& hook : m_registry.afterShow)
        hook(*this);

    if (has(oVelmora))
        if (TSubform* basket = subform(tbKosik); basket && basket->HasUnsentItems())
            QMessageBox::information(this, kres::app::Caption(),
                                     QStringLiteral("Pozor, máte v košíku neodeslané zásilky."));

    // The refresh runs only when the registry provides one and the database version is at least
    // kNewsMinDbVersion.
    if (m_registry.newsRefresh && m_sql.GetVersionDBInt() >= kNewsMinDbVersion)
        m_registry.newsRefresh(*this);
    Q_EMIT AfterShowDone();
}

void THlavni::StartNewsDownload(THlavni& main)
{
    // A child of the window: its owner stops and waits for the worker when the window goes.
    auto* download = new TNewsDownload(main.Dat(), main.Sql(), &main);
    // A failed download is logged and never highlights the tab; a successful one highlights it
    // only when the news changed.
    connect(download, &TNewsDownload::Downloaded, &main,
            [&main](bool ok, bool changed, const QString& error) {
                if (!ok)
                    main.Dat().Log(QStringLiteral("Aktuality: ") + error);
                main.MarkNewsChanged(ok && changed);
            });
    download->Start();
}

void THlavni::CloseForUpdate()
{
    // Set before close, so closeQuery lets the window go without the synchronisation question.
    m_closingForUpdate = true;
    close();
}

bool THlavni::closeQuery()
{
    // Closing for an update, or while one is installing, skips every question.
    if (m_closingForUpdate || (m_registry.updateInstalling && m_registry.updateInstalling()))
        return true;
    if (m_registry.synchRunning && m_registry.synchRunning()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Synchronizace dat"),
                        QStringLiteral("Stále probíhá synchronizace dat. Přejete si přerušit synchronizaci a "
                                       "ukončit aplikaci?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        UseCzechButtonTexts(box);
        // No, the default, keeps the window open and synchronisation running; Yes stops all
        // synchronisation before the window closes.
        if (box.exec() != QMessageBox::Yes)
            return false;
        if (m_registry.synchStopAll)
            m_registry.synchStopAll();
    }
    return true;
}

void THlavni::onClose()
{
    // Guards against a second run, since both closeEvent and the destructor call this.
    if (m_closed)
        return;
    m_closed = true;
    for (const auto& view : std::as_const(m_views))
        if (auto* s = dynamic_cast<TSubform*>(view.data()))
            s->MainWindowClosing();
    // Only the bmp and jpg files in the temporary folder are deleted.
    kres::platform::DeleteFiles(m_dm.TmpDir(), QStringLiteral("*.bmp"));
    kres::platform::DeleteFiles(m_dm.TmpDir(), QStringLiteral("*.jpg"));
}

void THlavni::closeEvent(QCloseEvent* event)
{
    if (!closeQuery()) {
        event->ignore();
        return;
    }
    onClose();
    event->accept();
}
