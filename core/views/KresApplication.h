#pragma once
// The program's application object: every exception that no code handled
// while an event was delivered ends here instead of ending the program. The
// after-login library hands it the error report dialog; until then, and for
// an error raised while that dialog is open, the plain error box shows it.
#include "diagnostics/ErrorInfo.h"

#include <QApplication>

#include <functional>

class TKresApplication : public QApplication
{
    Q_OBJECT
public:
    TKresApplication(int& argc, char** argv);
    ~TKresApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error on the user interface thread.
    using TExceptionHandler = std::function<void(const kres::diag::TErrorInfo& error)>;
    static void SetExceptionHandler(TExceptionHandler handler);

    // Inside a catch block, on any thread: the exception being handled goes
    // to the handler (queued to the user interface thread when raised on
    // another one). Never throws.
    static void HandleCurrentException() noexcept;
    // The same for an error already captured.
    static void ShowError(const kres::diag::TErrorInfo& error) noexcept;
    // The platform's plain error box.
    static void ShowPlainError(const kres::diag::TErrorInfo& error) noexcept;
    // True while the handler is showing an error.
    static bool Handling();
};
