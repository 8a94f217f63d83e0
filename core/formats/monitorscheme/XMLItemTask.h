#pragma once

#include <cstdint>
#include <memory>

// One schedule entry of a project: which task runs from which minute of the day. endTime is
// never read from the file, so it is 0 after every load.
class XMLItemTask
{
public:
    XMLItemTask() = default;
    XMLItemTask(int32_t taskId, uint32_t begin, uint32_t end) : id(taskId), beginTime(begin), endTime(end) {}
    virtual ~XMLItemTask() = default;

    std::unique_ptr<XMLItemTask> Clone() const { return std::make_unique<XMLItemTask>(*this); }

    int32_t id = 0;
    uint32_t beginTime = 0; // minutes since midnight
    uint32_t endTime = 0;
};
