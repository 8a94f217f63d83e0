#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/formats/monitorscheme/XMLChannel.h"

// One window of a tour and the channels it cycles through. Two cursors: the walk cursor
// (GetFirstChannel / GetNextChannel) for editors and the tour cursor (GetNextChannelLoop) for
// the scheme runner; both start past the end.
class XMLWindow
{
public:
    explicit XMLWindow(int32_t index);
    virtual ~XMLWindow() = default;

    int32_t GetIndex() const { return m_index; }

    XMLChannel* AddChannel(int32_t id, int32_t no, int32_t subStream, int32_t timeSpan, int32_t presetPos);
    // -1 for null, else appended: 0.
    int AppendChannel(std::unique_ptr<XMLChannel> channel);
    // Deletes the first channel with this device id and channel number: 0, or -1.
    int DelChannel(int32_t id, int32_t no);
    void ClearChannels();

    XMLChannel* GetFirstChannel();
    XMLChannel* GetNextChannel();

    // Tour cycling: with advance, the channel after the last one returned, wrapping to the first
    // after the last (the first call on a new window gives the first channel); without advance,
    // the first channel. Null when the window has no channel.
    XMLChannel* GetNextChannelLoop(bool advance);
    void ResetCursors();

    std::unique_ptr<XMLWindow> Clone() const;

    const std::vector<std::unique_ptr<XMLChannel>>& Channels() const { return m_channels; }

private:
    void AdjustCursorsAfterErase(size_t erased);

    static constexpr size_t kPastEnd = static_cast<size_t>(-1);

    int32_t m_index;
    std::vector<std::unique_ptr<XMLChannel>> m_channels;
    size_t m_walk = kPastEnd;
    size_t m_tour = kPastEnd;
};
