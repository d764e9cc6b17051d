// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignalNotifier.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcSignals, "vantory.platform.signals")

namespace platform {

#ifdef Q_OS_UNIX
namespace {

// Signal numbers index the table directly, so 1 to 64 are usable.
constexpr int kMaxSignal = 65;
// The write end for each signal's notifier; read by the handler, so lock-free.
std::atomic<int> g_writeFds[kMaxSignal];

// Runs in the middle of whatever the signal interrupted, so it does no more than an atomic load
// and a write(), and puts errno back for the interrupted code. The number is below kMaxSignal and
// so fits in the one byte sent.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = signalNumber > 0 && signalNumber < kMaxSignal
        ? g_writeFds[signalNumber].load(std::memory_order_relaxed)
        : -1;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace
#endif

SignalNotifier::SignalNotifier(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    // On failure m_notifier stays null, isValid() is false and no handler is installed, so the
    // signals keep the behaviour they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        qCWarning(lcSignals) << "no socket pair: signals are not handled";
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    // Takes up to 16 signals at a time. Any beyond that leave the socket readable, and the
    // notifier fires again. A failed read gives -1 and raises nothing.
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        const ssize_t got = ::read(m_fds[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT raised(bytes[i]);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : signalNumbers) {
        if (signalNumber <= 0 || signalNumber >= kMaxSignal)
            continue;
        // The write end goes in before the handler is installed, so the first signal already finds
        // where to write.
        g_writeFds[signalNumber].store(m_fds[1]);
        ::sigaction(signalNumber, &action, nullptr);
        m_signals.push_back(signalNumber);
    }
#else
    Q_UNUSED(signalNumbers);
#endif
}

// The order matters: the handlers go first, then the table entries, and the descriptors are closed
// last, when the table no longer names them. The exchange clears an entry only if it still holds
// this object's write end.
SignalNotifier::~SignalNotifier()
{
#ifdef Q_OS_UNIX
    for (const int signalNumber : m_signals) {
        std::signal(signalNumber, SIG_DFL);
        int mine = m_fds[1];
        g_writeFds[signalNumber].compare_exchange_strong(mine, -1);
    }
    // Deleted by hand because QObject would delete its children only after this body, when the
    // descriptor being watched is already closed.
    delete m_notifier;
    if (m_fds[0] >= 0)
        ::close(m_fds[0]);
    if (m_fds[1] >= 0)
        ::close(m_fds[1]);
#endif
}

} // namespace platform
