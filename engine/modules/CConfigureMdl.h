#pragma once

#include "engine/modules/CDeviceLanes.h"
#include "engine/router/CProcessBase.h"

#include <QByteArray>

#include <memory>

class IDeviceSdk;
struct DEVICE_INFO;

// The configuration module (module 4): PTZ presets, cruises and movement, raw configuration
// pages for the remote-configuration host, device clock synchronisation, the search for devices
// on the local network, channel names, the TV-wall settings of decoders and the SVAC check of a
// channel (CMD_PTZ_GET_PRESETS to CMD_SVAC_CHECK).
//
// Threads: the module's thread hands every command to a lane (CDeviceLanes): the lane of the
// command's device (word +40), or the search's own lane for the device search. A lane runs its
// commands in order, each with the device calls it makes and its reply, and may be held for an
// adapter's time-out (configuration reads up to 1000 ms, a preset set until the device answers
// or its link gives up, a device search 3000 ms per adapter); other devices' lanes, the search
// and the module's own queue go on meanwhile. The module's state beyond the base class's is the
// lanes; the data store guards its records. Stopping the module stops its thread first, then
// drops the commands the lanes have not begun and joins every lane's thread: a lane whose device
// call has not come back within kLaneEndMs (or the stop's own limit, when shorter) is given up
// instead (CDeviceLanes::Abandon), so that a device that does not answer never holds the
// program's end; what that command would have stored or answered is dropped.
//
// PTZ commands other than movement (261) and the SVAC check (273) first log a device in that is
// not logged in: the command is parked, a 202 goes to the login module, and the command runs
// again once the login reply comes back.
class CConfigureMdl : public CProcessBase {
    Q_OBJECT
public:
    // How long a stop waits for the device calls under way before it gives them up: a device
    // that answers at all answers well within it.
    static constexpr int kLaneEndMs = 1000;

    explicit CConfigureMdl(CProcessBase* router);
    ~CConfigureMdl() override;

    void Start(int priority = QThread::InheritPriority) override;
    // True when the module's thread ended within `ms`; the lanes end or are given up either way.
    bool Stop(int ms = -1) override;
    // The base class's count and the commands the lanes still have in hand.
    size_t QueuedCount() const override;

    // The account that the device search gives every device it finds (setting
    // "DeviceSearch/DefaultUser" of ../User/Config.ini, "admin" when unset) and the password for
    // devices of factory 6 ("DeviceSearch/DefaultPassword", enciphered; empty when unset).
    static void DefaultSearchAccount(QByteArray* user, QByteArray* password);

protected:
    int OnRequest(const MODULE_MSG& msg) override;
    int OnNotify(const MODULE_MSG& msg) override;
    int OnReply(const MODULE_MSG& reply, const MODULE_MSG& request) override;

private:
    struct Target {
        std::shared_ptr<const DEVICE_INFO> device;
        IDeviceSdk* sdk = nullptr;
        int handle = 0;
    };

    // Hands the command to its lane, which runs it (Dispatch) and answers a request whose
    // handler did not: 0, or -1 when no lane took it.
    int RunOnLane(const MODULE_MSG& msg, bool afterLogin);
    int Dispatch(const MODULE_MSG& msg, bool afterLogin);
    // The device record of `id` and its adapter; false when either is missing.
    static bool Resolve(int id, Target* target);
    // Parks the command and asks the login module to log the device in first.
    int ParkForLogin(const MODULE_MSG& msg);
    int Reply(const MODULE_MSG& request, int result);

    int ReadPresets(const MODULE_MSG& msg);
    int AddPreset(const MODULE_MSG& msg);
    int DeletePreset(const MODULE_MSG& msg);
    int ReadCruises(const MODULE_MSG& msg);
    int AddCruisePoint(const MODULE_MSG& msg);
    int DeleteCruisePoint(const MODULE_MSG& msg);
    int ClearCruise(const MODULE_MSG& msg);
    int PtzDirection(const MODULE_MSG& msg);
    int PtzLens(const MODULE_MSG& msg);
    int PtzOther(const MODULE_MSG& msg, bool afterLogin);
    int GetRawConfig(const MODULE_MSG& msg);
    int SetRawConfig(const MODULE_MSG& msg);
    // Sets a logged-in device's clock; false when the device is unknown, not logged in or
    // refused it. Asked as a request, the outcome is the reply's result (0 or -1).
    bool SyncDeviceTime(const MODULE_MSG& msg);
    void SearchDevices();
    int RefreshChannelNames(const MODULE_MSG& msg);
    int GetDigiChTourCfg(const MODULE_MSG& msg);
    int SetDigiChTourCfg(const MODULE_MSG& msg);
    int LinkDigiChannel(const MODULE_MSG& msg);
    int GetScreenDiv(const MODULE_MSG& msg);
    int SetScreenDiv(const MODULE_MSG& msg);
    int CheckSvac(const MODULE_MSG& msg, bool afterLogin);
    void SendSearchResult(int result, int factory);

    CDeviceLanes m_lanes;
};
