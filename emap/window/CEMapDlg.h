#pragma once

#include "emap/file/CMapFile.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QRect>

class CMapView;
class CTopMoveWiget;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// Item-data roles of the structure tree, column 0.
enum EMAP_TREE_ROLE : int {
    EMAP_ROLE_KIND = Qt::UserRole + 1, // 33: "SCENE", "IDEV" or "IIMG"
    EMAP_ROLE_ID = Qt::UserRole + 2,   // 34: picture id of a map or a linked picture
    EMAP_ROLE_POSX = Qt::UserRole + 3, // 35: hot point's posx text
    EMAP_ROLE_POSY = Qt::UserRole + 4, // 36: hot point's posy text
};

// The map window: the operator's maps and their hot points in a structure tree, the chosen map
// in a read-only map view, and the alarms of linked channels blinking on it. It only reads
// map.info; the editor page saves it and then makes this window reload (onUpdateMap).
// A double click on a video hot point opens that camera's live video in the active window.
//
// Threads: PostEmapAlarm and ClearEmapAlarms may be called from any thread (the reply pump);
// they only emit sig_emapAlarm, which reaches the window through the GUI thread's queue.
// Everything else runs on the GUI thread.
class CEMapDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CEMapDlg(QWidget* parent = nullptr, const QString& mapsFolder = CMapFile::OperatorMapsFolder());
    ~CEMapDlg() override;

    // The program's one map window (the shell makes it at start-up), for the editor page's
    // reload signal; null while there is none.
    static CEMapDlg* Shared();
    static void SetShared(CEMapDlg* window);

    void LoadMapInfo();
    void BuildStructureTree();
    void PostEmapAlarm(ulong lDevId, int nChannel, int nType, int Status);
    void ClearEmapAlarms(ulong lDevId);
    // Live video of a device's video channel in the active live window, as the device tree
    // opens it (right, recording question); nothing when the channel already plays.
    void OpenLiveVideo(int deviceId, int channel);

    CMapView* View() const { return m_view; }
    QTreeWidget* StructureTree() const { return m_structureTree; }
    QToolButton* TreeToggle() const { return m_treeButton; }
    QLabel* TitleLabel() const { return m_title; }
    CMapFile& File() { return m_file; }

signals:
    void sig_emapAlarm(ulong lDevId, int nChannel, int nType, int Status);

public slots:
    void onEmapAlarm(ulong lDevId, int nChannel, int nType, int Status);
    void onUpdateMap();
    void onTreeItemClicked(QTreeWidgetItem* item);
    void on_Minibtn_clicked();
    void on_maxBtn_clicked(bool clicked);
    void on_closeBtn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void InitIcons();
    void AddHotPointEntry(QTreeWidgetItem* map, tinyxml2::XMLElement* child);
    void onHotPointDoubleClicked(void* item);

    QWidget* m_topWiget = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_textLogo = nullptr;
    QLabel* m_title = nullptr;
    CTopMoveWiget* m_topWidget = nullptr;
    QWidget* m_sysButton = nullptr;
    QToolButton* m_minBtn = nullptr;
    QToolButton* m_maxBtn = nullptr;
    QToolButton* m_closeBtn = nullptr;
    QTreeWidget* m_structureTree = nullptr;
    QWidget* m_mapWidget = nullptr;
    QVBoxLayout* m_mapLayout = nullptr;
    QLabel* m_statusBar = nullptr;

    CMapView* m_view = nullptr;
    CMapFile m_file;
    tinyxml2::XMLElement* m_mapInfo = nullptr;
    QToolButton* m_treeButton = nullptr;
    QIcon m_mapIcon;
    QIcon m_cameraIcon;
    QRect m_normalGeometry;
};
