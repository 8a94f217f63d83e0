/*
 * Serves one RTSP client over a single TCP connection. Run alternates between reading requests and
 * sending the frames that are due, so replies and pictures leave from the same thread and cannot
 * mix on the wire. Requests go through the parser to Handle, where SETUP chooses the stream and
 * creates the packetizer, PLAY starts the clock, and SendDueFrames then works out from that clock
 * what to send. A false result from Handle ends the connection. Close may be called from another
 * thread, while the session state belongs to Run's thread.
 */
#include "tools/devsim/rtsp/CRtspConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <sstream>

#include "media/AnnexB.h"

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPublic = "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER, SET_PARAMETER";
constexpr const char* kTrack = "trackID=1";

uint32_t RandomWord()
{
    // One generator per thread, so connections draw numbers without a lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

std::string PathOf(const std::string& uri)
{
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri;
    const size_t slash = uri.find('/', scheme + 3);
    return slash == std::string::npos ? std::string("/") : uri.substr(slash);
}

int ParseSmallInt(const std::string& text)
{
    // Nine digits at most always fit an int, so atoi cannot overflow. Signs are refused, which
    // leaves -1 free to mean failure.
    const std::string t = murk::Trim(text);
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(t.c_str());
}

}  // namespace

// The configuration is held by reference and must outlive the connection. The nonce is drawn once,
// so the challenge sent with a 401 and the later check of the client's answer use the same value.
CRtspConnection::CRtspConnection(int fd, const RtspServerConfig& config, std::shared_ptr<CRtspServer::Counters> counters)
    : m_config(config), m_counters(std::move(counters)), m_socket(fd), m_nonce(murk::RandomHex())
{
}

CRtspConnection::~CRtspConnection()
{
    // The thread uses this object, so it has to be told to end and then joined before the members
    // go away.
    Close();
    Join();
}

void CRtspConnection::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void CRtspConnection::Close()
{
    m_socket.ShutdownBoth();
}

void CRtspConnection::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CRtspConnection::Run()
{
    m_lastRequest = Clock::now();
    bool open = true;
    while (open) {
        // The wait ends when the next frame is due: at 25 fps, frame 50 is due 2,000,000
        // microseconds after the start. It is capped at one second so that the session timeout
        // below is still checked on a quiet connection.
        int waitMs = 1000;
        if (m_playing && m_loop && m_loop->fps > 0) {
            const auto due = m_playStart + std::chrono::microseconds(m_nextFrame * 1000000 / m_loop->fps);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            waitMs = left < 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1000));
        }
        if (m_socket.WaitReadable(waitMs))
            open = ReadRequests() != ReadResult::kEnd;
        if (open && m_playing && !SendDueFrames()) {
            // A client that sends TEARDOWN and closes while pictures are still coming to it
            // resets the connection, and the next send fails; its requests sent before the reset
            // are still waiting to be read, so they are answered before the connection ends.
            while (ReadRequests() == ReadResult::kRead) {
            }
            break;
        }
        // Time counts from the last complete request. Sending pictures or receiving RTCP does not
        // extend it, so a playing client must keep sending requests.
        if (Clock::now() - m_lastRequest > std::chrono::seconds(m_config.sessionTimeoutSeconds))
            break;
    }
    // The stop callback runs before m_finished is set, so whoever sees Finished() knows that
    // playback has already been reported as ended.
    StopPlaying();
    m_socket.ShutdownBoth();
    m_finished = true;
}

// Reads what has arrived and answers the requests in it. kEnd once the connection is to end
// (closed, broken, a malformed stream or a TEARDOWN).
CRtspConnection::ReadResult CRtspConnection::ReadRequests()
{
    uint8_t buffer[16 * 1024];
    const long n = m_socket.Receive(buffer, sizeof(buffer));
    if (n == 0 || n == -1)
        return ReadResult::kEnd;
    if (n < 0)
        return ReadResult::kNothing;
    // The bytes may end in the middle of a request. The parser keeps the rest for the next call,
    // and one read may also yield several requests, hence the loop.
    m_parser.Append(buffer, static_cast<size_t>(n));
    murk::RtspMessage request;
    murk::InterleavedFrame frame;  // RTCP from the client: read and dropped
    for (;;) {
        const auto result = m_parser.Next(request, frame);
        if (result == murk::RtspStreamParser::Result::kNeedMore)
            return ReadResult::kRead;
        if (result == murk::RtspStreamParser::Result::kError)
            return ReadResult::kEnd;
        // Interleaved frames match none of the three cases, so the loop just goes on to the next
        // item without touching m_lastRequest.
        if (result == murk::RtspStreamParser::Result::kMessage) {
            m_lastRequest = Clock::now();
            if (request.isResponse || !Handle(request))
                return ReadResult::kEnd;
        }
    }
}

bool CRtspConnection::Reply(const murk::RtspMessage& request, int status, const std::string& reason,
                            std::vector<std::pair<std::string, std::string>> headers, const std::string& body)
{
    murk::RtspMessage response;
    response.isResponse = true;
    response.status = status;
    response.reason = reason;
    // The client matches answers to requests by CSeq, so it is echoed as received. A failed send
    // returns false, which travels through Handle and ends the connection.
    response.SetHeader("CSeq", request.Header("CSeq"));
    response.SetHeader("Server", "devsim RTSP");
    for (auto& h : headers)
        response.headers.push_back(std::move(h));
    response.body = body;
    return m_socket.SendAll(response.Serialize());
}

bool CRtspConnection::Authorized(const murk::RtspMessage& request)
{
    // Without a password lookup the server is open and requests pass unchecked.
    if (!m_config.passwordOf)
        return true;
    murk::AuthPolicy policy;
    policy.allowBasic = m_config.offerBasic;
    policy.allowDigest = m_config.offerDigest;
    policy.realm = m_config.realm;
    policy.nonce = m_nonce;
    const std::string header = request.Header("Authorization");
    return !header.empty() && murk::CheckAuthorization(header, request.method, request.uri, policy, m_config.passwordOf, nullptr);
}

CRtspConnection::StreamTarget CRtspConnection::TargetOf(const std::string& uri) const
{
    // Maps a request URI to a stream: "/ch2/sub/trackID=1" loses its track suffix and becomes
    // channel 1 (0-based) with sub set. DESCRIBE and SETUP can thus share this parser, although
    // SETUP usually names the track. Whatever does not match returns with valid still false, which
    // ShapeOf turns into a 404.
    StreamTarget target;
    std::string path = PathOf(uri);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string trackSuffix = std::string("/") + kTrack;
    if (path.size() > trackSuffix.size() && path.compare(path.size() - trackSuffix.size(), trackSuffix.size(), trackSuffix) == 0)
        path.resize(path.size() - trackSuffix.size());
    if (path.rfind("/ch", 0) != 0)
        return target;
    // The search starts at 3, just past "/ch", so the number is what lies between there and the
    // next slash.
    const size_t slash = path.find('/', 3);
    if (slash == std::string::npos)
        return target;
    const int number = ParseSmallInt(path.substr(3, slash - 3));
    const std::string kind = path.substr(slash + 1);
    if (number < 1 || number > m_config.channels || (kind != "main" && kind != "sub"))
        return target;
    target.channel = number - 1;
    target.sub = kind == "sub";
    target.valid = true;
    return target;
}

bool CRtspConnection::ShapeOf(const StreamTarget& target, RtspStreamShape& shape,
                              std::shared_ptr<const RtspVideoLoop>& loop) const
{
    loop.reset();
    if (!target.valid)
        return false;
    // A configured shape answers without fetching pictures and leaves `loop` null; PLAY then has
    // to fetch the loop itself. Otherwise the shape is read from the loop, which must have frames.
    if (m_config.shape)
        return m_config.shape(target.channel, target.sub, shape);
    loop = m_config.loop ? m_config.loop(target.channel, target.sub) : nullptr;
    if (!loop || loop->frames.empty())
        return false;
    shape = RtspStreamShape{loop->width, loop->height, loop->fps};
    return true;
}

std::string CRtspConnection::Describe(const StreamTarget& target, const RtspStreamShape& shape,
                                      const RtspVideoLoop* loop) const
{
    std::string sps;
    std::string pps;
    // Parameter sets are looked for in the first frame alone, and the first of each kind wins.
    // With no loop the strings stay empty, and the fmtp line ends after packetization-mode.
    if (loop && !loop->frames.empty() && loop->frames.front().data) {
        const auto& bytes = *loop->frames.front().data;
        for (const NalUnit& unit : SplitAnnexB(VideoCodec::H264, std::span<const uint8_t>(bytes.data(), bytes.size()))) {
            const std::string nal(reinterpret_cast<const char*>(bytes.data() + unit.offset), unit.size);
            if (unit.type == nal::kH264Sps && sps.empty())
                sps = nal;
            else if (unit.type == nal::kH264Pps && pps.empty())
                pps = nal;
        }
    }
    // The origin names the address the camera was reached on: each camera may have its own.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // This text stays in place if the local address cannot be read.
    char origin[INET_ADDRSTRLEN] = "127.0.0.1";
    if (::getsockname(m_socket.Fd(), reinterpret_cast<sockaddr*>(&local), &length) == 0)
        ::inet_ntop(AF_INET, &local.sin_addr, origin, sizeof origin);
    std::ostringstream sdp;
    sdp << "v=0\r\n"
        << "o=- " << (RandomWord() & 0x7FFFFFFF) << " 1 IN IP4 " << origin << "\r\n"
        << "s=devsim IP camera channel " << target.channel + 1 << (target.sub ? " sub" : " main") << "\r\n"
        << "c=IN IP4 0.0.0.0\r\n"
        << "t=0 0\r\n"
        << "a=control:*\r\n"
        << "a=range:npt=0-\r\n"
        << "a=x-channels:" << m_config.channels << "\r\n";
    if (m_config.alarmInputs >= 0)
        sdp << "a=x-alarm-inputs:" << m_config.alarmInputs << "\r\n";
    if (m_config.alarmOutputs >= 0)
        sdp << "a=x-alarm-outputs:" << m_config.alarmOutputs << "\r\n";
    sdp << "m=video 0 RTP/AVP " << int{CH264RtpPacketizer::kPayloadType} << "\r\n"
        << "a=rtpmap:" << int{CH264RtpPacketizer::kPayloadType} << " H264/90000\r\n"
        << "a=fmtp:" << int{CH264RtpPacketizer::kPayloadType} << " packetization-mode=1";
    // The three bytes after the NAL header are profile, constraint flags and level: an SPS
    // starting 67 64 00 1F gives "64001F". Six digits and the terminator fit the 8-byte buffer,
    // and the size check covers the bytes read.
    if (sps.size() >= 4 && !pps.empty()) {
        char profile[8];
        std::snprintf(profile, sizeof(profile), "%02X%02X%02X", static_cast<uint8_t>(sps[1]),
                      static_cast<uint8_t>(sps[2]), static_cast<uint8_t>(sps[3]));
        sdp << ";profile-level-id=" << profile << ";sprop-parameter-sets=" << murk::Base64Encode(sps) << ","
            << murk::Base64Encode(pps);
    }
    sdp << "\r\n"
        << "a=framerate:" << shape.fps << "\r\n"
        << "a=x-dimensions:" << shape.width << "," << shape.height << "\r\n"
        << "a=control:" << kTrack << "\r\n";
    return sdp.str();
}

bool CRtspConnection::Handle(murk::RtspMessage& request)
{
    const std::string& method = request.method;
    if (method == "OPTIONS")
        return Reply(request, 200, "OK", {{"Public", kPublic}});

    // OPTIONS is answered above without credentials; the methods below need them. A client's first
    // request without an Authorization header counts as a failure too, even when it is just asking
    // for the challenge.
    if (!Authorized(request)) {
        ++m_counters->authFailures;
        murk::AuthPolicy policy;
        policy.allowBasic = m_config.offerBasic;
        policy.allowDigest = m_config.offerDigest;
        policy.realm = m_config.realm;
        policy.nonce = m_nonce;
        std::vector<std::pair<std::string, std::string>> headers;
        for (const std::string& challenge : murk::Challenges(policy))
            headers.emplace_back("WWW-Authenticate", challenge);
        return Reply(request, 401, "Unauthorized", headers);
    }

    if (method == "DESCRIBE") {
        const StreamTarget target = TargetOf(request.uri);
        RtspStreamShape shape;
        std::shared_ptr<const RtspVideoLoop> loop;
        if (!ShapeOf(target, shape, loop))
            return Reply(request, 404, "Not Found");
        // The SDP names its track relatively, so the base must end in a slash: "/ch1/main/" plus
        // "trackID=1" then gives the URI that TargetOf understands.
        std::string base = request.uri;
        if (base.empty() || base.back() != '/')
            base += '/';
        return Reply(request, 200, "OK", {{"Content-Base", base}, {"Content-Type", "application/sdp"}},
                     Describe(target, shape, loop.get()));
    }
    if (method == "SETUP") {
        const StreamTarget target = TargetOf(request.uri);
        RtspStreamShape shape;
        std::shared_ptr<const RtspVideoLoop> loop;
        if (!ShapeOf(target, shape, loop))
            return Reply(request, 404, "Not Found");
        const std::string transport = request.Header("Transport");
        // Pictures travel inside this TCP connection, so a client asking for UDP gets 461 and the
        // current session is left as it was.
        if (transport.find("RTP/AVP/TCP") == std::string::npos || transport.find("interleaved") == std::string::npos)
            return Reply(request, 461, "Unsupported Transport");
        // Must come before m_target changes, because the stop callback reports the stream that was
        // playing. A repeated SETUP keeps the session id but gets a new packetizer, with its own
        // SSRC and starting sequence number.
        StopPlaying();
        m_target = target;
        m_loop = std::move(loop);
        if (m_sessionId.empty())
            m_sessionId = murk::RandomHex(8);
        m_packetizer = std::make_unique<CH264RtpPacketizer>(RandomWord(), static_cast<uint16_t>(RandomWord()),
                                                            m_config.maxRtpPayload);
        char ssrc[16];
        std::snprintf(ssrc, sizeof(ssrc), "%08X", m_packetizer->Ssrc());
        // Channels 0-1 are offered whatever the client proposed; SendDueFrames writes channel 0 in
        // front of its packets.
        return Reply(request, 200, "OK",
                     {{"Transport", std::string("RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=") + ssrc},
                      {"Session", m_sessionId + ";timeout=" + std::to_string(m_config.sessionTimeoutSeconds)}});
    }
    if (method == "PLAY") {
        // PLAY needs an earlier SETUP on this same connection and the session id that it handed
        // out.
        if (m_sessionId.empty() || request.Header("Session") != m_sessionId || !m_packetizer)
            return Reply(request, 454, "Session Not Found");
        m_timestampBase = RandomWord();
        // The sequence number is read before any frame is cut, so it names the next packet to be
        // sent.
        const std::string info = "url=" + request.uri + (request.uri.empty() || request.uri.back() == '/' ? "" : "/") + kTrack +
                                 ";seq=" + std::to_string(m_packetizer->NextSequence()) + ";rtptime=" + std::to_string(m_timestampBase);
        if (!Reply(request, 200, "OK", {{"Session", m_sessionId}, {"Range", "npt=0.000-"}, {"RTP-Info", info}}))
            return false;
        if (!m_loop) {
            // Described from its shape: the pictures are taken now that the answer is out.
            m_loop = m_config.loop ? m_config.loop(m_target.channel, m_target.sub) : nullptr;
            // The 200 is already out, so the failure can no longer be reported as a status.
            if (!m_loop || m_loop->frames.empty())
                return false;  // nothing to play: the connection ends
        }
        // A PLAY during playback is answered, but it does not restart the clock, count as another
        // play or repeat the callback.
        if (!m_playing) {
            m_playing = true;
            m_playStart = Clock::now();
            m_nextFrame = 0;
            ++m_counters->plays;
            if (m_config.onPlay)
                m_config.onPlay(m_target.channel, m_target.sub, true);
        }
        return true;
    }
    if (method == "GET_PARAMETER") {
        // The session was already kept alive when ReadRequests noted the time; this just counts
        // the request and answers it.
        ++m_counters->keepAlives;
        std::vector<std::pair<std::string, std::string>> headers;
        if (!m_sessionId.empty())
            headers.emplace_back("Session", m_sessionId);
        return Reply(request, 200, "OK", headers);
    }
    if (method == "SET_PARAMETER") {
        // Counts requests that are refused below as well. The body holds one "name: value" pair
        // per line, such as "ptz-channel: 1"; blank lines are skipped, and a repeated name
        // overwrites the earlier value.
        ++m_counters->ptzRequests;
        RtspPtzRequest ptz;
        std::istringstream lines(request.body);
        std::string line;
        bool malformed = false;
        while (std::getline(lines, line)) {
            line = murk::Trim(line);
            if (line.empty())
                continue;
            const size_t colon = line.find(':');
            if (colon == std::string::npos) {
                malformed = true;
                break;
            }
            const std::string name = murk::Trim(line.substr(0, colon));
            const std::string value = murk::Trim(line.substr(colon + 1));
            if (name == "ptz-kind") {
                ptz.kind = value;
                continue;
            }
            // Apart from ptz-kind, values are plain numbers of up to nine digits; a sign or an
            // empty value makes the whole request malformed.
            const int number = ParseSmallInt(value);
            if (number < 0) {
                malformed = true;
                break;
            }
            if (name == "ptz-channel") ptz.channel = number;
            else if (name == "ptz-command") ptz.command = number;
            else if (name == "ptz-stop") ptz.stop = number;
            else if (name == "ptz-speed") ptz.speed = number;
            else if (name == "ptz-preset") ptz.preset = number;
            else if (name == "ptz-cruise") ptz.cruise = number;
            else if (name == "ptz-point") ptz.point = number;
            else if (name == "ptz-value") ptz.value = number;
            else malformed = true;
        }
        const bool known = ptz.kind == "speed" || ptz.kind == "track" || ptz.kind == "preset" || ptz.kind == "cruise";
        // The channel is 1-based here, unlike StreamTarget's, and goes to the callback unchanged.
        // Nothing reaches the callback unless the whole body was understood.
        if (malformed || !known || ptz.channel < 1 || ptz.channel > m_config.channels || !m_config.onPtz)
            return Reply(request, 451, "Parameter Not Understood");
        if (!m_config.onPtz(ptz))
            return Reply(request, 451, "Parameter Not Understood");
        return Reply(request, 200, "OK");
    }
    if (method == "TEARDOWN") {
        ++m_counters->teardowns;
        StopPlaying();
        // The result of the send does not matter, since the connection ends either way.
        Reply(request, 200, "OK");
        return false;
    }
    return Reply(request, 501, "Not Implemented");
}

bool CRtspConnection::SendDueFrames()
{
    if (!m_loop || m_loop->frames.empty() || !m_packetizer)
        return true;
    const int fps = m_loop->fps > 0 ? m_loop->fps : 25;
    const int64_t elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_playStart).count();
    // The count comes from the time since PLAY rather than from the previous send, so delays do
    // not add up. At 25 fps and 100 ms, 100000 * 25 / 1000000 + 1 gives 3: frames 0, 1 and 2, due
    // at 0, 40 and 80 ms.
    const int64_t due = elapsedUs * fps / 1000000 + 1;  // frames that should have been sent by now
    const int64_t count = static_cast<int64_t>(m_loop->frames.size());
    if (due - m_nextFrame > fps) {
        // More than a second behind: continue at the next key frame instead of bursting.
        int64_t next = due - 1;
        // The search covers one full loop at most, so it ends even if no frame is a key frame. The
        // key frame found may lie ahead of `due`; nothing is sent then until its time comes.
        for (int64_t i = 0; i < count && !m_loop->frames[static_cast<size_t>((next) % count)].key; ++i)
            ++next;
        m_nextFrame = next;
    }
    std::vector<std::vector<uint8_t>> packets;
    size_t frames = 0;
    while (m_nextFrame < due) {
        const RtspVideoFrame& frame = m_loop->frames[static_cast<size_t>(m_nextFrame % count)];
        // RTP video time runs at 90 kHz, so frame 50 at 25 fps is 180000 ticks after the base.
        // m_nextFrame keeps growing when the loop starts over, so timestamps do not jump back
        // there; the 32-bit sum simply wraps.
        const uint32_t timestamp = m_timestampBase + static_cast<uint32_t>(m_nextFrame * 90000 / fps);
        packets.clear();
        if (frame.data)
            m_packetizer->Packetize(frame.data->data(), frame.data->size(), timestamp, frame.key, packets);
        for (const auto& packet : packets) {
            // Interleaved framing is a dollar sign, the channel and a 16-bit big-endian length: a
            // 1412-byte packet has the length bytes 0x05 0x84.
            const uint8_t prefix[4] = {'$', 0, static_cast<uint8_t>(packet.size() >> 8), static_cast<uint8_t>(packet.size())};
            if (!m_socket.SendAll(prefix, 4) || !m_socket.SendAll(packet.data(), packet.size()))
                return false;
        }
        m_counters->packetsSent += packets.size();
        ++m_nextFrame;
        ++frames;
    }
    if (frames > 0) {
        m_counters->framesSent += frames;
        if (m_config.onFramesSent)
            m_config.onFramesSent(frames);
    }
    return true;
}

void CRtspConnection::StopPlaying()
{
    // Makes repeated calls harmless: SETUP, TEARDOWN and the end of Run all call this, yet each
    // reported start gets a single matching stop.
    if (!m_playing)
        return;
    m_playing = false;
    if (m_config.onPlay)
        m_config.onPlay(m_target.channel, m_target.sub, false);
}

}  // namespace devsim
