/*
 * Shows the maps one at a time with pan and zoom controls and a thumbnail, takes drops in edit
 * mode, and passes device alarms to the hot points. SetMapSource builds one scene for each usable
 * SCENE element and files it under its id; Show then makes one of them current. m_centerPoint and
 * m_zoom are shared by the buttons, the slider, the thumbnail and the mouse handlers, so each of
 * these has to keep them in step with the view. Drops pass through AcceptsDrag and Drop to
 * AddItem, which changes the document in memory and emits mapChanged. The scenes point into the
 * caller's document, so it must stay alive while they are in use.
 */
#include "emap/view/CMapView.h"
#include "core/lang/CInitLanguage.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "devices/tree/Tree_Item_Node.h"
#include "emap/edit/CListWidgetWithDrag.h"
#include "emap/file/CMapFile.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CThumbnail.h"
#include "emap/view/EmapIcons.h"
#include "emap/view/MyMimeData.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

using tinyxml2::XMLElement;

namespace {

// A node with a parent is part of the document and is left alone; only one that was never linked,
// or was taken out, is freed.
void DeleteDetached(XMLElement* e)
{
    if (e != nullptr && e->Parent() == nullptr)
        e->GetDocument()->DeleteNode(e);
}

void Trace(const char* what)
{
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("mm:ss")).toUtf8();
    ORVANE_LOG(LOG_FINE, "%s %s", now.constData(), what);
}

} // namespace

CMapView::CMapView(bool edit, QWidget* parent) : QGraphicsView(parent), m_edit(edit)
{
    Init();
}

CMapView::~CMapView()
{
    // The scenes go before the view's own children so no scene outlives the view that shows it.
    setScene(nullptr);
    // The scenes are also QObject children of this view. Deleting one takes it off the child list,
    // so the base destructor does not delete it again.
    qDeleteAll(m_scenes);
    m_scenes.clear();
}

void CMapView::Init()
{
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Only the editor takes drops; the map window's view shows what was saved.
    setAcceptDrops(m_edit);
    // Drag events of a scroll area arrive at its viewport, so the setting is needed there as well.
    viewport()->setAcceptDrops(m_edit);
    setStyleSheet(QStringLiteral("QGraphicsView{border-top:1px solid rgb(176, 176, 176);}"));
    m_mapsFolder = CMapFile::OperatorMapsFolder();
    BuildControlPanel();
    m_thumbnail = new CThumbnail(this);
    // m_zoom and the slider hold the same step between events; on_zoomChanged works out the scale
    // from the difference. Both are set before the connect below, so the starting value does not
    // count as a zoom step.
    m_zoom = kInitialZoom;
    m_slider->setRange(1, 100);
    m_slider->setValue(kInitialZoom);
    connect(m_up, &QToolButton::clicked, this, &CMapView::on_moveCenterUp);
    connect(m_left, &QToolButton::clicked, this, &CMapView::on_moveCenterLeft);
    connect(m_right, &QToolButton::clicked, this, &CMapView::on_moveCenterRight);
    connect(m_down, &QToolButton::clicked, this, &CMapView::on_moveCenterDown);
    connect(m_larger, &QToolButton::clicked, this, &CMapView::on_zoomLarger);
    connect(m_smaller, &QToolButton::clicked, this, &CMapView::on_zoomSmaller);
    connect(m_slider, &QSlider::valueChanged, this, &CMapView::on_zoomChanged);
    connect(m_thumbnail, &CThumbnail::translateto, this, &CMapView::translateto);
}

void CMapView::BuildControlPanel()
{
    m_controlPanel = new QWidget(this);
    m_controlPanel->setObjectName(QStringLiteral("ContralPanel"));
    // The controls are placed by hand in this fixed size: the lowest button ends at 200 + 16 =
    // 216, within the height of 218.
    m_controlPanel->setFixedSize(56, 218);
    m_controlPanel->move(10, 10);
    m_controlPanel->setStyleSheet(QStringLiteral("QToolButton{border:1px solid rgb(102, 136, 204);border-radius:4px;}\n"
                                                 "QToolButton:pressed{border-style:inset;}"));
    auto button = [this](const char* name, QRect geometry, const QIcon& icon, const char* tip) {
        auto* b = new QToolButton(m_controlPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(CInitLanguage::Instance()->Translate(QString::fromLatin1(tip)));
        b->setGeometry(geometry);
        b->setIcon(icon);
        b->setIconSize(QSize(14, 14));
        // Without focus, a click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_up = button("up", QRect(20, 0, 16, 16), EmapIcons::ArrowIcon(EmapIcons::Arrow::Up), "Tip.Move up");
    m_left = button("left", QRect(10, 20, 16, 16), EmapIcons::ArrowIcon(EmapIcons::Arrow::Left), "Tip.Move left");
    m_right = button("right", QRect(30, 20, 16, 16), EmapIcons::ArrowIcon(EmapIcons::Arrow::Right), "Tip.Move right");
    m_down = button("down", QRect(20, 40, 16, 16), EmapIcons::ArrowIcon(EmapIcons::Arrow::Down), "Tip.Move down");
    m_larger = button("larger", QRect(20, 59, 16, 16), EmapIcons::ZoomIcon(true), "Tip.Zoom in");
    m_smaller = button("smaller", QRect(20, 200, 16, 16), EmapIcons::ZoomIcon(false), "Tip.Zoom out");
    m_slider = new QSlider(Qt::Vertical, m_controlPanel);
    m_slider->setObjectName(QStringLiteral("slider"));
    m_slider->setGeometry(18, 72, 21, 131);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:vertical{width:10px;margin:3px;background:rgb(214, 224, 240);border:1px solid rgb(102, 136, 204);"
        "border-radius:4px;}"
        "QSlider::handle:vertical{height:9px;width:20px;margin:0px -3;background:rgb(102, 136, 204);border-radius:3px;}"));
}

// ---- Maps -------------------------------------------------------------------------------------

void CMapView::SetMapSource(XMLElement* mapInfo, XMLElement* imgInfo)
{
    // The old scenes go, but their elements stay, since these belong to the document and not to
    // the view.
    ClearScenes(false);
    m_mapInfo = mapInfo;
    m_imgInfo = imgInfo;
    if (m_mapInfo != nullptr) {
        XMLElement* next = nullptr;
        for (XMLElement* scene = m_mapInfo->FirstChildElement("SCENE"); scene != nullptr; scene = next) {
            next = scene->NextSiblingElement();
            // The result is ignored on purpose: a map without a usable id or picture is skipped
            // and the rest still load. No scene is shown yet; that takes ShowScene or
            // switchMapScene.
            setMapScene(scene, false, false);
        }
    }
    // Building a scene also sets m_currentPicture, so the thumbnail gets the last picture the loop
    // loaded, although no map is shown.
    if (m_currentPicture != nullptr)
        m_thumbnail->SetPixmap(*m_currentPicture);
}

void CMapView::ClearScenes(bool removeElements)
{
    // The view lets go of the scene first, and the two pointers are cleared because the current
    // picture lives inside a scene that is about to be deleted.
    setScene(nullptr);
    m_currentScene = nullptr;
    m_currentPicture = nullptr;
    for (CMapScene* scene : std::as_const(m_scenes)) {
        // The scene holds the pointer to its element, so the element has to be removed before the
        // scene is deleted.
        if (removeElements)
            scene->RemoveElement();
        delete scene;
    }
    m_scenes.clear();
    m_thumbnail->Reset();
}

// Looks among the pictures of the current source and returns the first one whose id reads as a
// number and matches. Before SetMapSource has given a picture list there is nothing to find.
XMLElement* CMapView::FindImage(int id) const
{
    if (m_imgInfo == nullptr)
        return nullptr;
    for (XMLElement* e = m_imgInfo->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        int value = 0;
        if (XmlReadNumber(e, "id", value) && value == id)
            return e;
    }
    return nullptr;
}

// Builds the scene of one SCENE element. It gives 0 on success and also for a null element, and -1
// when the id, the picture entry or the picture file cannot be used. With bNew the element is
// added to the map list, and with bset the scene is shown at once.
int CMapView::setMapScene(XMLElement* nodeInfo, bool bNew, bool bset)
{
    if (nodeInfo == nullptr)
        return 0;
    int id = 0;
    if (!XmlReadNumber(nodeInfo, "id", id))
        return -1;
    // A map and its picture share one id, so the id of the SCENE element finds the IMG.
    XMLElement* image = FindImage(id);
    if (image == nullptr)
        return -1;
    auto* scene = new CMapScene(this, m_edit);
    scene->SetId(id);
    const QString name = CMapFile::SafeFileName(XmlReadText(image, "image"));
    // The stored name is cut to a bare file name before the folder is added. The returned pointer
    // refers to the pixmap inside the scene and is valid only as long as that scene.
    m_currentPicture = scene->LoadPicture(name.isEmpty() ? QString() : m_mapsFolder + QLatin1Char('/') + name);
    if (m_currentPicture == nullptr) {
        delete scene;
        return -1;
    }
    scene->LoadItems(nodeInfo);
    if (bset) {
        setScene(scene);
        m_currentScene = scene;
    }
    // The old scene must leave the view before it is deleted. If bset has already made the new
    // scene current, the inner test fails and only the deletion is left to do.
    if (CMapScene* old = m_scenes.value(id, nullptr)) {
        // A second SCENE of the same id takes the place of the first.
        if (old == m_currentScene) {
            setScene(scene);
            m_currentScene = scene;
        }
        delete old;
    }
    m_scenes.insert(id, scene);
    m_centerPoint = Middle(scene);
    SetCenter(m_centerPoint);
    // The element joins the document only after everything that can fail has passed, so on -1 it
    // still belongs to the caller.
    if (bNew && m_mapInfo != nullptr)
        m_mapInfo->InsertEndChild(nodeInfo);

    connect(scene, qOverload<const CHotPointKey&>(&CMapScene::itemClicked), this,
            qOverload<const CHotPointKey&>(&CMapView::itemClicked));
    connect(scene, qOverload<void*>(&CMapScene::itemClicked), this, qOverload<void*>(&CMapView::itemClicked));
    connect(scene, qOverload<const CHotPointKey&>(&CMapScene::itemDoubleClicked), this,
            qOverload<const CHotPointKey&>(&CMapView::itemDoubleClicked));
    connect(scene, qOverload<void*>(&CMapScene::itemDoubleClicked), this, qOverload<void*>(&CMapView::itemDoubleClicked));
    connect(scene, qOverload<const CHotPointKey&>(&CMapScene::itemRClicked), this,
            qOverload<const CHotPointKey&>(&CMapView::itemRClicked));
    connect(scene, qOverload<void*>(&CMapScene::itemRClicked), this, qOverload<void*>(&CMapView::itemRClicked));
    // Scenes that are not shown can change too, for example while they are cleared. Only the
    // current one may redraw the marks on the thumbnail.
    connect(scene, &CMapScene::updateItems, this, [this, scene](HotPointMap& items) {
        if (scene == m_currentScene)
            m_thumbnail->updateItems(items);
    });
    connect(scene, &CMapScene::itemChanged, this, &CMapView::mapChanged);
    return 0;
}

// Whole-number halves are enough here: a picture 801 x 600 gives (400, 300). Without a picture the
// result is (0, 0).
QPoint CMapView::Middle(const CMapScene* scene)
{
    const QPixmap* picture = scene->Picture();
    return picture != nullptr ? QPoint(picture->width() / 2, picture->height() / 2) : QPoint();
}

// Makes a scene the current one and brings the thumbnail in line with it. The scene and picture
// pointers are set first because the later steps read them.
void CMapView::Show(CMapScene* scene, QPointF center)
{
    setScene(scene);
    m_currentScene = scene;
    m_currentPicture = scene->Picture();
    // A null point means that no centre was asked for. As (0, 0) counts as null, asking for that
    // exact point also gives the middle of the picture.
    m_centerPoint = center.isNull() ? Middle(scene) : QPoint(static_cast<int>(std::lround(center.x())),
                                                             static_cast<int>(std::lround(center.y())));
    if (m_currentPicture != nullptr)
        m_thumbnail->SetPixmap(*m_currentPicture);
    m_thumbnail->SetMarks(scene->Items());
    // The thumbnail scale depends on the picture's width, so it is worked out again for each map
    // even though the zoom step stays the same.
    UpdateThumbnailZoom(width());
    SetCenter(m_centerPoint);
}

bool CMapView::switchMapScene(XMLElement* mapSource)
{
    if (mapSource == nullptr)
        return false;
    int id = 0;
    if (!XmlReadNumber(mapSource, "id", id))
        return false;
    // The map exists already, so the element passed in is not needed and is freed if it was never
    // linked. After a true result the caller must not count on its pointer to a detached element.
    if (CMapScene* built = m_scenes.value(id, nullptr)) {
        Show(built, QPointF());
        DeleteDetached(mapSource);
        return true;
    }
    // On failure the element is neither linked nor freed and remains the caller's. On success
    // m_currentScene is the new scene, which the call to Show below relies on.
    if (setMapScene(mapSource, true, true) != 0)
        return false;
    Show(m_currentScene, QPointF());
    return true;
}

bool CMapView::switchMapScene(CMapScene* scene, QPointF center)
{
    if (scene == nullptr)
        return false;
    Show(scene, center);
    return true;
}

bool CMapView::switchMapScene(int ID, QPointF center)
{
    // An unknown id looks up as null, and the overload called here answers that with false.
    return switchMapScene(m_scenes.value(ID, nullptr), center);
}

void CMapView::ShowScene(int id)
{
    CMapScene* scene = m_scenes.value(id, nullptr);
    // Asking for the map already on screen changes nothing, so the user keeps the present centre.
    // switchMapScene would move back to the middle.
    if (scene == nullptr || scene == m_currentScene)
        return;
    Show(scene, QPointF());
}

void CMapView::RemoveScene(int id)
{
    CMapScene* scene = m_scenes.value(id, nullptr);
    if (scene == nullptr)
        return;
    // The view and the thumbnail are emptied and no other map is chosen; that is left to the
    // caller.
    if (scene == m_currentScene) {
        setScene(nullptr);
        m_currentScene = nullptr;
        m_thumbnail->Reset();
    }
    // This is a separate test because m_currentPicture can belong to a scene that is not shown, as
    // after SetMapSource. It must not outlive the scene that holds the pixmap.
    if (m_currentPicture == scene->Picture())
        m_currentPicture = nullptr;
    scene->RemoveElement();
    m_scenes.remove(id);
    delete scene;
}

// ---- Centre and panning ---------------------------------------------------------------------

void CMapView::SetCenter(QPoint point)
{
    // Moves the view and the thumbnail frame together but does not store the point. Callers set
    // m_centerPoint first, because resizing and the pan buttons start from it.
    centerOn(point);
    m_thumbnail->translate(point.x(), point.y());
}

void CMapView::CenterOnPoint(double x, double y)
{
    // This leaves m_centerPoint as it was, so the next pan step starts from the stored centre and
    // not from this point.
    centerOn(x, y);
    m_thumbnail->translate(static_cast<int>(x), static_cast<int>(y));
}

void CMapView::translateto(QPoint point)
{
    m_centerPoint = point;
    SetCenter(m_centerPoint);
}

void CMapView::on_moveCenterUp()
{
    m_centerPoint.ry() -= kPanStep;
    SetCenter(m_centerPoint);
}

void CMapView::on_moveCenterDown()
{
    m_centerPoint.ry() += kPanStep;
    SetCenter(m_centerPoint);
}

void CMapView::on_moveCenterRight()
{
    m_centerPoint.rx() -= kPanStep;
    SetCenter(m_centerPoint);
}

void CMapView::on_moveCenterLeft()
{
    m_centerPoint.rx() += kPanStep;
    SetCenter(m_centerPoint);
}

void CMapView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes the hand drag first, so FollowViewport reads the final scroll
    // position.
    QGraphicsView::mouseReleaseEvent(event);
    FollowViewport();
}

void CMapView::FollowViewport()
{
    if (m_currentScene == nullptr)
        return;
    // What the view shows after the hand drag, in scene units at any zoom; dragging a hot point
    // does not scroll the map and so leaves the centre where it was.
    const QPointF shown = mapToScene(viewport()->rect().center());
    // Without this update the next resize or pan button would jump back to the centre from before
    // the drag.
    m_centerPoint = QPoint(static_cast<int>(std::lround(shown.x())), static_cast<int>(std::lround(shown.y())));
    m_thumbnail->translate(m_centerPoint);
}

// ---- Zoom -------------------------------------------------------------------------------------

void CMapView::UpdateThumbnailZoom(int viewWidth)
{
    // A width of 0 would divide by zero below, and without a picture there is no ratio to work
    // out.
    if (m_currentPicture == nullptr || m_currentPicture->isNull() || viewWidth <= 0)
        return;
    // The value is the zoomed picture width divided by the view width. At the initial step the
    // power is 1, so a picture 800 wide in a view 400 wide gives 2.0.
    m_thumbnail->scaled(m_currentPicture->width() * std::pow(kZoomStep, m_zoom - kInitialZoom) / viewWidth);
    m_thumbnail->translate(m_centerPoint);
}

void CMapView::on_zoomChanged(int val)
{
    // An unchanged step would scale by 1 and still announce a change, so it ends here.
    if (val == static_cast<int>(m_zoom) || val < 1 || val > 100)
        return;
    if (m_currentPicture == nullptr) {
        // Nothing to zoom: the slider goes back to the step the view keeps.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(static_cast<int>(m_zoom));
        return;
    }
    // scale() multiplies the present transform, so the factor covers only the difference: going
    // from step 50 to 52 scales by kZoomStep squared, and going back to 50 undoes it.
    const double factor = std::pow(kZoomStep, val - m_zoom);
    scale(factor, factor);
    m_zoom = val;
    UpdateThumbnailZoom(width());
    emit zoomChanged(val);
}

void CMapView::on_zoomLarger()
{
    // Buttons and wheel act through the slider, which clamps to 1..100 and then calls
    // on_zoomChanged. At step 100 the value stays the same, so no signal comes and nothing is
    // scaled.
    m_slider->setValue(static_cast<int>(m_zoom) + 1);
}

void CMapView::on_zoomSmaller()
{
    m_slider->setValue(static_cast<int>(m_zoom) - 1);
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    // One notch of a common wheel is 120 units. Rolling away from the user gives a positive value
    // and lowers the step, so 120 takes 50 to 49 and 240 takes it to 48.
    m_slider->setValue(static_cast<int>(m_zoom) - event->angleDelta().y() / 120);
    // The base class is not called, so the wheel zooms and does not also scroll the map.
    event->accept();
}

void CMapView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QSize size = event->size();
    // The aspect is height over width, 0.75 for a view of 400 x 300; the test keeps a zero width
    // out of the division.
    if (size.width() > 0)
        m_thumbnail->SetAspect(static_cast<double>(size.height()) / size.width());
    // The thumbnail sits in the lower right corner, and its size is read after SetAspect, which
    // may have changed it.
    m_thumbnail->move(size.width() - m_thumbnail->width(), size.height() - m_thumbnail->height());
    // Centring again keeps the same map point in the middle when the window changes size.
    SetCenter(m_centerPoint);
    UpdateThumbnailZoom(size.width());
}

// ---- Drops ------------------------------------------------------------------------------------

bool CMapView::AcceptsDrag(const QObject* source, const QMimeData* data) const
{
    // A drag from another program has no source object, so it is refused along with drops on a
    // read-only view or with no map shown.
    if (!m_edit || m_currentScene == nullptr || data == nullptr || source == nullptr)
        return false;
    // The rows are not looked at here; DropChannels sorts out the ones that are no channels.
    if (data->hasFormat(QString::fromLatin1(kTreeNodeMimeType)))
        return true;
    const auto* mine = qobject_cast<const MyMimeData*>(data);
    const auto* strip = qobject_cast<const CListWidgetWithDrag*>(source);
    // The item from the drag data is looked up in the strip it came from, so only an entry the
    // strip still lists is accepted.
    return mine != nullptr && strip != nullptr && strip->FindEntry(mine->GetItem()) != nullptr;
}

int CMapView::Drop(const QObject* source, const QMimeData* data, QPoint at)
{
    // The check is repeated so that Drop can be called directly. DropChannels depends on it, since
    // it uses m_currentScene without a test of its own.
    if (!AcceptsDrag(source, data))
        return 0;
    if (data->hasFormat(QString::fromLatin1(kTreeNodeMimeType)))
        return DropChannels(source, data, at);
    return DropPicture(source, data, at) ? 1 : 0;
}

int CMapView::DropChannels(const QObject* source, const QMimeData* data, QPoint at)
{
    int placed = 0;
    CDataManager* store = CDataManager::Instance();
    // New nodes have to come from the document that holds the SCENE element, because tinyxml2 does
    // not link a node into another document.
    tinyxml2::XMLDocument* doc = m_currentScene->SceneElement() != nullptr ? m_currentScene->SceneElement()->GetDocument() : nullptr;
    if (doc == nullptr)
        return 0;
    for (const Tree_Item_Node& node : TreeNodesFromDrop(data, source)) {
        // Only channels are hot points: a device or group row places nothing.
        if (node.nType != TREE_NODE_CHANNEL || node.nChannel < 0)
            continue;
        const CDataManager::DevicePtr device = store->GetDevice(node.lDevID);
        if (!device)
            continue;
        XMLElement* element = doc->NewElement("IDEV");
        XmlWriteUInt(element, "id", static_cast<uint32_t>(device->ID));
        XmlWriteUInt(element, "channel", static_cast<uint32_t>(node.nChannel));
        // 0 marks an alarm input and 1 a video channel, which is how CMapLabelItem reads the
        // attribute back.
        XmlWriteUInt(element, "channelType", node.nKind == CHotPointKey::ALARM_INPUT ? 0u : 1u);
        // All channels of one drop get the same point. A channel already on the map is refused and
        // its element freed, so three rows with one already placed give a result of 2.
        if (AddItem(element, at))
            ++placed;
        else
            DeleteDetached(element);
    }
    return placed;
}

bool CMapView::DropPicture(const QObject* source, const QMimeData* data, QPoint at)
{
    const auto* mine = qobject_cast<const MyMimeData*>(data);
    const auto* strip = qobject_cast<const CListWidgetWithDrag*>(source);
    CMyListWidgetItem* entry = strip != nullptr && mine != nullptr ? strip->FindEntry(mine->GetItem()) : nullptr;
    XMLElement* image = entry != nullptr ? entry->Element() : nullptr;
    // A picture of another document (another page's strip) is no picture of these maps.
    if (image == nullptr || m_imgInfo == nullptr || image->GetDocument() != m_imgInfo->GetDocument())
        return false;
    // The image itself is not moved: the scene adds a link to it, and the strip's element stays in
    // the picture list.
    return AddItem(image, at);
}

namespace {

// A device tree offers its rows for copying only, the picture strip for moving.
void AcceptDrag(QDropEvent* event)
{
    // Enter, move and drop all use this choice, so the source sees the same action throughout the
    // drag.
    if (event->possibleActions() & Qt::MoveAction) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

} // namespace

void CMapView::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no move or drop events after an enter event that was ignored, so a drag that fits
    // has to be accepted here.
    if (AcceptsDrag(event->source(), event->mimeData()))
        AcceptDrag(event);
    else
        event->ignore();
}

void CMapView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class is not called, so the view decides alone and the scene's items have no say in
    // where a drop may go.
    if (AcceptsDrag(event->source(), event->mimeData()))
        AcceptDrag(event);
    else
        event->ignore();
}

void CMapView::dropEvent(QDropEvent* event)
{
    if (!AcceptsDrag(event->source(), event->mimeData())) {
        event->ignore();
        return;
    }
    // The event gives viewport pixels. Mapping them to scene units puts the hot point under the
    // cursor at any zoom and scroll position.
    const QPointF p = mapToScene(event->position().toPoint());
    Drop(event->source(), event->mimeData(), QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))));
    AcceptDrag(event);
}

bool CMapView::AddItem(XMLElement* source, QPoint point)
{
    return AddItem(source, point.x(), point.y());
}

bool CMapView::AddItem(XMLElement* source, int x, int y)
{
    const std::optional<CHotPointKey> key = CHotPointKey::FromElement(source);
    if (!key || m_currentScene == nullptr)
        return false;
    // With map 10001 shown and map 10002 already linking to it, dropping picture 10002 is refused.
    // A picture that has no map yet cannot link back, so it passes.
    if (key->kind == CHotPointKey::KIND_PICTURE) {
        // Two maps never link to each other.
        const CMapScene* linked = m_scenes.value(static_cast<int>(key->id), nullptr);
        if (linked != nullptr && linked->Item(CHotPointKey::Picture(static_cast<uint32_t>(m_currentScene->Id()))) != nullptr)
            return false;
    }
    if (!m_currentScene->AddItem(source, x, y))
        return false;
    // The scene's AddItem sends only updateItems, so the change is announced from here.
    emit mapChanged();
    return true;
}

// ---- Alarms -----------------------------------------------------------------------------------

void CMapView::on_emapAlarm(ulong lDevId, int nChannel, int nType, int Status)
{
    // Type -1 stands for all alarms of the device at once, and neither the channel nor the status
    // is read.
    if (nType == -1) {
        AllAlarmMiss(lDevId);
        return;
    }
    const std::optional<CHotPointKey> key = CHotPointKey::ForAlarm(static_cast<uint32_t>(lDevId), nChannel, nType);
    if (!key)
        return;
    // Every map that holds the channel shows its alarm; the shown map changes only when it has
    // none of its own running and does not hold the channel itself.
    CMapScene* first = nullptr;
    for (CMapScene* scene : std::as_const(m_scenes)) {
        if (scene->Item(*key) != nullptr && first == nullptr)
            first = scene;
    }
    if (first == nullptr)
        return; // on no map: the shown map stays
    // Status 1 starts the alarm, and any other value ends it.
    if (Status == 1) {
        const bool shownHolds = m_currentScene != nullptr && m_currentScene->Item(*key) != nullptr;
        // The view moves to the first map found, centred on the hot point. It stays put when the
        // shown map holds the channel itself or has an alarm running, so a second alarm does not
        // pull the user away from the first.
        if (!shownHolds && (m_currentScene == nullptr || m_currentScene->AlarmCount() <= 0))
            switchMapScene(first, first->Item(*key)->pos());
        bool started = false;
        // AlarmStart has to stay on the left of the ||. With the operands swapped, the first
        // success would skip the call for the remaining maps and their hot points would not blink.
        for (CMapScene* scene : std::as_const(m_scenes))
            started = scene->AlarmStart(*key, nType) || started;
        // A repeated start returns false on every map, so it leaves no further line in the log.
        if (started)
            Trace("Alarm accept");
    } else {
        bool ended = false;
        // As with the start, the call stands first so that every map is reached, even after one
        // has reported an end.
        for (CMapScene* scene : std::as_const(m_scenes))
            ended = scene->AlarmEnd(*key, nType) || ended;
        if (ended)
            Trace("Alarm miss");
    }
}

void CMapView::AllAlarmMiss(ulong lDevId)
{
    // All maps are cleared, not just the one shown, and the view stays where it is.
    for (CMapScene* scene : std::as_const(m_scenes))
        scene->ClearDeviceAlarms(static_cast<uint32_t>(lDevId));
}
