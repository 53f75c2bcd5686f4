// Shows one window and quits as soon as it is on screen.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Okno"));
    w.resize(400, 200);
    w.show();
    // Same end point as the program's own measurement: one event-loop turn after the show.
    QTimer::singleShot(0, &app, [] {
        std::printf("minimal window shown\n");
        std::fflush(stdout);
        QApplication::quit();
    });
    return app.exec();
}
