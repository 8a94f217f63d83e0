#pragma once

#include "core/hub/ProcessMsg.h"
#include "core/store/PtzRecords.h"

#include <QObject>
#include <QString>

class QBoxLayout;
class QLabel;
class QTableWidget;
class QToolButton;
class QWidget;

// What the PTZ panel and both PTZ setting dialogs share: the number ranges, the request and reply
// rules and the scan and pattern section.
//
// The stored preset record keeps the number in one byte, so a preset is 1-255 wherever it is
// chosen (panel selector, dialogs); a cruise is 1-8 wherever it is chosen, the cruises a device
// keeps for the dialogs to edit. The name field is 32 bytes: at most 31 bytes of UTF-8.
namespace PtzUi {

inline constexpr int kPresetMin = 1;
inline constexpr int kPresetMax = 255;
inline constexpr int kCruiseMin = 1;
inline constexpr int kCruiseMax = 8;
inline constexpr int kStayMin = 1;
inline constexpr int kStayMax = 255;
inline constexpr int kSpeedMin = 1;
inline constexpr int kSpeedMax = 15;
inline constexpr int kNameBytes = static_cast<int>(sizeof(PTZ_PRESET::data)) - 1;

// "%1:%2" of device id and channel, the store's channel key.
QByteArray ChannelKey(int deviceId, int channel);
// The preset's name as the store keeps it, or its number when the name is empty.
QString PresetLabel(const PTZ_PRESET& preset);
// The name a set or delete carries: the edit's text, or the number when it is empty; cut to
// the record's 31 bytes on a character boundary.
QByteArray PresetNameBytes(const QString& edited, int number);

// A zeroed request of `type` for the dialog's channel, its window in the park word.
PROCESS_MSG Request(int type, int window, int deviceId, int channel);
// True when live window `window` is playing live video.
bool WindowIsLive(int window);
// The reply belongs to the dialog: success, its window, device and channel and, for the cruise
// point commands CMD_PTZ_ADD_CRUISE_POINT to CMD_PTZ_CLEAR_CRUISE, the cruise it shows.
bool IsOwnReply(const PROCESS_MSG& request, const PROCESS_MSG& reply, int window, int deviceId, int channel,
                int shownCruise);
// A dwell time or speed typed as text: empty gives 1, anything else is clamped into
// [min, max]; the edit's validator admits digits only.
int FieldNumber(const QString& text, int min, int max);

// The table look both dialogs use: whole rows, read-only, no menu, alternating colours,
// 20-pixel rows, the last column stretched. `widths` of the columns from the first.
void SetupTable(QTableWidget* table, const QStringList& headerKeys, const QList<int>& widths);
// First row whose column `column` reads as `value`; -1 when none.
int FindRow(const QTableWidget* table, int column, int value, int column2 = -1, int value2 = 0);
void AppendRow(QTableWidget* table, const QStringList& cells);

// The scan and pattern buttons both dialogs carry above their preset section.
struct ScanPatternSection {
    QLabel* m_lbScanPattern = nullptr;
    QLabel* m_lbLineScan = nullptr;
    QToolButton* m_btnSetLeft = nullptr;
    QToolButton* m_btnSetRignt = nullptr;
    QLabel* m_lbPattern = nullptr;
    QToolButton* m_btnStartSet = nullptr;
    QToolButton* m_btnStopSet = nullptr;

    // Builds the widgets under `parent` with their object names and texts.
    void Build(QWidget* parent);
};

QToolButton* MakeButton(QWidget* parent, const char* objectName, const char* textKey);
QLabel* MakeLabel(QWidget* parent, const char* objectName, const char* textKey);

}  // namespace PtzUi
