/*
 * Builds two-second loops of synthetic H.264-shaped frames, and silent audio, without running an
 * encoder. VideoLoop looks a shape up in a map and, on a miss, has MakeFrame fill each frame,
 * stores the loop and gives later callers the same shared pointer. The lock stays held while a
 * loop is built, so two threads asking for one shape do not both build it.
 */
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace devsim {

namespace {

std::shared_ptr<const std::vector<uint8_t>> MakeFrame(bool key, size_t size, uint8_t fill)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->reserve(size);
    auto push_nal = [&](uint8_t header, size_t length) {
        for (uint8_t byte : {uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{1}, header}) {
            bytes->push_back(byte);
        }
        // Filler that never contains a start code: no two zero bytes in a row.
        for (size_t i = 0; i < length; ++i) {
            // The sum wraps at 256, so a single zero can occur but not two together: with fill 60,
            // i = 195 stores 0 between 255 and 1.
            bytes->push_back(static_cast<uint8_t>(fill + (i % 200) + 1));
        }
    };
    if (key) {
        push_nal(0x67, 12);  // SPS-shaped
        push_nal(0x68, 4);   // PPS-shaped
        push_nal(0x65, size);
    } else {
        push_nal(0x41, size);
    }
    return bytes;
}

}  // namespace

std::shared_ptr<const SimVideoLoop> CPlaceholderMediaSource::VideoLoop(const SimStreamShape& shape)
{
    std::lock_guard lock(m_mutex);
    auto key = std::make_tuple(shape.width, shape.height, shape.fps);
    auto found = m_loops.find(key);
    if (found != m_loops.end()) {
        return found->second;
    }
    auto loop = std::make_shared<SimVideoLoop>();
    loop->width = shape.width;
    loop->height = shape.height;
    loop->fps = shape.fps > 0 ? shape.fps : 25;
    // Sizes roughly like a 2 Mbit/s stream at D1: big key frames, small predicted ones.
    const size_t pixels = static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height);
    // At 704x576 this gives key frames of 50688 bytes and predicted ones of 10137, about 2.35
    // Mbit/s at 25 fps.
    const size_t keySize = pixels / 8;
    const size_t predictedSize = pixels / 40;
    for (int i = 0; i < loop->fps * 2; ++i) {
        bool isKey = i % loop->fps == 0;
        loop->frames.push_back({MakeFrame(isKey, isKey ? keySize : predictedSize,
                                          static_cast<uint8_t>(i)),
                                isKey});
    }
    m_loops.emplace(key, loop);
    return loop;
}

std::vector<uint8_t> CPlaceholderMediaSource::AudioBlock(uint64_t)
{
    // 160 bytes last 20 ms at mu-law's usual 8000 samples a second.
    return std::vector<uint8_t>(160, 0xFF);  // mu-law silence
}

}  // namespace devsim
