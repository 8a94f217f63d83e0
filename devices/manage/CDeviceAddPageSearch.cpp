// The auto-search view of the device editor (mode 2).
#include "devices/manage/CDeviceAddPage.h"

#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "devices/manage/CDeviceOperations.h"
#include "devices/manage/DevicePageRows.h"
#include "devices/manage/DeviceTextChecks.h"
#include "engine/router/CCommandBus.h"

#include <QDateTime>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <vector>

using namespace devicepage;

// ---- Auto-search ---------------------------------------------------------------------------

void CDeviceAddPage::slot_Onsearch()
{
    // The last search's results leave the store and the table before the new command goes out, so
    // answers to this search are not mixed with older rows.
    CDataManager::Instance()->ClearSearchedDevices();
    ClearTable();
    PROCESS_MSG search = PROCESS_MSG::Make(CMD_SEARCH_DEVICES, MSG_KIND_NOTICE);
    CCommandBus::Send(search);
    m_nOperate = DEV_OPERATE_SEARCH;
    // Created on the first search and reused afterwards, which is why slot_searchResult tests the
    // pointer before using it.
    if (!m_pSearchTimer) {
        m_pSearchTimer = new QTimer(this);
        m_pSearchTimer->setSingleShot(true);
        connect(m_pSearchTimer, &QTimer::timeout, this, &CDeviceAddPage::slot_timerOut);
    }
    m_pSearchTimer->start(kSearchWaitMs);
    SetSearching(true);
}

void CDeviceAddPage::SetSearching(bool searching)
{
    m_searchBusy->setVisible(searching);
    m_btnsearch->setEnabled(!searching);
}

// No answer came within kSearchWaitMs of the last one. Outside mode 2 only the bar is hidden, and
// the search button's enabled state is left alone.
void CDeviceAddPage::slot_timerOut()
{
    if (m_nPageMode == DEV_PAGE_SEARCH)
        SetSearching(false);
    else
        m_searchBusy->hide();
}

void CDeviceAddPage::slot_searchResult(int result, int fac)
{
    // The timer keeps running here; when it fires, slot_timerOut still hides the bar.
    if (m_nPageMode != DEV_PAGE_SEARCH)
        return;
    // One family's answer is not the end: the others may still be listening.
    const bool ended = result < 0 || result == MsgSearchResult::kEnded;
    // An active timer means the feedback is still showing. An answer that comes after the time-out
    // still lists its rows below but does not bring the busy state back.
    if (m_pSearchTimer && m_pSearchTimer->isActive()) {
        if (ended) {
            m_pSearchTimer->stop();
            SetSearching(false);
        } else {
            // Each answer starts the wait afresh: one arriving after 2 s moves the give-up point
            // from 15 s to 17 s.
            m_pSearchTimer->start(kSearchWaitMs);
        }
    }
    // 1 rebuilds the whole table, 0 refreshes the rows of `fac` alone, and any other non-negative
    // value lists nothing.
    if (result < 0)
        Warn("Dev.Dev manage", Tr("Tip.Search device error!"));
    else if (result == 1)
        ShowSearchResults(-1);
    else if (result == 0)
        ShowSearchResults(fac);
}

void CDeviceAddPage::ShowSearchResults(int fac)
{
    if (fac != -1) {
        AppendSearchResults(fac);
        return;
    }
    ClearTable();
    // Every factory the store describes, in ascending number.
    CDataManager* store = CDataManager::Instance();
    // The factory walk is completed before the first device walk begins, so the two First/Next
    // iterations over the store do not interleave.
    std::vector<int> factories;
    DEVFAC_INFO info{};
    for (int r = store->FirstDevFacInfo(&info); r == 0; r = store->NextDevFacInfo(&info))
        factories.push_back(info.factory);
    for (int factory : factories)
        AppendSearchResults(factory);
}

void CDeviceAddPage::AppendSearchResults(int fac)
{
    // A factory's rows are listed once: its answer may arrive after a full listing that
    // already showed what it had stored.
    for (int row = m_tableWidget->rowCount() - 1; row >= 0; --row) {
        // Going from the last row upwards keeps the numbers of the rows still to visit right after
        // a removal. Without isValid(), an item with no factory would read as 0 and match factory
        // 0.
        const QTableWidgetItem* item = m_tableWidget->item(row, 0);
        if (item && item->data(kFactoryRole).isValid() && item->data(kFactoryRole).toInt() == fac)
            m_tableWidget->removeRow(row);
    }
    CDataManager* store = CDataManager::Instance();
    DEVICE_INFO found{};
    // Counts every record of the store's walk, skipped ones included, because `continue` still
    // runs the loop's ++index. If the second of three records is invalid, the rows keep 0 and 2,
    // the places AddSearchedDevices steps to.
    int index = 0;
    for (int r = store->FirstSearchedDevice(&found, fac); r == 0; r = store->NextSearchedDevice(&found, fac), ++index) {
        // What a device reported is shown only when it reads as a device's data.
        if (!IsValidFoundDevice(found))
            continue;
        AppendRow(found);
        QTableWidgetItem* item = m_tableWidget->item(m_tableWidget->rowCount() - 1, 0);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kFactoryRole, fac);
        item->setData(kFoundIndexRole, index);
    }
}

void CDeviceAddPage::AddSearchedDevices()
{
    // Taken once, so all log lines of this batch carry the same time.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    CDataManager* store = CDataManager::Instance();
    for (int row = 0; row < m_tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* item = m_tableWidget->item(row, 0);
        if (!item || item->checkState() != Qt::Checked)
            continue;
        // The row's own record: its factory's list at its place, still at the row's address.
        const int fac = item->data(kFactoryRole).toInt();
        const int index = item->data(kFoundIndexRole).toInt();
        // For place 2, the First call yields record 0 and two Next calls reach record 2. A list
        // that has become shorter leaves r non-zero, and the row is skipped.
        DEVICE_INFO found{};
        int r = store->FirstSearchedDevice(&found, fac);
        for (int i = 0; r == 0 && i < index; ++i)
            r = store->NextSearchedDevice(&found, fac);
        if (r != 0 || FieldText(found.Adress) != m_tableWidget->item(row, 3)->text() || !IsValidFoundDevice(found))
            continue;
        found.ID = 0;
        // A refusal ends the batch: with three rows checked and the second refused, the first
        // stays added and the third is not tried.
        if (!ChangeMade("Dev.Dev manage", CDeviceOperations::AddDevice(found)))
            return;
        CDeviceOperations::PostOperationLog(QStringLiteral("Tip.Add device,Ip:"), item->text(), now);
    }
}
