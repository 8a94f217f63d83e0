/*
 * Puts a tool box of planning sections on the left and the open section's editor on the right. The
 * constructor adds a drawer for each section the user has the right to. The tool box's change
 * signal reaches switchPage, which maps the drawer index to a section kind and calls that kind's
 * Show method. Those methods take the current editor out of the right layout, build their own on
 * first use and place it, with m_currentPage naming the one placed.
 */
#include "settings/business/CBusManagePage.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "liveview/tour/CMonitorPlanWidget.h"
#include "liveview/tour/CMonitorTaskList.h"
#include "settings/storage/CStorePlanPage.h"
#include "settings/tvwall/CTVWallOption.h"
#include "settings/tvwall/CTVWallPage.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CMyToolBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct SectionSpec {
    const char* titleKey;
    int right;  // USER_RIGHT bit
};

// Indexed by BUS_SECTION, so the rows must stay in the enum's order, or a section would get
// another one's title and right.
constexpr SectionSpec kSections[BUS_SECTION_COUNT] = {
    {"busm.storagemanage", RIGHT_BACKUP},
    {"busm.tourplan", RIGHT_REAL_MONITOR},
    {"busm.TVWall", RIGHT_DECODE_MANAGE},
    {"busm.EMap", RIGHT_EMAP},
    {"busm.AlarmLink", RIGHT_ALARM_LINK},
};

}  // namespace

CBusManagePage::CBusManagePage(QWidget* parent, BusSectionHooks hooks) : QWidget(parent), m_hooks(std::move(hooks))
{
    // The TV wall lives in this library: its pages are the default.
    if (!m_hooks.createTVWallOption && !m_hooks.createTVWallPage) {
        // The defaults apply only when both builders are missing. With just one given, the other
        // side becomes the empty widget from Build.
        m_hooks.createTVWallOption = [](QWidget* p) { return new CTVWallOption(p); };
        m_hooks.createTVWallPage = [](QWidget* p) { return new CTVWallPage(p); };
        m_hooks.linkTVWall = [](QWidget* option, QWidget* page) {
            auto* o = qobject_cast<CTVWallOption*>(option);
            auto* w = qobject_cast<CTVWallPage*>(page);
            if (o && w)
                connect(o, &CTVWallOption::editModeChanged, w, &CTVWallPage::changeEditMode);
        };
    }
    resize(804, 448);
    auto* pageLayout = new QHBoxLayout(this);
    pageLayout->setObjectName(QStringLiteral("pageLayout"));
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_options = new QWidget(this);
    m_options->setObjectName(QStringLiteral("Options"));
    m_options->setFixedWidth(210);
    m_options->setAttribute(Qt::WA_StyledBackground);
    m_options->setStyleSheet(QStringLiteral(
        "QWidget#Options{border-right:1px solid gray;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "stop:0 rgba(255, 255, 255, 255),stop:1 rgba(212, 212, 212, 255));}"));
    m_optionLayout = new QVBoxLayout(m_options);
    m_optionLayout->setObjectName(QStringLiteral("optionLayout"));
    m_optionLayout->setContentsMargins(0, 0, 1, 0);
    m_right = new QWidget(this);
    m_right->setObjectName(QStringLiteral("widget"));
    m_right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rightLayout = new QHBoxLayout(m_right);
    m_rightLayout->setObjectName(QStringLiteral("rightLayout"));
    m_rightLayout->setSpacing(0);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_options);
    pageLayout->addWidget(m_right, 1);

    InitSections();
}

CBusManagePage::~CBusManagePage() = default;

// Does not return null: a missing builder, or one that returns null, gives an empty widget, so
// callers can place the result unchecked.
QWidget* CBusManagePage::Build(const std::function<QWidget*(QWidget*)>& builder, QWidget* parent)
{
    QWidget* w = builder ? builder(parent) : nullptr;
    return w ? w : new QWidget(parent);
}

void CBusManagePage::InitSections()
{
    m_toolBox = new CMyToolBox(this);
    CDataManager* store = CDataManager::Instance();
    int n = 0;
    for (int kind = 0; kind < BUS_SECTION_COUNT; ++kind) {
        // A skipped section takes no drawer index. Without the tour right, for example, storage is
        // drawer 0 and the TV wall is drawer 1, provided their rights are held.
        if (!store->HasRight(kSections[kind].right))
            continue;
        QWidget* body = nullptr;
        switch (kind) {
        case BUS_SECTION_TOUR:
            m_taskList = new CMonitorTaskList(this);
            body = m_taskList;
            break;
        case BUS_SECTION_TVWALL:
            m_tvWallOption = Build(m_hooks.createTVWallOption, this);
            body = m_tvWallOption;
            break;
        case BUS_SECTION_EMAP:
            m_emapBody = new QWidget(this);
            body = m_emapBody;
            break;
        case BUS_SECTION_ALARMLINK:
            m_alarmList = Build(m_hooks.createAlarmSourceList, this);
            body = m_alarmList;
            break;
        default:
            body = new QWidget(this);
            break;
        }
        m_toolBox->AddItem(CInitLanguage::Instance()->Translate(QString::fromLatin1(kSections[kind].titleKey)), body);
        // n moves on only with an added drawer, which keeps the map's keys equal to the drawer
        // indexes.
        m_sections[n++] = kind;
    }
    m_optionLayout->addWidget(m_toolBox);
    // Connected after the drawers are in, so signals sent while they are added open no editor.
    connect(m_toolBox, qOverload<int>(&CMyToolBox::currentItemChanged), this, &CBusManagePage::switchPage);
    connect(m_toolBox, qOverload<QWidget*>(&CMyToolBox::currentItemChanging), this, &CBusManagePage::onSwitchPre);
}

// Uses find and not the map's operator[], which would insert a 0 for an unknown index and make it
// read as the storage section.
int CBusManagePage::SectionAt(int index) const
{
    const auto it = m_sections.find(index);
    return it == m_sections.end() ? -1 : it->second;
}

void CBusManagePage::switchPage(int index)
{
    switch (SectionAt(index)) {
    case BUS_SECTION_STORAGE: ShowStoragePage(); break;
    case BUS_SECTION_TOUR: ShowTourPage(); break;
    case BUS_SECTION_TVWALL: ShowTVWallPage(); break;
    case BUS_SECTION_EMAP: ShowEMapPage(); break;
    case BUS_SECTION_ALARMLINK: ShowAlarmLinkPage(); break;
    default: break;
    }
}

// removeWidget neither deletes nor reparents the page, so the editor lives on with its state until
// its section opens again. It must be hidden separately, as it would otherwise stay visible
// outside the layout.
void CBusManagePage::TakeCurrentPage()
{
    if (!m_currentPage)
        return;
    m_currentPage->hide();
    m_rightLayout->removeWidget(m_currentPage);
    m_currentPage = nullptr;
}

void CBusManagePage::PlacePage(QWidget* page, bool show)
{
    // Added first: the layout moves the page under the right side, which hides it.
    m_rightLayout->addWidget(page);
    page->setVisible(show);
    m_currentPage = page;
}

void CBusManagePage::ShowStoragePage()
{
    TakeCurrentPage();
    if (!m_storePage) {
        m_storePage = new CStorePlanPage(this);
        connect(m_storePage, &CStorePlanPage::sig_SendBackUpProgressInfo, this, &CBusManagePage::sig_SendBackUpProgressInfo);
    }
    PlacePage(m_storePage, true);
}

void CBusManagePage::ShowTourPage()
{
    TakeCurrentPage();
    if (!m_planWidget) {
        m_planWidget = new CMonitorPlanWidget(this);
        // m_taskList is set here: the tour kind is in m_sections only when InitSections has made
        // the list.
        connect(m_taskList, &CListManageBase::itemCreated, m_planWidget, &CMonitorPlanWidget::newTaskCreated);
        connect(m_taskList, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged), m_planWidget,
                &CMonitorPlanWidget::changeCurrentTask);
        connect(m_planWidget, &CMonitorPlanWidget::taskNameChanged, m_taskList, &CMonitorTaskList::setCurrentItemText);
        connect(m_planWidget, &CMonitorPlanWidget::saveAll, m_taskList, &CMonitorTaskList::onSaveTasks);
    }
    // Chosen after the connections above, so a change signal this causes already reaches the plan
    // widget on its first opening.
    m_taskList->SetCurrentIndex(0);
    PlacePage(m_planWidget, true);
}

void CBusManagePage::BuildTVWallPage()
{
    if (m_tvWallPage)
        return;
    m_tvWallPage = Build(m_hooks.createTVWallPage, this);
    // The option panel is null when the user lacks the TV wall's right. The page can still be
    // built then, for the alarm section, and stays unlinked.
    if (m_tvWallOption && m_hooks.linkTVWall)
        m_hooks.linkTVWall(m_tvWallOption, m_tvWallPage);
}

void CBusManagePage::ShowTVWallPage()
{
    TakeCurrentPage();
    BuildTVWallPage();
    PlacePage(m_tvWallPage, true);
}

void CBusManagePage::ShowEMapPage()
{
    TakeCurrentPage();
    if (!m_emapEditor)
        m_emapEditor = Build(m_hooks.createEMapEditor, this);
    PlacePage(m_emapEditor, true);
}

void CBusManagePage::ShowAlarmLinkPage()
{
    // The TV-wall page publishes the wall's decoders, which the alarm editor offers as targets.
    if (!m_tvWallPage) {
        // Must come before ConnectAlarmPages below, which passes this page to the link hook.
        BuildTVWallPage();
        m_tvWallPage->hide();
    }
    if (m_currentPage) {
        // Opening the alarm section while its editor is the current page closes it instead. The
        // other Show methods take their page out and place it again.
        const bool wasAlarmEditor = m_currentPage == m_alarmEditor;
        m_currentPage->hide();
        m_rightLayout->removeWidget(m_currentPage);
        if (wasAlarmEditor) {
            // Index -1 is not a key of m_sections, so a switchPage call with it changes nothing.
            m_toolBox->setCurrentItem(-1);
            m_currentPage = nullptr;
            return;
        }
    }
    if (!m_alarmEditor) {
        m_alarmEditor = Build(m_hooks.createAlarmLinkEditor, this);
        m_alarmEditor->hide();
        // Called only when the editor has just been built, so the two alarm pages are not linked
        // twice.
        ConnectAlarmPages();
    }
    // Sent after the linking, so that on the first opening the source list is already connected.
    emit sig_RefreshAlarmSourceList();
    // Shown once the source list reports a source.
    PlacePage(m_alarmEditor, false);
}

void CBusManagePage::ConnectAlarmPages()
{
    if (m_hooks.linkAlarmPages && m_alarmList)
        m_hooks.linkAlarmPages(m_alarmList, m_alarmEditor, m_tvWallPage, this);
}

// Asks only when the given drawer body is the map's and the map editor exists. Before the map
// section was first opened there is no editor, and so no map to save.
void CBusManagePage::onSwitchPre(QWidget* body)
{
    if (body && body == m_emapBody && m_emapEditor && m_hooks.askEMapSave)
        m_hooks.askEMapSave(m_emapEditor);
}

void CBusManagePage::slot_showBusImage()
{
    show();
    // The editor is only taken out, not deleted, so its unsaved edits are there when its section
    // is opened again.
    TakeCurrentPage();
    m_toolBox->setCurrentItem(-1);
    m_toolBox->show();
}
