// Fuzz replay of every parser of outside input that has no fuzz target of its own: the
// Korvanet and Dravonet message readers, the Tevoric line reader and its field codec, the
// Lirapex block reader, the RTSP/SDP reader of the IP-camera SDK, and the loaders of data.xml,
// alarmlink.xml, the monitor scheme, the backup plan and periods, the user files and the
// language files.
//
// Each test makes well-formed seeds on the spot, then feeds a bounded number of damaged copies
// from a fixed random seed (bytes flipped, cut, repeated, spliced; for text, attribute values
// and lines replaced by hostile ones). A parser passes when it neither crashes nor hangs, and in
// the sanitizer build when it leaves no report: no bad access, no undefined behaviour, no leak,
// no allocation beyond its bounds.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "core/formats/backup/CXmlBackUpManager.h"
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"
#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/formats/users/CUserListXml.h"
#include "core/lang/CIniReader.h"
#include "core/store/XMLDeviceInfo.h"
#include "platform/dravonet/wire/DravonetWire.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "platform/lirapex/lirapex.h"
#include "platform/murksdk/RtspAuth.h"
#include "platform/murksdk/RtspMessage.h"
#include "platform/murksdk/SdpInfo.h"
#include "platform/tevoric/wire/TevoricWire.h"
#include "tools/devsim/dravonet/DravonetPackets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by iterator, so embedded zero bytes survive and no terminator is added; the interleaved
// RTSP frames below depend on both.
Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Damages seeds. Every choice comes from one generator with a fixed seed, so a failure repeats.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}

    // Both ends are included and low must not exceed high. Callers therefore check for an empty
    // container before passing size() - 1, which would wrap to the largest size_t. How the
    // distribution uses the generator differs between standard libraries, so a failure repeats
    // with the same library, not necessarily with another one.
    size_t Range(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(m_random); }
    // A draw from 0 to 99 is compared with percent: 50 accepts 0 to 49, 0 never succeeds and 100
    // always does.
    bool Chance(int percent) { return Range(0, 99) < static_cast<size_t>(percent); }
    uint8_t Byte() { return static_cast<uint8_t>(m_random()); }

    // A damaged copy of one of the seeds; text mutations when `text`.
    Bytes Mutate(const std::vector<Bytes>& seeds, bool text)
    {
        // Works on a copy, so the seeds stay intact for later rounds. The list must not be empty,
        // which Replay asserts first.
        Bytes input = seeds[Range(0, seeds.size() - 1)];
        // The steps pile up on the same copy, and an early one may leave it empty, so each
        // mutation has to cope with empty input. In text mode about half the steps still damage
        // raw bytes.
        const size_t steps = Range(1, 6);
        for (size_t i = 0; i < steps; ++i) {
            if (text && Chance(50))
                MutateText(input);
            else
                MutateBytes(input, seeds);
        }
        return input;
    }

private:
    void MutateBytes(Bytes& input, const std::vector<Bytes>& seeds)
    {
        // Seven equally likely outcomes; 6 has no label of its own and lands in default.
        switch (Range(0, 6)) {
        case 0:  // flip bytes
            // The mask runs from 1 to 255 and is never 0, so each hit really changes its byte,
            // though a second hit on the same position can undo the first.
            for (size_t n = Range(1, 8); n > 0 && !input.empty(); --n)
                input[Range(0, input.size() - 1)] ^= static_cast<uint8_t>(1 + Range(0, 254));
            break;
        case 1:  // cut short
            // The new length is 0 to size - 1: strictly shorter, and possibly empty.
            if (!input.empty())
                input.resize(Range(0, input.size() - 1));
            break;
        case 2: {  // drop a range
            if (input.empty())
                break;
            const size_t at = Range(0, input.size() - 1);
            // Capped by what remains after at, so the range ends inside the input: with 10 bytes
            // and at = 7, n is 1 to 3.
            const size_t n = Range(1, std::min<size_t>(64, input.size() - at));
            input.erase(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
            break;
        }
        case 3: {  // repeat a range
            // Longer inputs are left alone, and one repeat adds at most 512 bytes, so stacked
            // steps can't make the input grow without limit.
            if (input.empty() || input.size() > 32768)
                break;
            const size_t at = Range(0, input.size() - 1);
            const size_t n = Range(1, std::min<size_t>(512, input.size() - at));
            // The range is copied out first because a vector must not insert from iterators into
            // itself: the insertion may move or reallocate the elements being read.
            const Bytes piece(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
            // The position may equal size(), which appends the piece.
            input.insert(input.begin() + static_cast<long>(Range(0, input.size())), piece.begin(), piece.end());
            break;
        }
        case 4: {  // random bytes in
            Bytes noise(Range(1, 32));
            for (auto& b : noise)
                b = Byte();
            input.insert(input.begin() + static_cast<long>(Range(0, input.size())), noise.begin(), noise.end());
            break;
        }
        case 5: {  // splice another seed's tail on
            const Bytes& other = seeds[Range(0, seeds.size() - 1)];
            // Keeps a random prefix, from nothing up to the whole input. The tail comes from the
            // untouched seed list, so the insertion below never reads from the vector it changes.
            input.resize(input.empty() ? 0 : Range(0, input.size()));
            // A non-empty seed gives at least its last byte; an empty one gives an empty range. It
            // may be the same seed the input started from.
            const size_t from = other.empty() ? 0 : Range(0, other.size() - 1);
            input.insert(input.end(), other.begin() + static_cast<long>(from), other.end());
            break;
        }
        default:  // extreme values over a 32-bit field
            if (input.size() >= 4) {
                // Values around the edges of integer types: zero and one, the largest signed
                // 32-bit value and the bit pattern just above it, all ones (-1 when read as
                // signed), and the 16-bit maximum with its successor.
                static const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
                const uint32_t v = extremes[Range(0, std::size(extremes) - 1)];
                // The offset stops at size - 4, so the four bytes always fit; 4 bytes of input
                // leave offset 0 alone. memcpy is needed because the offset can be unaligned. The
                // value goes in with the host's byte order.
                std::memcpy(input.data() + Range(0, input.size() - 4), &v, 4);
            }
            break;
        }
    }

    void MutateText(Bytes& input)
    {
        // Values that number and text readers tend to mishandle: empty, signed, just past a type's
        // range (4294967296 becomes 0 when cut to 32 bits), trailing or leading junk, printf
        // directives, a path that climbs out of its directory, a broken UTF-8 pair, entities and
        // control characters.
        static const char* const hostile[] = {
            "", "-1", "0", "65536", "2147483647", "-2147483648", "4294967296", "99999999999999999999999",
            "abc", " 12abc", "1e9", "0x10", "%s%n%s", "../../../etc/passwd", "\xC3\x28", "&amp;&lt;",
            "\x01\x02", "-0", "+5", "nan"};
        // The string edits work on this copy, which replaces the input after the switch. Zero
        // bytes pass through in both directions.
        std::string text(input.begin(), input.end());
        // Cases 0 and 1 share one body, so replacing a value is twice as likely as each of the
        // other text mutations.
        switch (Range(0, 4)) {
        case 0:
        case 1: {  // replace a quoted value (an attribute) or what follows '=' (an entry)
            // Collects each '=' position first, so that one can be picked evenly. An '=' inside a
            // value counts too.
            std::vector<size_t> marks;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '=')
                    marks.push_back(i);
            }
            if (marks.empty())
                break;
            const size_t eq = marks[Range(0, marks.size() - 1)];
            const bool quoted = eq + 1 < text.size() && text[eq + 1] == '"';
            // Quoted values start after the opening quote and end before the closing one, so
            // Port="5000" can become Port="-1" with its quotes intact. Unquoted ones run to the
            // newline and take a '\r' with them. If the closing mark is missing, the rest of the
            // text is replaced. When '=' is the last character, begin equals size(), which replace
            // accepts as an append.
            const size_t begin = eq + (quoted ? 2 : 1);
            size_t end = begin;
            while (end < text.size() && text[end] != (quoted ? '"' : '\n'))
                ++end;
            // One time in ten the value becomes a run of 256 to 6000 letters instead of an entry
            // from the table.
            std::string value = Chance(10) ? std::string(Range(256, 6000), 'A') : hostile[Range(0, std::size(hostile) - 1)];
            text.replace(begin, end - begin, value);
            break;
        }
        case 2: {  // drop an attribute or an entry
            // Takes the first '=' at or after a random position; starting past the last one finds
            // nothing and leaves the text as it was.
            const size_t eq = text.find('=', Range(0, text.size()));
            if (eq == std::string::npos)
                break;
            // Cuts from the space before the name up to the next space after '=', which removes
            // one attribute cleanly if its value has no space. With DevName="Gate &amp; Yard" it
            // removes just DevName="Gate and leaves an unbalanced quote behind.
            const size_t begin = text.rfind(' ', eq);
            const size_t close = text.find(' ', eq);
            if (begin != std::string::npos && close != std::string::npos && close > begin)
                text.erase(begin, close - begin);
            break;
        }
        case 3: {  // repeat an element or a line
            // Copies a single tag, from '<' to the next '>', without its content or closing tag,
            // and inserts it anywhere, even inside another tag. Text without '<' passes through
            // unchanged.
            const size_t begin = text.find('<', Range(0, text.size()));
            const size_t end = begin == std::string::npos ? std::string::npos : text.find('>', begin);
            if (end != std::string::npos && text.size() < 65536)
                text.insert(Range(0, text.size()), text.substr(begin, end - begin + 1));
            break;
        }
        default: {  // nest deeply
            if (text.size() < 65536) {
                std::string deep;
                // Up to 300 opening tags of 9 characters each, about 2700 bytes, and none is
                // closed. Recursive readers have to go that deep and then meet the missing end
                // tags.
                const size_t depth = Range(1, 300);
                for (size_t i = 0; i < depth; ++i)
                    deep += "<a b=\"1\">";
                text.insert(Range(0, text.size()), deep);
            }
            break;
        }
        }
        input.assign(text.begin(), text.end());
    }

    std::mt19937 m_random;
};

// Runs `feed` over the seeds, then over `count` damaged copies of them.
void Replay(const std::vector<Bytes>& seeds, int count, bool text, uint32_t seed,
            const std::function<void(const Bytes&)>& feed)
{
    // Mutate would index an empty list with a wrapped bound, so the replay stops here instead.
    ASSERT_FALSE(seeds.empty());
    // The undamaged seeds go first, so a reader that fails on well-formed input shows up before
    // any mutation.
    for (const Bytes& s : seeds)
        feed(s);
    // Each replay starts its own generator, so a test's inputs don't depend on which tests ran
    // before. Input i depends on the draws made for the earlier ones: to reproduce it, run from
    // the start with the same seeds.
    Mutator mutator(seed);
    // A failed ASSERT inside feed returns from feed alone, so the loop carries on with the next
    // damaged copy.
    for (int i = 0; i < count; ++i)
        feed(mutator.Mutate(seeds, text));
}

// A connected socket pair whose far end already holds `bytes` and is closed for writing, so a
// reader sees exactly these bytes and then the end of the stream.
class FedSocket {
public:
    explicit FedSocket(const Bytes& bytes)
    {
        // If the pair can't be made, both members stay -1 and no thread starts; Fd() then returns
        // -1 and the destructor has nothing to do.
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        m_read = fds[0];
        // Both descriptors are stored before the thread starts, because it reads m_write through
        // this. The thread has its own copy of the bytes, so the caller's buffer need not outlive
        // the constructor.
        m_write = fds[1];
        // Written from a thread: a long input must not block on the socket buffer.
        m_writer = std::thread([this, bytes] {
            size_t done = 0;
            while (done < bytes.size()) {
                // MSG_NOSIGNAL turns a closed far end into an error return; otherwise SIGPIPE
                // would kill the whole test program. A short send moves done forward and the loop
                // sends the rest.
                const ssize_t n = ::send(m_write, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            ::shutdown(m_write, SHUT_WR);
        });
    }
    ~FedSocket()
    {
        // The order matters: shut down, join, then close. Without the shutdown, a writer blocked
        // on a full buffer would never return and the join would hang.
        if (m_read >= 0)
            ::shutdown(m_read, SHUT_RDWR);  // a reader that stopped early releases the writer
        // Destroying a thread that is still joinable ends the program, so this has to happen on
        // each path.
        if (m_writer.joinable())
            m_writer.join();
        // Closed after the join, because a descriptor closed earlier could be reused by another
        // open while the writer still sends to it.
        if (m_read >= 0)
            ::close(m_read);
        if (m_write >= 0)
            ::close(m_write);
    }
    // The descriptor still belongs to this object; readers must neither close it nor use it after
    // the FedSocket is gone.
    int Fd() const { return m_read; }

private:
    int m_read = -1;
    int m_write = -1;
    std::thread m_writer;
};

// The bytes a sender writes, caught from the far end of a socket pair.
Bytes Captured(const std::function<void(int fd)>& write)
{
    // The sender finishes before anything is read, on the same thread, so its total output must
    // fit into the socket buffer or it blocks for good. Use it for small seeds; FedSocket handles
    // long data with its own thread.
    int fds[2] = {-1, -1};
    // Failure gives an empty seed, which the mutations accept.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return {};
    write(fds[0]);
    ::shutdown(fds[0], SHUT_WR);
    // With the sending side shut down, recv returns 0 after the last byte and the loop below ends
    // instead of waiting for more.
    Bytes out;
    uint8_t chunk[4096];
    ssize_t n = 0;
    while ((n = ::recv(fds[1], chunk, sizeof chunk, 0)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    ::close(fds[0]);
    ::close(fds[1]);
    return out;
}

// One stream with three messages in a row and one with a single message without payload, so damage
// to a length also shifts where the reader looks for the next header.
TEST(ParserFuzzReplay, KorvanetMessageReader)
{
    std::vector<Bytes> seeds;
    seeds.push_back(Captured([](int fd) {
        // Lengths are given explicitly because the payloads contain zero bytes. Here 12 is 5 + 1 +
        // 5 characters plus the literal's terminator.
        korvanet::wire::SendMessage(fd, korvanet::wire::kLogin, 0, 1, "admin\0admin", 12);
        korvanet::wire::SendMessage(fd, korvanet::wire::kAlarmNotice, 0, 0, "\x01\x00\x00\x00\x02\x00\x00\x00", 8);
        const int32_t dataType = 1;
        // The payload comes in two parts, 4 + 11 bytes. The literal is split before "abc" because
        // a, b and c are hex digits and would otherwise be read as part of the \x00 escape.
        korvanet::wire::SendMessage(fd, korvanet::wire::kMediaFrame, 0, 0, &dataType, 4, "\x00\x00\x01\xFC\x03\x00\x00\x00"
                                    "abc",
                                    11);
    }));
    seeds.push_back(Captured([](int fd) { korvanet::wire::SendMessage(fd, korvanet::wire::kLogout, 0, 7, nullptr, 0); }));
    Replay(seeds, 400, false, 1601, [](const Bytes& input) {
        FedSocket socket(input);
        korvanet::wire::FrameHeader header{};
        std::vector<uint8_t> payload;
        // At most 64 messages are taken from an input; what is left unread is dropped when the
        // FedSocket goes. header and payload are reused, so the size check also catches a payload
        // left over from the message before.
        for (int i = 0; i < 64 && korvanet::wire::RecvMessage(socket.Fd(), header, payload); ++i)
            ASSERT_EQ(payload.size(), header.length);
    });
}

// Same scheme as the Korvanet test: three messages in one stream, the second with its payload in
// two parts and the last with none.
TEST(ParserFuzzReplay, DravonetMessageReader)
{
    std::vector<Bytes> seeds;
    seeds.push_back(Captured([](int fd) {
        // Here 10 includes the literal's terminator (4 + 1 + 4 + 1), while "block" below is sent
        // as 5 bytes without one.
        dravonet::wire::SendMessage(fd, 1, 0, 1, "user\0pass", 10);
        dravonet::wire::SendMessage(fd, 2, 3, 2, "\x10\x00\x00\x00", 4, "block", 5);
        dravonet::wire::SendMessage(fd, 3, 0, 0, nullptr, 0);
    }));
    Replay(seeds, 400, false, 1602, [](const Bytes& input) {
        FedSocket socket(input);
        dravonet::wire::MessageHeader header{};
        std::vector<uint8_t> payload;
        for (int i = 0; i < 64 && dravonet::wire::RecvMessage(socket.Fd(), header, payload); ++i)
            ASSERT_EQ(payload.size(), header.length);
    });
}

TEST(ParserFuzzReplay, TevoricLineReaderAndFields)
{
    const std::string nonce(32, 'a');
    std::vector<Bytes> seeds = {
        FromText("TEVORIC1 " + nonce + "\nLOGIN 0\nQUERY 0 127.0.0.5 37777 " + tevoric::Encode("ad min") + " " +
                 tevoric::Encode("p%ss w\xC3\xB6rd") + " 1\n"),
        FromText("TEVORIC1 " + nonce + "\r\nLOGIN 1\r\nQUERY 1\r\n"),
        FromText(std::string(tevoric::kMaxLine + 5, 'x') + "\n"),
    };
    Replay(seeds, 600, true, 1603, [](const Bytes& input) {
        FedSocket socket(input);
        tevoric::CLineReader reader(socket.Fd());
        std::string line;
        for (int i = 0; i < 64 && reader.ReadLine(line); ++i) {
            // The bound is strict: a line handed out must be shorter than kMaxLine, whatever the
            // input held.
            ASSERT_LT(line.size(), tevoric::kMaxLine);
            for (std::string_view field : tevoric::SplitFields(line)) {
                const auto decoded = tevoric::Decode(field);
                // Decode may refuse a damaged field, which is a valid outcome. If it accepts one,
                // the result must not be longer than the encoded form.
                if (decoded) {
                    ASSERT_LE(decoded->size(), field.size());
                }
            }
        }
    });
}

TEST(ParserFuzzReplay, LirapexBlockReader)
{
    Bytes run;
    const Bytes picture(900, 0x42);
    const Bytes sound(320, 0x55);
    uint32_t sequence = 0;
    // Six pictures shrinking from 900 to 650 bytes, with key frames at 0 and 3 and sound after 1,
    // 3 and 5. Both kinds share one counter, so the nine frames carry sequence numbers 0 to 8.
    for (int i = 0; i < 6; ++i) {
        devsim::DravonetVideoFrame frame;
        frame.key = i % 3 == 0;
        frame.when = 1700000000 + i;
        devsim::AppendDravonetVideo(run, frame, picture.data(), static_cast<uint32_t>(picture.size() - static_cast<size_t>(i) * 50),
                                    sequence++);
        if (i % 2 == 1)
            devsim::AppendDravonetAudio(run, frame.when, sound.data(), static_cast<uint32_t>(sound.size()), sequence++);
    }
    std::vector<Bytes> seeds;
    // The same run is cut at three sizes. 512 is below even the smallest picture, so pictures have
    // to be put together from several blocks.
    for (uint32_t blockBytes : {512u, 1500u, 8192u}) {
        Bytes joined;
        // Block sizes travel in front of each block, so the replay cuts the input where the
        // device's blocks ended.
        for (const Bytes& block : devsim::CutDravonetBlocks(run, 0, blockBytes)) {
            // The size goes in front as two bytes, low byte first: a 1500-byte block (0x05DC) is
            // stored as DC 05. The feed below reads it back in the same order.
            const auto size = static_cast<uint16_t>(block.size());
            joined.push_back(static_cast<uint8_t>(size));
            joined.push_back(static_cast<uint8_t>(size >> 8));
            joined.insert(joined.end(), block.begin(), block.end());
        }
        seeds.push_back(joined);
    }
    Replay(seeds, 400, false, 1604, [](const Bytes& input) {
        // A new reader for each input, so nothing left half assembled carries over from the input
        // before.
        LIRAPEX_HANDLE reader = Lirapex_Create(0, 0);
        ASSERT_NE(reader, nullptr);
        size_t at = 0;
        while (at + 2 <= input.size()) {
            // A damaged size is clamped to the bytes that remain: FF FF at the start of a 100-byte
            // input gives 98, not 65535. The loop condition guarantees the two size bytes, so the
            // subtraction can't wrap. A size of 0 still moves at by 2, so the loop always ends.
            const size_t size = std::min<size_t>(input[at] | (input[at + 1] << 8), input.size() - at - 2);
            at += 2;
            Lirapex_InputData(reader, input.data() + at, static_cast<int32_t>(size));
            at += size;
            // Drains the frames after each block and reads their payload before the next InputData
            // call.
            while (const READER_FRAME_INFO* frame = Lirapex_GetNextFrame(reader)) {
                ASSERT_GE(frame->length, 0);
                if (frame->length > 0) {
                    // Copied out: the record keeps the vendor's packed layout, where the pointer
                    // sits on a 4-byte boundary and may not be bound to a reference.
                    const uint8_t* payload = frame->payload;
                    ASSERT_NE(payload, nullptr);
                    // volatile keeps the compiler from dropping this read, which lets the
                    // sanitizer build report a length that reaches past the buffer.
                    volatile uint8_t last = payload[frame->length - 1];  // the whole payload is readable
                    (void)last;
                }
            }
        }
        Lirapex_Destroy(reader);
    });
}

TEST(ParserFuzzReplay, RtspAnswersAndSessionDescriptions)
{
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=x-channels:4\r\n"
        "a=x-alarm-inputs:2\r\na=x-alarm-outputs:1\r\nm=audio 0 RTP/AVP 8\r\na=control:track2\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n"
        "a=control:rtsp://127.0.0.1:554/ch1/main/track1\r\n";
    murk::RtspMessage describe;
    describe.isResponse = true;
    describe.status = 200;
    describe.reason = "OK";
    describe.SetHeader("CSeq", "2");
    describe.SetHeader("Content-Base", "rtsp://127.0.0.1:554/ch1/main/");
    describe.SetHeader("Content-Type", "application/sdp");
    describe.body = sdp;
    murk::RtspMessage challenge;
    challenge.isResponse = true;
    challenge.status = 401;
    challenge.reason = "Unauthorized";
    challenge.SetHeader("CSeq", "1");
    challenge.SetHeader("WWW-Authenticate", "Digest realm=\"cam\", nonce=\"abc123\", qop=\"auth\", opaque=\"x\"");
    // Appended directly to headers, next to the Digest entry, so the answer offers two challenges
    // for ChooseChallenge to pick from.
    challenge.headers.emplace_back("WWW-Authenticate", "Basic realm=\"cam\"");
    murk::RtspMessage setup;
    setup.isResponse = true;
    setup.status = 200;
    setup.reason = "OK";
    setup.SetHeader("CSeq", "3");
    setup.SetHeader("Transport", "RTP/AVP/TCP;unicast;interleaved=0-1");
    setup.SetHeader("Session", "12345678;timeout=60");
    // An interleaved RTSP frame: '$', a channel byte, a two-byte length with the high byte first
    // (00 0C is 12), then 12 bytes of data. The zeros are appended one by one and the data has an
    // explicit length, because a plain literal would end at its first zero.
    std::string interleaved = "$";
    interleaved += '\0';
    interleaved += '\0';
    interleaved += '\x0C';
    interleaved += std::string("\x80\x60\x00\x01\x00\x00\x00\x01\x5A\x5A\x5A\x5A", 12);
    // An answer to a challenge followed by one with a body, an answer followed by two binary
    // frames, and a bare description that mainly exercises the direct ParseSdp call.
    std::vector<Bytes> seeds = {
        FromText(challenge.Serialize() + describe.Serialize()),
        FromText(setup.Serialize() + interleaved + interleaved),
        FromText(sdp),
    };
    Replay(seeds, 600, true, 1605, [&](const Bytes& input) {
        // The same bytes as an SDP body, and as a connection's stream cut in two pieces.
        const murk::SdpInfo info = murk::ParseSdp(std::string(input.begin(), input.end()), "rtsp://127.0.0.1/");
        (void)info;
        murk::RtspStreamParser parser;
        // The cut falls wherever the middle happens to be, often inside a header or a body, so the
        // parser has to keep a partial message between the two Append calls.
        const size_t half = input.size() / 2;
        parser.Append(input.data(), half);
        bool appendedRest = false;
        // The cap ends the loop even if the parser kept returning results without using up its
        // input.
        for (int i = 0; i < 256; ++i) {
            murk::RtspMessage message;
            murk::InterleavedFrame frame;
            const auto result = parser.Next(message, frame);
            if (result == murk::RtspStreamParser::Result::kError)
                break;
            // The first request for more data brings in the second half; the next one means the
            // input is used up.
            if (result == murk::RtspStreamParser::Result::kNeedMore) {
                if (appendedRest)
                    break;
                parser.Append(input.data() + half, input.size() - half);
                appendedRest = true;
                continue;
            }
            if (result == murk::RtspStreamParser::Result::kMessage) {
                ASSERT_LE(message.body.size(), murk::RtspStreamParser::kMaxBodyBytes);
                murk::ParseSdp(message.body, message.Header("Content-Base"));
                murk::SplitParameters(message.Header("Transport"), ';');
                // Damaged challenges go on into the answer calculation, with fixed credentials.
                // The resulting header is thrown away: what matters is that computing it survives.
                if (auto chosen = murk::ChooseChallenge(message)) {
                    murk::AuthAnswer answer;
                    answer.SetChallenge(*chosen);
                    answer.Header("DESCRIBE", "rtsp://127.0.0.1/", "admin", "admin");
                }
            }
        }
    });
}

// The file loaders: each input is written to a file and loaded as the program loads it.
class FileFuzzReplay : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no loader runs without a
    // directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Inputs in a test normally reuse one name, and Truncate keeps a shorter input from ending in
    // the tail of a longer one before it.
    std::string Write(const Bytes& bytes, const char* name = "input.xml")
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        // ADD_FAILURE is used because ASSERT macros return without a value and can't be used in a
        // function that returns a string.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ADD_FAILURE() << "cannot write " << path.toStdString();
        // The QFile is closed when this function returns, so the bytes are flushed before a loader
        // opens the path.
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    // Builds a name without creating the file. Saved results use names other than input.xml, so
    // they don't replace the input.
    std::string Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }

    // Deletes the directory and its contents when the fixture goes; each test gets its own.
    QTemporaryDir m_dir;
};

TEST_F(FileFuzzReplay, DeviceList)
{
    const std::vector<Bytes> seeds = {FromText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<DeviceInfo>\n    <GlobalID ID=\"3\" />\n"
        "    <Device ID=\"1\" bIp=\"0\" MAC=\"\" DevName=\"Gate &amp; Yard\" Adress=\"127.0.0.20\" Port=\"5000\" "
        "UserName=\"admin\" PassWord=\"plain-1\" TotalChannel=\"16\" DigitChannel=\"0\" AlarmChannel=\"4\" DevFac=\"1\" "
        "DevType=\"1\" OrgID=\"0\" Site=\"north\" />\n"
        "    <Device ID=\"2\" bIp=\"2\" MAC=\"SN00042\" DevName=\"Lobby\" Adress=\"\" Port=\"37777\" UserName=\"viewer\" "
        "PassWord=\"\" TotalChannel=\"4\" DigitChannel=\"4\" AlarmChannel=\"0\" DevFac=\"2\" DevType=\"2\" OrgID=\"7\" />\n"
        "</DeviceInfo>\n")};
    Replay(seeds, 300, true, 1606, [&](const Bytes& input) {
        XMLDeviceInfo devices;
        if (devices.LoadFile(QString::fromStdString(Write(input))) != 0)
            return;
        int id = 0;
        devices.GetGlobalID(&id);
        DEVICE_INFO device{};
        // Goes on while the calls return 0, with a cap of 10000 so that an enumeration that never
        // ends can't hang the test.
        for (int r = devices.GetFirstDevice(&device), n = 0; r == 0 && n < 10000; r = devices.GetNextDevice(&device), ++n) {
            devices.IsNameExist(device.DevName);
        }
    });
}

TEST_F(FileFuzzReplay, AlarmLinks)
{
    // Includes a channel of 70000, which doesn't fit into 16 bits, a negative decoder channel, and
    // a second device without any child elements.
    const std::vector<Bytes> seeds = {FromText(
        "<AlarmLink><AlarmSet/>"
        "<AlarmDevice DevID=\"1\" Channel=\"2\" ChannelType=\"0\">"
        "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"5\" TimeAfter=\"20\" Emap=\"0\" Capture=\"1\" Sound=\"0\">"
        "<Policy DevID=\"4\" Channel=\"70000\" window=\"1\" stayTime=\"10\" Prepoint=\"0\" Decoder=\"0\" DecoderChanner=\"-1\"/>"
        "<Policy DevID=\"5\" Channel=\"1\" window=\"2\" stayTime=\"10\" Prepoint=\"3\" Decoder=\"1\" DecoderChanner=\"2\"/>"
        "</MotionDetecet>"
        "<VideoLost AlarmRecord=\"0\" TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"1\" Capture=\"0\" Sound=\"1\"/>"
        "</AlarmDevice>"
        "<AlarmDevice DevID=\"10\" Channel=\"0\" ChannelType=\"1\"/></AlarmLink>")};
    Replay(seeds, 300, true, 1607, [&](const Bytes& input) {
        CAlarmLinkConfig config;
        // -102 alone ends the round here; after any other result the configuration is copied and
        // saved, so partly filled ones are exercised as well.
        if (config.LoadFile(Write(input).c_str()) == -102)
            return;
        CAlarmLinkConfig copy;
        copy.CopyFrom(&config);
        copy.SaveFile(Path("alarmlink_out.xml").c_str());
    });
}

TEST_F(FileFuzzReplay, MonitorScheme)
{
    // The seed already holds awkward but well-formed data: windows out of order, a task with 70
    // windows, an end time (30) before its begin time (1200), and an entry without an end time.
    const std::vector<Bytes> seeds = {FromText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorScheme>\n<Tasks idCreator=\"7\">\n"
        "<Task id=\"3\" name=\"Lobby tour\" windows=\"4\">\n<Window wndNO=\"1\">\n"
        "<Channel id=\"12\" no=\"0\" subStream=\"1\" timeSpan=\"10\" presetPos=\"-1\"/>\n"
        "<Channel id=\"12\" no=\"1\" subStream=\"0\" timeSpan=\"15\" presetPos=\"2\"/>\n</Window>\n"
        "<Window wndNO=\"0\">\n<Channel id=\"99\" no=\"9\" subStream=\"0\" timeSpan=\"5\" presetPos=\"-1\"/>\n</Window>\n"
        "<Window wndNO=\"4\"/>\n</Task>\n"
        "<Task id=\"7\" name=\"Too wide\" windows=\"70\">\n<Window wndNO=\"1\">\n"
        "<Channel id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"5\" presetPos=\"-1\"/>\n</Window>\n</Task>\n</Tasks>\n"
        "<Projects>\n<Project name=\"Nights\">\n<ITask id=\"3\" beginTime=\"1200\" endTime=\"30\"/>\n"
        "<ITask id=\"7\" beginTime=\"60\"/>\n</Project>\n</Projects>\n</MonitorScheme>\n")};
    Replay(seeds, 300, true, 1608, [&](const Bytes& input) {
        XMLMonitorScheme scheme;
        if (scheme.LoadFile(Write(input).c_str()) != 0)
            return;
        scheme.SaveFile();
    });
}

TEST_F(FileFuzzReplay, BackupPlanAndPeriods)
{
    // One seed has the plan's layout and the other that of the periods. Both go through both
    // loaders, so each also meets a file meant for the other. 86400 is the number of seconds in a
    // day, the far edge of a period.
    const std::vector<Bytes> seeds = {
        FromText("<BackupManager><Maininfo Name=\"plan\" Cover=\"1\" PacketTime=\"30\" Linkpackettime=\"2\" "
                 "Reservetime=\"7\"><Disk Diskid=\"3\"/><Disk Diskid=\"4\"/></Maininfo>"
                 "<ChannelS><Channel DevID=\"1\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\"/>"
                 "<Channel DevID=\"2\" ChannelNo=\"3\" Name=\"x\"/></ChannelS></BackupManager>"),
        FromText("<BackupManager><Weeks><Week WeekNo=\"0\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"3600\"/>"
                 "<Period Status=\"2\" StartTime=\"7200\" EndTime=\"86400\"/></Week>"
                 "<Week WeekNo=\"6\"/></Weeks></BackupManager>"),
    };
    Replay(seeds, 300, true, 1609, [&](const Bytes& input) {
        const std::string path = Write(input);
        CXmlBackUpManager plan;
        if (plan.LoadFile(path.c_str()) != -102)
            plan.SaveFile();
        CXmlBackupPeriodTimeManager periods;
        periods.LoadFile(path.c_str());
    });
}

TEST_F(FileFuzzReplay, UserFiles)
{
    // The user ID 3000000000 fits an unsigned 32-bit number but not a signed one, whose maximum is
    // 2147483647.
    const std::vector<Bytes> seeds = {
        FromText("<?xml version=\"1.0\"?><Userinfo UserName=\"night &quot;shift&quot;\" PicturePath=\"/p.png\" "
                 "UserPhone=\"+41\" UserPassword=\"0AA6FFD20BF3C79B\" UserID=\"3000000000\" UserType=\"1\" UserPower=\"-1\">"
                 "<UserDevice DeviceName=\"Gate\" DeviceIP=\"127.0.0.5\" DevicePort=\"8000\" DeviceType=\"2\"/>"
                 "<UserDevice DeviceName=\"Hall\" DeviceIP=\"cam.local\" DevicePort=\"37777\" DeviceType=\"0\"/></Userinfo>"),
        FromText("<?xml version=\"1.0\"?><Userinfo><GlobalID ID=\"3\"/><User UserName=\"admin\" UserID=\"1\"/>"
                 "<User UserName=\"op\" UserID=\"2\"/></Userinfo>"),
    };
    Replay(seeds, 300, true, 1610, [&](const Bytes& input) {
        const std::string path = Write(input);
        CUserInfoXml info;
        if (info.LoadFile(path.c_str()) != -102)
            info.SaveFile(Path("userinfo_out.xml").c_str());
        // Reads the same damaged file as above, since the user info was saved under another name.
        CUserListXml list;
        if (list.LoadFile(path.c_str()) != -102) {
            USER_LIST_ITEM item{};
            // The body is empty because walking the list is itself the check; n stops a walk that
            // would never end.
            for (int r = list.GetFirstUser(&item), n = 0; r == 0 && n < 10000; r = list.GetNextUser(&item), ++n) {
            }
            list.SaveFile(Path("userlist_out.xml").c_str());
        }
    });
}

TEST_F(FileFuzzReplay, LanguageFiles)
{
    // Mixes both line endings and adds a value that contains '=', a non-ASCII letter, a line
    // without '=', an unclosed section and an empty key.
    const std::string body = "[Login]\r\nLogin.User name=User name\r\nLogin.Password=Passwort=x\r\n[Live]\n"
                             "Live.Open=Öffnen\nno entry here\n[Broken\n=empty key\n";
    // The little-endian UTF-16 mark, then each byte widened with a zero. The two UTF-8 bytes of
    // the non-ASCII letter become two separate characters. Text mutations insert single bytes
    // here, so they can also shift the pairing of the bytes that follow.
    Bytes utf16 = {0xFF, 0xFE};
    for (char c : body) {
        utf16.push_back(static_cast<uint8_t>(c));
        utf16.push_back(0);
    }
    Bytes utf8bom = {0xEF, 0xBB, 0xBF};
    utf8bom.insert(utf8bom.end(), body.begin(), body.end());
    // The last seed is a big-endian UTF-32 mark followed by a single '['.
    const std::vector<Bytes> seeds = {FromText(body), utf16, utf8bom, Bytes{0x00, 0x00, 0xFE, 0xFF, 0, 0, 0, '['}};
    Replay(seeds, 400, true, 1611, [&](const Bytes& input) {
        CIniReader reader(QString::fromStdString(Write(input, "Language.ini")));
        // Looks each stored key up again, which catches a GetValue that treats keys differently
        // from the way they were stored. A file without entries passes with nothing to compare.
        for (auto it = reader.Values().cbegin(); it != reader.Values().cend(); ++it)
            ASSERT_EQ(reader.GetValue(it.key()), it.value());
    });
}

}  // namespace
