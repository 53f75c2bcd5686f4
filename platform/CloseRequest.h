#pragma once
// Asking a running Kresvolin to close its windows (the updater does, before it
// replaces the program's files). Each running instance listens on a local
// socket named after its installation folder and its process id; the updater
// finds the instances by their executable and connects to each. Plain AF_UNIX
// with a socket notifier: nothing of Qt Network is loaded before the login.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace kres::platform {

// Abstract socket name of instance `pid` of the installation in `appDir`.
QByteArray CloseSocketName(const QString& appDir, qint64 pid);

// Listens for close requests of this process. Only a peer of the same user or
// the administrator (the elevated updater) is heard.
class TCloseRequestListener
{
public:
    // `title` names the window a request would close now; `onClose` closes it.
    TCloseRequestListener(const QString& appDir, std::function<QString()> title,
                          std::function<void()> onClose);
    ~TCloseRequestListener();
    TCloseRequestListener(const TCloseRequestListener&) = delete;
    TCloseRequestListener& operator=(const TCloseRequestListener&) = delete;

    bool Listening() const { return m_fd >= 0; }
    const QString& Error() const { return m_error; }

private:
    struct TPeer;
    void Accept();
    void Read(int fd);
    void Drop(int fd);

    int m_fd = -1;
    QString m_error;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, std::unique_ptr<TPeer>> m_peers;
    std::function<QString()> m_title;
    std::function<void()> m_onClose;
};

// One connection of the updater to one running instance.
class TCloseRequester
{
public:
    TCloseRequester() = default;
    ~TCloseRequester();
    TCloseRequester(const TCloseRequester&) = delete;
    TCloseRequester& operator=(const TCloseRequester&) = delete;

    // Connects and reads the instance's window title (within `timeoutMs`).
    bool Connect(const QString& appDir, qint64 pid, int timeoutMs = 1000);
    const QString& Title() const { return m_title; }
    // Sends one close request; false when the instance is no longer there.
    bool SendClose();

private:
    int m_fd = -1;
    QString m_title;
};

// Process ids (other than this one) whose executable is `exePath`, read from
// /proc/<pid>/exe. A program whose file was replaced while it ran still counts.
QList<qint64> FindProcessesByExecutable(const QString& exePath);

// True while process `pid` runs (a zombie has ended).
bool ProcessRunning(qint64 pid);

} // namespace kres::platform
