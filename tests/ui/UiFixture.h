#pragma once
// A logged-in user on a temporary portable installation, helpers that answer
// the modal boxes a test provokes, and small views for the main window's tabs.
#include "tests/db/DbFixture.h"
#include "ui/views/Hlavni.h"
#include "ui/views/Subform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kres::test {

// A tab view that counts what the main window asks of it.
class TProbeView : public QLabel, public TSubform
{
public:
    explicit TProbeView(const QString& text) : QLabel(text) { setAlignment(Qt::AlignCenter); }
    void TabActivated() override { ++activated; }
    void MainWindowClosing() override { ++closing; }
    bool HasUnsentItems() const override { return unsent; }
    int activated = 0;
    int closing = 0;
    bool unsent = false;
};

// Registers a probe view for each of `tabs`.
inline void RegisterProbes(TMainWindowRegistry& reg, const QList<TMainTab>& tabs)
{
    for (TMainTab t : tabs)
        reg.SetTabView(t, [t](THlavni&, QWidget* tab) {
            auto* v = new TProbeView(MainTabInfo(t).caption);
            EmbedAsSubform(v, tab);
            return v;
        });
}

inline QList<TMainTab> AllWorkTabs()
{
    return {tbDopisHromadne, tbBrelkDodejka, tbKosik,       tbBrelkPrehled,
            tbHybrid,        tbHybFronta,    tbKVARNPodani, tbKVARNPrehled};
}

// Presses `button` on the next message box that opens and records its text.
class TBoxAnswerer
{
public:
    explicit TBoxAnswerer(QMessageBox::StandardButton button) : m_button(button)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            titles << box->windowTitle();
            if (QAbstractButton* b = box->button(m_button))
                b->click();
        });
        m_timer.start();
    }
    QStringList texts;
    QStringList titles;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

inline void LogIn(TDatModule& dm, const QString& opravneni, bool offline = false)
{
    dm.dataApl.User = QStringLiteral("novak");
    dm.dataApl.JmenoZak = QStringLiteral("Jan Novák");
    dm.dataApl.Kodzak = QStringLiteral("482910");
    dm.dataApl.Opravneni = opravneni;
    dm.dataApl.Prihlasen = !offline;
    dm.SetIsOfflineMode(offline);
}

} // namespace kres::test
