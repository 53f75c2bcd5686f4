// Shows one window and quits as soon as it has been drawn.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {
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
            std::printf("minimal window shown\n");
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
