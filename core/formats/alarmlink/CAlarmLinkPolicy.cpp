/*
 * Holds the linkage of one alarm kind as six settings plus an ordered target list, and edits that
 * list. Lookup, update and deletion go through FindIndex, so they act on the first target matching
 * device and channel. The cursor is an index into the same list; a walk needs GetFirstTarget
 * before GetNextTarget, and replacing or clearing the list resets it.
 */
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"

CAlarmLinkPolicy::CAlarmLinkPolicy(int16_t kind)
    : m_kind(kind)
{
}

int CAlarmLinkPolicy::CopyFrom(const CAlarmLinkPolicy* other)
{
    if (other == nullptr)
        return -1;
    // Self-copy succeeds early and so leaves a running walk where it stands.
    if (other == this)
        return 0;
    m_kind = other->m_kind;
    Emap = other->Emap;
    Capture = other->Capture;
    Sound = other->Sound;
    AlarmRecord = other->AlarmRecord;
    TimeBefore = other->TimeBefore;
    TimeAfter = other->TimeAfter;
    m_targets = other->m_targets;
    // The old index means nothing in the new list, so a walk has to restart with GetFirstTarget.
    m_cursor = kNoCursor;
    return 0;
}

std::unique_ptr<CAlarmLinkPolicy> CAlarmLinkPolicy::Clone() const
{
    auto copy = std::make_unique<CAlarmLinkPolicy>(m_kind);
    copy->CopyFrom(this);
    return copy;
}

int CAlarmLinkPolicy::FindIndex(uint32_t devId, int channel) const
{
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i].DevID == devId && m_targets[i].Channel == channel)
            return static_cast<int>(i);
    }
    return -1;
}

bool CAlarmLinkPolicy::IsTargetExist(uint32_t devId, int channel) const
{
    return FindIndex(devId, channel) >= 0;
}

bool CAlarmLinkPolicy::IsWindowUsed(uint32_t devId, int channel, int window) const
{
    // The target being edited is skipped, so keeping its own window is no conflict: with just (7,
    // 0) in window 2, asking for (7, 0, 2) gives false and for (7, 1, 2) true.
    for (const ALARM_LINK_TARGET& t : m_targets) {
        const bool same = t.DevID == devId && t.Channel == channel;
        if (!same && t.window == window)
            return true;
    }
    return false;
}

bool CAlarmLinkPolicy::IsDecoderUsed(uint32_t devId, int channel, uint32_t decoder,
                                     int decoderChannel) const
{
    // Both decoder values must match; the same Decoder with a different DecoderChanner is no
    // conflict.
    for (const ALARM_LINK_TARGET& t : m_targets) {
        const bool same = t.DevID == devId && t.Channel == channel;
        if (!same && t.Decoder == decoder && t.DecoderChanner == decoderChannel)
            return true;
    }
    return false;
}

int CAlarmLinkPolicy::GetTarget(uint32_t devId, int channel, ALARM_LINK_TARGET* out) const
{
    const int i = FindIndex(devId, channel);
    if (i < 0)
        return -1;
    // A null out turns the call into a plain existence check.
    if (out != nullptr)
        *out = m_targets[static_cast<size_t>(i)];
    return 0;
}

int CAlarmLinkPolicy::AddTarget(ALARM_LINK_TARGET target)
{
    m_targets.push_back(target);
    return 0;
}

int CAlarmLinkPolicy::UpdateTarget(ALARM_LINK_TARGET target)
{
    const int i = FindIndex(target.DevID, target.Channel);
    if (i < 0)
        return -1;
    m_targets[static_cast<size_t>(i)] = target;
    return 0;
}

int CAlarmLinkPolicy::DelTarget(uint32_t devId, int channel)
{
    const int i = FindIndex(devId, channel);
    if (i < 0)
        return -1;
    m_targets.erase(m_targets.begin() + i);
    // Keep the cursor on the same target it stood on (or past the end).
    if (m_cursor != kNoCursor && static_cast<size_t>(i) < m_cursor)
        --m_cursor;
    return 0;
}

void CAlarmLinkPolicy::ClearTargets()
{
    m_targets.clear();
    m_cursor = kNoCursor;
}

int CAlarmLinkPolicy::GetFirstTarget(ALARM_LINK_TARGET* out)
{
    m_cursor = 0;
    if (m_targets.empty())
        return -1;
    if (out != nullptr)
        *out = m_targets[0];
    return 0;
}

int CAlarmLinkPolicy::GetNextTarget(ALARM_LINK_TARGET* out)
{
    // kNoCursor is the largest size_t, so this test also covers a walk not yet started and keeps
    // the increment from wrapping to 0.
    if (m_cursor >= m_targets.size())
        return -1;
    ++m_cursor;
    if (m_cursor >= m_targets.size())
        return -1;
    if (out != nullptr)
        *out = m_targets[m_cursor];
    return 0;
}
