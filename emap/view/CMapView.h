#pragma once

#include "emap/file/CHotPointKey.h"

#include <QGraphicsView>
#include <QMap>
#include <QPoint>
#include <QPointF>

namespace tinyxml2 {
class XMLElement;
}
class CMapScene;
class CThumbnail;
class QMimeData;
class QSlider;
class QToolButton;

// Shows the electronic maps of one map.info document: one scene per SCENE element, one shown
// at a time, with a pan and zoom panel in the top-left corner and the thumbnail in the
// bottom-right. An editable view (the editor page) takes device channels and pictures dropped
// on it; a read-only one (the map window) refuses drops. Alarms make hot points blink.
//
// The view and its scenes change the owner's document in memory; they never write it.
class CMapView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr int kInitialZoom = 50;
    static constexpr double kZoomStep = 1.125;
    static constexpr int kPanStep = 50;

    CMapView(bool edit, QWidget* parent = nullptr);
    ~CMapView() override;

    // Builds every map of MAPINFO (pictures from the owner's maps folder) and shows none.
    void SetMapSource(tinyxml2::XMLElement* mapInfo, tinyxml2::XMLElement* imgInfo);
    void SetMapsFolder(const QString& folder) { m_mapsFolder = folder; }
    QString MapsFolder() const { return m_mapsFolder; }
    tinyxml2::XMLElement* FindImage(int id) const;
    void ShowScene(int id);
    void RemoveScene(int id);
    void CenterOnPoint(double x, double y);
    void SetCenter(QPoint point);
    void ClearScenes(bool removeElements);
    bool AddItem(tinyxml2::XMLElement* source, QPoint point);
    bool AddItem(tinyxml2::XMLElement* source, int x, int y);

    CMapScene* CurrentScene() const { return m_currentScene; }
    QPoint CenterPoint() const { return m_centerPoint; }
    CMapScene* Scene(int id) const { return m_scenes.value(id, nullptr); }
    const QMap<int, CMapScene*>& Scenes() const { return m_scenes; }
    bool IsEditable() const { return m_edit; }
    int Zoom() const { return static_cast<int>(m_zoom); }
    CThumbnail* Thumbnail() const { return m_thumbnail; }
    QWidget* ControlPanel() const { return m_controlPanel; }
    QSlider* ZoomSlider() const { return m_slider; }

    // Drops: only an editable view showing a map takes them, and only channel rows of a device
    // tree of this program or entries of the editor's own picture strip (source: the drop
    // event's source, null for a drag from another program).
    bool AcceptsDrag(const QObject* source, const QMimeData* data) const;
    // Places what the data carries at the scene point; the number of hot points placed.
    int Drop(const QObject* source, const QMimeData* data, QPoint at);

public slots:
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void translateto(QPoint point);
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int val);
    void on_emapAlarm(ulong lDevId, int nChannel, int nType, int Status);
    void AllAlarmMiss(ulong lDevId);
    int setMapScene(tinyxml2::XMLElement* nodeInfo, bool bNew = true, bool bset = true);
    bool switchMapScene(tinyxml2::XMLElement* mapSource);
    bool switchMapScene(CMapScene* scene, QPointF center);
    bool switchMapScene(int ID, QPointF center);

signals:
    void mapChanged();
    void zoomChanged(int zoom);
    void itemClicked(const CHotPointKey& key);
    void itemRClicked(const CHotPointKey& key);
    void itemDoubleClicked(const CHotPointKey& key);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Init();
    void BuildControlPanel();
    // Shows a built map with its picture in the thumbnail; centre (0, 0): the picture's middle.
    void Show(CMapScene* scene, QPointF center);
    static QPoint Middle(const CMapScene* scene);
    void UpdateThumbnailZoom(int viewWidth);
    // The centre point follows what the view really shows after a hand drag.
    void FollowViewport();
    int DropChannels(const QObject* source, const QMimeData* data, QPoint at);
    bool DropPicture(const QObject* source, const QMimeData* data, QPoint at);

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QToolButton* m_left = nullptr;
    QToolButton* m_right = nullptr;
    QSlider* m_slider = nullptr;
    QToolButton* m_smaller = nullptr;
    QToolButton* m_larger = nullptr;
    double m_zoom = kInitialZoom;
    QMap<int, CMapScene*> m_scenes;
    const QPixmap* m_currentPicture = nullptr;
    QWidget* m_controlPanel = nullptr;
    CThumbnail* m_thumbnail = nullptr;
    tinyxml2::XMLElement* m_mapInfo = nullptr;
    tinyxml2::XMLElement* m_imgInfo = nullptr;
    QPoint m_pressPos;
    bool m_edit = false;
    CMapScene* m_currentScene = nullptr;
    QPoint m_centerPoint;
    QString m_mapsFolder;
};
