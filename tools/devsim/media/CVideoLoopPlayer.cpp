/*
 * Walks a shared loop with a running sequence number that Next counts up and ResumeAt moves only
 * forward.
 */
#include "CVideoLoopPlayer.h"

#include <stdexcept>

namespace devsim {

CVideoLoopPlayer::CVideoLoopPlayer(std::shared_ptr<const CVideoLoop> loop, int64_t ptsBaseMs)
    : m_loop(std::move(loop)), m_ptsBaseMs(ptsBaseMs)
{
    if (!m_loop)
        throw std::invalid_argument("CVideoLoopPlayer needs a loop");
}

EncodedVideoFrame CVideoLoopPlayer::Next()
{
    return m_loop->Frame(m_next++, m_ptsBaseMs);
}

void CVideoLoopPlayer::ResumeAt(int64_t sequence)
{
    // A sequence at or before m_next changes nothing, so no frame is handed out twice.
    if (sequence > m_next)
        m_next = m_loop->NextKeySequence(sequence);
}

} // namespace devsim
