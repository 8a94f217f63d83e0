/*
 * Builds four rows of label and button and turns clicks into requests. Map, alarm and backup
 * clicks leave as signals, while the display-mode button opens its dialog directly. The backup
 * toggle follows the state held in CRuntimeState: that state decides which signal a click sends,
 * and slot_ChangeBackUpBtn sets the check mark from it. RefreshForWindow brings the toggle and the
 * display-mode button up to date for a given live window.
 */
#include "liveview/tools/CToolsMoreWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/SystemConfig.h"
#include "liveview/svac/CSVACWndSet.h"
#include "shell/widgets/CPromptService.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace {
QToolButton* IconButton(QWidget* parent, const char* name, const char* icon, int height)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(31, height);
    // The storage plan button passes no icon, because its style sheet draws the on and off
    // pictures.
    if (icon)
        b->setIcon(QIcon(QString::fromLatin1(icon)));
    return b;
}
}  // namespace

CToolsMoreWidget::CToolsMoreWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CToolsMoreWidget"));
    resize(241, 130);
    // The rows below end at 8 + 99 = 107, inside these 115 pixels.
    setMinimumHeight(115);
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    // The rows lie inside the page's minimum height, the room the tools frame gives every page.
    m_widget->setGeometry(30, 8, 171, 99);
    m_gridLayout = new QGridLayout(m_widget);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_lbEMap = new QLabel(m_widget);
    m_btnEmap = IconButton(m_widget, "m_btnEmap", ":/resources/icon/map.png", 20);
    m_lbAlarmLink = new QLabel(m_widget);
    m_btnAlarm = IconButton(m_widget, "m_btnAlarm", ":/resources/icon/Alarm.png", 20);
    m_lbRdPlan = new QLabel(m_widget);
    m_btnStoragePlan = IconButton(m_widget, "m_btnStoragePlan", nullptr, 17);
    m_btnStoragePlan->setCheckable(true);
    m_btnStoragePlan->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;image:url(:/resources/images/off.png);}"
        "QToolButton:checked{image:url(:/resources/images/on.png);}"));
    m_lbSVAC = new QLabel(m_widget);
    m_btnShowType = IconButton(m_widget, "m_btnShowType", ":/resources/icon/config.png", 20);
    QLabel* labels[4] = {m_lbEMap, m_lbAlarmLink, m_lbRdPlan, m_lbSVAC};
    QToolButton* buttons[4] = {m_btnEmap, m_btnAlarm, m_btnStoragePlan, m_btnShowType};
    const char* names[4] = {"m_lbEMap", "m_lbAlarmLink", "m_lbRdPlan", "m_lbSVAC"};
    for (int row = 0; row < 4; ++row) {
        labels[row]->setObjectName(QString::fromLatin1(names[row]));
        m_gridLayout->addWidget(labels[row], row, 0);
        m_gridLayout->addWidget(buttons[row], row, 1);
    }
    // Has to follow the creation of all labels and buttons, since it sets text or tips on each of
    // them.
    TranslateTexts();

    CDataManager* store = CDataManager::Instance();
    m_btnEmap->setEnabled(store->HasRight(RIGHT_EMAP));
    m_btnAlarm->setEnabled(store->HasRight(RIGHT_ALARM_LINK));
    m_btnStoragePlan->setEnabled(store->HasRight(RIGHT_BACKUP));
    // Only a first guess from the configuration; the next slot_ChangeBackUpBtn, which
    // RefreshForWindow also calls, replaces it with the actual backup state.
    m_btnStoragePlan->setChecked(store->m_sysConfig.StartRecordPlan);

    connect(m_btnEmap, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowEmap);
    connect(m_btnAlarm, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowAlarmPanelux);
    // Connected to clicked and not to toggled: slot_ChangeBackUpBtn calls setChecked, which would
    // otherwise come back as a new request.
    connect(m_btnStoragePlan, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ChangeStoragePlan);
    connect(m_btnShowType, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ChangeShowType);
    // The row is hidden but otherwise complete: it is translated, connected and enabled or
    // disabled like the others.
    m_lbSVAC->hide();
    m_btnShowType->hide();
}

CToolsMoreWidget::~CToolsMoreWidget() = default;

void CToolsMoreWidget::TranslateTexts()
{
    CInitLanguage* lang = CInitLanguage::Instance();
    m_lbEMap->setText(lang->Translate(QStringLiteral("Tools.E-Map")));
    m_lbAlarmLink->setText(lang->Translate(QStringLiteral("Tools.AlarmLink:")));
    m_lbRdPlan->setText(lang->Translate(QStringLiteral("Tools.TimeRecord")));
    m_lbSVAC->setText(lang->Translate(QStringLiteral("Tools.ShowType")));
    // The buttons show pictures; their tips say what they do.
    m_btnEmap->setToolTip(lang->Translate(QStringLiteral("Tools.Tip show the electronic map")));
    m_btnAlarm->setToolTip(lang->Translate(QStringLiteral("Tools.Tip show the alarm video window")));
    m_btnStoragePlan->setToolTip(lang->Translate(QStringLiteral("Tools.Tip switch timed recording on or off")));
    m_btnShowType->setToolTip(lang->Translate(QStringLiteral("Tools.Tip choose the display mode")));
}

void CToolsMoreWidget::RefreshForWindow(int window)
{
    // The backup state does not depend on the window; it is simply read again on this occasion.
    slot_ChangeBackUpBtn();
    bool svac = false;
    if (CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window)) {
        const PLAY_WND_STATE s = record->Get();
        SVAC_INFO info{};
        // The order of the tests matters: the store is asked only about a live window, and
        // svacStream counts only after GetSvacInfo returned 0. A missing record, another state or
        // a failed lookup leaves the button disabled.
        svac = s.state == WND_STATE_LIVE && CDataManager::Instance()->GetSvacInfo(s.deviceId, s.channel, &info) == 0 &&
               info.svacStream != 0;
    }
    m_btnShowType->setEnabled(svac);
}

void CToolsMoreWidget::slot_ShowEmap() { emit sig_showEmap(); }

void CToolsMoreWidget::slot_ShowAlarmPanelux() { emit sig_showAlarmPanelux(); }

// The argument is ignored. Qt has already flipped the check mark when this runs, so the request is
// chosen from the backup state instead: stopped starts, running pauses, paused resumes.
void CToolsMoreWidget::slot_ChangeStoragePlan(bool)
{
    switch (CRuntimeState::Instance()->GetBackupState()) {
    case BACKUP_STATE_STOPPED:
        emit sig_startBackup(true);
        break;
    case BACKUP_STATE_RUNNING:
        emit sig_pauseBackup();
        break;
    // State 1 is handled like the paused state and also asks to resume.
    case 1:
    case BACKUP_STATE_PAUSED:
        emit sig_resumeBackup();
        break;
    // In other states nothing is sent, and the call below takes the click's check mark back.
    default:
        break;
    }
    // The toggle shows the state, not the click, until the main window reports the change.
    slot_ChangeBackUpBtn();
}

void CToolsMoreWidget::slot_ChangeBackUpBtn()
{
    // Only the running state shows as on. After a click in the paused state Qt has checked the
    // button, and this unchecks it again while the state still reads paused.
    m_btnStoragePlan->setChecked(CRuntimeState::Instance()->GetBackupState() == BACKUP_STATE_RUNNING);
}

void CToolsMoreWidget::slot_ChangeShowType()
{
    // The false selects the live window's settings instead of the playback window's. The dialog
    // lives on the stack, so it is gone when this slot returns.
    CSVACWndSet dialog(false, this);
    CPromptService::Instance().ExecDialog(dialog);
}
