#pragma once

#include "devices/tree/Tree_Item_Node.h"
#include "settings/tvwall/CTVWall.h"
#include "settings/tvwall/DecoderRecords.h"

#include <QModelIndex>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>

class CMyTreeForChTour;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidgetItem;

// The TV-wall section of the business page. Edit mode: the operator draws the wall, binds
// decoders to monitors and saves TVWall.xml. Tour mode: the wall is locked; a click on a screen
// cell selects that output of the monitor's decoder, whose settings the right side shows as
// the decoder keeps them (read with 268) and Apply writes back (269).
//
// The page keeps one copy of the outputs' records; each request to the engine carries a copy
// of its own (the configuration handle's buffers), and a read replaces only the block of the
// output it asked for. Editing a source changes only the fields the operator changed; a source's
// password is never shown (an empty password field keeps it).
class CTVWallPage : public QWidget {
    Q_OBJECT
public:
    explicit CTVWallPage(QWidget* parent = nullptr);
    ~CTVWallPage() override;

    // The record of an output as the page holds it (tests read it).
    const DECODER_CHANNEL_CFG& record(int output) const { return m_buffer->channels[output]; }
    int currentDecoder() const { return m_curDecoder; }
    int currentOutput() const { return m_curChannel; }
    int currentEntry() const { return m_curEntry; }
    // The current operator's TVWall.xml; empty before a login.
    static QString wallFile();

    // The form (object names as the widgets are called).
    QFrame* top = nullptr;
    CTVWall* m_TVWall = nullptr;
    QStackedWidget* rightStack = nullptr;
    QFrame* bottom = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QWidget* stackpage1 = nullptr;
    QLabel* m_lbtagetChannel = nullptr;
    QCheckBox* m_checkable = nullptr;
    QComboBox* m_cbDecodePolicy = nullptr;
    QComboBox* m_cbAVDecode = nullptr;
    QComboBox* m_cbLinkMode = nullptr;
    QLabel* m_lbCfgNum = nullptr;
    QLineEdit* m_leCfgNum = nullptr;
    QLabel* m_lbStayTime = nullptr;
    QSpinBox* m_spStayTime = nullptr;
    CMyTreeForChTour* m_treeChannelList = nullptr;
    QPushButton* m_applyBtn = nullptr;
    QPushButton* m_tourCancelBtn = nullptr;
    QWidget* stackpage2 = nullptr;
    QLineEdit* m_leCfgName = nullptr;
    QComboBox* m_cbDevType = nullptr;
    QComboBox* m_cbRmDev = nullptr;
    QLineEdit* m_leIP = nullptr;
    QLineEdit* m_lePort = nullptr;
    QComboBox* m_cbRmChannel = nullptr;
    QComboBox* m_cbStreamType = nullptr;
    QComboBox* m_cbProtocol = nullptr;
    QLineEdit* m_lePreset = nullptr;
    QCheckBox* m_presetEnable = nullptr;
    QLineEdit* m_leUserName = nullptr;
    QLineEdit* m_lePassword = nullptr;
    QPushButton* m_determineBtn = nullptr;
    QPushButton* m_remoteCancelBtn = nullptr;

    // The list position a source type read from a decoder is shown at (-1: none), and the type
    // stored when the operator picks a position (one that shows as that position again).
    static int TypePosition(int devType);
    static int TypeValue(int position);

signals:
    void updateDecorderSetting();

public slots:
    void changeEditMode(EDITMODE mode);
    void changeFocusedChannel(int decoderId, int channel);
    void screenNumChanged(ulong decoderId, int count);
    void refreshDecodeScreenDiv(int decoderId);
    void deviceLogined(int deviceId);
    void onDropEvent(const Tree_Item_Node& node);
    void onRomoteChannelModeUI(const QModelIndex& index);
    void OnTreeItemClicked(QTreeWidgetItem* item, int column);
    void onLinkModeChanged(int position);
    void onRomoteDeviceSelected(int position);
    void on_m_saveBtn_clicked();
    void on_m_cancelBtn_clicked() {}
    void on_m_applyBtn_clicked();
    void on_m_tourCancelBtn_clicked() {}
    void on_m_determineBtn_clicked();
    void on_m_remoteCancelBtn_clicked();
    void updateDecordercfg() {}

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnOutputRead(bool ok, int requestId);
    void OnOutputWritten(bool ok, int requestId);

private:
    void BuildForm();
    QWidget* BuildOutputPage();
    QWidget* BuildSourcePage();
    void TranslateTexts();
    void ResetOutputForm();
    void ResetSourceForm();
    void ReadOutput(int decoderId, int output);
    // Fills the form, the tour rows and the screen texts from the records (after a read).
    void ShowOutput(bool ok);
    // What each of the four screens shows, from the records.
    void ShowScreenTexts();
    void FillTourRows();
    QString EntryText(const DIGI_TOUR_ENTRY& entry) const;
    DECODER_CHANNEL_CFG& Current() { return m_buffer->channels[m_curChannel]; }
    void Warn(const QString& titleKey, const QString& textKey, bool error = false);

    // What the source form showed when it opened, to store only what the operator changed.
    struct ShownSource {
        int typePosition = -1;
        QString name, address, port, channelText, preset, user;
        int channelPosition = -1;
        int stream = 0;
        int protocol = 0;
        bool presetEnabled = false;
    };
    ShownSource CurrentSourceForm() const;

    std::unique_ptr<DECODER_OUTPUT_RECORD> m_buffer;
    int m_curDecoder = 0;
    int m_curChannel = 0;
    int m_curEntry = -1;
    // The selected output's record came from the decoder since it was selected: only such a
    // record is written back (one never read would blank the decoder's settings).
    bool m_outputRead = false;
    ShownSource m_shown;
    // Requests in flight: request id -> (decoder, output).
    std::map<int, std::pair<int, int>> m_reads;
    std::map<int, std::pair<int, int>> m_writes;
};
