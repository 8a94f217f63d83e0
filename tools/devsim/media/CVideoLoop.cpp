/*
 * Encodes a short test clip once and then serves its pictures endlessly by sequence number. Create
 * does the costly work: it renders, optionally stamps and encodes each picture, and checks the
 * result before building a loop. After that, Frame and NextKeySequence only read, mapping an
 * ever-growing sequence onto the stored pictures by modulo. Timestamps come from the sequence, not
 * the stored picture, so they keep rising across the seam.
 */
#include "CVideoLoop.h"

#include "CBusyPattern.h"
#include "CFrameCode.h"
#include "CTestPattern.h"
#include "CVideoEncoder.h"

#include <chrono>
#include <optional>

namespace devsim {

namespace {

constexpr int kMaxLoopFrames = 1200;  // 10 s at 120 fps; more only costs memory and start time

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

std::shared_ptr<const CVideoLoop> CVideoLoop::Create(const VideoLoopParams& params, std::string* error)
{
    // Picture size and bit rate are not checked here; CVideoEncoder::Open refuses bad ones and
    // fills in the error.
    if (params.loopSeconds < 1 || params.loopSeconds > 60 || params.fps < 1 || params.fps > 120
        || params.gopLength < 1 || params.channel < -1) {
        SetError(error, "loop length, frame rate, key-frame interval or channel out of range");
        return nullptr;
    }
    const int frames = params.LoopFrames();
    // The single limits still allow 60 s at 120 fps, which is 7200 pictures, so the product needs
    // its own bound.
    if (frames > kMaxLoopFrames) {
        SetError(error, "loop too long: " + std::to_string(frames) + " pictures");
        return nullptr;
    }
    const auto started = std::chrono::steady_clock::now();

    VideoEncoderSettings settings;
    settings.width = params.width;
    settings.height = params.height;
    settings.fps = params.fps;
    settings.codec = params.codec;
    settings.gopLength = params.gopLength;
    settings.bitrateKbps = params.bitrateKbps;
    settings.threads = 1;  // loops are encoded side by side, one per thread
    std::unique_ptr<CVideoEncoder> encoder = CVideoEncoder::Open(settings, error);
    if (!encoder)
        return nullptr;

    // Exactly one of the two is filled, and the render loop tells by busy which one to call.
    std::optional<CTestPattern> bars;
    std::optional<CBusyPattern> busy;
    if (params.picture == VideoPicture::Busy)
        busy.emplace(params.width, params.height, frames);
    else
        bars.emplace(params.width, params.height, params.fps, frames, params.channel);
    YuvPicture picture(params.width, params.height);
    std::vector<EncodedPicture> encoded;
    encoded.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        if (busy)
            busy->Render(i, picture.Planes());
        else
            bars->Render(i, picture.Planes());
        // Drawn after the picture so that it lies on top, and before encoding so that it is in the
        // stream. The code holds 8 bits, so picture 300 reads back as 44.
        if (params.frameCode)
            CFrameCode::Draw(picture.Planes(), i);
        if (!encoder->Encode(picture.Planes(), encoded, error))
            return nullptr;
    }
    // Pictures still inside the encoder must be collected before the count below can be compared.
    if (!encoder->Flush(encoded, error))
        return nullptr;
    // Frame takes the index in m_pictures as the picture's place in the loop, so a dropped or
    // extra picture would shift what follows.
    if (static_cast<int>(encoded.size()) != frames) {
        SetError(error, "encoder gave " + std::to_string(encoded.size()) + " pictures for "
                            + std::to_string(frames));
        return nullptr;
    }
    // Playback returns to picture 0 after the last one, and a decoder can take up the repeat
    // cleanly only from a key frame.
    if (!encoded.front().key) {
        SetError(error, "encoder did not start the loop with a key frame");
        return nullptr;
    }

    std::shared_ptr<CVideoLoop> loop(new CVideoLoop());
    loop->m_params = params;
    loop->m_encoderName = encoder->EncoderName();
    loop->m_pictures.reserve(encoded.size());
    for (EncodedPicture& p : encoded) {
        // The size is read before the next statement moves the bytes away.
        loop->m_totalBytes += p.bytes.size();
        loop->m_pictures.push_back(
            Picture{std::make_shared<const std::vector<uint8_t>>(std::move(p.bytes)), p.key});
    }
    loop->m_encodeTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    return loop;
}

// A negative sequence is treated as 0. The frame shares the stored bytes instead of copying them,
// so many streams can send the same picture, and the bytes outlive the loop while a frame holds
// them.
EncodedVideoFrame CVideoLoop::Frame(int64_t sequence, int64_t ptsBaseMs) const
{
    if (sequence < 0)
        sequence = 0;
    const auto count = static_cast<int64_t>(m_pictures.size());
    const Picture& picture = m_pictures[static_cast<size_t>(sequence % count)];
    const int64_t fps = m_params.fps;
    EncodedVideoFrame frame;
    frame.data = picture.bytes;
    frame.key = picture.key;
    frame.sequence = sequence;
    // Split into whole seconds and the rest so long-running streams never overflow.
    frame.ptsMs = ptsBaseMs + sequence / fps * 1000 + sequence % fps * 1000 / fps;
    // At 25 fps, sequence 60 is two seconds and 10 pictures: 180000 + 36000 = 216000 ticks, or
    // 2400 ms above. This stamp counts from sequence 0 and leaves ptsBaseMs out.
    frame.pts90k = sequence / fps * 90000 + sequence % fps * 90000 / fps;
    frame.width = m_params.width;
    frame.height = m_params.height;
    frame.fps = m_params.fps;
    frame.codec = m_params.codec;
    return frame;
}

// Returns the first sequence at or after the given one that shows a key frame. With 50 pictures
// and keys at 0 and 25, sequence 60 is picture 10, so the answer is 75. One full round visits each
// picture once.
int64_t CVideoLoop::NextKeySequence(int64_t sequence) const
{
    if (sequence < 0)
        return 0;
    const auto count = static_cast<int64_t>(m_pictures.size());
    for (int64_t s = sequence; s < sequence + count; ++s) {
        if (m_pictures[static_cast<size_t>(s % count)].key)
            return s;
    }
    return sequence;  // unreachable: Create insists on a key frame at 0
}

} // namespace devsim
