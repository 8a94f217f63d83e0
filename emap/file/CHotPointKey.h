#pragma once

#include <QMetaType>

#include <compare>
#include <cstdint>
#include <optional>

namespace tinyxml2 {
class XMLElement;
}

// The key of a hot point within one map. Channel hot points (IDEV) and picture links (IIMG) live
// in separate kinds, so a picture whose id equals a device id never shares a key with that
// device's alarm input, and a channel index is never folded into the device id.
struct CHotPointKey {
    enum Kind : int { KIND_CHANNEL = 0, KIND_PICTURE = 1 };
    enum ChannelType : int { ALARM_INPUT = 0, VIDEO_CHANNEL = 1 };

    int kind = KIND_CHANNEL;
    uint32_t id = 0;      // device id, or the linked picture's id
    int channelType = 0;  // channels only
    uint32_t channel = 0; // channels only: zero-based, counted per channel type

    static CHotPointKey Channel(uint32_t deviceId, int channelType, uint32_t channel);
    static CHotPointKey Picture(uint32_t pictureId);
    // The key of an IDEV (missing channelType: video channel; missing channel: 0), of an IIMG or
    // of an IMG (a picture dropped from the picture list); nothing without an id or for any
    // other element.
    static std::optional<CHotPointKey> FromElement(const tinyxml2::XMLElement* element);
    // The hot point an alarm concerns: alarm kind 0 an alarm input, 1..3 (motion, video blind,
    // video loss) a video channel; nothing for any other kind.
    static std::optional<CHotPointKey> ForAlarm(uint32_t deviceId, int channel, int alarmKind);

    bool IsOfDevice(uint32_t deviceId) const { return kind == KIND_CHANNEL && id == deviceId; }

    auto operator<=>(const CHotPointKey&) const = default;
};

Q_DECLARE_METATYPE(CHotPointKey)
