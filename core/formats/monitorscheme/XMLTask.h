#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/formats/monitorscheme/XMLWindow.h"

// A tour: a number of windows, each cycling through its channels. Windows sit in 64 slots; the
// slot number is the window's index. A window count above 64 (read from a file) leaves the task
// without windows.
class XMLTask
{
public:
    static constexpr int kMaxWindows = 64;

    // name is cut to 63 bytes (between two characters).
    XMLTask(int32_t id, const char* name, int32_t windowCount);
    virtual ~XMLTask() = default;

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    const char* GetName() const { return m_name; }
    void SetName(const char* name);
    int32_t GetWindowCount() const { return m_windowCount; }

    // The window in that slot, or null when the slot is empty or outside 0-63.
    XMLWindow* GetWindow(int index) const;
    // -1 when n is outside 0-64 (nothing changes); else the count becomes n and every empty slot
    // below n gets a window (windows in higher slots are kept). 0.
    int SetWindowCount(int n);
    // -1 when n is outside 0-64; else drops the windows from n up to the old count, or creates
    // the missing ones up to n, and sets the count. 0.
    int ResizeWindows(int n);
    // -1 for null or an index outside 0-63; else the window takes the slot of its index. 0.
    int SetWindow(std::unique_ptr<XMLWindow> window);
    void ClearWindows();

    // -1 for null; else a deep copy of the other's windows 0..count-1, id, name and count. 0.
    int CopyFrom(const XMLTask* other);
    std::unique_ptr<XMLTask> Clone() const;

private:
    int SlotLimit() const; // slots 0..SlotLimit()-1 belong to the count

    char m_name[64];
    int32_t m_windowCount;
    int32_t m_id;
    std::array<std::unique_ptr<XMLWindow>, kMaxWindows> m_windows;
};
