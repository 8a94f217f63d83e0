#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/formats/alarmlink/CAlarmLinkPolicy.h"

// One alarm source (an `AlarmDevice` element): a video channel (ChannelType 0) or an alarm input
// (ChannelType 1) of one device, with one policy per alarm kind.
class CAlarmLinkSource
{
public:
    CAlarmLinkSource(uint32_t devId, int16_t channel, int16_t channelType);

    uint32_t GetDevId() const { return m_devId; }
    int16_t GetChannel() const { return m_channel; }
    int16_t GetChannelType() const { return m_channelType; }

    // The policy of that kind, or null.
    CAlarmLinkPolicy* GetPolicy(int kind) const;
    // A new policy with the defaults, replacing any policy of that kind. Owned by the source.
    CAlarmLinkPolicy* AddPolicy(int16_t kind);
    void ClearPolicies();

    // -1 for null; else takes the other's identity and clones of its policies. 0.
    int CopyFrom(const CAlarmLinkSource* other);
    std::unique_ptr<CAlarmLinkSource> Clone() const;

    // Policies by kind, ascending.
    const std::map<int16_t, std::unique_ptr<CAlarmLinkPolicy>>& Policies() const { return m_policies; }

private:
    uint32_t m_devId;
    int16_t m_channel;
    int16_t m_channelType;
    std::map<int16_t, std::unique_ptr<CAlarmLinkPolicy>> m_policies;
};
