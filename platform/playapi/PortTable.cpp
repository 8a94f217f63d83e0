/*
 * Creates ports on demand in a fixed array of slots and moves the sound from one port to another.
 * One mutex covers slot creation and the number of the heard port, and the calls that name a port
 * look it up through Get before taking that mutex themselves.
 */
#include "platform/playapi/PortTable.h"

#include "platform/playapi/AudioThread.h"
#include "platform/playapi/SoundOutput.h"

namespace playapi {

PortTable& PortTable::Instance()
{
    static PortTable instance;
    return instance;
}

PortTable::PortTable()
{
    // Ports use these while they close at unload, so they must be destroyed after the table.
    AudioThread::Instance();
    SoundOutput::Instance();
}

PlayPort* PortTable::Get(int number)
{
    if (number < 0 || number >= PLAYAPI_MAX_PORTS) {
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    auto& slot = m_ports[static_cast<size_t>(number)];
    if (!slot) {
        slot = std::make_unique<PlayPort>(number);
    }
    return slot.get();
}

bool PortTable::PlaySound(int number)
{
    PlayPort* port = Get(number);
    if (port == nullptr || !port->IsOpen()) {
        return false;
    }
    // Locked only after Get has returned: Get takes the same non-recursive mutex, so calling it
    // from here on would deadlock.
    std::lock_guard lock(m_mutex);
    // With port 2 heard, a call for 5 silences 2 before 5 is turned on.
    if (m_soundPort >= 0 && m_soundPort != number && m_ports[static_cast<size_t>(m_soundPort)]) {
        m_ports[static_cast<size_t>(m_soundPort)]->SetSound(false);
    }
    port->SetSound(true);
    m_soundPort = number;
    return true;
}

bool PortTable::StopSound(int number)
{
    PlayPort* port = Get(number);
    if (port == nullptr) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    port->SetSound(false);
    if (m_soundPort == number) {
        m_soundPort = -1;
    }
    return true;
}

bool PortTable::StopAllSound()
{
    std::lock_guard lock(m_mutex);
    if (m_soundPort >= 0 && m_ports[static_cast<size_t>(m_soundPort)]) {
        m_ports[static_cast<size_t>(m_soundPort)]->SetSound(false);
    }
    m_soundPort = -1;
    return true;
}

}  // namespace playapi
