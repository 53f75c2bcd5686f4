/*
 * Routes every exception that escapes event delivery, or that code passes on from a catch block,
 * to one handler on the user interface thread. ShowError re-posts itself to the application's
 * thread when called from another thread. It then records the error and calls a copy of the
 * handler taken under the mutex. While that handler runs, any further error falls back to
 * ShowPlainError.
 */
#include "core/views/KresApplication.h"

#include "core/AppInfo.h"
#include "core/Logging.h"
#include "core/QueuedCall.h"

#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_handlerMutex;
TKresApplication::TExceptionHandler g_handler;
// One error at a time; a further one gets the plain box.
bool g_handling = false;

} // namespace

TKresApplication::TKresApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    kres::diag::SetMainThreadId(kres::diag::CurrentThreadId());
}

TKresApplication::~TKresApplication()
{
    // Clears the handler so that nothing calls into code it captured once the application object
    // is gone.
    SetExceptionHandler({});
}

bool TKresApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

void TKresApplication::SetExceptionHandler(TExceptionHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

bool TKresApplication::Handling()
{
    return g_handling;
}

void TKresApplication::HandleCurrentException() noexcept
{
    try {
        ShowError(kres::diag::CaptureCurrentError());
    } catch (...) {
    }
}

void TKresApplication::ShowError(const kres::diag::TErrorInfo& error) noexcept
{
    try {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            PostQueued(app, [error] { ShowError(error); });
            return;
        }
        kres::diag::RecordError(error, QStringLiteral("Neošetřená chyba"));
        TExceptionHandler handler;
        {
            std::lock_guard lock(g_handlerMutex);
            // Copied under the lock and called outside it, so the handler may itself call
            // SetExceptionHandler without deadlocking.
            handler = g_handler;
        }
        // An error raised from within the running handler finds g_handling set and gets the plain
        // box instead of re-entering the handler.
        if (g_handling || !handler) {
            ShowPlainError(error);
            return;
        }
        g_handling = true;
        try {
            handler(error);
        } catch (...) {
        }
        g_handling = false;
    } catch (...) {
        g_handling = false;
    }
}

void TKresApplication::ShowPlainError(const kres::diag::TErrorInfo& error) noexcept
{
    try {
        const QString text = kres::log::MaskSecrets(
            error.Message.isEmpty() ? error.ClassName
                                    : error.ClassName + QStringLiteral(": ") + error.Message);
        // Without a widget application no box can be shown, so the error is not displayed.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        QMessageBox box(QMessageBox::Critical, kres::app::Caption(), text, QMessageBox::Ok);
        box.exec();
    } catch (...) {
    }
}
