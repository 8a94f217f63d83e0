/*
 * Keeps a project's items in one list, looks them up by task id and begin time, and steps through
 * them with a single cursor. GetFirstItem starts a walk and GetNextItem continues it. The pointers
 * handed out still belong to the project and last only until their item is removed. Removing items
 * through RemoveTask, DelItem or ClearItems also ends a running walk.
 */
#include "core/formats/monitorscheme/XMLProject.h"

#include <algorithm>

#include "core/formats/xml/XmlAttributes.h"

XMLProject::XMLProject(const char* name)
    : m_name{}
{
    XmlCopyText(m_name, name);
}

XMLItemTask* XMLProject::AddItem(int32_t taskId, uint32_t beginTime, uint32_t endTime)
{
    m_items.push_back(std::make_unique<XMLItemTask>(taskId, beginTime, endTime));
    return m_items.back().get();
}

int XMLProject::RemoveTask(int32_t taskId)
{
    std::erase_if(m_items, [taskId](const std::unique_ptr<XMLItemTask>& item) { return item->id == taskId; });
    // The cursor is an index and the erase may have shifted the items, so the walk ends here, even
    // when nothing matched. GetNextItem then gives null until GetFirstItem is called.
    m_cursor = kPastEnd;
    return 0;
}

XMLItemTask* XMLProject::GetFirstItem()
{
    if (m_items.empty()) {
        m_cursor = kPastEnd;
        return nullptr;
    }
    m_cursor = 0;
    return m_items[0].get();
}

XMLItemTask* XMLProject::GetNextItem()
{
    // Tested before the increment: kPastEnd is the largest size_t, and ++ would wrap it to 0 and
    // start the walk again.
    if (m_cursor == kPastEnd)
        return nullptr;
    if (++m_cursor >= m_items.size()) {
        m_cursor = kPastEnd;
        return nullptr;
    }
    return m_items[m_cursor].get();
}

void XMLProject::ClearItems()
{
    m_items.clear();
    m_cursor = kPastEnd;
}

XMLItemTask* XMLProject::FindItem(int32_t taskId, uint32_t beginTime) const
{
    for (const auto& item : m_items) {
        if (item->id == taskId && item->beginTime == beginTime)
            return item.get();
    }
    return nullptr;
}

bool XMLProject::IsItemExist(int32_t taskId, uint32_t beginTime) const
{
    return FindItem(taskId, beginTime) != nullptr;
}

// Removes the first match only; a second item with the same task and begin time stays.
int XMLProject::DelItem(int32_t taskId, uint32_t beginTime)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->id == taskId && (*it)->beginTime == beginTime) {
            m_items.erase(it);
            m_cursor = kPastEnd;
            return 0;
        }
    }
    return -1;
}

int XMLProject::CopyFrom(const XMLProject* other)
{
    if (other == nullptr)
        return -1;
    if (other == this)
        return 0;
    std::copy(std::begin(other->m_name), std::end(other->m_name), std::begin(m_name));
    for (const auto& item : other->m_items)
        m_items.push_back(item->Clone());
    return 0;
}

std::unique_ptr<XMLProject> XMLProject::Clone() const
{
    auto copy = std::make_unique<XMLProject>("");
    copy->CopyFrom(this);
    return copy;
}
