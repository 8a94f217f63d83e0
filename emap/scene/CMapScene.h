#pragma once

#include "emap/file/CHotPointKey.h"

#include <QGraphicsScene>
#include <QMap>
#include <QPixmap>
#include <QSet>

namespace tinyxml2 {
class XMLElement;
}
class CMapLabelItem;
class QGraphicsPixmapItem;

using HotPointMap = QMap<CHotPointKey, QGraphicsWidget*>;

// One map: its picture at the scene origin and its hot points, kept in step with one SCENE
// element of the owner's map.info document. Changes reach the document in memory at once.
class CMapScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CMapScene(QObject* parent, bool editable);

    // Loads the picture file (a full path inside the maps folder); the picture, or null.
    QPixmap* LoadPicture(const QString& filePath);
    // Builds the hot points of a SCENE element and keeps the element.
    void LoadItems(tinyxml2::XMLElement* scene);
    // Places a dropped IDEV (taken into the document) or IMG (linked by a new IIMG) at (x, y);
    // false, nothing changed, for an element without id, one already placed, or the map's own
    // picture.
    bool AddItem(tinyxml2::XMLElement* source, int x, int y);

    QPixmap* Picture() { return m_picture.isNull() ? nullptr : &m_picture; }
    const QPixmap* Picture() const { return m_picture.isNull() ? nullptr : &m_picture; }
    HotPointMap& Items() { return m_items; }
    CMapLabelItem* Item(const CHotPointKey& key) const;
    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }
    // Alarms that run on this map's hot points: one per hot point and alarm kind, so a start
    // that repeats or an end without a start never leaves the count off. A hot point blinks
    // while it has at least one.
    int AlarmCount() const;
    // True when the alarm was not running yet (the hot point now blinks).
    bool AlarmStart(const CHotPointKey& key, int alarmKind);
    // True when the alarm was running (the hot point stops blinking once it has none left).
    bool AlarmEnd(const CHotPointKey& key, int alarmKind);
    // Every hot point of the device stops blinking and its alarms are forgotten.
    void ClearDeviceAlarms(uint32_t deviceId);
    // The running alarm kinds per hot point.
    const QMap<CHotPointKey, QSet<int>>& RunningAlarms() const { return m_alarms; }
    tinyxml2::XMLElement* SceneElement() const { return m_scene; }
    // Takes the SCENE element out of the document and forgets it.
    void RemoveElement();

public slots:
    void removeItem(const CHotPointKey& key);
    void removeItem(QGraphicsItem* item);
    void removeAll();

signals:
    void itemClicked();
    void itemRClicked();
    void itemDoubleClicked();
    void itemClicked(const CHotPointKey& key);
    void itemRClicked(const CHotPointKey& key);
    void itemDoubleClicked(const CHotPointKey& key);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);
    void itemChanged();
    void updateItems(HotPointMap& items);

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    void ConnectItem(CMapLabelItem* item);
    void Place(CMapLabelItem* item, int x, int y);

    QPixmap m_picture;
    QGraphicsPixmapItem* m_pictureItem = nullptr;
    tinyxml2::XMLElement* m_scene = nullptr;
    HotPointMap m_items;
    bool m_editable = false;
    int m_id = 0;
    QMap<CHotPointKey, QSet<int>> m_alarms; // running alarm kinds per registered hot point
};
