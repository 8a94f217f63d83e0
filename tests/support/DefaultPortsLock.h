// The families' default discovery ports are one set per machine. devsim run as a program serves
// them whenever they are free (and does without them when another holds them); a test that
// searches on them needs them for itself. Both hold this lock while they may hold the ports:
// devsim's runs share it, the searching test takes it alone, so neither skips nor collides with
// the other, in this tree or another on the same machine.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class CDefaultPortsLock {
public:
    enum class Mode { Shared, Exclusive };

    // Waits until the lock is had in `mode`.
    explicit CDefaultPortsLock(Mode mode)
        : m_fd(::open("/tmp/orvane-default-discovery-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (m_fd >= 0)
            ::flock(m_fd, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH);
    }
    ~CDefaultPortsLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CDefaultPortsLock(const CDefaultPortsLock&) = delete;
    CDefaultPortsLock& operator=(const CDefaultPortsLock&) = delete;

private:
    int m_fd;
};
