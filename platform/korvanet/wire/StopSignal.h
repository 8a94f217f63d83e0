// A library's stop as something a poll can wait on beside its sockets: raised by the library's
// stop, it stays raised until the next start, so a wait that begins after the stop ends at once.
#pragma once

#include <poll.h>

namespace korvanet::wire {

class CStopSignal {
public:
    CStopSignal();
    ~CStopSignal();
    CStopSignal(const CStopSignal&) = delete;
    CStopSignal& operator=(const CStopSignal&) = delete;

    void Raise();
    void Clear();
    // An entry for poll() that is readable while the signal is raised.
    pollfd Waiter() const { return {m_fd, POLLIN, 0}; }

private:
    int m_fd;
};

}  // namespace korvanet::wire
