#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct ALARM_INFO;

// One entry of the ticker's ring.
struct NOTICE_ITEM {
    char text[256] = {};  // zero-terminated UTF-8
    uint32_t infoId = 0;
    bool valid = false;
};

// The ticker's five latest notices. A new notice is always the next one shown; once the ring is
// full it overwrites the entry shown last (or a stopped entry at the position). A visit stops an
// entry whose record is gone, handled, or more than 120 s old, after showing it once more.
class CNoticeRing {
public:
    static constexpr int kCapacity = 5;
    static constexpr int64_t kMaxAgeSeconds = 120;

    CNoticeRing();

    void Add(uint32_t infoId, const QString& text);
    // Next text to show, or a null QByteArray when no entry is valid. `now`: seconds since 1970.
    QByteArray Next(int64_t now);

    int Size() const { return static_cast<int>(m_entries.size()); }
    int Position() const { return m_position; }
    const NOTICE_ITEM& Entry(int i) const { return *m_entries[static_cast<size_t>(i)]; }

private:
    std::vector<std::unique_ptr<NOTICE_ITEM>> m_entries;
    int m_position = 0;
};
