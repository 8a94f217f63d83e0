/*
 * Turns announced record ids into table rows, log entries and entries of two in-memory lists. An
 * insert slot looks the id up in the hub, adds a row if the current page shows it, hands it to the
 * log, and appends it to its list. Changing the page or showing the dialog rebuilds the table from
 * those lists. A click on a row travels back through the stored id and marks the record released,
 * which the trim pass prefers when it shortens a list. The trim pass runs on another thread, so
 * list access and the return of records share the list's mutex.
 */
#include "alarms/notice/CAlarmNoticeWidget.h"

#include "alarms/notice/AlarmTexts.h"
#include "core/db/CLogDatabase.h"
#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMutexLocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

struct PageButtonDef {
    const char* objectName;
    const char* key;
};

// The position of an entry is its page number: the constructor uses the index both to read this
// table and as the button's group id. The order must therefore match ALARM_NOTICE_PAGE, and the
// loop there must cover the same six entries.
constexpr PageButtonDef kPageButtons[] = {
    {"m_btnDyDetect", "Alarm.DynamicDetect"}, {"m_btnOutAlarm", "Alarm.OutAlarm"},
    {"m_btnvideoLose", "Alarm.VideoLose"},    {"m_btnOtherAlarm", "Alarm.OtherAlarm"},
    {"m_btnSysInfo", "Alarm.SysInfo"},        {"m_btnSearch", "Alarm.InfoSearch"},
};

}  // namespace

CAlarmNoticeWidget::CAlarmNoticeWidget(QWidget* parent) : CTitleDialog(parent)
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* pageBar = new QWidget(content);
    // The style sheet below selects the bar by this name, so changing one without the other loses
    // the background.
    pageBar->setObjectName(QStringLiteral("widget"));
    pageBar->setMinimumHeight(23);
    pageBar->setStyleSheet(QStringLiteral(
        "QWidget#widget{background:rgb(67,67,67);}"
        "QToolButton{min-width:100px;border:none;color:white;}"
        "QToolButton:hover,QToolButton:checked{background:qradialgradient(cx:0.5,cy:0.8,radius:0.5,"
        "fx:0.5,fy:0.8,stop:0 rgba(0,245,254,255),stop:1 rgba(66,66,66,255));}"));
    auto* barLayout = new QHBoxLayout(pageBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    m_pageGroup = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton(pageBar);
        button->setObjectName(QString::fromLatin1(kPageButtons[i].objectName));
        button->setText(Tr(kPageButtons[i].key));
        // The search button is not checkable, so the page shown last stays marked.
        button->setCheckable(i != NOTICE_PAGE_INFO_SEARCH);
        barLayout->addWidget(button);
        m_pageGroup->addButton(button, i);
    }
    barLayout->addStretch();
    // setChecked does not emit idClicked, so no page is built here; the mark merely agrees with
    // the initial m_nCurPage, and showEvent fills the table.
    m_pageGroup->button(NOTICE_PAGE_DYNAMIC_DETECT)->setChecked(true);
    layout->addWidget(pageBar);

    m_searchPanel = new QWidget(content);
    m_searchPanel->setObjectName(QStringLiteral("widget_2"));
    m_searchPanel->hide();
    layout->addWidget(m_searchPanel);

    m_tableAlarm = new QTableWidget(0, 2, content);
    m_tableAlarm->setObjectName(QStringLiteral("m_tableAlarm"));
    m_tableAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableAlarm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableAlarm->setAlternatingRowColors(true);
    m_tableAlarm->horizontalHeader()->setStretchLastSection(true);
    m_tableAlarm->verticalHeader()->setDefaultSectionSize(21);
    m_tableAlarm->setColumnWidth(0, 150);
    m_tableAlarm->setHorizontalHeaderLabels({Tr("Alarm.Alarm time"), Tr("Alarm.Event Description")});
    layout->addWidget(m_tableAlarm);

    m_strip = new QWidget(content);
    m_strip->setObjectName(QStringLiteral("widget_3"));
    m_strip->setMaximumHeight(30);
    layout->addWidget(m_strip);

    ContentLayout()->addWidget(content);
    resize(660, 350);
    SetTitle(Tr("Alarm.Show Information"));
    setWindowTitle(Tr("Alarm.Show Information"));

    // Comes after m_searchPanel is created, since the search controls are laid out inside it.
    BuildSearchPanel();
    connect(m_pageGroup, &QButtonGroup::idClicked, this, &CAlarmNoticeWidget::slot_ChangeBtnSelect);
    connect(m_tableAlarm, &QTableWidget::cellClicked, this, &CAlarmNoticeWidget::slot_CellClicked);
    // Only registers the function and its argument; the thread first runs when StartTrimIfNeeded
    // finds a list long enough.
    m_trimThread.SetCallback(&CAlarmNoticeWidget::TrimLists, this);
    m_logWriter = std::make_unique<CAlarmLogWriter>();
}

// Members are destroyed in reverse order of declaration, so the lists and their mutexes go before
// m_trimThread. A pass still running at that point would work on destroyed lists, hence the wait
// here.
CAlarmNoticeWidget::~CAlarmNoticeWidget()
{
    // The lists' records stay with the pool's owner; only a running pass is waited for.
    m_trimThread.wait();
}

// Returns null for a number that belongs to no page button.
QToolButton* CAlarmNoticeWidget::PageButton(int page) const
{
    return qobject_cast<QToolButton*>(m_pageGroup->button(page));
}

std::vector<uint32_t> CAlarmNoticeWidget::AlarmListIds()
{
    // The trim pass gives records back while holding this mutex, so the pointers in the list stay
    // usable for as long as the lock is held.
    QMutexLocker lock(&m_alarmListMutex);
    std::vector<uint32_t> ids;
    for (const ALARM_INFO* info : m_alarmList)
        ids.push_back(info->id);
    return ids;
}

std::vector<uint32_t> CAlarmNoticeWidget::SysInfoListIds()
{
    QMutexLocker lock(&m_sysInfoListMutex);
    std::vector<uint32_t> ids;
    for (const OPERATE_LOG_INFO& entry : m_sysInfoList)
        ids.push_back(entry.info->id);
    return ids;
}

QString CAlarmNoticeWidget::StoredSysInfoText(uint32_t id)
{
    QMutexLocker lock(&m_sysInfoListMutex);
    for (const OPERATE_LOG_INFO& entry : m_sysInfoList)
        if (entry.info->id == id)
            return QString::fromUtf8(entry.text);
    return {};
}

void CAlarmNoticeWidget::WaitForTrim()
{
    m_trimThread.wait();
}

// Does nothing once StopLogging has run, as later lines then go straight to the database.
void CAlarmNoticeWidget::FlushLog()
{
    if (m_logWriter)
        m_logWriter->Flush();
}

void CAlarmNoticeWidget::StopLogging()
{
    // The null pointer is also the switch: both insert slots test it and write to the database
    // themselves when it is unset.
    m_logWriter.reset();
}

// Returns false for the system and search pages, so a new alarm never adds a row among system
// lines or search results.
bool CAlarmNoticeWidget::PageShowsKind(int page, int kind)
{
    switch (page) {
    case NOTICE_PAGE_DYNAMIC_DETECT: return kind == ALARM_KIND_MOTION;
    case NOTICE_PAGE_OUT_ALARM: return kind == ALARM_KIND_INPUT;
    case NOTICE_PAGE_VIDEO_LOSE: return kind == ALARM_KIND_VIDEO_LOSS;
    case NOTICE_PAGE_OTHER_ALARM:
        // Tests a range of enumerators, so a kind added between these two lands on this page
        // without further change.
        return kind == ALARM_KIND_VIDEO_BLIND || (kind >= ALARM_KIND_DISK_FULL && kind <= ALARM_KIND_DISCONNECT);
    default: return false;
    }
}

// New rows go in at the top, so feeding records oldest first leaves the newest in row 0 and the
// oldest at the bottom, where the limit removes them. Unhandled rows are red and handled ones
// black. The table owns the items once they are set.
void CAlarmNoticeWidget::InsertRow(uint32_t id, int64_t time, const QString& text, bool handled)
{
    auto* timeItem = new QTableWidgetItem(AlarmTexts::ClockText(time));
    timeItem->setData(kIdRole, static_cast<qlonglong>(id));
    auto* textItem = new QTableWidgetItem(text);
    const QColor colour = handled ? Qt::black : Qt::red;
    timeItem->setForeground(colour);
    textItem->setForeground(colour);
    m_tableAlarm->insertRow(0);
    m_tableAlarm->setItem(0, 0, timeItem);
    m_tableAlarm->setItem(0, 1, textItem);
    // A storm must not grow the table without end between two rebuilds.
    while (m_tableAlarm->rowCount() > kMaxTableRows)
        m_tableAlarm->removeRow(m_tableAlarm->rowCount() - 1);
}

void CAlarmNoticeWidget::BuildAlarmRow(const ALARM_INFO& info)
{
    InsertRow(info.id, info.time, AlarmTexts::Description(info), info.released != 0);
}

// Logging and listing happen whatever page is open; only the row depends on it. An id the hub no
// longer knows is dropped before any of the three.
void CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe(long lInfoID)
{
    ALARM_INFO* info = CRuntimeState::Instance()->GetAlarmInfo(static_cast<uint32_t>(lInfoID));
    if (!info)
        return;
    if (PageShowsKind(m_nCurPage, info->kind))
        BuildAlarmRow(*info);
    if (m_logWriter)
        m_logWriter->AddAlarm(*info);
    else
        CDataManager::Instance()->GetLogDatabase()->AddAlarm(*info);
    // The size is taken under the lock but used after it, so the trim thread is not started while
    // holding the mutex it needs first.
    size_t size = 0;
    {
        QMutexLocker lock(&m_alarmListMutex);
        m_alarmList.push_back(info);
        size = m_alarmList.size();
    }
    StartTrimIfNeeded(size);
}

void CAlarmNoticeWidget::slot_InsertOneSysInfo(long lInfoID, QString strInfo)
{
    ALARM_INFO* info = CRuntimeState::Instance()->GetAlarmInfo(static_cast<uint32_t>(lInfoID));
    if (!info)
        return;
    if (m_nCurPage == NOTICE_PAGE_SYS_INFO)
        InsertRow(info->id, info->time, strInfo, info->released != 0);
    OPERATE_LOG_INFO entry;
    entry.info = info;
    AlarmTexts::CopyUtf8(strInfo, entry.text, sizeof entry.text);
    // Other kinds announced here are shown and listed but not written to the operation log.
    if (info->kind == ALARM_KIND_SYSTEM_INFO) {
        if (m_logWriter)
            m_logWriter->AddOperation(*info, entry.text);
        else
            CDataManager::Instance()->GetLogDatabase()->AddOperation(entry);
    }
    size_t size = 0;
    {
        QMutexLocker lock(&m_sysInfoListMutex);
        m_sysInfoList.push_back(entry);
        size = m_sysInfoList.size();
    }
    StartTrimIfNeeded(size);
}

// A pass already running is left alone; since every insert asks again, a list that is still too
// long starts the next one. With the limit at 500, the 500th entry is the first to trigger it.
void CAlarmNoticeWidget::StartTrimIfNeeded(size_t listSize)
{
    if (listSize >= static_cast<size_t>(kTrimAt) && !m_trimThread.isRunning())
        m_trimThread.start(QThread::InheritPriority);
}

void CAlarmNoticeWidget::slot_CellClicked(int nRow, int /*nColu*/)
{
    QTableWidgetItem* first = m_tableAlarm->item(nRow, 0);
    if (!first)
        return;
    // The id is looked up afresh because the trim pass may have given the record back while its
    // row stayed in the table; such a row keeps its colour.
    ALARM_INFO* info = CRuntimeState::Instance()->GetAlarmInfo(first->data(kIdRole).toUInt());
    if (!info)
        return;
    // Besides turning the row black, this puts the record among those the trim pass removes first.
    info->released = 1;
    first->setForeground(Qt::black);
    if (QTableWidgetItem* second = m_tableAlarm->item(nRow, 1))
        second->setForeground(Qt::black);
}

void CAlarmNoticeWidget::slot_ChangeBtnSelect(int index)
{
    // Set before the rebuild because the insert slots use it to decide whether a new record
    // belongs in the table.
    m_nCurPage = index;
    RefreshPage(index);
}

// Rebuilding on every show brings the colours in line with the records' present state. On the
// search page it clears the last results.
void CAlarmNoticeWidget::showEvent(QShowEvent* event)
{
    CTitleDialog::showEvent(event);
    RefreshPage(m_nCurPage);
}

void CAlarmNoticeWidget::RefreshPage(int page)
{
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    m_tableAlarm->setHorizontalHeaderLabels({Tr("Alarm.Time"), Tr("Alarm.Event Description")});
    m_searchPanel->hide();
    if (page >= NOTICE_PAGE_DYNAMIC_DETECT && page <= NOTICE_PAGE_OTHER_ALARM) {
        // Held for the whole loop, so the trim thread cannot give back a record while its row is
        // being built.
        QMutexLocker lock(&m_alarmListMutex);
        for (const ALARM_INFO* info : m_alarmList)
            if (PageShowsKind(page, info->kind))
                BuildAlarmRow(*info);
    } else if (page == NOTICE_PAGE_SYS_INFO) {
        QMutexLocker lock(&m_sysInfoListMutex);
        for (const OPERATE_LOG_INFO& entry : m_sysInfoList)
            InsertRow(entry.info->id, entry.info->time, QString::fromUtf8(entry.text), entry.info->released != 0);
    } else if (page == NOTICE_PAGE_INFO_SEARCH) {
        m_searchPanel->show();
    }
}

// Entry point of the trim thread; self is the dialog registered in the constructor. One pass
// visits both lists, whichever of them caused it, and releases the first mutex before taking the
// second.
int CAlarmNoticeWidget::TrimLists(void* self)
{
    auto* dialog = static_cast<CAlarmNoticeWidget*>(self);
    TrimReleased(dialog->m_alarmListMutex, dialog->m_alarmList, [](const ALARM_INFO* info) { return info; });
    TrimReleased(dialog->m_sysInfoListMutex, dialog->m_sysInfoList,
                 [](const OPERATE_LOG_INFO& entry) { return entry.info; });
    return 0;
}

// Removes kTrimCount entries from a list that has reached kTrimAt, handled ones first. With 600
// entries of which 100 are handled, the first loop removes those 100 and the second the 150 oldest
// of the rest, leaving 450; with 300 handled, the first loop alone reaches 250. recordOf hides
// that one list holds pointers and the other whole entries.
template <class List, class IdOf>
void CAlarmNoticeWidget::TrimReleased(QMutex& mutex, List& list, IdOf recordOf)
{
    QMutexLocker lock(&mutex);
    if (list.size() < static_cast<size_t>(kTrimAt))
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    int gone = 0;
    // Handled records first, oldest first; then the oldest of the rest.
    for (auto it = list.begin(); it != list.end() && gone < kTrimCount;) {
        const ALARM_INFO* info = recordOf(*it);
        if (info->released) {
            // The record belongs to the hub again after this call, so it is not read any more and
            // its entry is erased under the same lock.
            hub->ReleaseAlarmInfo(info->id);
            it = list.erase(it);
            ++gone;
        } else {
            ++it;
        }
    }
    for (auto it = list.begin(); it != list.end() && gone < kTrimCount; ++gone) {
        hub->ReleaseAlarmInfo(recordOf(*it)->id);
        it = list.erase(it);
    }
}
