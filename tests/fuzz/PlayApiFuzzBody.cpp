#include "PlayApiFuzzBody.h"

#include "platform/playapi/PlayPort.h"

#include <thread>

namespace playapi_fuzz {

namespace {
void IgnorePicture(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, void*) {}
void IgnoreError(int32_t, int32_t, void*) {}
}  // namespace

void FeedStreamPort(const uint8_t* data, size_t size)
{
    playapi::PlayPort port(0);
    if (!port.OpenStream(PLAYAPI_MIN_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME, &IgnorePicture, nullptr,
                         nullptr, 0)) {
        return;
    }
    port.SetPasswordCallback(&IgnoreError, nullptr);
    port.StartPlay();
    // The first byte picks the piece size, so the corpus explores how frames are cut.
    const size_t piece = size > 0 ? 1 + data[0] * 7 : 1;
    for (size_t pos = size > 0 ? 1 : 0; pos < size;) {
        const size_t n = std::min(piece, size - pos);
        if (!port.InputData(data + pos, n)) {
            // Full: let the decoder catch up before offering the piece again.
            while (port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE) + port.BufferValue(PLAYAPI_BUF_AUDIO_SOURCE) > 0) {
                std::this_thread::yield();
            }
            if (!port.InputData(data + pos, n)) {
                port.ResetSourceBuffer();  // a partial frame alone fills the buffer: drop it
            }
            continue;
        }
        pos += n;
    }
    while (port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE) + port.BufferValue(PLAYAPI_BUF_AUDIO_SOURCE) > 0) {
        std::this_thread::yield();
    }
    port.StopPlay();
    port.CloseStream();
}

}  // namespace playapi_fuzz
