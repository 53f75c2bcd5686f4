#pragma once
// The change log window.
#include <QDialog>

class QTextBrowser;

class TPopisZmen : public QDialog
{
    Q_OBJECT
public:
    explicit TPopisZmen(QWidget* parent = nullptr);
    QTextBrowser* rchedtZmeny;
};
