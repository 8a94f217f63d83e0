/*
 * Builds hot point keys from plain numbers, map elements and alarms. The other functions go
 * through Channel or Picture, so an alarm and the IDEV it concerns get equal keys.
 */
#include "emap/file/CHotPointKey.h"

#include "core/formats/xml/XmlAttributes.h"

#include <cstring>

CHotPointKey CHotPointKey::Channel(uint32_t deviceId, int channelType, uint32_t channel)
{
    CHotPointKey key;
    key.kind = KIND_CHANNEL;
    key.id = deviceId;
    // Any type but ALARM_INPUT becomes VIDEO_CHANNEL: types 1 and 7 give the same key.
    key.channelType = channelType == ALARM_INPUT ? ALARM_INPUT : VIDEO_CHANNEL;
    key.channel = channel;
    return key;
}

CHotPointKey CHotPointKey::Picture(uint32_t pictureId)
{
    CHotPointKey key;
    key.kind = KIND_PICTURE;
    key.id = pictureId;
    return key;
}

std::optional<CHotPointKey> CHotPointKey::FromElement(const tinyxml2::XMLElement* element)
{
    uint32_t id = 0;
    if (element == nullptr || !XmlReadNumber(element, "id", id))
        return std::nullopt;
    const char* name = element->Name();
    if (std::strcmp(name, "IDEV") == 0) {
        uint32_t type = VIDEO_CHANNEL;
        XmlReadNumber(element, "channelType", type);
        return Channel(id, type == 0 ? ALARM_INPUT : VIDEO_CHANNEL, XmlReadNumberOr0<uint32_t>(element, "channel"));
    }
    if (std::strcmp(name, "IIMG") == 0 || std::strcmp(name, "IMG") == 0)
        return Picture(id);
    return std::nullopt;
}

std::optional<CHotPointKey> CHotPointKey::ForAlarm(uint32_t deviceId, int channel, int alarmKind)
{
    // Cast to unsigned, -1 would become channel 4294967295.
    if (channel < 0)
        return std::nullopt;
    if (alarmKind == 0)
        return Channel(deviceId, ALARM_INPUT, static_cast<uint32_t>(channel));
    // Device 12, channel 3, kind 2 gives the key of an IDEV with id 12, channelType 1 and channel
    // 3.
    if (alarmKind >= 1 && alarmKind <= 3)
        return Channel(deviceId, VIDEO_CHANNEL, static_cast<uint32_t>(channel));
    return std::nullopt;
}
