// The packet pool as an interface; its only operation is its destructor.
#pragma once

class CPacketManager {
public:
    virtual ~CPacketManager() = default;
};
