// Shows one window and quits as soon as it has been drawn.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// The same report as the program's own measurement, read the same way.
long long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Same end point as the program's own measurement: the first paint, then one
// turn of the event loop.
class TLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QLabel::paintEvent(e);
        if (m_done)
            return;
        m_done = true;
        QTimer::singleShot(0, qApp, [] {
            const auto at = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
            std::printf("minimal window shown (clock_us=%lld peak_kb=%lld)\n",
                        static_cast<long long>(at.count()), peakResidentKb());
            std::fflush(stdout);
            QApplication::quit();
        });
    }

private:
    bool m_done = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TLabel w(QStringLiteral("Okno"));
    w.resize(400, 200);
    w.show();
    return app.exec();
}
