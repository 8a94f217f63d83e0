/*
 * Owns a window's channels in order and hands out plain pointers to them. The two cursors are
 * indexes into that list and move independently, so an editor's walk does not disturb the tour.
 * Appending leaves both on their channels, while a deletion corrects them through
 * AdjustCursorsAfterErase and a clear through ResetCursors.
 */
#include "core/formats/monitorscheme/XMLWindow.h"

XMLWindow::XMLWindow(int32_t index)
    : m_index(index)
{
}

XMLChannel* XMLWindow::AddChannel(int32_t id, int32_t no, int32_t subStream, int32_t timeSpan,
                                  int32_t presetPos)
{
    m_channels.push_back(std::make_unique<XMLChannel>(id, no, subStream, timeSpan, presetPos));
    return m_channels.back().get();
}

int XMLWindow::AppendChannel(std::unique_ptr<XMLChannel> channel)
{
    if (!channel)
        return -1;
    m_channels.push_back(std::move(channel));
    return 0;
}

// Takes the index of a channel that is already erased. A cursor beyond it moves down by one to
// stay on its channel: with the tour at 2 and channel 0 erased it becomes 1, and the next advance
// still gives the channel that followed. kPastEnd is tested first, since as the largest size_t it
// would otherwise be counted down too.
void XMLWindow::AdjustCursorsAfterErase(size_t erased)
{
    for (size_t* cursor : {&m_walk, &m_tour}) {
        if (*cursor == kPastEnd)
            continue;
        if (*cursor == erased)
            *cursor = kPastEnd; // its channel is gone; a tour then restarts at the first
        else if (*cursor > erased)
            --*cursor;
    }
}

int XMLWindow::DelChannel(int32_t id, int32_t no)
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i]->id == id && m_channels[i]->no == no) {
            m_channels.erase(m_channels.begin() + static_cast<std::ptrdiff_t>(i));
            AdjustCursorsAfterErase(i);
            return 0;
        }
    }
    return -1;
}

void XMLWindow::ClearChannels()
{
    m_channels.clear();
    ResetCursors();
}

XMLChannel* XMLWindow::GetFirstChannel()
{
    m_walk = 0;
    if (m_channels.empty()) {
        m_walk = kPastEnd;
        return nullptr;
    }
    return m_channels[0].get();
}

XMLChannel* XMLWindow::GetNextChannel()
{
    if (m_walk == kPastEnd)
        return nullptr;
    ++m_walk;
    if (m_walk >= m_channels.size()) {
        m_walk = kPastEnd;
        return nullptr;
    }
    return m_channels[m_walk].get();
}

XMLChannel* XMLWindow::GetNextChannelLoop(bool advance)
{
    if (m_channels.empty())
        return nullptr;
    // With three channels, advancing gives 0, 1, 2, 0; with a single one it gives 0 each time. A
    // call without advance also sets the cursor to 0, so the next advancing call goes on to
    // channel 1.
    if (advance && m_tour != kPastEnd) {
        ++m_tour;
        if (m_tour < m_channels.size())
            return m_channels[m_tour].get();
    }
    m_tour = 0;
    return m_channels[0].get();
}

void XMLWindow::ResetCursors()
{
    m_walk = kPastEnd;
    m_tour = kPastEnd;
}

std::unique_ptr<XMLWindow> XMLWindow::Clone() const
{
    // The copy's cursors start past the end, so its tour begins at the first channel wherever this
    // window's tour stands.
    auto copy = std::make_unique<XMLWindow>(m_index);
    for (const auto& channel : m_channels)
        copy->m_channels.push_back(channel->Clone());
    return copy;
}
