#pragma once

#include <QWidget>

#include <functional>
#include <map>

class CBusManagePage;
class CMonitorPlanWidget;
class CMonitorTaskList;
class CMyToolBox;
class CStorePlanPage;
class QHBoxLayout;
class QVBoxLayout;

// Kinds of the business page's sections, in their fixed top-to-bottom order.
enum BUS_SECTION : int {
    BUS_SECTION_STORAGE = 0,
    BUS_SECTION_TOUR = 1,
    BUS_SECTION_TVWALL = 2,
    BUS_SECTION_EMAP = 3,
    BUS_SECTION_ALARMLINK = 4,
    BUS_SECTION_COUNT = 5,
};

// Builders of the sections whose pages come from other libraries (the map editor, the alarm
// linkage). The shell, which knows every page, fills them; a section without a builder shows an
// empty drawer and an empty editor. The TV wall's builders default to this library's own
// CTVWallOption and CTVWallPage (tests replace them).
struct BusSectionHooks {
    std::function<QWidget*(QWidget* parent)> createTVWallOption;
    std::function<QWidget*(QWidget* parent)> createTVWallPage;
    // The option panel's editModeChanged to the TV-wall page's changeEditMode.
    std::function<void(QWidget* option, QWidget* tvWallPage)> linkTVWall;
    std::function<QWidget*(QWidget* parent)> createEMapEditor;
    // Leaving the map section: the map editor asks whether to save a changed map.
    std::function<void(QWidget* emapEditor)> askEMapSave;
    std::function<QWidget*(QWidget* parent)> createAlarmSourceList;
    std::function<QWidget*(QWidget* parent)> createAlarmLinkEditor;
    // The alarm pages' connections: source list and editor both ways, the page's
    // sig_RefreshAlarmSourceList to the list, the TV-wall page's decoder change to the editor
    // (tvWallPage may be null when no TV-wall page is built).
    std::function<void(QWidget* sourceList, QWidget* editor, QWidget* tvWallPage, CBusManagePage* page)> linkAlarmPages;
};

// The Business tab: a drawer column of the operator's planning sections (storage plan, tours,
// TV wall, map, alarm linkage; each only with its right) and, on the right, the editor of the
// open section. Editors are built the first time their section opens and kept with their
// unsaved edits; every return to the tab starts with all sections closed.
//
// The main window connects its sig_ShowbusPage (each opening of the tab) to slot_showBusImage.
//
// Threads: GUI thread.
class CBusManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CBusManagePage(QWidget* parent = nullptr, BusSectionHooks hooks = {});
    ~CBusManagePage() override;

    // For tests and the shell.
    CMyToolBox* ToolBox() const { return m_toolBox; }
    // The section kind at a drawer index, or -1.
    int SectionAt(int index) const;
    QWidget* CurrentPage() const { return m_currentPage; }
    CStorePlanPage* StoragePage() const { return m_storePage; }
    CMonitorTaskList* TourList() const { return m_taskList; }
    CMonitorPlanWidget* TourEditor() const { return m_planWidget; }
    QWidget* TVWallPage() const { return m_tvWallPage; }
    QWidget* EMapEditor() const { return m_emapEditor; }
    QWidget* AlarmLinkEditor() const { return m_alarmEditor; }
    QWidget* AlarmSourceList() const { return m_alarmList; }
    QHBoxLayout* RightLayout() const { return m_rightLayout; }

signals:
    void sig_RefreshAlarmSourceList();
    // The storage plan asks the backup program to restart (4); relayed from the storage page.
    void sig_SendBackUpProgressInfo(int nType);

public slots:
    void switchPage(int index);
    void onSwitchPre(QWidget* body);
    void slot_showBusImage();

private:
    void InitSections();
    void ShowStoragePage();
    void ShowTourPage();
    void ShowTVWallPage();
    void ShowEMapPage();
    void ShowAlarmLinkPage();
    void ConnectAlarmPages();
    void BuildTVWallPage();
    // Takes the current editor out of the right side (hidden); clears it.
    void TakeCurrentPage();
    void PlacePage(QWidget* page, bool show);
    static QWidget* Build(const std::function<QWidget*(QWidget*)>& builder, QWidget* parent);

    BusSectionHooks m_hooks;
    QWidget* m_options = nullptr;
    QVBoxLayout* m_optionLayout = nullptr;
    QWidget* m_right = nullptr;
    QHBoxLayout* m_rightLayout = nullptr;
    CMyToolBox* m_toolBox = nullptr;
    CMonitorTaskList* m_taskList = nullptr;
    CMonitorPlanWidget* m_planWidget = nullptr;
    QWidget* m_alarmEditor = nullptr;
    QWidget* m_alarmList = nullptr;
    QWidget* m_emapEditor = nullptr;
    QWidget* m_emapBody = nullptr;
    CStorePlanPage* m_storePage = nullptr;
    QWidget* m_tvWallOption = nullptr;
    QWidget* m_tvWallPage = nullptr;
    QWidget* m_currentPage = nullptr;
    std::map<int, int> m_sections;  // drawer index -> BUS_SECTION
};
