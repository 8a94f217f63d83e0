/*
 * Runs protocol text through the parsers and builders in memory and compares the results with
 * literal expectations. The RTSP parser is fed in pieces and drained after each one. The
 * authentication test plays both ends: it builds a challenge, lets the client half answer it, and
 * hands that answer to the checking half. SDP text, path layouts and DADS answers are given good
 * values beside ones that must be refused, replaced by a default or cut. The tests share no state;
 * the configuration test writes the ini file it then loads.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/murksdk/MurkConfig.h"
#include "platform/murksdk/RtspAuth.h"
#include "platform/murksdk/RtspMessage.h"
#include "platform/murksdk/SdpInfo.h"

using namespace murk;

namespace {

void Feed(RtspStreamParser& parser, const std::string& text)
{
    parser.Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(RtspParser, CutsRequestsResponsesAndFramesEvenWhenSplit)
{
    // The frame is '$', channel 1 and a two-byte length, high byte first: 00 03, so "abc" follows.
    // The explicit length 4 keeps the zero byte, which would otherwise end the string. "abc" is a
    // separate literal because its letters are hex digits and would be read as part of \x03. The
    // blank line before the 401 must be skipped between messages.
    const std::string wire = std::string("OPTIONS rtsp://127.0.0.1:554/ RTSP/1.0\r\nCSeq: 1\r\n\r\n") +
                             "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\nhello" + std::string("$\x01\x00\x03", 4) +
                             "abc" + "\r\nRTSP/1.0 401 Unauthorized\r\ncseq: 3\r\n\r\n";
    // The whole wire at once, byte by byte, and in sevens, which puts cuts inside start lines,
    // headers, the body and the frame.
    for (size_t step : {wire.size(), size_t{1}, size_t{7}}) {
        RtspStreamParser parser;
        std::vector<std::string> seen;
        RtspMessage m;
        InterleavedFrame f;
        for (size_t at = 0; at < wire.size(); at += step) {
            Feed(parser, wire.substr(at, step));
            // One Append may complete several items, all four at the first step size, so the
            // parser is drained until it asks for more.
            for (;;) {
                const auto r = parser.Next(m, f);
                if (r == RtspStreamParser::Result::kNeedMore)
                    break;
                // A fatal assertion, since it leaves the test instead of looping on a parser that
                // has failed.
                ASSERT_NE(r, RtspStreamParser::Result::kError);
                if (r == RtspStreamParser::Result::kFrame)
                    seen.push_back("frame" + std::to_string(f.channel) + ":" + std::string(f.data.begin(), f.data.end()));
                else if (m.isResponse)
                    seen.push_back(std::to_string(m.status) + ":" + m.Header("CSeq") + ":" + m.body);
                else
                    seen.push_back(m.method + ":" + m.uri + ":" + m.Header("cseq"));
            }
        }
        // Header names match in either case: "cseq" finds "CSeq" and the reverse. The empty body
        // after 401:3 also shows that "hello" from the 200 does not linger in the reused m.
        const std::vector<std::string> expected = {"OPTIONS:rtsp://127.0.0.1:554/:1", "200:2:hello", "frame1:abc", "401:3:"};
        EXPECT_EQ(seen, expected) << "step " << step;
    }
}

TEST(RtspParser, RefusesWhatIsNotRtspOrTooLarge)
{
    // Each text has one defect: another protocol, a status that is no number, a header without a
    // colon, a body length too large or negative, and an oversized header. The last must fail as
    // well, not ask for more forever, or a peer could make the buffer grow without end.
    const std::string cases[] = {
        "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
        "RTSP/1.0 2x0 OK\r\n\r\n",
        "OPTIONS * RTSP/1.0\r\nno colon here\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: 99999999\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
        "OPTIONS * RTSP/1.0\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
        "OPTIONS * RTSP/1.0\r\nX: " + std::string(20000, 'a'),  // never ends
    };
    for (const std::string& text : cases) {
        RtspStreamParser parser;
        Feed(parser, text);
        RtspMessage m;
        InterleavedFrame f;
        EXPECT_EQ(parser.Next(m, f), RtspStreamParser::Result::kError) << text.substr(0, 40);
    }
}

TEST(RtspParameters, SplitsTransportAndAuthenticationParameters)
{
    const auto t = SplitParameters("RTP/AVP/TCP;unicast;interleaved=0-1", ';');
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].first, "interleaved");
    EXPECT_EQ(t[2].second, "0-1");
    // Commas inside quotes do not split: cutting at each comma would give six pieces, not four.
    // The quotes themselves are dropped from the values.
    const auto a = SplitParameters(R"(realm="a, b", nonce="xyz", qop="auth,auth-int", stale=FALSE)", ',');
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].second, "a, b");
    EXPECT_EQ(a[2].second, "auth,auth-int");
    EXPECT_EQ(a[3].second, "FALSE");
}

TEST(RtspAuthTest, DigestAnswersTheChallengeAsTheStandardComputesIt)
{
    // The worked example of the HTTP Digest standard.
    const std::string ha1 = Md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = Md5Hex("GET:/dir/index.html");
    // The response hashes ha1, nonce, request count, client nonce, qop and ha2, joined by colons.
    EXPECT_EQ(Md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" + ha2),
              "6629fae49393a05397450978507c4ef1");
    // 19 bytes are six groups of three and one left over, hence the two padding signs.
    EXPECT_EQ(Base64Encode("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(Base64Decode("QWxhZGRpbjpvcGVuIHNlc2FtZQ=="), std::string("Aladdin:open sesame"));
    // Bad input gives an empty optional, which differs from a decoded empty string.
    EXPECT_FALSE(Base64Decode("@@@").has_value());
}

TEST(RtspAuthTest, ClientAndServerAgreeAndWrongPasswordsFail)
{
    // The lookup the checking half calls: false means an unknown user, otherwise the password is
    // filled in.
    auto passwordOf = [](const std::string& user, std::string& password) {
        if (user != "admin")
            return false;
        password = "s3cret";
        return true;
    };
    struct Case {
        bool digest;
        bool basic;
        bool qop;
        const char* user;
        const char* password;
        bool accepted;
    };
    // The second row answers a Digest challenge that has no qop. The last one offers both schemes
    // and expects Digest to be chosen.
    const Case cases[] = {
        {true, false, true, "admin", "s3cret", true},   {true, false, false, "admin", "s3cret", true},
        {true, false, true, "admin", "wrong", false},   {true, false, true, "guest", "s3cret", false},
        {false, true, false, "admin", "s3cret", true},  {false, true, false, "admin", "wrong", false},
        {true, true, true, "admin", "s3cret", true},
    };
    for (const Case& c : cases) {
        AuthPolicy policy;
        policy.allowDigest = c.digest;
        policy.allowBasic = c.basic;
        policy.realm = "devsim";
        policy.nonce = RandomHex();
        RtspMessage challenge;
        challenge.isResponse = true;
        challenge.status = 401;
        // Taken by value so that the qop part can be cut out of the copy.
        for (std::string value : Challenges(policy)) {
            if (!c.qop) {
                const size_t at = value.find(", qop=\"auth\"");
                // 12 is the length of the searched text, from the comma to the closing quote.
                if (at != std::string::npos)
                    value.erase(at, 12);
            }
            challenge.headers.emplace_back("WWW-Authenticate", value);
        }
        const auto chosen = ChooseChallenge(challenge);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->scheme, c.digest ? AuthScheme::kDigest : AuthScheme::kBasic);
        AuthAnswer answer;
        answer.SetChallenge(*chosen);
        const std::string header = answer.Header("DESCRIBE", "rtsp://127.0.0.1/ch1/main", c.user, c.password);
        std::string user;
        EXPECT_EQ(CheckAuthorization(header, "DESCRIBE", "rtsp://127.0.0.1/ch1/main", policy, passwordOf, &user), c.accepted)
            << header;
        // The answer is bound to its method and URL.
        if (c.accepted && c.digest) {
            // Digest alone is tested here because its hash covers method and URL, while a Basic
            // header carries just the user and password. The null pointer shows that the user name
            // output is optional.
            EXPECT_FALSE(CheckAuthorization(header, "DESCRIBE", "rtsp://127.0.0.1/ch2/main", policy, passwordOf, nullptr));
            EXPECT_FALSE(CheckAuthorization(header, "SETUP", "rtsp://127.0.0.1/ch1/main", policy, passwordOf, nullptr));
        }
    }
}

// Two offers that both have to be passed over: an unknown scheme, and Digest with an algorithm
// other than MD5.
TEST(RtspAuthTest, ChallengeWithoutKnownSchemeIsNotAnswered)
{
    RtspMessage response;
    response.headers.emplace_back("WWW-Authenticate", "Negotiate abc");
    response.headers.emplace_back("WWW-Authenticate", "Digest realm=\"x\", nonce=\"n\", algorithm=SHA-256");
    EXPECT_FALSE(ChooseChallenge(response).has_value());
}

TEST(SdpInfoTest, ReadsControlUrlAndDeviceFacts)
{
    // The session's "control:*" and the audio track's trackID=2 come before the video section, so
    // taking the first control line would give the wrong URL.
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\na=control:*\r\na=x-channels:4\r\n"
        "a=x-alarm-inputs:2\r\na=x-alarm-outputs:999\r\nm=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n";
    const SdpInfo info = ParseSdp(sdp, "rtsp://127.0.0.1:554/ch1/main/");
    EXPECT_EQ(info.videoControlUrl, "rtsp://127.0.0.1:554/ch1/main/trackID=1");
    EXPECT_EQ(info.payloadType, 96);
    EXPECT_EQ(info.encoding, "H264");
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.alarmInputs, 2);
    EXPECT_EQ(info.alarmOutputs, -1);  // out of range counts as not reported

    // A control value that is already a full URL replaces the base instead of being appended to
    // it.
    const SdpInfo absolute = ParseSdp("v=0\r\nm=video 0 RTP/AVP 97\r\na=control:rtsp://10.0.0.1/x/track\r\n", "rtsp://a/");
    EXPECT_EQ(absolute.videoControlUrl, "rtsp://10.0.0.1/x/track");
    EXPECT_EQ(absolute.channels, -1);
    const SdpInfo none = ParseSdp("v=0\r\nm=audio 0 RTP/AVP 0\r\n", "rtsp://a/");
    EXPECT_TRUE(none.videoControlUrl.empty());
}

TEST(MurkConfigTest, PathLayoutsAndFile)
{
    MurkConfig config;
    // Channels are counted from 0 in the call and from 1 in the path, so 3 becomes ch4.
    EXPECT_EQ(config.PathFor(0, false), "/ch1/main");
    EXPECT_EQ(config.PathFor(3, true), "/ch4/sub");
    // No leading slash here; PathFor has to add it. Channel 1 gives "2" followed by the literal
    // "01", thus 201.
    config.mainLayout = "Streaming/Channels/{channel}01";
    config.subLayout = "/cam/realmonitor?channel={channel}&subtype=1&zero={channel0}";
    EXPECT_EQ(config.PathFor(1, false), "/Streaming/Channels/201");
    EXPECT_EQ(config.PathFor(1, true), "/cam/realmonitor?channel=2&subtype=1&zero=1");

    const std::string path = ::testing::TempDir() + "/MurkSDK-test.ini";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Mixes spaces around '=', bare LF and CRLF, all of which the loader must accept. Seconds in
    // the file become milliseconds in keepAliveMs.
    std::fputs("[Stream]\nMainPath = /live/{channel}/0\nSubPath=/bad path\r\n[Session]\nKeepAliveSeconds=5\n", f);
    // Closing flushes the buffered text, so it must come before the load.
    std::fclose(f);
    const MurkConfig loaded = MurkConfig::LoadFile(path);
    EXPECT_EQ(loaded.PathFor(0, false), "/live/1/0");
    EXPECT_EQ(loaded.PathFor(0, true), "/ch1/sub");  // a layout with a space is refused
    EXPECT_EQ(loaded.keepAliveMs, 5000);
}

}  // namespace

#include "platform/dads/Dads.h"
#include "platform/dads/DadsAnswer.h"

namespace {

TEST(DadsAnswerTest, AnswersAreValidatedAndBounded)
{
    DadsAnswer a;
    a.mac = "02:00:00:00:00:01";
    a.ip = "127.0.0.1";
    a.port = 554;
    a.name = "cam";
    a.channels = 2;
    DadsAnswer parsed;
    ASSERT_TRUE(ParseDadsAnswer(BuildDadsAnswer(a), parsed));
    EXPECT_EQ(parsed.mac, a.mac);
    EXPECT_EQ(parsed.ip, a.ip);
    EXPECT_EQ(parsed.port, 554);
    EXPECT_EQ(parsed.channels, 2);

    const std::string head = std::string(kDadsAnswer) + "\n";
    struct Case {
        std::string text;
        bool accepted;
    };
    // Refused are a wrong first line, ports outside 1 to 65535, a host name in place of an
    // address, and a missing mac. The last row shows that CRLF and an excessive channel count do
    // not sink the whole answer.
    const Case cases[] = {
        {"DADS-PROBE/1\nmac=m\nip=127.0.0.1\nport=1\n", false},
        {head + "mac=m\nip=127.0.0.1\nport=0\n", false},
        {head + "mac=m\nip=127.0.0.1\nport=65536\n", false},
        {head + "mac=m\nip=127.0.0.1\nport=-5\n", false},
        {head + "mac=m\nip=localhost\nport=5\n", false},
        {head + "ip=127.0.0.1\nport=5\n", false},
        {head + "mac=m\x01x\nip=127.0.0.1\nport=5\n", false},  // a control character empties the field
        {head + "mac=m\r\nip=127.0.0.1\r\nport=5\r\nchannels=9999\r\n", true},
    };
    for (const Case& c : cases) {
        DadsAnswer out;
        EXPECT_EQ(ParseDadsAnswer(c.text, out), c.accepted) << c.text;
    }
    // An overlong field is cut to kMaxField, not refused.
    DadsAnswer longOne;
    ASSERT_TRUE(ParseDadsAnswer(head + "mac=" + std::string(500, 'a') + "\nip=127.0.0.1\nport=5\n", longOne));
    EXPECT_EQ(longOne.mac.size(), DadsAnswer::kMaxField);
}

}  // namespace
