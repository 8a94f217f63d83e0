#pragma once

#include "engine/tour/CProcessMonitorProject.h"
#include "engine/tour/IMonitorProjectHandler.h"

// The live view's side of the tour runner: reads the live window records in the hub and opens
// and closes video through the live-view handle. It lives here rather than in the engine so
// that the engine never depends on the user-interface side; the runner sees only the
// interface. Process-wide, owning the runner.
class CProjectCommandHandler final : public IMonitorProjectHandler {
public:
    static CProjectCommandHandler* Instance();
    // Deletes the handler and its runner (shutdown, after the runner was stopped).
    static void Release();

    CProjectCommandHandler();
    ~CProjectCommandHandler();
    CProjectCommandHandler(const CProjectCommandHandler&) = delete;
    CProjectCommandHandler& operator=(const CProjectCommandHandler&) = delete;

    CProcessMonitorProject& Runner() { return m_runner; }

    bool IsWindowOccupied(int window) override;
    int CloseWindows(int count) override;
    QString GetWindowKey(int window) override;
    int OpenChannel(XMLChannel* channel, int window) override;
    int Reserved(int a, int b, int c, int d) override;
    int CloseChannel(int device, int channel, int window) override;

private:
    CProcessMonitorProject m_runner;
};
