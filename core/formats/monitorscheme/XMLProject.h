#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/formats/monitorscheme/XMLItemTask.h"

// A schedule: which task runs from which time of day. Only read from the file and written back;
// nothing in the program creates or edits projects.
class XMLProject
{
public:
    explicit XMLProject(const char* name);
    virtual ~XMLProject() = default;

    const char* GetName() const { return m_name; }

    XMLItemTask* AddItem(int32_t taskId, uint32_t beginTime, uint32_t endTime);
    // Deletes every item of that task. 0.
    int RemoveTask(int32_t taskId);
    XMLItemTask* GetFirstItem();
    XMLItemTask* GetNextItem();
    void ClearItems();

    bool IsItemExist(int32_t taskId, uint32_t beginTime) const;
    XMLItemTask* FindItem(int32_t taskId, uint32_t beginTime) const;
    int DelItem(int32_t taskId, uint32_t beginTime);
    int CopyFrom(const XMLProject* other);
    std::unique_ptr<XMLProject> Clone() const;

    const std::vector<std::unique_ptr<XMLItemTask>>& Items() const { return m_items; }

private:
    static constexpr size_t kPastEnd = static_cast<size_t>(-1);

    char m_name[64];
    std::vector<std::unique_ptr<XMLItemTask>> m_items;
    size_t m_cursor = kPastEnd;
};
