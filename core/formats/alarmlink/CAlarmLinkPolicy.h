#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/formats/alarmlink/AlarmLinkTarget.h"

// What the client does when one alarm kind of one source starts: the six settings and the linked
// cameras. The editor keeps (DevID, Channel) and the window unique within a policy; the model
// itself does not check them. A policy without targets counts as no linkage.
//
// No lock of its own: the data store's instance is used only under CDataManager::Lock.
class CAlarmLinkPolicy
{
public:
    explicit CAlarmLinkPolicy(int16_t kind);

    int16_t GetKind() const { return m_kind; }

    // -1 for null; else copies the kind, the six settings and the whole target list.
    int CopyFrom(const CAlarmLinkPolicy* other);
    std::unique_ptr<CAlarmLinkPolicy> Clone() const;

    bool IsTargetExist(uint32_t devId, int channel) const;
    // Some target other than (devId, channel) already has this window.
    bool IsWindowUsed(uint32_t devId, int channel, int window) const;
    // Some target other than (devId, channel) already drives this decoder output.
    bool IsDecoderUsed(uint32_t devId, int channel, uint32_t decoder, int decoderChannel) const;

    // 0 with a copy of the first target with this DevID and Channel, -1 when there is none.
    int GetTarget(uint32_t devId, int channel, ALARM_LINK_TARGET* out) const;
    // Appends; no check of duplicates or count. 0.
    int AddTarget(ALARM_LINK_TARGET target);
    // Overwrites the first target with the same DevID and Channel: 0, or -1 when there is none.
    int UpdateTarget(ALARM_LINK_TARGET target);
    // Removes the first target with this DevID and Channel: 0, or -1 when there is none.
    int DelTarget(uint32_t devId, int channel);
    void ClearTargets();

    // Cursor walk: GetFirstTarget puts the cursor on the first target (0 with a copy, -1 when the
    // list is empty); GetNextTarget advances it (0 with a copy, -1 at the end and after it).
    int GetFirstTarget(ALARM_LINK_TARGET* out);
    int GetNextTarget(ALARM_LINK_TARGET* out);

    int IsTargetListEmpty() const { return m_targets.empty() ? 1 : 0; }
    const std::vector<ALARM_LINK_TARGET>& Targets() const { return m_targets; }

    int16_t Emap = 0;        // 1 = show the alarm on the electronic map
    int16_t Capture = 0;     // 1 = take snapshots of the linked channels
    int16_t Sound = 0;       // 1 = play the alarm sound
    int16_t AlarmRecord = 0; // 1 = alarm recording on
    int16_t TimeBefore = 10; // record time before the alarm
    int16_t TimeAfter = 60;  // record time after the alarm

private:
    int FindIndex(uint32_t devId, int channel) const;

    int16_t m_kind;
    std::vector<ALARM_LINK_TARGET> m_targets;
    static constexpr size_t kNoCursor = static_cast<size_t>(-1);
    size_t m_cursor = kNoCursor; // past the end until GetFirstTarget
};
