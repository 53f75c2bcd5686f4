/*
 * Carries close requests over an abstract AF_UNIX stream socket whose name joins a hash of the
 * canonical installation folder with a process id. The listener binds the name of its own process,
 * accepts peers of the same user or root, writes each the current title as one line, then reads
 * newline-ended commands and calls onClose once per exact close line. The requester connects to a
 * given pid, reads that title line within a timeout and can then send the command. The process
 * lookup scans /proc for executables matching a path.
 */
#include "platform/CloseRequest.h"

#include "platform/Process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kres::platform {

namespace {

constexpr QByteArrayView kCloseCommand = "close\n";
// A peer that sends more than this without a line end is not ours.
constexpr qsizetype kMaxPending = 256;

// A missing folder has no canonical path, so the absolute path is used instead and both sides
// still hash the same text for the same folder.
QString canonicalFolder(const QString& dir)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(dir).absoluteFilePath() : canonical);
}

bool fillAddress(const QByteArray& name, sockaddr_un& addr, socklen_t& len)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, no file to leave behind.
    if (qsizetype(sizeof addr.sun_path) < name.size() + 1)
        return false;
    // Copies past sun_path[0], which the memset left zero; no terminating zero is written, the
    // length alone bounds the name.
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return true;
}

bool peerAllowed(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid() || cred.uid == 0;
}

} // namespace

QByteArray CloseSocketName(const QString& appDir, qint64 pid)
{
    // Only 24 hex digits of the SHA-256 are kept, so pid 4242 gives a 45-byte name: 16 for the
    // prefix, 24, the dash and 4 digits.
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder(appDir).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return "kresvolin-close-" + hash + '-' + QByteArray::number(pid);
}

struct TCloseRequestListener::TPeer
{
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray pending;
};

TCloseRequestListener::TCloseRequestListener(const QString& appDir, std::function<QString()> title,
                                             std::function<void()> onClose)
    : m_title(std::move(title)), m_onClose(std::move(onClose))
{
    sockaddr_un addr;
    socklen_t len = 0;
    if (!fillAddress(CloseSocketName(appDir, ::getpid()), addr, len)) {
        m_error = QStringLiteral("název soketu je příliš dlouhý");
        return;
    }
    // Non-blocking, so Accept called from the notifier does not wait when nothing is queued;
    // close-on-exec keeps the socket out of child processes.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Any failed step leaves m_fd at -1 with the strerror text in m_error, so Listening() reports
    // false.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, 4) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Accept(); });
}

TCloseRequestListener::~TCloseRequestListener()
{
    // The notifier goes first, so Accept cannot run while the peers are being dropped.
    m_notifier.reset();
    while (!m_peers.empty())
        Drop(m_peers.begin()->first);
    if (m_fd >= 0)
        ::close(m_fd);
}

void TCloseRequestListener::Accept()
{
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (!peerAllowed(fd)) {
        ::close(fd);
        return;
    }
    QString title = m_title ? m_title() : QString();
    // Newlines in the title become spaces, so the requester, which stops at the first line end,
    // receives the whole title.
    const QByteArray line = title.replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
    // A short or failed send closes the connection rather than keeping a peer without a title;
    // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
    if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) {
        ::close(fd);
        return;
    }
    auto peer = std::make_unique<TPeer>();
    peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(peer->notifier.get(), &QSocketNotifier::activated, [this, fd] { Read(fd); });
    m_peers[fd] = std::move(peer);
}

void TCloseRequestListener::Read(int fd)
{
    char buffer[128];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
        // EAGAIN or EINTR keep the peer for the next notification; end of stream or any other
        // error drops it.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            Drop(fd);
        return;
    }
    TPeer& peer = *m_peers.at(fd);
    peer.pending.append(buffer, got);
    int requests = 0;
    qsizetype end;
    // Every complete line is removed and only one equal to close counts; "x\nclose\nclo" counts
    // one request and leaves "clo" pending.
    while ((end = peer.pending.indexOf('\n')) >= 0) {
        if (QByteArrayView(peer.pending.constData(), end + 1) == kCloseCommand)
            ++requests;
        peer.pending.remove(0, end + 1);
    }
    // Complete lines are already gone here, so only an unfinished line can exceed the limit.
    if (peer.pending.size() > kMaxPending) {
        Drop(fd);
        return;
    }
    // Closing may run a nested event loop (a question); the peer may be gone by then.
    for (int i = 0; i < requests && m_onClose; ++i)
        m_onClose();
}

void TCloseRequestListener::Drop(int fd)
{
    auto it = m_peers.find(fd);
    if (it == m_peers.end())
        return;
    // The notifier is destroyed before the descriptor is closed, so it never watches a closed or
    // reused descriptor.
    it->second->notifier.reset();
    m_peers.erase(it);
    ::close(fd);
}

TCloseRequester::~TCloseRequester()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TCloseRequester::Connect(const QString& appDir, qint64 pid, int timeoutMs)
{
    sockaddr_un addr;
    socklen_t len = 0;
    if (!fillAddress(CloseSocketName(appDir, pid), addr, len))
        return false;
    // Blocking socket: the reads below wait, and only the poll timeout bounds that wait.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    QByteArray line;
    pollfd p{m_fd, POLLIN, 0};
    // Stops at a line end, 4096 bytes, a poll timeout or end of stream; a missing title leaves
    // Title() empty while Connect still returns true.
    while (!line.endsWith('\n') && line.size() < 4096 && ::poll(&p, 1, timeoutMs) > 0) {
        char c[256];
        const ssize_t got = ::recv(m_fd, c, sizeof c, 0);
        if (got <= 0)
            break;
        line.append(c, got);
    }
    m_title = QString::fromUtf8(line).trimmed();
    return true;
}

bool TCloseRequester::SendClose()
{
    // False without a connection; MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE.
    return m_fd >= 0 && ::send(m_fd, kCloseCommand.data(), size_t(kCloseCommand.size()), MSG_NOSIGNAL) ==
                            kCloseCommand.size();
}

QList<qint64> FindProcessesByExecutable(const QString& exePath)
{
    // Both the cleaned absolute path and the resolved path are compared, since the kernel's exe
    // link shows the resolved target.
    const QString wanted = QDir::cleanPath(QFileInfo(exePath).absoluteFilePath());
    const QString canonical = QFileInfo(exePath).canonicalFilePath();
    static const QString deleted = QStringLiteral(" (deleted)");
    QList<qint64> out;
    const qint64 self = ::getpid();
    // Non-numeric entries are skipped by the number check; an unreadable link gives an empty
    // target and is skipped as well.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        // The kernel appends " (deleted)" to the link of a replaced executable; removing it lets
        // such a process match the path.
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        if (!exe.isEmpty() && (exe == wanted || exe == canonical) && ProcessRunning(pid))
            out << pid;
    }
    return out;
}

bool ProcessRunning(qint64 pid)
{
    // Non-positive ids are never running; otherwise the answer rests on a zero-timeout
    // WaitForProcessEnd not reporting an end.
    return pid > 0 && !WaitForProcessEnd(pid, 0);
}

} // namespace kres::platform
