#include "devices/manage/CDeviceOperations.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QDateTime>

int CDeviceOperations::AddDevice(DEVICE_INFO device, int* newId)
{
    const int id = CDataManager::Instance()->AddDevice(&device);
    if (id == 0)
        return -1;
    if (newId)
        *newId = id;
    return 0;
}

int CDeviceOperations::UpdateDevice(DEVICE_INFO device)
{
    CDataManager* store = CDataManager::Instance();
    if (!store->GetDevice(device.ID))
        return -1;
    return store->UpdateDevice(device.ID, &device);
}

void CDeviceOperations::DeleteDevice(DEVICE_INFO device)
{
    CDataManager::Instance()->DeleteDevice(device.ID);
}

void CDeviceOperations::PostOperationLog(const QString& key, const QString& detail, qint64 time)
{
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    line.Set(MsgLogLine::Time, static_cast<int32_t>(time != 0 ? time : QDateTime::currentSecsSinceEpoch()));
    line.SetText((CInitLanguage::Instance()->Translate(key) + detail).toStdString());
    CRuntimeState::Instance()->PushMessage(line);
}
