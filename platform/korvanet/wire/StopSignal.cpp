/*
 * Uses an eventfd counter as a flag: Raise adds one, which makes the descriptor readable, and a
 * single read in Clear resets it to zero however many raises came before.
 */
#include "platform/korvanet/wire/StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace korvanet::wire {

CStopSignal::CStopSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CStopSignal::~CStopSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CStopSignal::Raise()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

void CStopSignal::Clear()
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_fd, &value, sizeof value);  // non-blocking: 0 stays 0
}

}  // namespace korvanet::wire
