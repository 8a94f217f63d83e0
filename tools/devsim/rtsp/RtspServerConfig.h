// What the device simulator's RTSP server serves for one IP camera, and the hooks through
// which it reaches the device model (accounts, PTZ) and the media (encoded loops).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

// One encoded picture of a loop: an Annex B access unit, key pictures with SPS and PPS in front.
struct RtspVideoFrame {
    std::shared_ptr<const std::vector<uint8_t>> data;
    bool key = false;
};

// A loop of pictures replayed forever with fresh RTP time stamps; the first one is a key frame.
struct RtspVideoLoop {
    std::vector<RtspVideoFrame> frames;
    int width = 0;
    int height = 0;
    int fps = 25;
};

// What a description tells of a stream before any of its pictures exist.
struct RtspStreamShape {
    int width = 0;
    int height = 0;
    int fps = 25;
};

// One PTZ control request (SET_PARAMETER with text/parameters "ptz-*" lines).
struct RtspPtzRequest {
    std::string kind;  // speed, track, preset, cruise
    int channel = 0;   // 1-based, as the client sends it
    int command = 0;
    int stop = 0;
    int speed = 0;
    int preset = 0;
    int cruise = 0;
    int point = 0;
    int value = 0;
};

struct RtspServerConfig {
    std::string realm = "devsim";
    // Schemes offered in a 401 answer; a client picks Digest when both are offered.
    bool offerDigest = true;
    bool offerBasic = false;
    // The account's password, false for an unknown user. Null: no account is asked for.
    std::function<bool(const std::string& user, std::string& password)> passwordOf;

    int channels = 1;       // paths /ch1/... to /ch<channels>/...
    int alarmInputs = -1;   // announced in the description when >= 0
    int alarmOutputs = -1;

    // The loop of a channel's (0-based) main or sub stream; null answers 404.
    std::function<std::shared_ptr<const RtspVideoLoop>(int channel, bool sub)> loop;
    // The shape of a channel's stream, false for none. When given, DESCRIBE and SETUP are
    // answered from it and the loop is taken once PLAY was answered, so no answer waits for a
    // loop to be encoded (the description then carries no parameter sets: they come in-band
    // with every key picture). Null: the loop answers for its stream, as its shape.
    std::function<bool(int channel, bool sub, RtspStreamShape& shape)> shape;
    // PTZ control; null refuses every request (451), like a camera without it.
    std::function<bool(const RtspPtzRequest&)> onPtz;
    // Called when a stream starts or stops playing (frame counters, open-stream counts).
    std::function<void(int channel, bool sub, bool playing)> onPlay;
    std::function<void(size_t frames)> onFramesSent;

    int sessionTimeoutSeconds = 60;  // a session without any request for this long is closed
    size_t maxRtpPayload = 1400;
};

}  // namespace devsim
