/*
 * Declares the about dialog, with its three information labels public and a replaceable opener for
 * their links.
 */
#pragma once
// The about box.
#include "ui/views/HtmlView.h"

#include <QDialog>

class QLabel;

class TOProgramu : public QDialog
{
    Q_OBJECT
public:
    explicit TOProgramu(QWidget* parent = nullptr);

    void SetUrlOpener(TUrlOpener opener) { m_opener = std::move(opener); }

    QLabel* lblVersion;
    QLabel* lblWeb;
    QLabel* lblInfo;

private:
    TUrlOpener m_opener;
};
