// Runs the reassembly fuzz body over generated inputs for a bounded count, so every build
// exercises it: RTP packets with sequence, timestamp and marker games, all NAL unit kinds
// (single, FU-A, STAP-A, parameter sets) with truncated and lying lengths, and raw noise.
//   rtp_reassembly_replay [count] [seed]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// Builds random packet streams in the format the fuzz body reads, a big-endian 16-bit length
// before each packet, and feeds them to it one after another. main seeds one Generator and asks it
// for each input; Input frames what Packet builds, and Packet ends with what Payload builds. Every
// draw comes from the same engine, so adding, removing or reordering a draw changes all later
// inputs for a given seed. A fault ends the process inside the fuzz body, so the closing line
// prints only after a full run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

class Generator {
public:
    explicit Generator(uint32_t seed) : m_random(seed) {}

    Bytes Input()
    {
        Bytes input;
        if (Chance(5)) {  // plain noise
            input.resize(Range(0, 4096));
            for (auto& b : input)
                b = Byte();
            return input;
        }
        // Sequence number and timestamp start anywhere, so a run of up to 400 packets can cross
        // the 16-bit wrap by plain stepping: 65535 is followed by 0.
        uint16_t seq = static_cast<uint16_t>(Range(0, 65535));
        uint32_t ts = static_cast<uint32_t>(m_random());
        const int packets = static_cast<int>(Range(1, 400));
        for (int i = 0; i < packets; ++i) {
            Bytes packet = Packet(seq, ts);
            size_t length = packet.size();
            // The packet is still written whole. A short prefix makes the reader take the leftover
            // bytes as the next length, and a long one swallows the start of the next packet, so
            // the rest of the input is read out of step.
            if (Chance(3))
                length = Range(0, packet.size() + 8);  // the length prefix lies
            input.push_back(static_cast<uint8_t>(length >> 8));
            input.push_back(static_cast<uint8_t>(length));
            input.insert(input.end(), packet.begin(), packet.end());
            // Sequence and timestamp games: steps, repeats, jumps back and over the wrap.
            const int game = static_cast<int>(Range(0, 99));
            // 70% step by one, 8% leave a gap, 6% go back, 6% land in 55000 to 65535 near the
            // wrap, and the remaining 10% change nothing, so the next packet repeats the number
            // with other content. Going back also wraps: 2 minus 5 gives 65533.
            if (game < 70)
                ++seq;
            else if (game < 78)
                seq = static_cast<uint16_t>(seq + Range(2, 5));
            else if (game < 84)
                seq = static_cast<uint16_t>(seq - Range(1, 5));
            else if (game < 90)
                seq = static_cast<uint16_t>(Range(55000, 65535));
            // The timestamp stays put for about four packets in five, so runs of packets share
            // one. When it moves, one time in ten it jumps by a random amount.
            if (Chance(20))
                ts += static_cast<uint32_t>(Chance(10) ? m_random() : 3600);
        }
        return input;
    }

private:
    bool Chance(int percent) { return Range(0, 99) < static_cast<size_t>(percent); }
    // Both ends are included, and low must not exceed high.
    size_t Range(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(m_random); }
    uint8_t Byte() { return static_cast<uint8_t>(m_random()); }

    // Most kinds push only their header bytes in the switch and share the random tail below.
    // STAP-A builds its whole body and returns early. Kinds 8 and 9 add no header, so their
    // payload is pure noise, or empty when n is 0.
    Bytes Payload()
    {
        Bytes p;
        const int kind = static_cast<int>(Range(0, 9));
        const size_t n = Range(0, Chance(5) ? 3000 : 300);
        switch (kind) {
        case 0: case 1: {  // single NAL unit of any type
            // The low five bits carry the type and 0x60 keeps the two importance bits; the top bit
            // stays clear.
            p.push_back(static_cast<uint8_t>(Range(0, 31) | (Byte() & 0x60)));
            break;
        }
        case 2: case 3: case 4: {  // FU-A with start/end bits at random
            p.push_back(static_cast<uint8_t>(28 | (Byte() & 0x60)));
            // 0xC0 keeps the start and end bits, so a fragment may carry both, one or neither,
            // whatever came before it.
            p.push_back(static_cast<uint8_t>((Byte() & 0xC0) | Range(0, 31)));
            break;
        }
        case 5: case 6: {  // STAP-A with sizes that may lie
            p.push_back(24);
            const int units = static_cast<int>(Range(0, 5));
            for (int u = 0; u < units; ++u) {
                const size_t size = Range(0, 200);
                // The claimed size goes into the prefix while the real size sets the bytes
                // written. The type byte counts as the first of them, hence the loop from 1; a
                // size of 0 still writes that byte.
                const size_t claimed = Chance(20) ? Range(0, 65535) : size;
                p.push_back(static_cast<uint8_t>(claimed >> 8));
                p.push_back(static_cast<uint8_t>(claimed));
                p.push_back(static_cast<uint8_t>(Range(0, 31)));
                for (size_t i = 1; i < size; ++i)
                    p.push_back(Byte());
            }
            return p;
        }
        case 7: {  // an SPS-like unit with random fields
            p.push_back(0x67);
            p.push_back(Chance(50) ? 100 : 66);
            break;
        }
        default:
            break;
        }
        for (size_t i = 0; i < n; ++i)
            p.push_back(Byte());
        return p;
    }

    Bytes Packet(uint16_t seq, uint32_t ts)
    {
        Bytes packet;
        const int cc = Chance(10) ? static_cast<int>(Range(0, 15)) : 0;
        const bool extension = Chance(10);
        // Version 2 in the top bits, the extension flag, then the CSRC count in the low four bits:
        // an extension with 3 sources gives 0x93.
        packet.push_back(static_cast<uint8_t>(0x80 | (extension ? 0x10 : 0) | cc));
        packet.push_back(static_cast<uint8_t>((Chance(40) ? 0x80 : 0) | (Chance(90) ? 96 : Range(0, 127))));
        packet.push_back(static_cast<uint8_t>(seq >> 8));
        packet.push_back(static_cast<uint8_t>(seq));
        for (int shift = 24; shift >= 0; shift -= 8)
            packet.push_back(static_cast<uint8_t>(ts >> shift));
        // The SSRC is the same in every packet, so they all appear to come from one source.
        for (int i = 0; i < 4; ++i)
            packet.push_back(0x5A);
        for (int i = 0; i < cc * 4; ++i)
            packet.push_back(Byte());
        if (extension) {
            // The count is in 32-bit words and at most four are written: a claim of 1000 is
            // followed by 16 bytes, so the header then points past the data it really has.
            const size_t words = Chance(20) ? Range(0, 65535) : Range(0, 3);
            packet.push_back(0xBE);
            packet.push_back(0xDE);
            packet.push_back(static_cast<uint8_t>(words >> 8));
            packet.push_back(static_cast<uint8_t>(words));
            for (size_t i = 0; i < (words < 4 ? words : 4) * 4; ++i)
                packet.push_back(Byte());
        }
        const Bytes payload = Payload();
        packet.insert(packet.end(), payload.begin(), payload.end());
        return packet;
    }

    std::mt19937 m_random;
};

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1500;
    const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 20261214u;
    Generator generator(seed);
    for (long i = 0; i < count; ++i) {
        const Bytes input = generator.Input();
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("rtp_reassembly_replay: %ld inputs, seed %u, no fault\n", count, seed);
    return 0;
}
