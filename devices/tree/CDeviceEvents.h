#pragma once

#include <QObject>

// The device-change announcements that device lists follow, owned down here so that the lists
// need neither the main window nor the live view's configuration handle.
//
// Who emits: CDeviceOperations after each add, edit and delete it made; the main window forwards
// its own sig_UpdateDevice (a device came online, from the reply pump) and the configuration
// handle's sig_RefreshChannelName and sig_deviceLogined into the same signals (connect signal to
// signal). Listeners connect with the default connection type: the object lives in the GUI
// thread, so an emission from the pump thread reaches GUI-thread listeners queued.
class CDeviceEvents : public QObject {
    Q_OBJECT
public:
    // Created on first use; call it first from the GUI thread.
    static CDeviceEvents* Instance();

signals:
    void sig_AddDevice(long lDevID);
    void sig_DelDevice(long lDevID, int nDevType);
    void sig_UpdateDevice(long lDevID);
    void sig_RefreshChannelName(long lDevID);
    void sig_deviceLogined(long lDevID);

private:
    CDeviceEvents() = default;
};
