// Plays the decoded sound of ports through Qt Multimedia (QAudioSink, 8000 Hz mono 16-bit).
//
// One sink per sounding port, created on the audio thread on first use. When the machine has no
// output device (or the process no Qt application) blocks are dropped quietly: sound is a comfort,
// never a reason for a port to fail. Thread-safe; Play is called by decode threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QAudioSink;
class QIODevice;

namespace playapi {

class SoundOutput {
public:
    static SoundOutput& Instance();

    // Queues one block of samples for port at volume 0..65535.
    void Play(int port, std::vector<int16_t> samples, int volume);
    // Stops port's sink and drops what it still holds.
    void Stop(int port);
    // Blocks queued for port and not yet handed to the device.
    int Pending(int port);
    // Drops blocks queued for port.
    void Drop(int port);

private:
    struct Sink {
        QAudioSink* sink = nullptr;  // owned by the audio thread's context object
        QIODevice* device = nullptr;
    };
    struct PortState {
        int pending = 0;
        uint32_t serial = 0;
    };

    void WriteOnAudioThread(int port, uint32_t serial, const std::vector<int16_t>& samples,
                            int volume);

    std::mutex m_mutex;                 // guards m_state
    std::map<int, PortState> m_state;   // per port: queued blocks and drop serial
    std::map<int, Sink> m_sinks;        // audio thread only
    bool m_probed = false;              // audio thread only
    bool m_haveDevice = false;          // audio thread only
};

}  // namespace playapi
