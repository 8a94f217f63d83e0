/*
 * Extracts the first video medium and the announced device counts from an SDP text. ParseSdp goes
 * through it once, line by line, and two flags decide what an attribute line means: before the
 * first m= line it describes the session, afterwards it counts only inside the chosen video
 * medium. Lines that do not fit are skipped, so a field without a usable line normally keeps its
 * default.
 */
#include "platform/murksdk/SdpInfo.h"

#include <cstdlib>
#include <sstream>

#include "platform/murksdk/RtspMessage.h"

namespace murk {
namespace {

// A small non-negative count; anything else counts as not announced.
int ReadCount(const std::string& text)
{
    const std::string t = Trim(text);
    // Three digits at most keep atoi in range; 256 to 999 are then refused below.
    if (t.empty() || t.size() > 3 || t.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int v = std::atoi(t.c_str());
    return v <= 255 ? v : -1;
}

std::string Resolve(const std::string& control, const std::string& base)
{
    if (control.empty() || control == "*")
        return base;
    if (control.rfind("rtsp://", 0) == 0 || control.rfind("RTSP://", 0) == 0)
        return control;
    std::string b = base;
    if (!b.empty() && b.back() == '/')
        b.pop_back();
    return b + "/" + control;
}

}  // namespace

SdpInfo ParseSdp(const std::string& sdp, const std::string& base)
{
    SdpInfo info;
    std::istringstream in(sdp);
    std::string line;
    bool inVideo = false;
    bool videoSeen = false;
    bool inSession = true;
    while (std::getline(in, line)) {
        // getline removes the line feed but leaves the carriage return of a CRLF ending.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 2 || line[1] != '=')
            continue;
        const std::string value = line.substr(2);
        if (line[0] == 'm') {
            inSession = false;
            // Each m= line decides anew, so attributes of an audio medium or a second video medium
            // do not overwrite those of the first.
            inVideo = !videoSeen && value.rfind("video ", 0) == 0;
            if (inVideo) {
                videoSeen = true;
                info.videoControlUrl = base;  // until the medium names its own control
                std::istringstream fields(value);
                std::string media, port, proto, format;
                fields >> media >> port >> proto >> format;
                // For "video 0 RTP/AVP 96" the fourth field gives 96; further formats on the line
                // are not read.
                info.payloadType = ReadCount(format);
            }
            continue;
        }
        if (line[0] != 'a')
            continue;
        const size_t colon = value.find(':');
        const std::string name = value.substr(0, colon);
        const std::string arg = colon == std::string::npos ? std::string() : value.substr(colon + 1);
        if (inSession) {
            if (name == "x-channels")
                info.channels = ReadCount(arg);
            else if (name == "x-alarm-inputs")
                info.alarmInputs = ReadCount(arg);
            else if (name == "x-alarm-outputs")
                info.alarmOutputs = ReadCount(arg);
        } else if (inVideo) {
            if (name == "control")
                info.videoControlUrl = Resolve(Trim(arg), base);
            else if (name == "rtpmap") {
                const size_t space = arg.find(' ');
                // In "96 H264/90000" the space is at 2 and the slash at 7, so four characters from
                // position 3 give H264. Without a slash, the rest of the line is taken.
                const size_t slash = arg.find('/', space == std::string::npos ? 0 : space);
                if (space != std::string::npos)
                    info.encoding = arg.substr(space + 1, slash == std::string::npos ? std::string::npos : slash - space - 1);
            }
        }
    }
    return info;
}

}  // namespace murk
