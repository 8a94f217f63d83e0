#pragma once

#include "devices/tree/CDeviceTreeModelBase.h"

// The one process-wide tree of every stored device with its video channels: an encoder and a
// decoder group (each present while it has a device), devices below, channels below each device.
// Items carry kind letters ("E", "D", "C") for CMyDeviceFilterModel.
//
// It follows CDeviceEvents (add, delete, update, channel names) by itself.
// Threads: GUI thread only.
class CMyDeviceListModel : public CDeviceTreeModelBase {
    Q_OBJECT
public:
    // Creates and builds the model on the first call.
    static CMyDeviceListModel* Instance();
    // Deletes it (views showing it must be gone or have another model by then).
    static void Release();
    ~CMyDeviceListModel() override;

public slots:
    void slot_UpDateDevice(long lDevID);
    void slot_AddDevice(long lDevID);
    void slot_DelDevice(long lDevID, int nDevType);
    void slot_RefreshChannelName(long lDevID);

private:
    CMyDeviceListModel();
    // The device's row (with its group when missing) and its channel rows.
    void AddDeviceRows(const DEVICE_INFO& device);
};
