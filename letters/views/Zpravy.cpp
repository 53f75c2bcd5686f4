/*
 * Shows a message box of the chosen kind, or passes the message to a handler when one is set and
 * returns the handler's answer instead.
 */
#include "letters/views/Zpravy.h"

#include "ui/views/MessageDialog.h"

#include <QMessageBox>

bool UkazZpravu(QWidget* parent, const TZpravaHandler& handler, TZprava druh, const QString& titulek,
                const QString& text)
{
    if (handler)
        return handler(druh, titulek, text);
    QMessageBox box(druh == TZprava::Chyba       ? QMessageBox::Critical
                    : druh == TZprava::Dotaz     ? QMessageBox::Question
                    : druh == TZprava::Informace ? QMessageBox::Information
                                                 : QMessageBox::Warning,
                    titulek, text,
                    druh == TZprava::Dotaz ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    UseCzechButtonTexts(box);
    // Only a Yes click gives true, so OK-only boxes always return false.
    return box.exec() == QMessageBox::Yes;
}
