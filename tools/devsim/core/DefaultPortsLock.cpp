#include "tools/devsim/core/DefaultPortsLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace devsim {

const char* const kDefaultPortsLockPath = "/tmp/orvane-default-discovery-ports.lock";
const char* const kDefaultPortsWantedPath = "/tmp/orvane-default-discovery-ports.wanted.lock";

namespace {

int OpenForEveryone(const char* path)
{
    // An existing file is opened without O_CREAT: in a sticky directory the kernel may refuse
    // O_CREAT on another user's file even when its rights allow the open.
    for (int round = 0; round < 3; ++round) {
        int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(path, O_RDONLY | O_CLOEXEC);
        }
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666);  // the umask narrowed the mode; other users must open it too
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
        // Made by another process meanwhile: open that one.
    }
    return -1;
}

}  // namespace

CMachineLockFile::CMachineLockFile(const char* path) : m_fd(OpenForEveryone(path)) {}

CMachineLockFile::~CMachineLockFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CMachineLockFile::TryLock(bool exclusive)
{
    if (m_fd < 0) {
        return false;
    }
    int result;
    do {
        result = ::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void CMachineLockFile::Unlock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
    }
}

bool CMachineLockFile::HeldAloneByAnother()
{
    if (!TryLock(false)) {
        return m_fd >= 0;
    }
    Unlock();
    return false;
}

CDefaultPortsShare::CDefaultPortsShare() : m_ports(kDefaultPortsLockPath), m_wanted(kDefaultPortsWantedPath) {}

bool CDefaultPortsShare::Wanted()
{
    return m_wanted.HeldAloneByAnother();
}

bool CDefaultPortsShare::Take()
{
    if (m_held) {
        return true;
    }
    // Without the lock files nobody can say they want the ports: serve them as before.
    if (!m_ports.IsOpen()) {
        m_held = true;
        return true;
    }
    m_held = !Wanted() && m_ports.TryLock(false);
    return m_held;
}

void CDefaultPortsShare::Drop()
{
    m_ports.Unlock();
    m_held = false;
}

CDefaultPortsClaim::CDefaultPortsClaim() : m_ports(kDefaultPortsLockPath), m_wanted(kDefaultPortsWantedPath) {}

bool CDefaultPortsClaim::Take(int waitMs, std::string& error)
{
    if (!m_ports.IsOpen() || !m_wanted.IsOpen()) {
        error = std::string("cannot open ") + (m_ports.IsOpen() ? kDefaultPortsWantedPath : kDefaultPortsLockPath);
        return false;
    }
    // Polled rather than waited for in the kernel, so the wait has a bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const auto until = [&](CMachineLockFile& lock) {
        while (!lock.TryLock(true)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    if (!until(m_wanted)) {
        error = "another search kept the default discovery ports";
        return false;
    }
    if (!until(m_ports)) {
        m_wanted.Unlock();
        error = "a devsim did not let the default discovery ports go (stopped?)";
        return false;
    }
    return true;
}

}  // namespace devsim
