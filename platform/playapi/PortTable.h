// The library's ports, created on first use and kept until the library is unloaded, so a port
// pointer handed out stays valid while another thread closes or reopens the port. Also decides
// which one port is heard.
#pragma once

#include "platform/playapi/PlayPort.h"

#include <array>
#include <memory>
#include <mutex>

namespace playapi {

class PortTable {
public:
    static PortTable& Instance();

    // The port, or null when number is out of range.
    PlayPort* Get(int number);

    // Makes number the port that is heard; false when it has nothing open.
    bool PlaySound(int number);
    bool StopSound(int number);
    // Silences the port that is heard; true also when none was.
    bool StopAllSound();

private:
    PortTable();

    std::mutex m_mutex;  // guards m_ports creation and m_soundPort
    std::array<std::unique_ptr<PlayPort>, PLAYAPI_MAX_PORTS> m_ports;
    int m_soundPort = -1;
};

}  // namespace playapi
