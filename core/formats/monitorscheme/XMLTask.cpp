/*
 * Holds a tour's windows in fixed slots and keeps the window count beside them as a separate
 * number. SetWindowCount and ResizeWindows fill empty slots and set the count, SetWindow fills a
 * slot without touching the count, and CopyFrom takes over only the slots below it. The slots own
 * their windows, so a pointer from GetWindow ends with the slot's content.
 */
#include "core/formats/monitorscheme/XMLTask.h"

#include <algorithm>

#include "core/formats/xml/XmlAttributes.h"

XMLTask::XMLTask(int32_t id, const char* name, int32_t windowCount)
    : m_name{}
    , m_windowCount(windowCount)
    , m_id(id)
{
    SetName(name);
}

void XMLTask::SetName(const char* name)
{
    XmlCopyText(m_name, name);
}

// The constructor stores any count it is given, so the count is limited here before it bounds a
// loop over the slots: -3 gives 0 and 100 gives 64.
int XMLTask::SlotLimit() const
{
    return std::clamp(m_windowCount, 0, kMaxWindows);
}

XMLWindow* XMLTask::GetWindow(int index) const
{
    if (index < 0 || index >= kMaxWindows)
        return nullptr;
    return m_windows[static_cast<size_t>(index)].get();
}

int XMLTask::SetWindowCount(int n)
{
    if (n < 0 || n > kMaxWindows)
        return -1;
    m_windowCount = n;
    for (int i = 0; i < n; ++i) {
        auto& slot = m_windows[static_cast<size_t>(i)];
        if (!slot)
            slot = std::make_unique<XMLWindow>(i);
    }
    return 0;
}

int XMLTask::ResizeWindows(int n)
{
    if (n < 0 || n > kMaxWindows)
        return -1;
    const int count = SlotLimit();
    if (n < count) {
        for (int i = n; i < count; ++i)
            m_windows[static_cast<size_t>(i)].reset();
    } else {
        // Going from 4 to 12 visits slots 4 to 11; a window that SetWindow already put in slot 10
        // is kept.
        for (int i = count; i < n; ++i) {
            auto& slot = m_windows[static_cast<size_t>(i)];
            if (!slot)
                slot = std::make_unique<XMLWindow>(i);
        }
    }
    m_windowCount = n;
    return 0;
}

int XMLTask::SetWindow(std::unique_ptr<XMLWindow> window)
{
    if (!window)
        return -1;
    const int index = window->GetIndex();
    if (index < 0 || index >= kMaxWindows)
        return -1;
    m_windows[static_cast<size_t>(index)] = std::move(window);
    return 0;
}

void XMLTask::ClearWindows()
{
    for (auto& slot : m_windows)
        slot.reset();
    m_windowCount = 0;
}

int XMLTask::CopyFrom(const XMLTask* other)
{
    if (other == nullptr)
        return -1;
    // Copying a task onto itself must stop here, because ClearWindows would destroy the very
    // windows to be cloned.
    if (other == this)
        return 0;
    ClearWindows();
    const int count = other->SlotLimit();
    for (int i = 0; i < count; ++i) {
        if (const XMLWindow* w = other->m_windows[static_cast<size_t>(i)].get())
            m_windows[static_cast<size_t>(i)] = w->Clone();
    }
    m_id = other->m_id;
    std::copy(std::begin(other->m_name), std::end(other->m_name), std::begin(m_name));
    // Set after ClearWindows, which makes it 0. The count is taken as it stands, not limited to
    // the slots.
    m_windowCount = other->m_windowCount;
    return 0;
}

std::unique_ptr<XMLTask> XMLTask::Clone() const
{
    auto copy = std::make_unique<XMLTask>(m_id, "", 0);
    copy->CopyFrom(this);
    return copy;
}
