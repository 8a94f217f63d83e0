/*
 * Fills a table with the channels of one tour window and writes the rows back. Rows come from the
 * task's window or from a drop out of the device tree, and both ways end in AddRowFor. A drop or a
 * removal changes only the rows and then emits sig_itemChanged, on which the editor stores them in
 * the task through WriteToWindow. The rows are thus a working view, rebuilt from the task when the
 * table is shown.
 */
#include "liveview/tour/CMonitorPlanTable.h"

#include "core/formats/monitorscheme/XMLTask.h"
#include "core/store/CDataManager.h"
#include "devices/tree/Tree_Item_Node.h"
#include "liveview/tour/CMonitorPlanWidget.h"
#include "liveview/tour/TourTexts.h"
#include "shell/widgets/CMyTableItem.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

using TourTexts::Tr;

namespace {
constexpr const char* kDeviceProperty = "tourDeviceId";
constexpr const char* kChannelProperty = "tourChannel";
}  // namespace

CMonitorPlanTable::CMonitorPlanTable(CMonitorPlanWidget* editor) : CMyCtrlTable(editor), m_editor(editor)
{
    setAcceptDrops(true);
    // WriteToWindow reads stay time and stream type back by position (3 and 4), so a new column
    // order must be followed there and in AddRowFor.
    SetHeaderLabels({Tr("ID"), Tr("Device Name"), Tr("Channel No."), Tr("Stayed Time"), Tr("Stream Type")});
}

CMonitorPlanTable::~CMonitorPlanTable() = default;

void CMonitorPlanTable::LoadFromTask(XMLTask* task)
{
    Clear();
    if (task && m_window >= 1)
        AddWindowRows(task->GetWindow(m_window - 1));
}

void CMonitorPlanTable::AddWindowRows(XMLWindow* window)
{
    if (!window)
        return;
    // The number moves on only when a row was made, so the IDs have no gaps: of three channels
    // whose second device is gone, the other two get 1 and 2.
    int number = 1;
    for (const auto& ch : window->Channels())
        if (AddRowFor(ch->id, ch->no, ch->timeSpan, ch->subStream, number))
            ++number;
}

bool CMonitorPlanTable::AddChannel(int deviceId, int channel)
{
    return AddRowFor(deviceId, channel, m_editor->GetStayTimeText().toInt(), m_editor->GetStreamType(), NextId());
}

bool CMonitorPlanTable::AddRowFor(int deviceId, int channel, int seconds, int stream, int idText)
{
    CDataManager* store = CDataManager::Instance();
    const auto device = store->GetDevice(deviceId);
    if (!device)
        return false;
    auto* row = new CMyTableItem(this);
    AddRow(row);
    // Removal asks this table, which refuses it while the task runs.
    disconnect(row, &CMyTableItem::released, this, &CMyCtrlTable::remove);
    connect(row, &CMyTableItem::released, this, &CMonitorPlanTable::remove);
    // The properties hold the raw values for writing back; the cell shows the channel from 1, so
    // channel 0 reads as 1.
    row->setProperty(kDeviceProperty, deviceId);
    row->setProperty(kChannelProperty, channel);
    row->SetTexts({QString::number(idText), QString::fromUtf8(device->DevName), QString::number(channel + 1),
                   QString::number(seconds), QString::number(stream)});
    DEVFAC_INFO factory{};
    const QString model =
        store->GetDevFacInfo(device->DevFac, &factory) == 0 ? Tr(factory.description) : QString();
    row->SetDetails({model, QString::fromUtf8(device->Adress), QString::number(device->Port)});
    row->show();
    return true;
}

void CMonitorPlanTable::WriteToWindow(XMLWindow* window) const
{
    if (!window)
        return;
    window->ClearChannels();
    CDataManager* store = CDataManager::Instance();
    for (CMyTableItem* row : Rows()) {  // ordered by row id
        const int deviceId = row->property(kDeviceProperty).toInt();
        if (!store->GetDevice(deviceId))
            continue;
        const QStringList texts = row->Texts();
        if (texts.size() < 5)
            continue;
        // AddChannel takes the stream type before the seconds, the reverse of the column order.
        window->AddChannel(deviceId, row->property(kChannelProperty).toInt(), texts[4].toInt(), texts[3].toInt(), 0);
    }
}

bool CMonitorPlanTable::remove(int id, bool& ok)
{
    if (!m_editable) {
        TourTexts::Warn(this, "Tip.Please first stop the task!");
        return true;
    }
    // The row goes before the signal, because the editor answers it by writing the remaining rows
    // into the task.
    CMyCtrlTable::remove(id, ok);
    emit sig_itemChanged();
    return true;
}

void CMonitorPlanTable::showEvent(QShowEvent* event)
{
    // The editor reloads the rows in answer to this signal, so they are current before the base
    // class handles the event.
    emit sig_show(this);
    CMyCtrlTable::showEvent(event);
}

void CMonitorPlanTable::dragEnterEvent(QDragEnterEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    if (!m_editable) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        TourTexts::Warn(this, "Tip.Please first stop the task!");
        return;
    }
    if (!data->hasFormat(QString::fromLatin1(kTreeNodeMimeType)))
        return;
    for (const Tree_Item_Node& node : TreeNodesFromDrop(data, event->source())) {
        if (node.nType != TREE_NODE_CHANNEL)
            continue;
        // A channel whose device is not in the store adds no row and sends no signal.
        if (AddChannel(node.lDevID, node.nChannel))
            emit sig_itemChanged();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
