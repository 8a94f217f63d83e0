/*
 * Turns each announcement into a Qt signal on the application's thread: an Announce method wraps
 * its ids in a lambda, which OnGuiThread either runs at once or queues.
 */
#include "core/store/CDeviceEvents.h"

#include <QCoreApplication>
#include <QThread>

CDeviceEvents::CDeviceEvents()
{
    // The first Instance call may come from a worker thread; without the move, thread() would name
    // that worker and OnGuiThread would compare against it.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

CDeviceEvents* CDeviceEvents::Instance()
{
    static CDeviceEvents instance;
    return &instance;
}

void CDeviceEvents::OnGuiThread(std::function<void()> emitIt)
{
    // Without an application there is no GUI thread and no list to follow.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == thread()) {
        emitIt();
        return;
    }
    // The lambda holds copies of the ids, so it can run after the caller has returned.
    QMetaObject::invokeMethod(this, std::move(emitIt), Qt::QueuedConnection);
}

void CDeviceEvents::AnnounceAdd(int deviceId)
{
    OnGuiThread([this, deviceId] { emit sig_AddDevice(deviceId); });
}

void CDeviceEvents::AnnounceDelete(int deviceId, int deviceType)
{
    OnGuiThread([this, deviceId, deviceType] { emit sig_DelDevice(deviceId, deviceType); });
}

void CDeviceEvents::AnnounceUpdate(int deviceId)
{
    OnGuiThread([this, deviceId] { emit sig_UpdateDevice(deviceId); });
}

void CDeviceEvents::AnnounceState(int deviceId)
{
    OnGuiThread([this, deviceId] { emit sig_DeviceStateChanged(deviceId); });
}

void CDeviceEvents::AnnounceChannelNames(int deviceId)
{
    OnGuiThread([this, deviceId] { emit sig_RefreshChannelName(deviceId); });
}
