/*
 * Draws a twelve-spoke spinner whose darkest spoke moves on one position each 80 ms timer tick.
 * Start shows the spinner and raises it above its siblings; Stop halts the timer and hides it.
 */
#include "ui/views/BusyIndicator.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
}

TBusyIndicator::TBusyIndicator(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
    // Mouse events pass through to the widget beneath, so the spinner never takes clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    hide();
}

void TBusyIndicator::Start()
{
    show();
    raise();
    m_timer.start();
}

void TBusyIndicator::Stop()
{
    m_timer.stop();
    hide();
}

void TBusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double r = width() / 2.0;
    QColor c = palette().color(QPalette::Highlight);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the darkest; the others fade behind it.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // Example: spoke step+1 has age 11 and alpha 1/12, so the fade trails behind the current
        // spoke.
        c.setAlphaF(1.0 - age / double(kSpokes));
        p.setPen(QPen(c, r * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.85));
        p.rotate(360.0 / kSpokes);
    }
}
