/*
 * Builds the map editor's page in code and ties its widgets to the XML document held by m_file.
 * Strip entries keep raw pointers to IMG elements, and the map view is handed the document's map
 * and picture nodes, so whatever reloads or deletes elements must also deal with what shows them.
 * Adding or removing a picture and editing a map set m_modified; Save writes the file and emits
 * sig_updateMap, while Recover loads the file again. A map is opened from a strip entry or by a
 * Ctrl-click on a picture link, and both ways end in OpenMap.
 */
#include "emap/edit/CEMapEditPage.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/lang/CInitLanguage.h"
#include "devices/manage/CDeviceOperations.h"
#include "devices/tree/CMyDeviceListModeModel.h"
#include "emap/edit/CEditMapSources.h"
#include "emap/edit/CListWidgetWithDrag.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CMapView.h"
#include "emap/window/CEMapDlg.h"
#include "shell/widgets/CPromptService.h"
#include "shell/widgets/FileProblemNotice.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstring>

using tinyxml2::XMLElement;

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

void Warn(QWidget* parent, const char* textKey)
{
    CPromptService::Instance().Message(parent, QMessageBox::Warning, Tr("System.Prompt"), Tr(textKey), QMessageBox::Ok);
}

// An element made with NewElement has no parent until it is inserted, but its document still owns
// its memory. The parent test leaves an element alone once it is part of the tree, where others
// may already point to it.
void DeleteDetached(XMLElement* e)
{
    if (e != nullptr && e->Parent() == nullptr)
        e->GetDocument()->DeleteNode(e);
}

} // namespace

CEMapEditPage::CEMapEditPage(QWidget* parent, const QString& mapsFolder) : QWidget(parent), m_file(mapsFolder)
{
    // BuildForm has to run before LoadMapInfo, which fills the strip, sets the tree's model and
    // adds the view to the layout made there.
    setObjectName(QStringLiteral("CEMapEditPage"));
    BuildForm();
    m_cancelBtn->hide();
    LoadMapInfo();
    connect(m_mapSourceList, &CListWidgetWithDrag::itemRclicked, this, &CEMapEditPage::listItemRclicked);
    InitText();
    m_ctrlHeld = false;
    // Cleared after the load, because LoadMapInfo has already connected the view's mapChanged and
    // loading must not count as an edit.
    m_modified = false;
    // Without a map window the page still works; sig_updateMap then has no receiver from here.
    if (CEMapDlg* window = CEMapDlg::Shared())
        connect(this, &CEMapEditPage::sig_updateMap, window, &CEMapDlg::onUpdateMap);
}

CEMapEditPage::~CEMapEditPage() = default;

void CEMapEditPage::BuildForm()
{
    // The grid holds the map area and the device tree in row 0, the caption in row 1, the picture
    // strip in row 2 and the buttons in row 3. The map view itself is not made here:
    // m_mapviewLayout gets only its title bar, and LoadMapInfo puts the view below it.
    resize(741, 510);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_mapviewLayout = new QVBoxLayout(m_widget);
    m_mapviewLayout->setObjectName(QStringLiteral("mapviewLayout"));
    m_mapviewLayout->setContentsMargins(0, 0, 0, 0);
    m_mapviewLayout->setSpacing(0);
    auto* title = new QWidget(m_widget);
    title->setObjectName(QStringLiteral("title"));
    title->setFixedHeight(30);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setSpacing(10);
    titleRow->setContentsMargins(12, 0, 12, 0);
    m_label3 = new QLabel(title);
    m_label3->setObjectName(QStringLiteral("label_3"));
    m_leMapName = new QLineEdit(title);
    m_leMapName->setObjectName(QStringLiteral("m_leMapName"));
    // Display only: OpenMap writes the shown map's name here.
    m_leMapName->setEnabled(false);
    auto* label4 = new QLabel(title);
    label4->setObjectName(QStringLiteral("label_4"));
    titleRow->addWidget(m_label3);
    titleRow->addWidget(m_leMapName);
    titleRow->addWidget(label4, 1);
    m_mapviewLayout->addWidget(title);
    grid->addWidget(m_widget, 0, 0);

    m_deviceTreeView = new QTreeView(this);
    m_deviceTreeView->setObjectName(QStringLiteral("m_deviceTreeView"));
    m_deviceTreeView->setMaximumWidth(180);
    // The tree is a source of channels for the map and accepts no drops itself.
    m_deviceTreeView->setDragDropMode(QAbstractItemView::DragOnly);
    m_deviceTreeView->setDragEnabled(true);
    m_deviceTreeView->header()->setVisible(true);
    grid->addWidget(m_deviceTreeView, 0, 1);

    auto* mid = new QWidget(this);
    mid->setObjectName(QStringLiteral("mid"));
    mid->setMinimumHeight(30);
    auto* midRow = new QHBoxLayout(mid);
    m_label = new QLabel(mid);
    m_label->setObjectName(QStringLiteral("label"));
    QFont bold = m_label->font();
    bold.setPointSize(10);
    bold.setBold(true);
    m_label->setFont(bold);
    m_label2 = new QLabel(mid);
    m_label2->setObjectName(QStringLiteral("label_2"));
    QFont small = m_label2->font();
    small.setPointSize(9);
    m_label2->setFont(small);
    m_newMapSource = new QToolButton(mid);
    m_newMapSource->setObjectName(QStringLiteral("newMapSource"));
    m_newMapSource->setFixedSize(76, 20);
    midRow->addWidget(m_label);
    midRow->addWidget(m_label2, 1);
    midRow->addWidget(m_newMapSource);
    grid->addWidget(mid, 1, 0, 1, 3);

    m_mapSourceList = new CListWidgetWithDrag(this);
    m_mapSourceList->setObjectName(QStringLiteral("mapSourceList"));
    m_mapSourceList->setFixedHeight(140);
    m_mapSourceList->setViewMode(QListView::IconMode);
    // The same size as the thumbnails AppendStripEntry makes; its size hint of 130 x 110 leaves 20
    // pixels of height for the name.
    m_mapSourceList->setIconSize(QSize(130, 90));
    m_mapSourceList->setMovement(QListView::Static);
    m_mapSourceList->setWrapping(false);
    m_mapSourceList->setResizeMode(QListView::Adjust);
    m_mapSourceList->setSpacing(12);
    // The list's built-in drag is off because CListWidgetWithDrag starts its own from mouse moves;
    // the built-in one would not carry the MyMimeData with the entry.
    m_mapSourceList->setDragEnabled(false);
    grid->addWidget(m_mapSourceList, 2, 0, 1, 3);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setMinimumHeight(35);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setSpacing(6);
    bottomRow->setContentsMargins(9, 0, 9, 0);
    bottomRow->addStretch(1);
    // Buttons are added in call order behind the stretch, which keeps them at the right edge.
    auto button = [bottom, bottomRow](const char* name) {
        auto* b = new QToolButton(bottom);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(100, 24);
        bottomRow->addWidget(b);
        return b;
    };
    m_saveBtn = button("saveBtn");
    m_clearBtn = button("clearBtn");
    m_backBtn = button("backBtn");
    m_cancelBtn = button("cancelBtn");
    grid->addWidget(bottom, 3, 0, 1, 3);

    connect(m_newMapSource, &QToolButton::clicked, this, &CEMapEditPage::on_newMapSource_clicked);
    connect(m_saveBtn, &QToolButton::clicked, this, &CEMapEditPage::on_saveBtn_clicked);
    connect(m_clearBtn, &QToolButton::clicked, this, &CEMapEditPage::on_clearBtn_clicked);
    connect(m_backBtn, &QToolButton::clicked, this, &CEMapEditPage::on_backBtn_clicked);
    connect(m_cancelBtn, &QToolButton::clicked, this, &CEMapEditPage::on_cancelBtn_clicked);
    // Which mouse action activates an entry, a single or a double click, depends on the platform's
    // style.
    connect(m_mapSourceList, &QListWidget::itemActivated, this, &CEMapEditPage::on_mapSourceList_itemActivated);
}

void CEMapEditPage::InitText()
{
    m_label->setText(Tr("Emap.Preview"));
    m_label3->setText(Tr("Emap.Name"));
    m_label2->setText(Tr("Emap.Please drag the picture to emap for adding hot point"));
    m_newMapSource->setText(Tr("Emap.Add picture"));
    m_saveBtn->setText(Tr("Emap.Save"));
    m_clearBtn->setText(Tr("Emap.Clear"));
    m_backBtn->setText(Tr("Emap.Recover"));
    m_cancelBtn->setText(Tr("Emap.Cancel"));
}

// ---- Loading ----------------------------------------------------------------------------------

void CEMapEditPage::LoadMapInfo()
{
    // The entries point into the document, so they go before Load reads the file again.
    m_mapSourceList->clear();
    auto* model = new CMyDeviceListModeModel(LIST_MODE_ENCODER | LIST_MODE_DECODER | LIST_MODE_VIDEO | LIST_MODE_ALARM_IN, this);
    // The tree keeps its header: it names the column rather than showing the model's row number.
    model->setHorizontalHeaderLabels({Tr("Emap.Devices")});
    // The tree is moved to the new model before the previous one is deleted. On the first call
    // m_deviceModel is null and the delete does nothing. The view does not own its model; the page
    // does, as parent.
    m_deviceTreeView->setModel(model);
    delete m_deviceModel;
    m_deviceModel = model;
    m_file.Load();
    // Damage found only now (the map window reads the file at start, and the start-up tells
    // what it finds there): the operator sees why the maps are gone.
    TellFileProblems(this, false);
    LoadPictureList();
    // A view is built only when there is none. To bind one to a reloaded document, the caller
    // deletes the view and sets m_view to null first, as on_backBtn_clicked does.
    if (m_view == nullptr) {
        m_view = new CMapView(true, this);
        m_view->setObjectName(QStringLiteral("mapView"));
        m_view->SetMapsFolder(m_file.Folder());
        m_view->SetMapSource(m_file.MapInfo(), m_file.ImgInfo());
        m_mapviewLayout->addWidget(m_view, 1);
        connect(m_view, qOverload<void*>(&CMapView::itemClicked), this, &CEMapEditPage::mapItemClicked);
        connect(m_view, &CMapView::mapChanged, this, &CEMapEditPage::onMapChanged);
    }
}

// Adds nothing and returns false when the element has no usable path or the picture does not load.
// The IMG element stays in the document either way.
bool CEMapEditPage::AppendStripEntry(XMLElement* image)
{
    QPixmap picture;
    const QString path = m_file.PicturePath(image);
    if (path.isEmpty() || !picture.load(path))
        return false;
    const char* name = XmlReadText(image, "name");
    const char* desc = XmlReadText(image, "desc");
    // Passing the list to the constructor inserts the entry and makes the list its owner. The
    // picture is stretched to fit, so a square one of 900 x 900 also becomes 130 x 90.
    auto* entry = new CMyListWidgetItem(QIcon(picture.scaled(130, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation)),
                                        name != nullptr ? QString::fromUtf8(name) : QString(), m_mapSourceList);
    entry->setToolTip(desc != nullptr ? QString::fromUtf8(desc) : QString());
    entry->setSizeHint(QSize(130, 110));
    entry->SetElement(image);
    return true;
}

// Only appends, so the strip must be empty beforehand, which LoadMapInfo sees to. A picture that
// fails to load is skipped and the loop goes on to the next; a document without a picture section
// gives an empty strip.
void CEMapEditPage::LoadPictureList()
{
    XMLElement* imgInfo = m_file.ImgInfo();
    for (XMLElement* image = imgInfo != nullptr ? imgInfo->FirstChildElement("IMG") : nullptr; image != nullptr;
         image = image->NextSiblingElement())
        AppendStripEntry(image);
}

// ---- Pictures ---------------------------------------------------------------------------------

void CEMapEditPage::on_newMapSource_clicked()
{
    CEditMapSources dialog;
    if (CPromptService::Instance().ExecDialog(dialog) != QDialog::Accepted)
        return;
    // Only a picture is taken in: anything else would sit in the file without being listed.
    if (QPixmap(dialog.PicturePath()).isNull()) {
        Warn(this, "Tip.The file is not a picture!");
        return;
    }
    QString error;
    XMLElement* image = m_file.AddPicture(dialog.PicturePath(), dialog.Name(), dialog.Description(), &error);
    if (image == nullptr) {
        Warn(this, "Tip.The picture could not be copied into the maps folder!");
        return;
    }
    AppendStripEntry(image);
    m_modified = true;
}

// The item is only tested for null: removeMapSource works on the strip's current entry, which is
// the same one, since the strip emits its current item with this signal.
void CEMapEditPage::listItemRclicked(CMyListWidgetItem* item)
{
    if (item == nullptr)
        return;
    QMenu menu(m_mapSourceList);
    QAction* remove = menu.addAction(Tr("remove it"));
    connect(remove, &QAction::triggered, this, &CEMapEditPage::removeMapSource);
    CPromptService::Instance().ExecMenu(menu, QCursor::pos());
}

void CEMapEditPage::removeMapSource()
{
    auto* entry = dynamic_cast<CMyListWidgetItem*>(m_mapSourceList->currentItem());
    if (entry == nullptr)
        return;
    // The order matters: the id is read from the element while it exists, the view drops the map
    // with that id, and only then are the element and its entry deleted.
    XMLElement* image = entry->Element();
    int id = 0;
    if (image != nullptr && XmlReadNumber(image, "id", id))
        m_view->RemoveScene(id);
    // DeleteChild also frees the element, so the entry's pointer is dead from here on.
    if (image != nullptr && image->Parent() != nullptr)
        image->Parent()->DeleteChild(image);
    // Deleting a list entry also takes it out of its list.
    delete entry;
    // The picture and its map leave the file at the next Save.
    m_modified = true;
}

// ---- Maps -------------------------------------------------------------------------------------

void CEMapEditPage::on_mapSourceList_itemActivated(QListWidgetItem* item)
{
    if (auto* entry = dynamic_cast<CMyListWidgetItem*>(item))
        switchMapScene(entry->Element());
}

void CEMapEditPage::switchMapScene(XMLElement* pMapSource)
{
    OpenMap(pMapSource, "get map's name failed!");
}

// The view is given a new SCENE that carries nothing but the picture's id. If it refuses, the
// element is freed here unless it has become part of the tree, and the name field keeps its
// previous text.
bool CEMapEditPage::OpenMap(XMLElement* image, const char* nameMissingKey)
{
    int id = 0;
    if (image == nullptr || !XmlReadNumber(image, "id", id))
        return false;
    // Made by the file's own document, because tinyxml2 does not insert a node that belongs to
    // another one.
    XMLElement* scene = m_file.Document().NewElement("SCENE");
    XmlWriteInt(scene, "id", id);
    if (!m_view->switchMapScene(scene)) {
        DeleteDetached(scene);
        return false;
    }
    const char* name = XmlReadText(image, "name");
    // A missing and an empty name are treated alike: the translated text of the caller's key is
    // shown instead.
    m_leMapName->setText(name != nullptr && *name != '\0' ? QString::fromUtf8(name) : Tr(nameMissingKey));
    return true;
}

void CEMapEditPage::mapItemClicked(void* point)
{
    CMapScene* scene = m_view->CurrentScene();
    if (!CtrlHeld() || point == nullptr || scene == nullptr)
        return;
    // The address comes from a hot point of the shown map; find it there before using it.
    CMapLabelItem* item = nullptr;
    for (QGraphicsWidget* candidate : std::as_const(scene->Items())) {
        // The addresses are compared as those of QGraphicsWidget, so the sender must have
        // converted from that type; another base class of the same object could have a different
        // address. The pointer is not dereferenced before a match.
        if (static_cast<void*>(candidate) == point)
            item = static_cast<CMapLabelItem*>(candidate);
    }
    // Only picture links lead to another map; a click on a channel's hot point ends here.
    XMLElement* element = item != nullptr ? item->GetElement() : nullptr;
    if (element == nullptr || std::strcmp(element->Name(), "IIMG") != 0)
        return;
    int id = 0;
    if (!XmlReadNumber(element, "id", id))
        return;
    // The link stores just an id, so its picture may have been removed since, for example from the
    // strip. In that case the operator is asked, and OK takes the dead link off the map while
    // Cancel leaves it.
    if (XMLElement* image = m_view->FindImage(id)) {
        OpenMap(image, "Emap.Get map's name failed!");
        return;
    }
    const QMessageBox::StandardButton answer = CPromptService::Instance().Message(
        this, QMessageBox::Warning, Tr("System.Prompt"), Tr("Tip.Map source error!"), QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        scene->removeItem(static_cast<QGraphicsItem*>(item));
}

void CEMapEditPage::onMapChanged()
{
    m_modified = true;
}

// ---- Save, clear, recover -----------------------------------------------------------------------

bool CEMapEditPage::Save()
{
    // On failure m_modified stays set, so the leave-page question comes up again. The signal is
    // emitted only after a successful write, because its receiver reloads the maps from the file.
    if (m_file.Save() != 0) {
        Warn(this, "Tip.Saving the maps failed!");
        return false;
    }
    m_modified = false;
    emit sig_updateMap();
    CDeviceOperations::PostOperationLog(QStringLiteral("Tip.Edit emap configure!"), QString());
    return true;
}

void CEMapEditPage::on_saveBtn_clicked()
{
    Save();
}

void CEMapEditPage::on_clearBtn_clicked()
{
    // Acts on the shown map alone; with none shown, nothing is marked as changed.
    if (CMapScene* scene = m_view->CurrentScene()) {
        scene->removeAll();
        m_modified = true;
    }
}

void CEMapEditPage::on_backBtn_clicked()
{
    CMapScene* scene = m_view->CurrentScene();
    if (scene == nullptr)
        return;
    // The id is kept as a number because the scene goes away with the view. The view is deleted
    // before the reload since it was given nodes of the document, and m_view must be null for
    // LoadMapInfo to build a new one. The flag is cleared last, so signals sent while loading or
    // showing the map do not leave it set.
    const int shown = scene->Id();
    delete m_view;
    m_view = nullptr;
    LoadMapInfo();
    m_view->ShowScene(shown);
    m_modified = false;
}

void CEMapEditPage::on_cancelBtn_clicked()
{
}

// The answer is not returned; a caller can tell from IsModified whether unsaved changes remain, be
// it after Cancel or after a failed write.
void CEMapEditPage::onShowWaringMesaage()
{
    if (!m_modified)
        return;
    const QMessageBox::StandardButton answer =
        CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                                           Tr("Tip.The map setting has changed,do you want to save now?"),
                                           QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel keeps the changes marked: leaving again asks again, and nothing is lost unasked.
    if (answer == QMessageBox::Ok)
        Save();
}

// ---- Keys -------------------------------------------------------------------------------------

bool CEMapEditPage::CtrlHeld() const
{
    // Key events reach the page only while it or a child that passes them on has the focus, so
    // Qt's own modifier state is asked as well.
    return m_ctrlHeld || (QApplication::keyboardModifiers() & Qt::ControlModifier);
}

void CEMapEditPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrlHeld = true;
    QWidget::keyPressEvent(event);
}

void CEMapEditPage::keyReleaseEvent(QKeyEvent* event)
{
    // The release of any key clears the flag. After Ctrl+A with only A let go, m_ctrlHeld is false
    // while Ctrl is still down, and CtrlHeld then relies on the modifier state.
    m_ctrlHeld = false;
    QWidget::keyReleaseEvent(event);
}
