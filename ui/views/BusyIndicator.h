/*
 * A fixed-size spinner whose timer runs between Start and Stop; Animating reports whether that
 * timer is active.
 */
#pragma once
// A spinning busy indicator, hidden while idle.
#include <QTimer>
#include <QWidget>

class TBusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TBusyIndicator(int size, QWidget* parent = nullptr);
    void Start();
    void Stop();
    bool Animating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
