/*
 * Keeps notice texts in a circular list with one cursor and hands them out in turn. A new text is
 * placed at the cursor, so it comes out next; each call of Next then moves the cursor one entry
 * on. Entries whose alarm is handled, gone or too old lose their valid mark and are skipped from
 * then on.
 */
#include "alarms/notice/CNoticeRing.h"

#include "alarms/notice/AlarmTexts.h"
#include "core/hub/AlarmRecords.h"
#include "core/hub/CRuntimeState.h"

CNoticeRing::CNoticeRing()
{
    m_entries.push_back(std::make_unique<NOTICE_ITEM>());
}

void CNoticeRing::Add(uint32_t infoId, const QString& text)
{
    NOTICE_ITEM* target = nullptr;
    if (Size() < kCapacity) {
        auto fresh = std::make_unique<NOTICE_ITEM>();
        target = fresh.get();
        m_entries.insert(m_entries.begin() + m_position, std::move(fresh));
    } else {
        // In a full ring a still valid entry under the cursor is spared and the one before it is
        // overwritten. Adding kCapacity - 1 steps back without going negative: from 0 to the last
        // index.
        if (m_entries[static_cast<size_t>(m_position)]->valid)
            m_position = (m_position + kCapacity - 1) % kCapacity;
        target = m_entries[static_cast<size_t>(m_position)].get();
    }
    AlarmTexts::CopyUtf8(text, target->text, sizeof target->text);
    target->infoId = infoId;
    target->valid = true;
}

QByteArray CNoticeRing::Next(int64_t now)
{
    const int size = Size();
    NOTICE_ITEM* entry = nullptr;
    // Looks at each entry at most once, so a ring with no valid entry ends the search and gives an
    // empty result.
    for (int looked = 0; looked < size; ++looked) {
        NOTICE_ITEM* candidate = m_entries[static_cast<size_t>(m_position)].get();
        if (candidate->valid) {
            entry = candidate;
            break;
        }
        m_position = (m_position + 1) % size;
    }
    if (!entry)
        return {};
    // The check settles later turns; the text found in this turn is still returned. An age of
    // exactly kMaxAgeSeconds keeps the entry valid.
    const ALARM_INFO* info = CRuntimeState::Instance()->GetAlarmInfo(entry->infoId);
    if (!info || info->released)
        entry->valid = false;
    else if (now - info->time > kMaxAgeSeconds)
        entry->valid = false;
    m_position = (m_position + 1) % size;
    return QByteArray(entry->text);
}
