// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace platform {

// POSIX signals turned into a Qt signal on the thread that made the notifier (the main
// thread): the handler only writes the signal's number to a socket pair, read by the event
// loop. One notifier per signal number at a time; the handlers are put back to the
// default when it goes. Where the system has no such signals, nothing is ever raised.
class SignalNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SignalNotifier(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~SignalNotifier() override;

    bool isValid() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void raised(int signalNumber);

private:
    std::vector<int> m_signals;
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
