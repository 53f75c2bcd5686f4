#pragma once
// The updater's only window: one status line, centred on the screen.
#include <QWidget>

class QLabel;

class TUpdateWindow : public QWidget
{
public:
    explicit TUpdateWindow(QWidget* parent = nullptr);
    // Shows `text` and paints it at once (the run blocks between steps).
    void SetStatus(const QString& text);
    QString Status() const;

private:
    QLabel* m_status;
};
