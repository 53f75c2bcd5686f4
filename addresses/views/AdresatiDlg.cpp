/*
 * Builds the small frameless tool window of the picking mode, with one button that accepts and one
 * that rejects, so the caller only checks what exec() returns. UmistiK sizes the window and moves
 * it beside a point, and the caller calls it before exec().
 */
#include "addresses/views/AdresatiDlg.h"

#include <QHBoxLayout>
#include <QPushButton>

TAdresatiDlg::TAdresatiDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TAdresatiDlg"));
    setStyleSheet(QStringLiteral("#TAdresatiDlg { border: 1px solid #8a8a8a; background: #fafafa; }"));
    bVybrat = new QPushButton(QStringLiteral("Vybrat"), this);
    bVybrat->setStyleSheet(
        QStringLiteral("QPushButton { background: #2e9d3a; color: white; font-weight: bold; "
                       "padding: 4px 14px; border-radius: 3px; }"
                       "QPushButton:hover { background: #37b645; }"));
    // Default button, so Enter in this window accepts the choice.
    bVybrat->setDefault(true);
    bZrusit = new QPushButton(QStringLiteral("Zrušit výběr"), this);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addWidget(bVybrat);
    lay->addWidget(bZrusit);
    connect(bVybrat, &QPushButton::clicked, this, &QDialog::accept);
    connect(bZrusit, &QPushButton::clicked, this, &QDialog::reject);
}

void TAdresatiDlg::UmistiK(const QPoint& mys)
{
    // Sizing first gives the layout its final size before the window is moved and shown.
    adjustSize();
    move(mys + QPoint(20, 0));
}
