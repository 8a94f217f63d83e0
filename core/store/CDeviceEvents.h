#pragma once

#include <QObject>

#include <functional>

// The data store's announcements of device changes, the one source every device and channel
// list follows. The store announces after it changed (ids only): a device added, edited
// (by a page or by a login that learned new channel counts), deleted, its login state moved,
// or its channel names read anew. Pages may still emit a signal themselves to test a list.
//
// Threads: the object lives on the GUI thread and every signal is emitted there: a change
// made on the GUI thread is announced at once (the lists follow before the call returns), a
// change made on another thread (the engine's login, the reply pump) is posted to the GUI
// thread and announced when the event loop gets to it.
class CDeviceEvents : public QObject {
    Q_OBJECT
public:
    // Created on first use, on any thread; it moves itself to the application's thread.
    static CDeviceEvents* Instance();

    // The store's side: emit the matching signal on the GUI thread.
    void AnnounceAdd(int deviceId);
    void AnnounceDelete(int deviceId, int deviceType);
    void AnnounceUpdate(int deviceId);
    void AnnounceState(int deviceId);
    void AnnounceChannelNames(int deviceId);

signals:
    void sig_AddDevice(long lDevID);
    void sig_DelDevice(long lDevID, int nDevType);
    void sig_UpdateDevice(long lDevID);
    // The device's login state (DEVICE_LOGIN_STATE) changed.
    void sig_DeviceStateChanged(long lDevID);
    void sig_RefreshChannelName(long lDevID);

private:
    CDeviceEvents();
    void OnGuiThread(std::function<void()> emitIt);
};
