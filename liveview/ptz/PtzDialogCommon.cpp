/*
 * Converts between what the operator types or sees in the PTZ setting dialogs and the messages and
 * records behind it. A command starts with Request, which writes window, device and channel into
 * the message; when the reply arrives, IsOwnReply compares these same fields of the request, so
 * the two functions have to change together. Names leave through PresetNameBytes and are shown
 * through PresetLabel. The table helpers keep numbers as cell text and search by reading that text
 * back. No state is kept here between calls.
 */
#include "liveview/ptz/PtzDialogCommon.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/DeviceInfo.h"
#include "liveview/page/CLiveActions.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace PtzUi {

QByteArray ChannelKey(int deviceId, int channel)
{
    return MakeChannelKey(deviceId, channel);
}

QString PresetLabel(const PTZ_PRESET& preset)
{
    const char* name = reinterpret_cast<const char*>(preset.data);
    // The name may fill the field without a terminating zero; strnlen then stops at the field's
    // end instead of reading past it.
    const size_t length = strnlen(name, sizeof preset.data);
    if (length == 0)
        return QString::number(preset.number);
    return QString::fromUtf8(name, static_cast<qsizetype>(length));
}

QByteArray PresetNameBytes(const QString& edited, int number)
{
    QByteArray bytes = edited.isEmpty() ? QByteArray::number(number) : edited.toUtf8();
    if (bytes.size() <= kNameBytes)
        return bytes;
    // bytes[n] is the first byte to be dropped; it exists because the size is above the limit.
    // Eleven three-byte characters make 33 bytes: n starts at 31, the second byte of the last
    // character, steps back to its lead byte at 30, and ten whole characters remain. A plain ASCII
    // byte at the cut ends the loop at once.
    qsizetype n = kNameBytes;
    // Back off over continuation bytes to the lead byte of the character that would be split.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

PROCESS_MSG Request(int type, int window, int deviceId, int channel)
{
    PROCESS_MSG m = PROCESS_MSG::Make(type, MSG_KIND_REQUEST);
    m.Set(MsgPtzPreset::Channel, channel);
    m.Set(MsgPtzPreset::DeviceId, deviceId);
    m.context = window;
    return m;
}

bool WindowIsLive(int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    return record && record->Get().state == WND_STATE_LIVE;
}

bool IsOwnReply(const PROCESS_MSG& request, const PROCESS_MSG& reply, int window, int deviceId, int channel,
                int shownCruise)
{
    // Window, device and channel are taken from the request; the reply contributes just its
    // result, where anything but 0 means the dialog must not change.
    if (reply.result != 0 || request.context != window || request.Get(MsgPtzPreset::DeviceId) != deviceId ||
        request.Get(MsgPtzPreset::Channel) != channel)
        return false;
    // This relies on the numeric order of the command codes: a new code placed between these two
    // falls under the cruise check as well.
    if (request.type >= CMD_PTZ_ADD_CRUISE_POINT && request.type <= CMD_PTZ_CLEAR_CRUISE)
        return request.Get(MsgPtzCruise::Cruise) == shownCruise;
    return true;
}

int FieldNumber(const QString& text, int min, int max)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 1;
    bool ok = false;
    // Parsing into 64 bits lets clamp see numbers too big for an int: 5000000000 with a range of 1
    // to 255 becomes 255, and 0 becomes 1.
    const long long v = t.toLongLong(&ok);
    if (!ok)
        return min;
    return static_cast<int>(std::clamp<long long>(v, min, max));
}

void SetupTable(QTableWidget* table, const QStringList& headerKeys, const QList<int>& widths)
{
    // The columns must exist before the labels are set, because labels beyond the column count are
    // ignored.
    table->setColumnCount(static_cast<int>(headerKeys.size()));
    QStringList headers;
    for (const QString& key : headerKeys)
        headers << (key.isEmpty() ? QString() : CLiveActions::Tr(key.toUtf8().constData()));
    table->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < widths.size(); ++i)
        table->setColumnWidth(i, widths[i]);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::NoContextMenu);
    table->setAlternatingRowColors(true);
    table->setStyleSheet(
        QStringLiteral("QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"));
    table->verticalHeader()->setDefaultSectionSize(20);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
}

int FindRow(const QTableWidget* table, int column, int value, int column2, int value2)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        // A cell that was never filled has no item, so such a row is passed over.
        const QTableWidgetItem* a = table->item(row, column);
        if (!a || a->text().toInt() != value)
            continue;
        // A negative column2 switches the second test off; otherwise both cells of the same row
        // must match.
        if (column2 >= 0) {
            const QTableWidgetItem* b = table->item(row, column2);
            if (!b || b->text().toInt() != value2)
                continue;
        }
        return row;
    }
    return -1;
}

void AppendRow(QTableWidget* table, const QStringList& cells)
{
    const int row = table->rowCount();
    table->insertRow(row);
    // The table takes ownership of the items. Surplus texts are dropped, and columns without a
    // text stay without an item.
    for (int c = 0; c < cells.size() && c < table->columnCount(); ++c)
        table->setItem(row, c, new QTableWidgetItem(cells[c]));
}

QToolButton* MakeButton(QWidget* parent, const char* objectName, const char* textKey)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(CLiveActions::Tr(textKey));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const char* textKey)
{
    auto* l = new QLabel(CLiveActions::Tr(textKey), parent);
    l->setObjectName(QString::fromLatin1(objectName));
    return l;
}

// The widgets belong to `parent`, so the pointers held here are valid no longer than it lives.
// Nothing is laid out yet; the caller places them.
void ScanPatternSection::Build(QWidget* parent)
{
    m_lbScanPattern = MakeLabel(parent, "m_lbScanPattern", "PTZ.LineScan/Pattern");
    QFont bold = m_lbScanPattern->font();
    bold.setBold(true);
    m_lbScanPattern->setFont(bold);
    m_lbLineScan = MakeLabel(parent, "m_lbLineScan", "PTZ.LineScan");
    m_btnSetLeft = MakeButton(parent, "m_btnSetLeft", "PTZ.SetLeft");
    m_btnSetRignt = MakeButton(parent, "m_btnSetRignt", "PTZ.SetRight");
    m_lbPattern = MakeLabel(parent, "m_lbPattern", "PTZ.Pattern");
    m_btnStartSet = MakeButton(parent, "m_btnStartSet", "PTZ.StartSet");
    m_btnStopSet = MakeButton(parent, "m_btnStopSet", "PTZ.StopSet");
}

}  // namespace PtzUi
