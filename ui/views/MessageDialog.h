#pragma once
// The program's task dialog: caption, main instruction, content, a stock
// icon and common buttons, centred over a given window.
#include <QFlags>
#include <QString>

class QMessageBox;
class QWidget;

// Icon values as the conversion views pass them.
enum TMessageIcon
{
    miError = 16,
    miQuestion = 32,
    miWarning = 48,
    miInformation = 64
};

enum TTaskDialogCommonButton
{
    tcbOk = 0x01,
    tcbYes = 0x02,
    tcbNo = 0x04,
    tcbCancel = 0x08,
    tcbRetry = 0x10,
    tcbClose = 0x20,
};
Q_DECLARE_FLAGS(TTaskDialogCommonButtons, TTaskDialogCommonButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTaskDialogCommonButtons)

// Modal results.
enum TModalResult
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8
};

// Shows the dialog modally over `aHandle` (centred on its window when there is
// one) and returns the modal result of the button pressed, 0 when it could not
// be shown. `owner` is the dialog's parent (falls back to `aHandle`). An icon
// value that is not one of the four shows the error icon. Without any button
// the dialog offers OK.
int MessageCustomDlg(QWidget* aHandle, QWidget* owner, int icon, TTaskDialogCommonButtons buttons,
                     const QString& aCaption, const QString& title, const QString& text);

// Czech captions on the standard buttons of `box`, whatever translations the
// system has installed.
void UseCzechButtonTexts(QMessageBox& box);
