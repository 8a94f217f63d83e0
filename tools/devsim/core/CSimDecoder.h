// What a simulated video decoder keeps: per output channel whether it is on, whether it shows one
// source or tours through several, the source it shows, and its tour entries (remote devices by
// address, port, account, channel and stream); and how its screen divides among the outputs.
// Family-neutral: each front end converts its own records to and from these.
//
// Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace devsim {

struct SimTourEntry {
    bool enabled = false;
    std::string name;
    std::string address;
    int port = 0;
    std::string user;
    std::string password;  // goes to the decoder only; never shown by Status()
    int kind = 0;          // the family's own source-type number
    int channel = 0;       // the remote device's channel, from 0
    int stream = 0;        // 0 main, 1 sub
    int preset = 0;        // kept for the operator; the simulation calls no preset
    int presetEnabled = 0;
    int protocol = 0;      // 0 TCP, 1 UDP
    bool operator==(const SimTourEntry&) const = default;
};

struct SimDecoderOutput {
    bool enabled = false;
    int linkMode = 0;    // 0 one source, 1 tour through the enabled entries
    int curEntry = 0;    // the entry shown in link mode 0
    int stayTime = 0;      // seconds per source in a tour (kept, not timed by the simulation)
    int decodePolicy = 0;  // -2 most real-time ... 2 most fluent (kept)
    int entryCount = 0;  // entries the output offers
    std::vector<SimTourEntry> entries;
    bool operator==(const SimDecoderOutput&) const = default;
};

struct SimScreenDivision {
    int mode = 2;        // 0 one output alone, 2 all outputs at once
    unsigned mask = 0;   // bit n: output n shown
    int window = 0;      // the output shown alone
    bool operator==(const SimScreenDivision&) const = default;
};

class CSimDecoder {
public:
    // Entries each output offers, as the family's records hold them.
    static constexpr int kEntriesPerOutput = 8;

    // A decoder of `outputs` outputs, each off with kEntriesPerOutput empty entries, the screen
    // divided among all of them. Zero outputs: not a decoder (every call answers nothing).
    void Reset(int outputs);
    int Outputs() const;

    // False for an output the decoder does not have.
    bool GetOutput(int output, SimDecoderOutput& out) const;
    bool SetOutput(int output, const SimDecoderOutput& value);
    SimScreenDivision Screen() const;
    void SetScreen(const SimScreenDivision& value);

    // What output n displays: "off", "none" (on without a usable source),
    // "ADDRESS:PORT/chN" in link mode 0, "tour=ADDRESS:PORT/chN,..." in link mode 1.
    std::string Shows(int output) const;
    // " screen=all" or " screen=one:N", then " outN=..." per output; empty when not a decoder.
    std::string Status() const;

private:
    std::string ShowsLocked(int output) const;

    mutable std::mutex m_mutex;
    std::vector<SimDecoderOutput> m_outputs;
    SimScreenDivision m_screen;
};

}  // namespace devsim
