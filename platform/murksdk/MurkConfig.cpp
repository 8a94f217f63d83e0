/*
 * Builds the settings from an ini file and the environment, and turns a path layout into the path
 * of one channel. Load picks a single file, LoadFile lays its valid entries over the defaults, and
 * PathFor fills in the placeholders whenever a path is needed.
 */
#include "platform/murksdk/MurkConfig.h"

#include <cstdlib>
#include <fstream>

#include "platform/murksdk/RtspMessage.h"

namespace murk {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement is not scanned again. from
    // must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Paths are put into request lines: anything that could end a line or the URL is refused.
bool SafeLayout(const std::string& layout)
{
    for (char c : layout) {
        // The bound 0x21 takes in the space as well as the control characters.
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F)
            return false;
    }
    return !layout.empty() && layout.size() < 512;
}

}  // namespace

MurkConfig MurkConfig::LoadFile(const std::string& path)
{
    MurkConfig config;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Section lines are skipped like comments, so a key counts in whichever section it stands.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[')
            continue;
        // Splitting at the first '=' lets a value contain more: "MainPath=/live?ch={channel}"
        // keeps "/live?ch={channel}".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (EqualsNoCase(key, "MainPath") && SafeLayout(value))
            config.mainLayout = value;
        else if (EqualsNoCase(key, "SubPath") && SafeLayout(value))
            config.subLayout = value;
        else if (EqualsNoCase(key, "AllowRemote"))
            config.allowRemote = value == "1" || EqualsNoCase(value, "true");
        else if (EqualsNoCase(key, "KeepAliveSeconds")) {
            const int seconds = std::atoi(value.c_str());
            // 30 gives 30000 ms; text that is no number, 0 or 7200 gives 0, the automatic period.
            config.keepAliveMs = seconds > 0 && seconds <= 3600 ? seconds * 1000 : 0;
        } else if (EqualsNoCase(key, "SilenceSeconds")) {
            const int seconds = std::atoi(value.c_str());
            config.silenceMs = seconds > 0 && seconds <= 3600 ? seconds * 1000 : kDefaultSilenceMs;
        }
    }
    return config;
}

MurkConfig MurkConfig::Load(const std::string& libraryFolder)
{
    MurkConfig config;
    // A file named by the variable replaces the ini file: if it cannot be read, the defaults hold
    // and the ini file is not tried.
    if (const char* path = std::getenv("MURKSDK_CONFIG"); path != nullptr && *path != '\0')
        config = LoadFile(path);
    else
        config = LoadFile(libraryFolder + "/MurkSDK.ini");
    // The variable can only switch remote access on; a value of "0" does not undo AllowRemote=1 in
    // the file.
    if (const char* allow = std::getenv("MURKSDK_ALLOW_REMOTE"); allow != nullptr && std::string(allow) == "1")
        config.allowRemote = true;
    return config;
}

std::string MurkConfig::PathFor(int channel, bool sub) const
{
    std::string path = sub ? subLayout : mainLayout;
    // For channel 2, "cam{channel0}" becomes "/cam2" and "/ch{channel}/main" becomes "/ch3/main".
    ReplaceAll(path, "{channel0}", std::to_string(channel));
    ReplaceAll(path, "{channel}", std::to_string(channel + 1));
    if (path.empty() || path[0] != '/')
        path.insert(path.begin(), '/');
    return path;
}

}  // namespace murk
