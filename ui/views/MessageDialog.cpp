/*
 * Shows a task-style message box: the icon value and button flags are mapped onto a QMessageBox,
 * its buttons get Czech texts, the instruction and content are escaped into rich text, and the box
 * is centred over a window once its event loop runs. The pressed standard button is turned back
 * into a modal result through the same table that chose the buttons.
 */
#include "ui/views/MessageDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

// miError and any value not listed here fall to the default, the critical icon.
QMessageBox::Icon iconFor(int icon)
{
    switch (icon) {
    case miQuestion:
        return QMessageBox::Question;
    case miWarning:
        return QMessageBox::Warning;
    case miInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::Critical;
    }
}

struct ButtonMap
{
    TTaskDialogCommonButton flag;
    QMessageBox::StandardButton button;
    int result;
};

// One table serves both directions: flags to buttons before showing, and the pressed button to its
// modal result afterwards.
const ButtonMap kButtons[] = {
    {tcbOk, QMessageBox::Ok, mrOk},          {tcbYes, QMessageBox::Yes, mrYes},
    {tcbNo, QMessageBox::No, mrNo},          {tcbCancel, QMessageBox::Cancel, mrCancel},
    {tcbRetry, QMessageBox::Retry, mrRetry}, {tcbClose, QMessageBox::Close, mrClose},
};

void centreOver(QWidget* dialog, QWidget* over)
{
    if (!over)
        return;
    // Example: a window frame at (100, 50) sized 800×600 and a box of 300×150 give (100 + 400 −
    // 150, 50 + 300 − 75) = (350, 275).
    const QRect target = over->window()->frameGeometry();
    const QRect own = dialog->frameGeometry();
    // Halves rounded toward zero, as the window manager would.
    dialog->move(target.left() + target.width() / 2 - own.width() / 2,
                 target.top() + target.height() / 2 - own.height() / 2);
}

} // namespace

void UseCzechButtonTexts(QMessageBox& box)
{
    static const QList<QPair<QMessageBox::StandardButton, const char*>> texts = {
        {QMessageBox::Ok, "OK"},         {QMessageBox::Yes, "&Ano"},        {QMessageBox::No, "&Ne"},
        {QMessageBox::Cancel, "Storno"}, {QMessageBox::Retry, "&Opakovat"}, {QMessageBox::Close, "&Zavřít"},
    };
    // Only buttons present in the box are renamed; for the others button() returns null and they
    // are skipped.
    for (const auto& [button, text] : texts)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf8(text));
}

int MessageCustomDlg(QWidget* aHandle, QWidget* owner, int icon, TTaskDialogCommonButtons buttons,
                     const QString& aCaption, const QString& title, const QString& text)
{
    // The owner parents the box, while aHandle only decides where it is centred.
    QWidget* parent = owner ? owner : aHandle;
    QMessageBox box(parent);
    box.setWindowTitle(aCaption);
    box.setIcon(iconFor(icon));
    box.setTextFormat(Qt::RichText);
    // The main instruction stands out above the content, like a task dialog's.
    box.setText(QStringLiteral("<span style=\"font-size: large; font-weight: 600;\">") +
                title.toHtmlEscaped() + QStringLiteral("</span>"));
    // Both texts are escaped, so any markup in them shows literally; only the content's newlines
    // become line breaks.
    box.setInformativeText(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));

    QMessageBox::StandardButtons std;
    for (const ButtonMap& b : kButtons)
        if (buttons.testFlag(b.flag))
            std |= b.button;
    // When no known flag is set the box gets a single OK button, so it can always be answered.
    if (!std)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    UseCzechButtonTexts(box);
    // Keeps a short content from being wrapped into a narrow column.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 340px; }"));

    QPointer<QWidget> over(aHandle);
    // With a zero delay the move runs once exec has started and the box has its size. The QPointer
    // turns a deleted aHandle into null, which skips centring, and tying the timer to box keeps it
    // from outliving the box.
    QTimer::singleShot(0, &box, [&box, over]() { centreOver(&box, over.data()); });

    const int pressed = box.exec();
    // exec returns the pressed standard button; a value not found in the table gives mrNone.
    for (const ButtonMap& b : kButtons)
        if (pressed == b.button)
            return b.result;
    return mrNone;
}
