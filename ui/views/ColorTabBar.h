#pragma once
// Tabs with their own colours and rounded corners; the current caption is bold.
#include <QColor>
#include <QTabBar>

class TColorTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TColorTabBar(QWidget* parent = nullptr);

    void SetTabColour(int index, const QColor& colour);
    QColor TabColour(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
};

#include <QTabWidget>

// A tab widget that uses TColorTabBar.
class TColorTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TColorTabWidget(QWidget* parent = nullptr) : QTabWidget(parent), m_bar(new TColorTabBar(this))
    {
        setTabBar(m_bar);
    }
    TColorTabBar* ColorTabBar() const { return m_bar; }

private:
    TColorTabBar* m_bar;
};
