#pragma once

// The live view's real operation handles attached to the test shell for the engine's notices 1
// and 2, as the main window's dispatcher hands them over:
//
//   notice 1 (device state)  CRealPlayHandle::OnMessage: a lost connection sends the clean-up
//                            204 with the old handle and 101 for the device, marks the
//                            operator's windows as waiting and writes a disconnection line; a
//                            login refreshes the device in the pages.
//   notice 2 (alarm)         CAlarmHandle::PushMessage (the alarm handle's own thread).
//
// The handle's commands go through the shell's SendCommand. What tests look for is counted by
// name: "Sent204", "Sent101" (commands the handle sent), "RefreshTree" (a logged-in device
// refreshed), "AlarmStart", "AlarmEnd" (notices 2 handed to the alarm handle).
//
// Destroy it after the shell (its pump must have stopped); it releases both handles.

#include "support/CTestShell.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CLiveViewHandles {
public:
    explicit CLiveViewHandles(CTestShell& shell);
    ~CLiveViewHandles();
    CLiveViewHandles(const CLiveViewHandles&) = delete;
    CLiveViewHandles& operator=(const CLiveViewHandles&) = delete;

    // Routes the shell's notices 1 and 2 to the handles (replaces the shell's notice handler).
    void Attach();

    int Count(const std::string& what) const;

private:
    struct Counts {
        mutable std::mutex mutex;
        std::map<std::string, int> counts;
        void Add(const std::string& what)
        {
            std::lock_guard lock(mutex);
            ++counts[what];
        }
    };

    CTestShell& m_shell;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};
