/*
 * Turns answer text into a DadsAnswer and back. Parsing checks the header line, reads the
 * key=value lines in whatever order they come, bounds each value as it is stored, and judges the
 * required fields only once the input ends. Everything is collected in a local struct, so the
 * caller's one changes only on success. Building writes the same line format and leaves the
 * bounding to the parser.
 */
#include "platform/dads/DadsAnswer.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <sstream>

#include "platform/dads/Dads.h"

namespace {

// The cut comes before the character check, so a control byte beyond the first 63 bytes does no
// harm, while one inside them empties the whole field.
std::string Clean(const std::string& value)
{
    const std::string cut = value.substr(0, DadsAnswer::kMaxField);
    for (char c : cut) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return {};
    }
    return cut;
}

// Returns -1 for refused text, which no caller's range contains. The six-digit cap keeps atoi
// within int: "65536" is read and then fails a high of 65535, while "+80" and "80 " fail the digit
// test.
int Number(const std::string& value, int low, int high)
{
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int v = std::atoi(value.c_str());
    return v >= low && v <= high ? v : -1;
}

}  // namespace

bool ParseDadsAnswer(const std::string& datagram, DadsAnswer& answer)
{
    std::istringstream in(datagram);
    std::string line;
    if (!std::getline(in, line))
        return false;
    // getline strips only the \n, so without this a sender using \r\n would fail the header
    // comparison below.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != kDadsAnswer)
        return false;
    DadsAnswer parsed;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first '=', so "name=a=b" gives the value "a=b". Lines without '=' and
        // unknown keys are skipped, and the last of a repeated key wins.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "mac") parsed.mac = Clean(value);
        else if (key == "ip") parsed.ip = Clean(value);
        else if (key == "port") parsed.port = Number(value, 1, 65535);
        else if (key == "name") parsed.name = Clean(value);
        else if (key == "model") parsed.model = Clean(value);
        else if (key == "serial") parsed.serial = Clean(value);
        else if (key == "firmware") parsed.firmware = Clean(value);
        else if (key == "channels") parsed.channels = Number(value, 0, 255);
    }
    // Only inet_pton's verdict matters; the address stays stored as text. A refused port arrives
    // here as -1, a missing one as 0.
    in_addr addr{};
    if (parsed.mac.empty() || parsed.port <= 0 || inet_pton(AF_INET, parsed.ip.c_str(), &addr) != 1)
        return false;
    // A bad channel count does not cost the device: "channels=300" becomes -1 above and 0 here.
    if (parsed.channels < 0)
        parsed.channels = 0;
    answer = parsed;
    return true;
}

std::string BuildDadsAnswer(const DadsAnswer& answer)
{
    std::ostringstream out;
    out << kDadsAnswer << "\n"
        << "mac=" << answer.mac << "\n"
        << "ip=" << answer.ip << "\n"
        << "port=" << answer.port << "\n";
    if (!answer.name.empty())
        out << "name=" << answer.name << "\n";
    if (!answer.model.empty())
        out << "model=" << answer.model << "\n";
    if (!answer.serial.empty())
        out << "serial=" << answer.serial << "\n";
    if (!answer.firmware.empty())
        out << "firmware=" << answer.firmware << "\n";
    out << "channels=" << answer.channels << "\n";
    return out.str();
}
