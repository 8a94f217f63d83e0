#pragma once

#include "CVideoLoop.h"

#include <cstdint>
#include <memory>

namespace devsim {

// One stream's position in a shared loop: hands out the loop's frames in order, forever, with
// time stamps that keep rising across the wrap. Belongs to one thread at a time (the stream's).
class CVideoLoopPlayer {
public:
    // The stream's first frame (a key frame) carries ptsBaseMs.
    explicit CVideoLoopPlayer(std::shared_ptr<const CVideoLoop> loop, int64_t ptsBaseMs = 0);

    const CVideoLoop& Loop() const { return *m_loop; }
    int64_t NextSequence() const { return m_next; }

    EncodedVideoFrame Next();

    // Continues at the first key frame at or after `sequence`; a stream that fell behind jumps
    // ahead without handing a decoder frames whose references it never got.
    void ResumeAt(int64_t sequence);

private:
    std::shared_ptr<const CVideoLoop> m_loop;
    int64_t m_ptsBaseMs;
    int64_t m_next = 0;
};

} // namespace devsim
