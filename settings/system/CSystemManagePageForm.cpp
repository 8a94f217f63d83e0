// The system settings page's form: five foldable sections in a scroll area and the maintenance
// bar, with their texts.
#include "settings/system/CSystemManagePage.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/SystemConfig.h"
#include "shell/widgets/CEladticTitle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Local to this source file through the unnamed namespace, so it does not clash with the function
// of the same name in CSystemManagePage.cpp.
QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

// Makes a widget owned by its parent and gives it an object name. The name is more than a label:
// connectSlotsByName pairs m_btnOK with on_m_btnOK_clicked by it, so it has to equal the name used
// in the slot.
template <typename T>
T* Named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Gives the browse buttons one look. Their text is the same in every language, so InitText leaves
// it alone.
QToolButton* DirButton(QWidget* parent, const char* name)
{
    auto* b = Named<QToolButton>(parent, name);
    b->setText(QStringLiteral("..."));
    b->setFixedSize(26, 21);
    return b;
}

// setRange also moves the value into the range: a new box holds 0, so one with the range 10 to 365
// starts at 10.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max)
{
    auto* s = Named<QSpinBox>(parent, name);
    s->setRange(min, max);
    return s;
}

// The position in this array and in the two title arrays is the section number given to
// AddSection. The three must stay in the same order and as long as m_titles and m_panels.
constexpr const char* kSectionNames[5] = {"baseConf", "alarmConf", "timeCheckConf", "recordConf", "otherConf"};
constexpr const char* kTitleNames[5] = {"m_lbBaseConf", "m_lbAlarmConf", "m_lbTimeCheckConf", "m_lbRecordConf",
                                        "m_lbOtherConf"};
constexpr const char* kTitleKeys[5] = {"Sys.Basic Setting", "Sys.Alarm Setting", "Sys.Time Checking",
                                       "Sys.Record Store", "Sys.Other Options"};
// Monday comes first because position d is also bit d + 1 of isCheck in LoadConfig and SaveConfig.
// Another order would give the stored bits to other days.
constexpr const char* kDayNames[7] = {"m_btnMonday", "m_btnTuesday", "m_btnWednesday", "m_btnThursday",
                                      "m_btnFriday", "m_btnSaturday", "m_btnSunday"};
// Same order as kDayNames, since InitText labels button d with key d.
constexpr const char* kDayKeys[7] = {"Sys.Mon.", "Sys.Tue.", "Sys.Wed.", "Sys.Thur.", "Sys.Fri.", "Sys.Sat.", "Sys.Sun."};

}  // namespace

// Wraps a panel in a box, with the title and a line in the first row and the panel across both
// columns below. Title and panel are kept under the section number. InitPage and InitText loop
// over all five without a null test, so each number from 0 to 4 has to be added before they run.
// m_widgetPanel and m_panelLayout must already exist.
QWidget* CSystemManagePage::AddSection(int section, QWidget* panel)
{
    auto* box = Named<QWidget>(m_widgetPanel, kSectionNames[section]);
    auto* grid = new QGridLayout(box);
    auto* title = new CEladticTitle(box);
    title->setParent(box);
    title->setObjectName(QString::fromLatin1(kTitleNames[section]));
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // BuildForm creates the panel as a child of the page; from here on the box owns it.
    panel->setParent(box);
    grid->addWidget(title, 0, 0);
    grid->addWidget(line, 0, 1);
    grid->addWidget(panel, 1, 0, 1, 2);
    m_titles[static_cast<size_t>(section)] = title;
    m_panels[static_cast<size_t>(section)] = panel;
    // Boxes are appended, so the order of the AddSection calls is the order on the page, whatever
    // the section numbers say.
    m_panelLayout->addWidget(box);
    return box;
}

// Creates the widgets, their layouts and the links that stay inside the form. It has to run first
// and only once: connectSlotsByName needs the object names, and InitPage and InitText use the
// members it sets. Translated texts and stored settings come later.
void CSystemManagePage::BuildForm()
{
    m_sysLayout = new QVBoxLayout(this);
    m_sysLayout->setObjectName(QStringLiteral("m_sysLayout"));
    m_sysLayout->setSpacing(0);
    m_sysLayout->setContentsMargins(0, 0, 0, 0);
    m_widgetPanel = Named<QWidget>(this, "m_widgetPanel");
    // The selector names this one object, so the background rule is not applied to the widgets
    // inside the panel.
    m_widgetPanel->setStyleSheet(QStringLiteral("QWidget#m_widgetPanel{background:rgb(241, 242, 243);}"));
    m_panelLayout = new QVBoxLayout(m_widgetPanel);

    // Basic.
    auto* basic = Named<QWidget>(this, "m_basicConfPanel");
    auto* basicLayout = new QVBoxLayout(basic);
    // Created without a parent; addLayout below hands the row to basicLayout, while the widgets in
    // it remain children of the panel.
    auto* languageRow = new QHBoxLayout;
    m_lbLanguage = Named<QLabel>(basic, "m_lbLanguage");
    m_cmblanguage = Named<QComboBox>(basic, "m_cmblanguage");
    languageRow->addWidget(m_lbLanguage);
    languageRow->addWidget(m_cmblanguage);
    languageRow->addStretch();
    basicLayout->addLayout(languageRow);
    m_ckbAutoStart = Named<QCheckBox>(basic, "m_ckbAutoStart");
    m_ckAutoLogin = Named<QCheckBox>(basic, "m_ckAutoLogin");
    m_ckbRecordePlan = Named<QCheckBox>(basic, "m_ckbRecordePlan");
    m_ckbRecoveryPreview = Named<QCheckBox>(basic, "m_ckbRecoveryPreview");
    for (QWidget* w : {static_cast<QWidget*>(m_ckbAutoStart), static_cast<QWidget*>(m_ckAutoLogin),
                       static_cast<QWidget*>(m_ckbRecordePlan), static_cast<QWidget*>(m_ckbRecoveryPreview)})
        basicLayout->addWidget(w);
    AddSection(0, basic);

    // Alarm.
    auto* alarm = Named<QWidget>(this, "m_alarmConfPanel");
    auto* alarmGrid = new QGridLayout(alarm);
    m_ckbAlarmSound = Named<QCheckBox>(alarm, "m_ckbAlarmSound");
    alarmGrid->addWidget(m_ckbAlarmSound, 0, 0);
    m_lbSoundPath = Named<QLabel>(alarm, "m_lbSoundPath");
    m_leAlarmSoundPath = Named<QLineEdit>(alarm, "m_leAlarmSoundPath");
    m_sound_preview = DirButton(alarm, "m_sound_preview");
    // The casts give the list a single element type, as the three pointers have different ones.
    // The widgets start disabled to match their unticked check box.
    for (QWidget* w : {static_cast<QWidget*>(m_lbSoundPath), static_cast<QWidget*>(m_leAlarmSoundPath),
                       static_cast<QWidget*>(m_sound_preview)})
        w->setEnabled(false);
    alarmGrid->addWidget(m_lbSoundPath, 1, 0);
    alarmGrid->addWidget(m_leAlarmSoundPath, 1, 1);
    alarmGrid->addWidget(m_sound_preview, 1, 2);
    m_ckbAlarmDialog = Named<QCheckBox>(alarm, "m_ckbAlarmDialog");
    alarmGrid->addWidget(m_ckbAlarmDialog, 2, 0);
    auto* countRow = new QHBoxLayout;
    m_lbDlgWndCount = Named<QLabel>(alarm, "m_lbDlgWndCount");
    m_spbDlgWndCount = Spin(alarm, "m_spbDlgWndCount", 1, 4);
    // From 1, a step of 3 makes the arrows jump between 1 and 4. A typed 2 or 3 is still accepted.
    m_spbDlgWndCount->setSingleStep(3);
    m_lbDlgWndCount->setEnabled(false);
    m_spbDlgWndCount->setEnabled(false);
    countRow->addWidget(m_lbDlgWndCount);
    countRow->addWidget(m_spbDlgWndCount);
    countRow->addStretch();
    alarmGrid->addLayout(countRow, 2, 1);
    m_ckEmap = Named<QCheckBox>(alarm, "m_ckEmap");
    alarmGrid->addWidget(m_ckEmap, 3, 0);
    m_ckbAcceptAll = Named<QCheckBox>(alarm, "m_ckbAcceptAll");
    alarmGrid->addWidget(m_ckbAcceptAll, 4, 0);
    AddSection(1, alarm);

    // Time check.
    auto* time = Named<QWidget>(this, "m_timeCheckConfPanel");
    auto* timeRow = new QHBoxLayout(time);
    m_ckbCheckTime = Named<QCheckBox>(time, "m_ckbCheckTime");
    timeRow->addWidget(m_ckbCheckTime);
    timeRow->addSpacing(125);
    m_lbTime = Named<QLabel>(time, "m_lbTime");
    m_teTime = Named<QTimeEdit>(time, "m_teTime");
    m_teTime->setDisplayFormat(QStringLiteral("hh:mm"));
    m_lbTime->setEnabled(false);
    m_teTime->setEnabled(false);
    timeRow->addWidget(m_lbTime);
    timeRow->addWidget(m_teTime);
    for (size_t d = 0; d < m_dayButtons.size(); ++d) {
        QToolButton* b = Named<QToolButton>(time, kDayNames[d]);
        // The buttons are checkable and belong to no exclusive group, so any mix of days can be
        // switched on.
        b->setCheckable(true);
        b->setEnabled(false);
        m_dayButtons[d] = b;
        timeRow->addWidget(b);
    }
    timeRow->addStretch();
    AddSection(2, time);

    // Record store.
    auto* record = Named<QWidget>(this, "m_recordConfPanel");
    auto* recordGrid = new QGridLayout(record);
    // Builds one path row: label in column 0, edit in columns 1 to 4, browse button in column 5.
    // The members are passed as references to pointers so that the lambda can set them. The edit
    // stays disabled, which leaves ChooseDirectory as the operator's way to change the path.
    auto pathRow = [&](int row, QLabel*& label, const char* labelName, QLineEdit*& edit, const char* editName,
                       QToolButton*& button, const char* buttonName) {
        label = Named<QLabel>(record, labelName);
        edit = Named<QLineEdit>(record, editName);
        edit->setEnabled(false);
        button = DirButton(record, buttonName);
        recordGrid->addWidget(label, row, 0);
        recordGrid->addWidget(edit, row, 1, 1, 4);
        recordGrid->addWidget(button, row, 5);
    };
    pathRow(0, m_lbPicturePath, "m_lbPicturePath", m_lePicturePath, "m_lePicturePath", m_btnPicturePreview,
            "m_btnPicturePreview");
    // The constructor hides this pair, so row 1 shows nothing.
    m_lbPicName = Named<QLabel>(record, "m_lbPicName");
    m_edPicName = Named<QLineEdit>(record, "m_edPicName");
    recordGrid->addWidget(m_lbPicName, 1, 0);
    recordGrid->addWidget(m_edPicName, 1, 1, 1, 4);
    pathRow(2, m_lbHandleRdPath, "m_lbHandleRdPath", m_leHandleRdPath, "m_leHandleRdPath", m_btnHandlePreview,
            "m_btnHandlePreview");
    pathRow(3, m_lbRemoteRdPath, "m_lbRemoteRdPath", m_leRemoteRdPath, "m_leRemoteRdPath", m_btnRomotePreview,
            "m_btnRomotePreview");
    pathRow(4, m_lbBackupRdPath, "m_lbBackupRdPath", m_leBackupRdPath, "m_leBackupRdPath", m_btnBackupRd,
            "m_btnBackupRd");
    m_lbPicType = Named<QLabel>(record, "m_lbPicType");
    // Radio buttons exclude each other among children of the same parent. A panel of their own
    // keeps this pair independent of any others added to the section.
    auto* typePanel = new QWidget(record);
    auto* typeRow = new QHBoxLayout(typePanel);
    typeRow->setContentsMargins(0, 0, 0, 0);
    m_radioJPEG = Named<QRadioButton>(typePanel, "m_radioJPEG");
    m_radioBMP = Named<QRadioButton>(typePanel, "m_radioBMP");
    m_radioJPEG->setText(QStringLiteral("JPEG"));
    m_radioBMP->setText(QStringLiteral("BMP"));
    // Gives the pair a definite choice until LoadConfig sets the stored format, where 0 is JPEG.
    m_radioJPEG->setChecked(true);
    typeRow->addWidget(m_radioJPEG);
    typeRow->addWidget(m_radioBMP);
    typeRow->addStretch();
    recordGrid->addWidget(m_lbPicType, 5, 0);
    recordGrid->addWidget(typePanel, 5, 1, 1, 2);
    m_lbMinLimitSpace = Named<QLabel>(record, "m_lbMinLimitSpace");
    // The 99 is only a starting maximum: LoadConfig and on_m_leHandleRdPath_textChanged replace it
    // with the size of the disk. The minimum of 1 stays, so the form cannot set a limit below 1
    // GB.
    m_spbMiniLimitSpace = Spin(record, "m_spbMiniLimitSpace", 1, 99);
    m_lbTotalSpace = Named<QLabel>(record, "m_lbTotalSpace");
    recordGrid->addWidget(m_lbMinLimitSpace, 7, 0);
    recordGrid->addWidget(m_spbMiniLimitSpace, 7, 1);
    recordGrid->addWidget(m_lbTotalSpace, 7, 2);
    m_lbHandlePackInterval = Named<QLabel>(record, "m_lbHandlePackInterval");
    // The range also acts on loaded settings, since setValue in LoadConfig clamps to it.
    m_spbHandPackInterval = Spin(record, "m_spbHandPackInterval", kHandlePackMin, kHandlePackMax);
    m_ckbCover = Named<QCheckBox>(record, "m_ckbCover");
    recordGrid->addWidget(m_lbHandlePackInterval, 8, 0);
    recordGrid->addWidget(m_spbHandPackInterval, 8, 1);
    recordGrid->addWidget(m_ckbCover, 8, 2);
    m_lbTimePackInterval = Named<QLabel>(record, "m_lbTimePackInterval");
    m_spTimePackInterval = Spin(record, "m_spTimePackInterval", kTimePackMin, kTimePackMax);
    // The step applies to the arrows only; a typed figure between two steps is accepted if it lies
    // in the range.
    m_spTimePackInterval->setSingleStep(15);
    m_spTimePackInterval->setValue(15);
    m_ckTimeCover = Named<QCheckBox>(record, "m_ckTimeCover");
    recordGrid->addWidget(m_lbTimePackInterval, 9, 0);
    recordGrid->addWidget(m_spTimePackInterval, 9, 1);
    recordGrid->addWidget(m_ckTimeCover, 9, 2);
    // Keeps the rows together at the top when the section gets more height than they need.
    recordGrid->setAlignment(Qt::AlignTop);
    AddSection(3, record);

    // Other options.
    auto* other = Named<QWidget>(this, "m_otherConfPanel");
    auto* otherLayout = new QVBoxLayout(other);
    m_grbLogConf = Named<QGroupBox>(other, "m_grbLogConf");
    auto* logRow = new QHBoxLayout(m_grbLogConf);
    m_lbAlarmLogSV = Named<QLabel>(m_grbLogConf, "m_lbAlarmLogSV");
    // A stored figure outside the range is changed by a load and a save: 5 shows as 10, and the
    // next OK writes 10.
    m_spbAlarmLogSV = Spin(m_grbLogConf, "m_spbAlarmLogSV", 10, 365);
    m_lbSysLogSV = Named<QLabel>(m_grbLogConf, "m_lbSysLogSV");
    m_spbSysLogSV = Spin(m_grbLogConf, "m_spbSysLogSV", 10, 365);
    logRow->addWidget(m_lbAlarmLogSV);
    logRow->addWidget(m_spbAlarmLogSV);
    logRow->addWidget(m_lbSysLogSV);
    logRow->addWidget(m_spbSysLogSV);
    logRow->addStretch();
    otherLayout->addWidget(m_grbLogConf);
    // The constructor hides this whole group. Its edits and buttons have no object name, member or
    // link, and live as children of the group box.
    m_grbUserConf = Named<QGroupBox>(other, "m_grbUserConf");
    auto* userGrid = new QGridLayout(m_grbUserConf);
    m_lbExport = Named<QLabel>(m_grbUserConf, "m_lbExport");
    m_lbImport = Named<QLabel>(m_grbUserConf, "m_lbImport");
    userGrid->addWidget(m_lbExport, 0, 0);
    userGrid->addWidget(new QLineEdit(m_grbUserConf), 0, 1);
    userGrid->addWidget(new QToolButton(m_grbUserConf), 0, 2);
    userGrid->addWidget(m_lbImport, 1, 0);
    userGrid->addWidget(new QLineEdit(m_grbUserConf), 1, 1);
    userGrid->addWidget(new QToolButton(m_grbUserConf), 1, 2);
    otherLayout->addWidget(m_grbUserConf);
    AddSection(4, other);

    // Maintenance bar.
    m_maintenance = Named<QWidget>(this, "maintenance");
    auto* bar = new QHBoxLayout(m_maintenance);
    m_lbSysMaintenance = Named<QLabel>(m_maintenance, "m_lbSysMaintenance");
    m_btnOK = Named<QToolButton>(m_maintenance, "m_btnOK");
    m_btnRestart = Named<QToolButton>(m_maintenance, "m_btnRestart");
    m_btnOK->setFixedSize(100, 24);
    m_btnRestart->setFixedSize(100, 24);
    bar->addWidget(m_lbSysMaintenance);
    bar->addStretch();
    bar->addWidget(m_btnOK);
    bar->addWidget(m_btnRestart);
    // The bar goes into the page's own layout and not into the scrolled panel, so OK and Restart
    // stay in view while the form scrolls.
    m_sysLayout->addWidget(m_maintenance);

    // The form's own links: the time check switches its time and days.
    connect(m_ckbCheckTime, &QCheckBox::clicked, this, [this](bool on) {
        // LoadConfig sets these same states after a load, so a widget added to this link needs a
        // line there too.
        m_lbTime->setEnabled(on);
        m_teTime->setEnabled(on);
        for (QToolButton* b : m_dayButtons)
            b->setEnabled(on);
    });
    // With the page as context object, Qt drops the link when the page is destroyed, so the lambda
    // cannot run on a dead page. The links before and after this one are made the same way.
    connect(m_ckbAlarmSound, &QCheckBox::clicked, this, [this](bool on) {
        m_lbSoundPath->setEnabled(on);
        m_leAlarmSoundPath->setEnabled(on);
        m_sound_preview->setEnabled(on);
    });
    connect(m_ckbAlarmDialog, &QCheckBox::clicked, this, [this](bool on) {
        m_lbDlgWndCount->setEnabled(on);
        m_spbDlgWndCount->setEnabled(on);
    });
}

// Finishes what BuildForm made: fills the language list, puts the panel into its scroll area, sets
// the texts and links the titles to their panels. It runs in the constructor, before the first
// LoadConfig, which looks the stored language up in this list.
void CSystemManagePage::InitPage()
{
    m_panelLayout->setAlignment(Qt::AlignTop);
    // The order of the entries gives the index kept in m_nLanguageIndex. With no entries the combo
    // stays at -1, the case SaveConfig tests before it takes the name.
    for (const LANGUAGE_ENTRY& entry : CInitLanguage::Instance()->Languages())
        m_cmblanguage->addItem(entry.name);

    m_pScrollArea = new QScrollArea(this);
    // Lets the panel follow the width of the area; otherwise it would keep its own size and leave
    // the rest empty.
    m_pScrollArea->setWidgetResizable(true);
    m_pScrollArea->setStyleSheet(QStringLiteral("QScrollArea{border-style:none;background:rgb(241, 242, 243);}"));
    // The scroll area takes over ownership of the panel. The panel needs its layout before this
    // call, and BuildForm has set it.
    m_pScrollArea->setWidget(m_widgetPanel);
    // Position 0 puts the form above the maintenance bar, which BuildForm has already added.
    m_sysLayout->insertWidget(0, m_pScrollArea);

    // The titles are checked before their links are made, so this triggers no setVisible call; the
    // panels have not been hidden and already agree with it.
    for (CEladticTitle* title : m_titles)
        title->setChecked(true);
    InitText();
    // Only the panel is shown or hidden. The title sits beside it in the section's box and remains
    // visible, so a folded section can be opened again.
    for (size_t i = 0; i < m_titles.size(); ++i)
        connect(m_titles[i], &CEladticTitle::checked, m_panels[i], &QWidget::setVisible);
}

// Runs once, from InitPage, so a newly chosen language does not reach these widgets while the page
// lives; hence the restart offered after OK. The keys are looked up as they are spelled here, so
// changing a key means changing the language files with it.
void CSystemManagePage::InitText()
{
    for (size_t i = 0; i < m_titles.size(); ++i)
        m_titles[i]->SetText(Tr(kTitleKeys[i]));
    m_lbLanguage->setText(Tr("Sys.Language:"));
    m_ckbAutoStart->setText(Tr("Sys.Start with the OS"));
    m_ckAutoLogin->setText(Tr("Sys.AutoLogin"));
    m_ckbRecordePlan->setText(Tr("Sys.Start the time record"));
    m_ckbRecoveryPreview->setText(Tr("Sys.Restore the preview"));
    // Widgets that the constructor hides get their texts as well, so they could be shown without
    // further work here.
    m_ckbAlarmSound->setText(Tr("Sys.AlarmSoundEnable"));
    m_lbSoundPath->setText(Tr("Sys.SoundPath:"));
    m_ckbAlarmDialog->setText(Tr("Sys.Pop the alarm dialog"));
    m_lbDlgWndCount->setText(Tr("Sys.Split-screen:"));
    m_ckEmap->setText(Tr("Sys.Pop EmapDialog"));
    m_ckbAcceptAll->setText(Tr("Sys.Accepte undeployed alarm"));
    m_ckbCheckTime->setText(Tr("Sys.CheckTimeEnable"));
    m_lbTime->setText(Tr("Sys.TimeToCheck:"));
    // Button d was created from kDayNames[d], so the same index picks its label.
    for (size_t d = 0; d < m_dayButtons.size(); ++d)
        m_dayButtons[d]->setText(Tr(kDayKeys[d]));
    m_lbPicturePath->setText(Tr("Sys.PicturePath:"));
    m_lbPicName->setText(Tr("Sys.PictureName rule"));
    m_lbHandleRdPath->setText(Tr("Sys.HandleRecordingPath:"));
    m_lbRemoteRdPath->setText(Tr("Sys.RemoteRecordingPath:"));
    m_lbBackupRdPath->setText(Tr("Sys.BackupRecordingPath:"));
    m_lbPicType->setText(Tr("Sys.Snap Pic Type:"));
    m_lbMinLimitSpace->setText(Tr("Sys.HandlePathMinLimitSpace:"));
    m_lbHandlePackInterval->setText(Tr("Sys.HandlePackInterval:"));
    m_ckbCover->setText(Tr("Sys.OverwritedEnable"));
    m_lbTimePackInterval->setText(Tr("Sys.TimePackInterval:"));
    // Shares its key with m_ckbCover, so a changed translation alters both boxes.
    m_ckTimeCover->setText(Tr("Sys.OverwritedEnable"));
    m_grbLogConf->setTitle(Tr("Sys.LogsConfigs"));
    m_lbAlarmLogSV->setText(Tr("Sys.Alarm Logs Storage time:"));
    m_lbSysLogSV->setText(Tr("Sys.System Logs Storage time:"));
    m_grbUserConf->setTitle(Tr("Sys.UserInfoConfigs"));
    m_lbExport->setText(Tr("Sys.User infomation exporting:"));
    m_lbImport->setText(Tr("Sys.User infomation importing:"));
    m_lbSysMaintenance->setText(Tr("Sys.System maintenance"));
    m_btnOK->setText(Tr("Sys.OK"));
    m_btnRestart->setText(Tr("Sys.Restart"));
}
