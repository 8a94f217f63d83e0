#pragma once

#include <cstdint>
#include <memory>

// One camera channel of a tour window: shown for timeSpan seconds before the next one.
class XMLChannel
{
public:
    XMLChannel() = default;
    XMLChannel(int32_t devId, int32_t channelNo, int32_t stream, int32_t seconds, int32_t preset)
        : id(devId), no(channelNo), subStream(stream), timeSpan(seconds), presetPos(preset)
    {
    }
    virtual ~XMLChannel() = default;

    std::unique_ptr<XMLChannel> Clone() const { return std::make_unique<XMLChannel>(*this); }

    int32_t id = 0;         // device id
    int32_t no = -1;        // 0-based channel number
    int32_t subStream = 0;  // stream handed unchanged to the live view
    int32_t timeSpan = 0;   // seconds in the window
    int32_t presetPos = -1; // PTZ preset; stored and written, not acted on
};
