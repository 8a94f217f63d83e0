/*
 * Holds the settings of a simulated decoder and turns them into a text of what each output
 * displays; no video is decoded here. Reset sizes the output list, and the calls that take an
 * output number check it against that size. Getters and setters copy whole records under one
 * mutex, so a caller changes an output by reading it, editing the copy and writing it back.
 */
#include "tools/devsim/core/CSimDecoder.h"

#include <sstream>

namespace devsim {

namespace {

std::string Source(const SimTourEntry& e)
{
    return e.address + ":" + std::to_string(e.port) + "/ch" + std::to_string(e.channel);
}

}  // namespace

void CSimDecoder::Reset(int outputs)
{
    std::lock_guard lock(m_mutex);
    m_outputs.assign(static_cast<size_t>(outputs > 0 ? outputs : 0), SimDecoderOutput{});
    for (auto& output : m_outputs) {
        output.entryCount = kEntriesPerOutput;
        output.entries.assign(kEntriesPerOutput, SimTourEntry{});
    }
    m_screen = SimScreenDivision{};
    // Shifting a 32-bit value by 32 is undefined, so 32 or more outputs get the full mask
    // directly; 4 outputs give (1 << 4) - 1 = 15, bits 0 to 3.
    m_screen.mask = outputs >= 32 ? 0xFFFFFFFFu : (outputs > 0 ? (1u << outputs) - 1u : 0u);
}

int CSimDecoder::Outputs() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_outputs.size());
}

bool CSimDecoder::GetOutput(int output, SimDecoderOutput& out) const
{
    std::lock_guard lock(m_mutex);
    if (output < 0 || output >= static_cast<int>(m_outputs.size())) {
        return false;
    }
    out = m_outputs[static_cast<size_t>(output)];
    return true;
}

bool CSimDecoder::SetOutput(int output, const SimDecoderOutput& value)
{
    std::lock_guard lock(m_mutex);
    if (output < 0 || output >= static_cast<int>(m_outputs.size())) {
        return false;
    }
    SimDecoderOutput& o = m_outputs[static_cast<size_t>(output)];
    o = value;
    // ShowsLocked indexes the entries with numbers below entryCount, so the list is brought to
    // exactly 8 and the count may not exceed that. A count of 9 or -1 becomes 8, while 0 is kept
    // and leaves nothing to show.
    o.entries.resize(kEntriesPerOutput);
    if (o.entryCount < 0 || o.entryCount > kEntriesPerOutput) {
        o.entryCount = kEntriesPerOutput;
    }
    return true;
}

SimScreenDivision CSimDecoder::Screen() const
{
    std::lock_guard lock(m_mutex);
    return m_screen;
}

void CSimDecoder::SetScreen(const SimScreenDivision& value)
{
    std::lock_guard lock(m_mutex);
    m_screen = value;
}

// The caller must hold m_mutex. The mutex is not recursive, so Status calls this for each output
// and not Shows, which would lock again.
std::string CSimDecoder::ShowsLocked(int output) const
{
    if (output < 0 || output >= static_cast<int>(m_outputs.size())) {
        return {};
    }
    const SimDecoderOutput& o = m_outputs[static_cast<size_t>(output)];
    if (!o.enabled) {
        return "off";
    }
    if (o.linkMode == 0) {
        if (o.curEntry < 0 || o.curEntry >= o.entryCount) {
            return "none";
        }
        // The entry's own enabled flag does not matter here; it decides membership in a tour only.
        const SimTourEntry& e = o.entries[static_cast<size_t>(o.curEntry)];
        return e.address.empty() ? "none" : Source(e);
    }
    std::string tour;
    for (int i = 0; i < o.entryCount; ++i) {
        const SimTourEntry& e = o.entries[static_cast<size_t>(i)];
        if (e.enabled && !e.address.empty()) {
            tour += (tour.empty() ? "" : ",") + Source(e);
        }
    }
    return tour.empty() ? "none" : "tour=" + tour;
}

std::string CSimDecoder::Shows(int output) const
{
    std::lock_guard lock(m_mutex);
    return ShowsLocked(output);
}

std::string CSimDecoder::Status() const
{
    std::lock_guard lock(m_mutex);
    if (m_outputs.empty()) {
        return {};
    }
    std::ostringstream out;
    if (m_screen.mode == 0) {
        // The leading space lets CSimDevice::Status append this text straight after its own
        // fields.
        out << " screen=one:" << m_screen.window;
    } else {
        out << " screen=all";
    }
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        out << " out" << i << "=" << ShowsLocked(static_cast<int>(i));
    }
    return out.str();
}

}  // namespace devsim
