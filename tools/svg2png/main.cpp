// kres-svg2png IN.svg OUT_PREFIX SIZE... : writes OUT_PREFIX_<SIZE>.png for each size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // A usage error exits with 2; an unreadable SVG or a failed save exits with 1.
    if (argc < 4) {
        std::fputs("usage: kres-svg2png IN.svg OUT_PREFIX SIZE...\n", stderr);
        return 2;
    }
    // Set before QGuiApplication exists so it renders without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid())
        return 1;
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The whole drawing is scaled to the square image; a size of 48 writes OUT_PREFIX_48.png
        // at 48 by 48 pixels.
        svg.render(&p);
        p.end();
        if (!img.save(QStringLiteral("%1_%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size)))
            return 1;
    }
    return 0;
}
