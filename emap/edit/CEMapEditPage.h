#pragma once

#include "emap/file/CMapFile.h"

#include <QWidget>

class CListWidgetWithDrag;
class CMapView;
class CMyDeviceListModeModel;
class CMyListWidgetItem;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QToolButton;
class QTreeView;
class QVBoxLayout;

// The page on which the operator builds the electronic maps: the map pictures in a strip of
// thumbnails (add, remove, open as a map, drag onto a map as a link), the shown map in an
// editable map view, a device tree whose channels are dragged onto the map, and Save, Clear and
// Recover. It keeps its own copy of map.info; Save writes it (atomically) and makes the map
// window reload.
class CEMapEditPage : public QWidget
{
    Q_OBJECT
public:
    explicit CEMapEditPage(QWidget* parent = nullptr, const QString& mapsFolder = CMapFile::OperatorMapsFolder());
    ~CEMapEditPage() override;

    void LoadMapInfo();
    void LoadPictureList();
    void InitText();

    bool IsModified() const { return m_modified; }
    CMapView* View() const { return m_view; }
    CMapFile& File() { return m_file; }
    CListWidgetWithDrag* PictureStrip() const { return m_mapSourceList; }
    QTreeView* DeviceTree() const { return m_deviceTreeView; }
    QLineEdit* MapNameEdit() const { return m_leMapName; }

signals:
    void sig_updateMap();

public slots:
    // The leave-page question: asks whether to save changed maps.
    void onShowWaringMesaage();
    void on_newMapSource_clicked();
    void on_saveBtn_clicked();
    void on_clearBtn_clicked();
    void on_backBtn_clicked();
    void on_cancelBtn_clicked();
    void on_mapSourceList_itemActivated(QListWidgetItem* item);
    void mapItemClicked(void* point);
    void onMapChanged();
    void listItemRclicked(CMyListWidgetItem* item);
    void removeMapSource();
    void switchMapScene(tinyxml2::XMLElement* pMapSource);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    // Saves and reports a failed write; true when the file was written.
    bool Save();
    // Shows a picture's map (an existing one, or a new SCENE); false when it cannot be shown.
    bool OpenMap(tinyxml2::XMLElement* image, const char* nameMissingKey);
    bool AppendStripEntry(tinyxml2::XMLElement* image);
    bool CtrlHeld() const;

    QWidget* m_widget = nullptr;
    QVBoxLayout* m_mapviewLayout = nullptr;
    QLabel* m_label3 = nullptr;
    QLineEdit* m_leMapName = nullptr;
    QTreeView* m_deviceTreeView = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_label2 = nullptr;
    QToolButton* m_newMapSource = nullptr;
    CListWidgetWithDrag* m_mapSourceList = nullptr;
    QToolButton* m_saveBtn = nullptr;
    QToolButton* m_clearBtn = nullptr;
    QToolButton* m_backBtn = nullptr;
    QToolButton* m_cancelBtn = nullptr;

    CMapView* m_view = nullptr;
    CMapFile m_file;
    CMyDeviceListModeModel* m_deviceModel = nullptr;
    bool m_ctrlHeld = false;
    bool m_modified = false;
};
