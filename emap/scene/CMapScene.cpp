/*
 * Shows a map picture with its hot points and keeps them in step with one SCENE element.
 * LoadPicture and LoadItems come first, since AddItem refuses to work until LoadItems has kept an
 * element. m_items finds a hot point by its key and m_alarms holds the alarm kinds running on it,
 * so removing a registered hot point clears both. Item signals are passed on by the scene, except
 * the remove request, which the scene handles itself.
 */
#include "emap/scene/CMapScene.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/log/CLogManager.h"
#include "emap/scene/CMapLabelItem.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>

#include <cstring>

using tinyxml2::XMLElement;

namespace {

// Frees the element with all its children, so pointers into it are dead afterwards.
void DeleteElement(XMLElement* e)
{
    if (e == nullptr)
        return;
    if (tinyxml2::XMLNode* parent = e->Parent())
        parent->DeleteChild(e);
    else
        e->GetDocument()->DeleteNode(e);
}

} // namespace

CMapScene::CMapScene(QObject* parent, bool editable) : QGraphicsScene(parent), m_editable(editable)
{
}

QPixmap* CMapScene::LoadPicture(const QString& filePath)
{
    // The file is loaded into a local pixmap first, so a failed load leaves the present picture in
    // place.
    QPixmap picture;
    if (filePath.isEmpty() || !picture.load(filePath)) {
        ORVANE_LOG(LOG_FINE, "Load picture from %s false!", QFileInfo(filePath).fileName().toUtf8().constData());
        return nullptr;
    }
    if (m_pictureItem != nullptr) {
        // The base class version is named on purpose: this class's removeItem returns early for
        // anything that is not a hot point. Removal hands ownership back, so the item is deleted
        // here.
        QGraphicsScene::removeItem(m_pictureItem);
        delete m_pictureItem;
    }
    m_picture = picture;
    // The map scrolls 500 units past each edge of the picture.
    setSceneRect(-500, -500, m_picture.width() + 1000, m_picture.height() + 1000);
    // Items on the same level are drawn in the order they were added, so the picture has to be
    // loaded before the hot points to lie beneath them.
    m_pictureItem = addPixmap(m_picture);
    m_pictureItem->setPos(0, 0);
    return &m_picture;
}

void CMapScene::Place(CMapLabelItem* item, int x, int y)
{
    item->setPos(x, y);
    addItem(item);
    ConnectItem(item);
}

void CMapScene::LoadItems(XMLElement* scene)
{
    // With a null element the loop does not run and m_scene becomes null, after which AddItem
    // returns false.
    for (XMLElement* child = scene != nullptr ? scene->FirstChildElement() : nullptr; child != nullptr;
         child = child->NextSiblingElement()) {
        CMapLabelItem* item = nullptr;
        if (std::strcmp(child->Name(), "IDEV") == 0)
            item = new CMapLabelItem(child, m_editable, nullptr);
        else if (std::strcmp(child->Name(), "IIMG") == 0)
            item = new CMapImageItem(child, m_editable, nullptr);
        else
            continue;
        // The item is placed before its key is read, so an element without a usable key is still
        // shown, just not registered.
        Place(item, XmlReadNumberOr0<int>(child, "posx"), XmlReadNumberOr0<int>(child, "posy"));
        if (const std::optional<CHotPointKey> key = CHotPointKey::FromElement(child)) {
            // A later duplicate takes the registration; the earlier one stays shown, unregistered.
            m_items.insert(*key, item);
            item->SetKey(*key);
        }
    }
    m_scene = scene;
}

bool CMapScene::AddItem(XMLElement* source, int x, int y)
{
    const std::optional<CHotPointKey> key = CHotPointKey::FromElement(source);
    // All refusals come before the first change, and on false the source still belongs to the
    // caller.
    if (!key || m_scene == nullptr || m_items.contains(*key))
        return false;
    CMapLabelItem* item = nullptr;
    if (std::strcmp(source->Name(), "IDEV") == 0) {
        XmlWriteInt(source, "posx", x);
        XmlWriteInt(source, "posy", y);
        item = new CMapLabelItem(source, m_editable, nullptr);
        m_scene->InsertEndChild(source);
    } else {
        // The key id is the picture's id, which equals the id of that picture's own map, so this
        // stops a map from linking to itself.
        if (static_cast<int>(key->id) == XmlReadNumberOr0<int>(m_scene, "id"))
            return false;
        // The IMG has to stay in the picture list, so the map gets a new IIMG with the id and name
        // copied.
        XMLElement* link = m_scene->GetDocument()->NewElement("IIMG");
        XmlWriteUInt(link, "id", key->id);
        XmlWriteInt(link, "posx", x);
        XmlWriteInt(link, "posy", y);
        if (const char* name = XmlReadText(source, "name"))
            link->SetAttribute("name", name);
        m_scene->InsertEndChild(link);
        item = new CMapImageItem(link, m_editable, nullptr);
    }
    Place(item, x, y);
    m_items.insert(*key, item);
    item->SetKey(*key);
    emit updateItems(m_items);
    return true;
}

CMapLabelItem* CMapScene::Item(const CHotPointKey& key) const
{
    return static_cast<CMapLabelItem*>(m_items.value(key, nullptr));
}

// Hot points still point at children of the deleted element, so the scene has to be deleted right
// after this call, as CMapView does.
void CMapScene::RemoveElement()
{
    DeleteElement(m_scene);
    m_scene = nullptr;
}

void CMapScene::removeItem(QGraphicsItem* graphicsItem)
{
    auto* item = dynamic_cast<CMapLabelItem*>(graphicsItem);
    if (item == nullptr || item->scene() != this)
        return;
    DeleteElement(item->GetElement());
    // A duplicate that lost its registration carries the same key. Comparing the pointers keeps
    // its removal from unregistering the later item.
    if (item->IsRegistered() && m_items.value(item->Key()) == item) {
        m_items.remove(item->Key());
        m_alarms.remove(item->Key());
    }
    QGraphicsScene::removeItem(item);
    // The item may be inside its own press handler (its close icon): let that return first.
    item->deleteLater();
    emit itemChanged();
    emit updateItems(m_items);
}

void CMapScene::removeItem(const CHotPointKey& key)
{
    const auto it = m_items.constFind(key);
    if (it != m_items.constEnd())
        removeItem(static_cast<QGraphicsItem*>(it.value()));
}

void CMapScene::removeAll()
{
    // Each removal takes its entry out of m_items, so the first entry is read anew every round
    // until none is left.
    while (!m_items.isEmpty())
        removeItem(static_cast<QGraphicsItem*>(m_items.first()));
}

int CMapScene::AlarmCount() const
{
    // Two hot points with two kinds and one kind running count as 3.
    int count = 0;
    for (const QSet<int>& kinds : m_alarms)
        count += static_cast<int>(kinds.size());
    return count;
}

bool CMapScene::AlarmStart(const CHotPointKey& key, int alarmKind)
{
    CMapLabelItem* item = Item(key);
    if (item == nullptr)
        return false;
    // operator[] creates a missing set, so it comes after the item check and no entry arises for a
    // key this map does not hold.
    QSet<int>& kinds = m_alarms[key];
    if (kinds.contains(alarmKind))
        return false;
    kinds.insert(alarmKind);
    item->start();
    return true;
}

bool CMapScene::AlarmEnd(const CHotPointKey& key, int alarmKind)
{
    CMapLabelItem* item = Item(key);
    const auto it = m_alarms.find(key);
    if (item == nullptr || it == m_alarms.end() || !it->remove(alarmKind))
        return false;
    // With kinds 1 and 2 running, ending 1 returns true but the blinking goes on until 2 ends as
    // well. The empty set is then erased.
    if (it->isEmpty()) {
        m_alarms.erase(it);
        item->stop();
    }
    return true;
}

void CMapScene::ClearDeviceAlarms(uint32_t deviceId)
{
    // The loop walks m_items and erases from m_alarms, so its iterator stays valid.
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        if (!it.key().IsOfDevice(deviceId))
            continue;
        m_alarms.remove(it.key());
        static_cast<CMapLabelItem*>(it.value())->stop();
    }
}

void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

void CMapScene::ConnectItem(CMapLabelItem* item)
{
    using Item = CMapLabelItem;
    using Self = CMapScene;
    connect(item, qOverload<>(&Item::Clicked), this, qOverload<>(&Self::itemClicked));
    connect(item, qOverload<const CHotPointKey&>(&Item::Clicked), this, qOverload<const CHotPointKey&>(&Self::itemClicked));
    connect(item, qOverload<void*>(&Item::Clicked), this, qOverload<void*>(&Self::itemClicked));
    connect(item, qOverload<>(&Item::DoubleClicked), this, qOverload<>(&Self::itemDoubleClicked));
    connect(item, qOverload<const CHotPointKey&>(&Item::DoubleClicked), this,
            qOverload<const CHotPointKey&>(&Self::itemDoubleClicked));
    connect(item, qOverload<void*>(&Item::DoubleClicked), this, qOverload<void*>(&Self::itemDoubleClicked));
    connect(item, qOverload<>(&Item::RClicked), this, qOverload<>(&Self::itemRClicked));
    connect(item, qOverload<const CHotPointKey&>(&Item::RClicked), this, qOverload<const CHotPointKey&>(&Self::itemRClicked));
    connect(item, qOverload<void*>(&Item::RClicked), this, qOverload<void*>(&Self::itemRClicked));
    // The item emits this from its own press handler and the slot runs inside that call, which is
    // why removeItem defers the deletion.
    connect(item, &Item::itemRmoved, this, qOverload<const CHotPointKey&>(&Self::removeItem));
    connect(item, &Item::itemMoved, this, &Self::itemChanged);
}
