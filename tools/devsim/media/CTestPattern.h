#pragma once

#include "YuvPicture.h"

#include <string>

namespace devsim {

// Draws the simulator's moving test picture: colour bars scrolling sideways, a white box
// sliding back and forth, and a black label with the channel number and a running counter
// (minutes:seconds.frame within the loop). Every motion is periodic over the loop length, so
// the last picture of a loop flows into the first without a jump.
//
// Rendering is a pure function of the frame number: any thread may call Render on its own
// pictures; one CTestPattern may be shared by threads.
class CTestPattern {
public:
    // channel < 0 draws no channel label. loopFrames and fps are at least 1.
    CTestPattern(int width, int height, int fps, int loopFrames, int channel);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int LoopFrames() const { return m_loopFrames; }

    // Draws picture `frame` (taken modulo the loop length) into planes of Width() x Height().
    void Render(int frame, const YuvPlanes& picture) const;
    YuvPicture Render(int frame) const;

    // The counter text shown on picture `frame`, e.g. "00:01.12".
    std::string CounterText(int frame) const;
    // The channel text, e.g. "CH 07" (channels are shown 1-based as devices number them).
    std::string ChannelText() const;

private:
    int m_width;
    int m_height;
    int m_fps;
    int m_loopFrames;
    int m_channel;
};

} // namespace devsim
