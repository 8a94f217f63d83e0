/*
 * Keeps the alarm policies of one source in a map keyed by kind and owns them; copying a source
 * clones its policies, so the two share none.
 */
#include "core/formats/alarmlink/CAlarmLinkSource.h"

CAlarmLinkSource::CAlarmLinkSource(uint32_t devId, int16_t channel, int16_t channelType)
    : m_devId(devId)
    , m_channel(channel)
    , m_channelType(channelType)
{
}

CAlarmLinkPolicy* CAlarmLinkSource::GetPolicy(int kind) const
{
    // Without the range check the narrowing would alias kinds: 65537 would become 1 and return the
    // policy of kind 1.
    if (kind < INT16_MIN || kind > INT16_MAX)
        return nullptr;
    const auto it = m_policies.find(static_cast<int16_t>(kind));
    return it != m_policies.end() ? it->second.get() : nullptr;
}

CAlarmLinkPolicy* CAlarmLinkSource::AddPolicy(int16_t kind)
{
    // Replacing frees the earlier policy, so pointers to it from GetPolicy or AddPolicy become
    // invalid.
    auto& slot = m_policies[kind];
    slot = std::make_unique<CAlarmLinkPolicy>(kind);
    return slot.get();
}

void CAlarmLinkSource::ClearPolicies()
{
    m_policies.clear();
}

int CAlarmLinkSource::CopyFrom(const CAlarmLinkSource* other)
{
    if (other == nullptr)
        return -1;
    // Past this point the own map is cleared, which would empty the source on self-copy.
    if (other == this)
        return 0;
    m_policies.clear();
    m_devId = other->m_devId;
    m_channel = other->m_channel;
    m_channelType = other->m_channelType;
    for (const auto& [kind, policy] : other->m_policies) {
        (void)kind;
        std::unique_ptr<CAlarmLinkPolicy> copy = policy->Clone();
        const int16_t copyKind = copy->GetKind();
        m_policies[copyKind] = std::move(copy);
    }
    return 0;
}

std::unique_ptr<CAlarmLinkSource> CAlarmLinkSource::Clone() const
{
    auto copy = std::make_unique<CAlarmLinkSource>(m_devId, m_channel, m_channelType);
    copy->CopyFrom(this);
    return copy;
}
