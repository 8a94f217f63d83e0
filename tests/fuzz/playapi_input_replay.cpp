// Runs the fuzz body without libFuzzer, for every compiler and in ctest: over a seed corpus of
// real framed streams and their damaged forms, then a bounded number of random and mutated
// inputs from a fixed seed. Any crash, hang or sanitizer report fails the test.
//
//   playapi_input_replay [count] [file...]   (files: extra inputs, e.g. a libFuzzer crash)
#include "PlayApiFuzzBody.h"
#include "TestStreamEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    const testing_playapi::StreamSpec h264{96, 64, 25, 5, framing::kVideoCodecH264};
    const testing_playapi::StreamSpec h265{96, 64, 25, 5, framing::kVideoCodecH265};
    for (const auto& spec : {h264, h265}) {
        auto stream = testing_playapi::FrameStream(spec, testing_playapi::EncodePictures(spec, 12));
        const auto audio = testing_playapi::FrameAudio(framing::kAudioCodecAlaw, std::vector<uint8_t>(160, 0x55));
        stream.insert(stream.begin() + static_cast<long>(stream.size() / 2), audio.begin(), audio.end());
        stream.insert(stream.begin(), uint8_t{3});  // piece size byte
        seeds.push_back(stream);
        for (size_t cut : {size_t{5}, size_t{17}, stream.size() / 3, stream.size() - 1}) {
            seeds.emplace_back(stream.begin(), stream.begin() + static_cast<long>(cut));
        }
    }
    // Headers alone, with lengths that lie.
    std::vector<uint8_t> liar = {0};
    uint8_t header[16];
    framing::WriteKeyHeader(header, framing::kVideoCodecH264, 25, 96, 64, 0, 0x7FFFFFFF);
    liar.insert(liar.end(), header, header + 16);
    framing::WritePredictedHeader(header, 10);
    liar.insert(liar.end(), header, header + 8);
    seeds.push_back(liar);
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    std::vector<std::vector<uint8_t>> inputs = Seeds();
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const size_t seeds = inputs.size();
    for (const auto& input : inputs) {
        playapi_fuzz::FeedStreamPort(input.data(), input.size());
    }
    std::mt19937 rng(20240506);
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> input;
        if (i % 2 == 0) {
            // Random bytes, now and then with a frame start dropped in.
            input.resize(rng() % 4096);
            for (auto& b : input) {
                b = static_cast<uint8_t>(rng());
            }
            for (size_t at = 0; at + 8 < input.size(); at += 1 + rng() % 700) {
                const uint8_t kinds[] = {0xFD, 0xFC, 0xF0};
                input[at] = 0;
                input[at + 1] = 0;
                input[at + 2] = 1;
                input[at + 3] = kinds[rng() % 3];
            }
        } else {
            // A seed with flipped bytes and a random cut.
            input = inputs[rng() % seeds];
            const size_t flips = 1 + rng() % 16;
            for (size_t f = 0; f < flips && !input.empty(); ++f) {
                input[rng() % input.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            if (!input.empty() && rng() % 2 == 0) {
                input.resize(rng() % input.size());
            }
        }
        playapi_fuzz::FeedStreamPort(input.data(), input.size());
    }
    std::printf("playapi fuzz replay: %zu seeds and %d generated inputs fed without a fault\n", seeds, count);
    return 0;
}
