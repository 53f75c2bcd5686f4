// Shows one window and quits as soon as it is on screen.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Okno"));
    w.resize(400, 200);
    w.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
