/*
 * Builds a fixed 600 by 80 window holding one word-wrapped label; SetStatus and Status write and
 * read that label's text directly.
 */
#include "updater/views/UpdateWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TUpdateWindow::TUpdateWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Kresvolin Update"));
    setFixedSize(600, 80);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // Half the fixed size is subtracted, so on a 1920 by 1080 screen at the origin the window
        // lands at 660, 500; with no primary screen Qt places it.
        move(r.x() + r.width() / 2 - 300, r.y() + r.height() / 2 - 40);
    }
    m_status = new QLabel(QStringLiteral("Status:"), this);
    m_status->setGeometry(10, 10, 580, 60);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    m_status->setFont(font);
}

void TUpdateWindow::SetStatus(const QString& text)
{
    m_status->setText(text);
    m_status->repaint();
}

QString TUpdateWindow::Status() const
{
    return m_status->text();
}
