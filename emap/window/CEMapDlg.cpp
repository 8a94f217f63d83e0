/*
 * Builds the map window in code, fills a tree and a read-only view from one map document, and
 * turns clicks and alarms into calls on the view. Loading reads the document first and then hands
 * its elements to the view and the tree, so both are refreshed together. Tree entries keep only
 * ids and position texts, which a click reads back to choose a scene and a centre. Alarms arrive
 * through a signal, so callers on other threads don't touch widgets. The tree toggle and the title
 * buttons belong to no outer layout; the event filter places them.
 */
#include "emap/window/CEMapDlg.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "emap/file/CHotPointKey.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CMapView.h"
#include "emap/view/EmapIcons.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveActions.h"
#include "shell/widgets/CTopMoveWiget.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

using tinyxml2::XMLElement;

namespace {

// Not owned: SetShared only stores the address, and the destructor takes it back.
CEMapDlg* g_shared = nullptr;

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

// A null text becomes an empty QString, so callers can show or store the result without a test of
// their own.
QString AttributeText(const XMLElement* e, const char* name)
{
    const char* text = XmlReadText(e, name);
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

} // namespace

CEMapDlg::CEMapDlg(QWidget* parent, const QString& mapsFolder) : QDialog(parent), m_file(mapsFolder)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("CEMapDlg"));
    // Has to come first: the title, the logos, the tree and the map layout used by the steps below
    // are created in it.
    BuildForm();
    setWindowTitle(Tr("Emap.Emap"));
    // The window has no frame of its own: its title area names it, as the main window's does.
    m_title->setText(windowTitle());
    m_topWidget->installEventFilter(this);
    // The installation's logos beside the program, when it has them.
    const QString resources = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/");
    const QString textLogo = resources + QStringLiteral("VOREzarEriz_%1.png").arg(CDataManager::Instance()->m_sysConfig.Language);
    if (QFile::exists(textLogo))
        m_textLogo->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1);}").arg(textLogo));
    if (QFile::exists(resources + QStringLiteral("logo.png")))
        m_logo->setStyleSheet(QStringLiteral("QLabel{background-image:url(%1logo.png);}").arg(resources));
    // The icons must exist before the tree is filled, because each entry takes its icon at the
    // moment it is made.
    InitIcons();
    LoadMapInfo();

    // The tree starts visible and the button starts checked; the two must agree, since a click
    // passes the button's new state straight to setVisible.
    m_structureTree->show();
    // Child of the dialog but in no layout, so it can lie over the map. It is made after the view,
    // which is why eventFilter tests it for null.
    m_treeButton = new QToolButton(this);
    m_treeButton->setObjectName(QStringLiteral("treeToggle"));
    m_treeButton->setCheckable(true);
    m_treeButton->setChecked(true);
    m_treeButton->setFixedSize(10, 40);
    m_treeButton->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Show or hide the map list")));
    m_treeButton->setStyleSheet(QStringLiteral(
        "QToolButton{border:1px solid rgb(160, 160, 160);"
        "background:qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 rgb(220, 220, 220));}"));
    connect(m_treeButton, &QToolButton::clicked, m_structureTree, &QTreeWidget::setVisible);
    // The default connection type is chosen at each emit: from another thread the call is queued
    // to the GUI thread, on the GUI thread it runs at once.
    connect(this, &CEMapDlg::sig_emapAlarm, this, &CEMapDlg::onEmapAlarm);
}

CEMapDlg::~CEMapDlg()
{
    // Only the registered window clears the pointer; destroying a second window leaves the shared
    // one reachable.
    if (g_shared == this)
        g_shared = nullptr;
}

CEMapDlg* CEMapDlg::Shared()
{
    return g_shared;
}

void CEMapDlg::SetShared(CEMapDlg* window)
{
    g_shared = window;
}

// Creates the widgets from top to bottom: title area, tree beside the map, status line. The map
// widget stays empty here, because the view is added on the first load.
void CEMapDlg::BuildForm()
{
    resize(830, 516);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_topWiget = new QWidget(this);
    m_topWiget->setObjectName(QStringLiteral("topWiget"));
    m_topWiget->setFixedHeight(64);
    auto* top = new QGridLayout(m_topWiget);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_logo = new QLabel(m_topWiget);
    m_logo->setObjectName(QStringLiteral("logoV"));
    m_logo->setFixedSize(64, 64);
    m_textLogo = new QLabel(m_topWiget);
    m_textLogo->setObjectName(QStringLiteral("TextLogoWidget"));
    m_textLogo->setFixedSize(230, 40);
    // A child of the text logo label, so the title is drawn over that label's background picture.
    m_title = new QLabel(m_textLogo);
    m_title->setObjectName(QStringLiteral("m_lbTitle"));
    m_title->setGeometry(12, 0, 218, 40);
    m_title->setStyleSheet(QStringLiteral("QLabel#m_lbTitle{color:white;font-size:15px;font-weight:bold;}"));
    m_topWidget = new CTopMoveWiget(m_topWiget);
    m_topWidget->setObjectName(QStringLiteral("m_topWidget"));
    m_topWidget->setFixedHeight(40);
    m_sysButton = new QWidget(m_topWidget);
    m_sysButton->setObjectName(QStringLiteral("sysButton"));
    auto* buttons = new QHBoxLayout(m_sysButton);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Buttons line up in the order of the calls: minimize, maximize, close.
    auto titleButton = [this, buttons](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(m_sysButton);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFixedSize(28, 24);
        buttons->addWidget(b);
        return b;
    };
    m_minBtn = titleButton("Minibtn", QStyle::SP_TitleBarMinButton);
    m_maxBtn = titleButton("maxBtn", QStyle::SP_TitleBarMaxButton);
    // Checkable, so that clicked carries the new state and on_maxBtn_clicked can tell enlarging
    // from restoring.
    m_maxBtn->setCheckable(true);
    m_closeBtn = titleButton("closeBtn", QStyle::SP_TitleBarCloseButton);
    m_minBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Minimize")));
    m_maxBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Maximize")));
    m_closeBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Close")));
    // No layout holds this group, so it must take its size itself: three buttons of 28 by 24 make
    // it 84 wide. eventFilter uses that width to align it right.
    m_sysButton->adjustSize();
    auto* strip = new QWidget(m_topWiget);
    strip->setObjectName(QStringLiteral("tabWidget_2"));
    strip->setMinimumSize(700, 20);
    // The logo spans both rows. The title row is 40 high, which leaves 24 of the 64 pixels for the
    // strip below it.
    top->addWidget(m_logo, 0, 0, 2, 1);
    top->addWidget(m_textLogo, 0, 1);
    top->addWidget(m_topWidget, 0, 2);
    top->addWidget(strip, 1, 1, 1, 2);
    outer->addWidget(m_topWiget);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_structureTree = new QTreeWidget(this);
    m_structureTree->setObjectName(QStringLiteral("m_structureTree"));
    m_structureTree->setColumnCount(1);
    m_structureTree->setHeaderHidden(true);
    m_structureTree->setFixedWidth(210);
    m_mapWidget = new QWidget(this);
    m_mapWidget->setObjectName(QStringLiteral("m_mapWidget"));
    m_mapLayout = new QVBoxLayout(m_mapWidget);
    m_mapLayout->setObjectName(QStringLiteral("m_mapLayout"));
    m_mapLayout->setContentsMargins(0, 0, 0, 0);
    m_mapLayout->setSpacing(0);
    middle->addWidget(m_structureTree);
    // The stretch gives all spare width to the map: at the initial 830 pixels the tree keeps 210
    // and the map gets 620.
    middle->addWidget(m_mapWidget, 1);
    outer->addLayout(middle, 1);

    m_statusBar = new QLabel(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setFixedHeight(25);
    outer->addWidget(m_statusBar);

    connect(m_minBtn, &QToolButton::clicked, this, &CEMapDlg::on_Minibtn_clicked);
    connect(m_maxBtn, &QToolButton::clicked, this, &CEMapDlg::on_maxBtn_clicked);
    connect(m_closeBtn, &QToolButton::clicked, this, &CEMapDlg::on_closeBtn_clicked);
}

void CEMapDlg::InitIcons()
{
    m_mapIcon = EmapIcons::MapIcon();
    m_cameraIcon = EmapIcons::CameraIcon();
}

void CEMapDlg::LoadMapInfo()
{
    // Read on every call, so a reload sees what the editor saved; a missing or broken file
    // leaves the empty document and writes nothing.
    m_file.Load();
    BuildStructureTree();
}

// Points the view and the tree at the document just loaded. The first call creates the view and
// connects its signals; later calls reuse it, so a click is not handled twice, and carry the shown
// map, its centre and the running alarms over.
void CEMapDlg::BuildStructureTree()
{
    XMLElement* imgInfo = m_file.ImgInfo();
    m_mapInfo = m_file.MapInfo();
    if (m_view == nullptr) {
        m_view = new CMapView(false, this);
        m_view->setObjectName(QStringLiteral("mapView"));
        m_view->SetMapsFolder(m_file.Folder());
        m_mapLayout->addWidget(m_view);
        m_view->installEventFilter(this);
        m_view->SetMapSource(m_mapInfo, imgInfo);
        connect(m_structureTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { onTreeItemClicked(item); });
        connect(m_view, qOverload<void*>(&CMapView::itemDoubleClicked), this, &CEMapDlg::onHotPointDoubleClicked);
    } else {
        // Scene, centre and alarms must be read before SetMapSource replaces the scenes. 0 stands
        // for no shown scene, and then nothing is switched back.
        const int shown = m_view->CurrentScene() != nullptr ? m_view->CurrentScene()->Id() : 0;
        const QPoint center = m_view->CenterPoint();
        // The maps are rebuilt from the file, but the alarms still run on the devices: their
        // marks come back on every hot point of the same key, wherever the editor put it.
        QMap<CHotPointKey, QSet<int>> running;
        // Kinds are merged per key over all maps. If a channel has kind 2 on one map and kind 5 on
        // another, running holds 2 and 5 for it, and both maps are given both below.
        for (const CMapScene* scene : m_view->Scenes())
            for (auto it = scene->RunningAlarms().constBegin(); it != scene->RunningAlarms().constEnd(); ++it)
                running[it.key()].unite(it.value());
        m_view->SetMapSource(m_mapInfo, imgInfo);
        // The old entries describe the previous document; without this the loop below would append
        // a second copy of each map.
        m_structureTree->clear();
        if (shown > 0)
            m_view->switchMapScene(shown, center);
        for (CMapScene* scene : m_view->Scenes())
            for (auto it = running.constBegin(); it != running.constEnd(); ++it)
                for (const int kind : it.value())
                    scene->AlarmStart(it.key(), kind);
    }
    if (m_mapInfo == nullptr)
        return;
    // One top-level entry for each scene with a readable id and a known picture; others are
    // skipped with their hot points. The name comes from the picture's element, not from the
    // scene's.
    for (XMLElement* scene = m_mapInfo->FirstChildElement("SCENE"); scene != nullptr; scene = scene->NextSiblingElement()) {
        int id = 0;
        if (!XmlReadNumber(scene, "id", id) || m_view->FindImage(id) == nullptr)
            continue;
        auto* map = new QTreeWidgetItem(m_structureTree);
        map->setText(0, AttributeText(m_view->FindImage(id), "name"));
        map->setData(0, EMAP_ROLE_ID, id);
        map->setData(0, EMAP_ROLE_KIND, QStringLiteral("SCENE"));
        map->setIcon(0, m_mapIcon);
        for (XMLElement* child = scene->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
            AddHotPointEntry(map, child);
    }
}

// Adds one hot point below its map. The element name decides the text and icon; the position is
// kept as text for onTreeItemClicked.
void CEMapDlg::AddHotPointEntry(QTreeWidgetItem* map, XMLElement* child)
{
    auto* entry = new QTreeWidgetItem(map);
    if (child->Attribute("id") == nullptr)
        return;
    const uint32_t id = XmlReadNumberOr0<uint32_t>(child, "id");
    QString text;
    if (std::strcmp(child->Name(), "IDEV") == 0) {
        // A device no longer in the store is shown by its number: id 7 with channel 0 reads "7:1".
        const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(id));
        const QString name = device ? QString::fromUtf8(XmlFieldText(device->DevName).c_str()) : QString::number(id);
        // Preset because the result of the read is not checked. Type 0 puts the alarm channel
        // wording before the number; other types show the number alone.
        uint32_t type = CHotPointKey::VIDEO_CHANNEL;
        XmlReadNumber(child, "channelType", type);
        // Channels read from 1 here as on the map's own labels.
        const uint32_t channel = XmlReadNumberOr0<uint32_t>(child, "channel") + 1;
        if (type != 0)
            text = QStringLiteral("%1:%2").arg(name).arg(channel);
        else
            text = QStringLiteral("%1:%2%3").arg(name, Tr("AlarmChannel")).arg(channel);
        entry->setIcon(0, m_cameraIcon);
    } else if (std::strcmp(child->Name(), "IIMG") == 0) {
        if (XMLElement* image = m_view->FindImage(static_cast<int>(id))) {
            text = AttributeText(image, "name");
            // Set only while the linked picture exists. Device entries carry no id role either, so
            // test the kind before reading it.
            entry->setData(0, EMAP_ROLE_ID, static_cast<int>(id));
        } else {
            // The linked picture was removed: the name it had when it was linked.
            text = AttributeText(child, "name");
        }
        entry->setIcon(0, m_mapIcon);
    }
    entry->setText(0, text);
    entry->setData(0, EMAP_ROLE_KIND, QString::fromUtf8(child->Name()));
    entry->setData(0, EMAP_ROLE_POSX, AttributeText(child, "posx"));
    entry->setData(0, EMAP_ROLE_POSY, AttributeText(child, "posy"));
}

// A map entry shows its map. A hot point entry shows the map it lies on and centres on it; for a
// linked picture too, this is the map holding the link, not the picture it leads to.
void CEMapDlg::onTreeItemClicked(QTreeWidgetItem* item)
{
    if (item == nullptr || m_view == nullptr)
        return;
    if (item->data(0, EMAP_ROLE_KIND).toString() == QLatin1String("SCENE")) {
        m_view->ShowScene(item->data(0, EMAP_ROLE_ID).toInt());
        return;
    }
    // The parent is the scene entry made in BuildStructureTree, and its id role names the map.
    QTreeWidgetItem* map = item->parent();
    if (map == nullptr)
        return;
    // The scene has to be shown first, since the centre is a point on that map. Positions were
    // stored as text; an empty one converts to 0.
    m_view->ShowScene(map->data(0, EMAP_ROLE_ID).toInt());
    m_view->CenterOnPoint(item->data(0, EMAP_ROLE_POSX).toString().toInt(), item->data(0, EMAP_ROLE_POSY).toString().toInt());
}

void CEMapDlg::PostEmapAlarm(ulong lDevId, int nChannel, int nType, int Status)
{
    emit sig_emapAlarm(lDevId, nChannel, nType, Status);
}

void CEMapDlg::ClearEmapAlarms(ulong lDevId)
{
    // Type -1 marks a clear for the device, with channel and status 0. Using the same signal keeps
    // it behind alarms the same thread posted earlier.
    emit sig_emapAlarm(lDevId, 0, -1, 0);
}

void CEMapDlg::onEmapAlarm(ulong lDevId, int nChannel, int nType, int Status)
{
    if (m_view != nullptr)
        m_view->on_emapAlarm(lDevId, nChannel, nType, Status);
}

void CEMapDlg::onUpdateMap()
{
    LoadMapInfo();
}

void CEMapDlg::onHotPointDoubleClicked(void* item)
{
    // The address comes from a hot point of the shown map; look it up there before using it.
    CMapScene* scene = m_view != nullptr ? m_view->CurrentScene() : nullptr;
    if (scene == nullptr)
        return;
    // Only addresses are compared, and the pointer passed in is never dereferenced. An address
    // that matches no hot point of the current scene ends the loop without effect.
    for (auto it = scene->Items().constBegin(); it != scene->Items().constEnd(); ++it) {
        if (static_cast<void*>(it.value()) != item)
            continue;
        const CHotPointKey& key = it.key();
        // Alarm channels and linked pictures do nothing here. Device and channel go on as copies,
        // and the loop ends right after, so the key is not used once live video has been opened.
        if (key.kind == CHotPointKey::KIND_CHANNEL && key.channelType == CHotPointKey::VIDEO_CHANNEL)
            OpenLiveVideo(static_cast<int>(key.id), static_cast<int>(key.channel));
        return;
    }
}

// The checks run from silent to visible: unknown device, already open, missing right, no target
// window, recording in the target. A channel the operator already has open therefore raises
// neither the warning nor the question.
void CEMapDlg::OpenLiveVideo(int deviceId, int channel)
{
    CDataManager* store = CDataManager::Instance();
    if (!store->GetDevice(deviceId))
        return;
    // Already on the live grid when the operator opened it there; an alarm window or a tour
    // showing the channel does not keep the operator from opening it on the grid too.
    CHANNEL_STATUS status{};
    // Opener n owns bit n - 1 of the mask: opener 1 is value 1, opener 3 is value 4. Testing this
    // single bit ignores other openers of the same channel.
    constexpr int kOperatorBit = 1 << (WND_OPEN_OPERATOR - 1);
    if (store->GetChannelStatus(MakeChannelKey(deviceId, channel), &status) && status.open == 1 &&
        (status.openers & kOperatorBit) != 0)
        return;
    if (!store->HasRight(RIGHT_REAL_MONITOR)) {
        CLiveActions::Warn(this, QStringLiteral("Tip.You have no right to view live video!"));
        return;
    }
    CRuntimeState* hub = CRuntimeState::Instance();
    // The target number is read once and used for the record, the recording question and the
    // start, so all three concern the same window.
    const int target = hub->GetActiveLiveWnd();
    CPlayWndInfo* record = hub->GetLiveWnd(target);
    if (record == nullptr)
        return;
    // Opening here would take over a window that is recording, so the operator may decline, and
    // then nothing changes.
    if (record->Get().recording && !CLiveActions::ConfirmStopRecording(this))
        return;
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, channel, 1, target, WND_OPEN_OPERATOR, true);
}

bool CEMapDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The base class decides whether the event is consumed; the moves below are side effects and
    // never stop it.
    const bool answer = QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) {
        // Showing or hiding the tree changes the view's width, so this also runs after a toggle
        // and the button follows the map's left edge. During the first load the button is still
        // null.
        if (watched == m_view && m_treeButton != nullptr) {
            // The map widget and the button share the dialog as parent, so this geometry is usable
            // without conversion. With a bottom of 490 and a height of 40 the button goes to y
            // 449.
            const QRect area = m_mapWidget->geometry();
            m_treeButton->move(area.left(), area.bottom() - m_treeButton->height() - 1);
            m_treeButton->raise();
        } else if (watched == m_topWidget) {
            // Keeps the buttons one pixel from the right edge: in a title strip 500 wide, the
            // 84-pixel group starts at 415.
            m_sysButton->move(m_topWidget->width() - m_sysButton->width() - 1, 0);
        }
    }
    return answer;
}

void CEMapDlg::on_Minibtn_clicked()
{
    showMinimized();
}

// Enlarges by setting the geometry, not the window state. The previous geometry must be saved
// before it is replaced, because unchecking the button returns to it. The available area leaves
// out space reserved by the desktop, such as a taskbar.
void CEMapDlg::on_maxBtn_clicked(bool clicked)
{
    if (clicked) {
        m_normalGeometry = geometry();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else {
        setGeometry(m_normalGeometry);
    }
}

void CEMapDlg::on_closeBtn_clicked()
{
    // Hiding keeps the object, its maps and its signal connections, so alarms still reach the view
    // while the window is out of sight.
    hide();
}
