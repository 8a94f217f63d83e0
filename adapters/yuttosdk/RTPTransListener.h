// Receiver of finished frames: called once per pool block of a frame, in order, on the stream's
// data thread. The buffer is valid only during the call.
#pragma once

#include <cstdint>

class RTPTransListener {
public:
    virtual ~RTPTransListener() = default;
    virtual void OnFrame(int dataType, uint8_t* buffer, int length) = 0;
};
