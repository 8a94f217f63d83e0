// The live-video demo: an embedded device simulator (or devices of a devsim already running on
// this machine), the engine with the run tree's SDKs, and a plain main window whose video grid
// shows live video of every device channel, one per cell.
//
// Start-up (GUI thread): a temporary operator folder and its store, the devices, the SDK
// registry, the decode-channel pool, the router with this object as the main window's message
// spine, then one login per device and, once they have answered, one open per cell.
// Shutdown reverses it: the windows are stopped, then the router, the pool, the SDKs, the
// simulator and the store are released.
//
// Threads: everything here runs on the GUI thread except OnLogicMessage (router thread), which
// only queues the message in the hub and asks the GUI thread to dispatch it.
#pragma once

#include "tools/live_demo/CLiveDemoOptions.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class CPanelux;
class QMainWindow;
class QTimer;
class QWidget;
struct MODULE_MSG;
struct PROCESS_MSG;

namespace devsim {
class CDeviceSimulator;
}

class CLiveDemo : public QObject {
    Q_OBJECT

public:
    explicit CLiveDemo(LiveDemoOptions options, QObject* parent = nullptr);
    ~CLiveDemo() override;

    // Brings everything up and starts the logins; false (error set) when something the demo
    // cannot do without is missing. Shutdown undoes a partial start.
    bool Start(QString* error);
    // Stops the windows and releases the engine in order; safe to call twice.
    void Shutdown();

    QMainWindow* Window() const { return m_window.get(); }
    // Cells that show video, and cells that will not (login or open failed).
    int CellsShowing() const;
    int CellsFailed() const;
    int CellsAssigned() const;
    // One line per cell that does not show video, for the user.
    QStringList Problems() const;

signals:
    // Every assigned cell has drawn a frame or failed (emitted once).
    void sig_settled();

private:
    enum class CellState { Unused, Opening, Showing, Failed, Lost };
    struct Cell {
        int device = 0;   // store id
        int channel = 0;  // 0-based
        CellState state = CellState::Unused;
        bool drawn = false;
        QString problem;
    };
    struct Device {
        int id = 0;       // store id
        QString label;    // for messages
        bool answered = false;
        bool loggedIn = false;
    };

    bool StartStore(QString* error);
    bool StartDevices(QString* error);
    bool StartEngine(QString* error);
    void BuildWindow();
    // Adds a device to the store under `address` (a dotted quad); `label` names it in messages.
    int StoreDevice(const QString& name, const QString& address, const QString& label, uint16_t port, int channels,
                    QString* error);
    void SendLogins();

    static int OnLogicMessage(const MODULE_MSG* msg, void* user);
    void DispatchMessages();
    void OnReply(const PROCESS_MSG& reply, const PROCESS_MSG& request);
    void OnLoginReply(const PROCESS_MSG& reply, const PROCESS_MSG& request);
    void OnLiveResult(const PROCESS_MSG& notice);
    void OnDeviceState(const PROCESS_MSG& notice);
    void AssignCells();
    void OpenCell(int index);
    void CheckFrames();
    void CheckSettled();
    Device* FindDevice(int id);

    LiveDemoOptions m_options;
    QTemporaryDir m_root;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    std::unique_ptr<QMainWindow> m_window;
    CPanelux* m_grid = nullptr;  // child of the window
    QTimer* m_frameTimer = nullptr;
    std::vector<Device> m_devices;
    std::vector<Cell> m_cells;
    bool m_engineUp = false;
    bool m_cellsAssigned = false;
    bool m_settled = false;
    bool m_shutDown = false;
};
