/*
 * Moves the system settings between the store and the form's widgets and acts on what changed.
 * Showing the page runs LoadConfig; OK runs SaveConfig, which lays the form over a copy of the
 * stored record, writes it, reads the store back and judges the changes from that. The two share
 * the loaded limit figures and the language index, so SaveConfig relies on an earlier LoadConfig.
 * The OK handler then turns the change flags into prompts and signals for the shell.
 */
#include "settings/system/CSystemManagePage.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "settings/system/CAutoStartEntry.h"
#include "shell/widgets/CPromptService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace {

Q_LOGGING_CATEGORY(lcSysPage, "orvane.settings.system")

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CSystemManagePage::CSystemManagePage(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    // Slots are matched by object name, so this has to follow BuildForm, which names the widgets.
    // A renamed widget would lose its on_<name>_<signal> slot with no compile error.
    QMetaObject::connectSlotsByName(this);
    // The slots are already connected here: the first language added moves the combo from index -1
    // to 0 and calls on_m_cmblanguage_currentIndexChanged. The flags are therefore cleared at the
    // end of the constructor.
    InitPage();
    // These widgets are hidden, not removed. LoadConfig still fills the sound, window count and
    // cover widgets and SaveConfig still reads them, so their settings pass through the form on
    // every OK.
    for (QWidget* w : {static_cast<QWidget*>(m_lbTotalSpace), static_cast<QWidget*>(m_ckbAlarmSound),
                       static_cast<QWidget*>(m_lbSoundPath), static_cast<QWidget*>(m_leAlarmSoundPath),
                       static_cast<QWidget*>(m_lbDlgWndCount), static_cast<QWidget*>(m_spbDlgWndCount),
                       static_cast<QWidget*>(m_sound_preview), static_cast<QWidget*>(m_lbPicName),
                       static_cast<QWidget*>(m_edPicName), static_cast<QWidget*>(m_grbUserConf),
                       static_cast<QWidget*>(m_ckbCover)})
        w->hide();
    m_bLanguageChanged = false;
    m_bBackupChanged = false;
}

CSystemManagePage::~CSystemManagePage() = default;

bool CSystemManagePage::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}

// Edits that were not stored with OK are lost at the next show, because the form is filled again
// from the store.
void CSystemManagePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    LoadConfig();
}

// The size is the byte count shifted right by 30, so it is rounded down: a disk of 500107862016
// bytes gives 465. The cap at INT_MAX keeps the cast in range. *gb is 0 whenever the function
// returns false.
bool CSystemManagePage::TotalDiskGb(const QString& path, int* gb)
{
    if (gb)
        *gb = 0;
    if (path.isEmpty() || !gb)
        return false;
    // A recording folder may not exist yet: its nearest existing parent names the disk.
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(p)) {
        // The root is its own parent, so reaching it without finding an existing folder, as with
        // an absent drive, ends the climb instead of looping for ever.
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            return false;
        p = parent;
    }
    const QStorageInfo storage(p);
    if (!storage.isValid() || !storage.isReady())
        return false;
    *gb = static_cast<int>(std::min<qint64>(storage.bytesTotal() >> 30, INT_MAX));
    return true;
}

void CSystemManagePage::LoadConfig()
{
    const SYSTEM_CONFIG c = CDataManager::Instance()->GetSysConfig();

    for (int i = 0; i < m_cmblanguage->count(); ++i) {
        if (m_cmblanguage->itemText(i) == c.Language) {
            // Set before setCurrentIndex, whose signal compares the new index with this member;
            // the loaded language then does not count as a change.
            m_nLanguageIndex = i;
            m_cmblanguage->setCurrentIndex(i);
            break;
        }
    }
    // Cleared here as well, because no signal comes when the combo already stands on the stored
    // language.
    m_bLanguageChanged = false;

    m_ckbAutoStart->setChecked(c.AutoStart);
    m_ckbRecordePlan->setChecked(c.StartRecordPlan);
    m_ckbRecoveryPreview->setChecked(c.RecoverPreview);
    m_ckAutoLogin->setChecked(c.AutoLogin);

    m_ckbAlarmSound->setChecked(c.Sound);
    m_leAlarmSoundPath->setEnabled(c.Sound);
    m_leAlarmSoundPath->setText(c.SoundFile);
    m_ckbAlarmDialog->setChecked(c.PopDialog);
    m_spbDlgWndCount->setValue(c.WindowsCount);
    m_spbDlgWndCount->setEnabled(c.PopDialog);
    m_ckbAcceptAll->setChecked(c.AcceptAll);
    m_ckEmap->setChecked(c.PopEmap);

    // Bit 0 of isCheck is the switch and bits 1 to 7 are Monday to Sunday. The value 0x43 has bits
    // 0, 1 and 6 set: the check is on, for Monday and Saturday.
    const bool check = (c.isCheck & 1) != 0;
    m_ckbCheckTime->setChecked(check);
    if (c.CheckTime.isValid())
        m_teTime->setTime(c.CheckTime);
    // The form's own links listen to clicked, which setChecked does not emit, so the enabled
    // states are set by hand here.
    m_lbTime->setEnabled(check);
    m_teTime->setEnabled(check);
    for (size_t d = 0; d < m_dayButtons.size(); ++d) {
        m_dayButtons[d]->setEnabled(check);
        m_dayButtons[d]->setChecked((c.isCheck >> (d + 1)) & 1);
    }

    // A stored format other than 0 shows as BMP, and the next OK writes it back as 1.
    if (CDataManager::Instance()->GetCaptureFormat() == 0)
        m_radioJPEG->setChecked(true);
    else
        m_radioBMP->setChecked(true);

    const STORAGE_CONFIG& s = c.Storage;
    m_lePicturePath->setText(s.PicturePath);
    m_leHandleRdPath->setText(s.HandleRecordPath);
    m_leRemoteRdPath->setText(s.RemoteRecordPath);
    m_leBackupRdPath->setText(s.BackupRecordPath);

    // The maximum has to be set before the value, because setValue clamps to the range in force at
    // that moment.
    int totalGb = 0;
    if (TotalDiskGb(s.HandleRecordPath, &totalGb))
        m_spbMiniLimitSpace->setMaximum(std::max(totalGb, 1));
    else
        m_spbMiniLimitSpace->setMaximum(std::max(s.MiniLimitSpace, 1));
    // Whole GB, rounded down: 2500 MB shows as 2. The box starts at 1, so 500 MB shows as 1.
    m_spbMiniLimitSpace->setValue(s.MiniLimitSpace / 1024);
    m_loadedLimitMb = s.MiniLimitSpace;
    // Read back from the box, so it is the figure after clamping. With 2500 MB stored and 2 shown,
    // OK on the untouched box writes 2500 again, while a 3 writes 3072.
    m_loadedLimitGb = m_spbMiniLimitSpace->value();

    m_spbHandPackInterval->setValue(s.HandlePackInterval);
    m_ckbCover->setChecked(s.isCover);
    m_spbAlarmLogSV->setValue(c.AlarmLogSaveTime);
    m_spbSysLogSV->setValue(c.SystemLogSaveTime);
    m_spTimePackInterval->setValue(s.TimePackInterval);
    m_ckTimeCover->setChecked(s.isTimeCover);
}

bool CSystemManagePage::SaveConfig(bool* autoStartOk, QString* autoStartError)
{
    CDataManager* store = CDataManager::Instance();
    const SYSTEM_CONFIG before = store->GetSysConfig();
    // Starting from the stored record keeps the fields that have no widget on this page.
    SYSTEM_CONFIG c = before;
    STORAGE_CONFIG& s = c.Storage;

    // An untouched limit keeps the figure it was stored with.
    const int limitMb = m_spbMiniLimitSpace->value() == m_loadedLimitGb ? m_loadedLimitMb
                                                                        : m_spbMiniLimitSpace->value() * 1024;

    if (m_cmblanguage->currentIndex() >= 0)  // no language files found: the stored name stays
        c.Language = m_cmblanguage->currentText();
    c.AutoStart = m_ckbAutoStart->isChecked();
    c.AutoLogin = m_ckAutoLogin->isChecked();
    c.StartRecordPlan = m_ckbRecordePlan->isChecked();
    c.RecoverPreview = m_ckbRecoveryPreview->isChecked();

    c.Sound = m_ckbAlarmSound->isChecked();
    c.SoundFile = m_leAlarmSoundPath->text();
    c.PopDialog = m_ckbAlarmDialog->isChecked();
    c.WindowsCount = m_spbDlgWndCount->value();
    c.AcceptAll = m_ckbAcceptAll->isChecked();
    c.PopEmap = m_ckEmap->isChecked();

    // Bits above the low byte are carried over, and the low byte is rebuilt from the form: the
    // switch, Monday and Friday give 1 + 2 + 32 = 35.
    int isCheck = c.isCheck & ~0xff;
    if (m_ckbCheckTime->isChecked())
        isCheck |= 1;
    for (size_t d = 0; d < m_dayButtons.size(); ++d) {
        // The buttons are read even while they are disabled, so the chosen days survive switching
        // the check off.
        if (m_dayButtons[d]->isChecked())
            isCheck |= 1 << (d + 1);
    }
    c.isCheck = isCheck;
    c.CheckTime = m_teTime->time();

    s.PicturePath = m_lePicturePath->text();
    s.HandleRecordPath = m_leHandleRdPath->text();
    s.RemoteRecordPath = m_leRemoteRdPath->text();
    s.BackupRecordPath = m_leBackupRdPath->text();
    s.MiniLimitSpace = limitMb;
    s.HandlePackInterval = m_spbHandPackInterval->value();
    s.isCover = m_ckbCover->isChecked();
    s.TimePackInterval = m_spTimePackInterval->value();
    s.isTimeCover = m_ckTimeCover->isChecked();
    c.AlarmLogSaveTime = m_spbAlarmLogSV->value();
    c.SystemLogSaveTime = m_spbSysLogSV->value();
    // The store takes only what its files took, so the page goes by the settings after the write:
    // a change that was not stored asks for no restart, and the next OK still takes it for one.
    const bool written = store->WriteConfig(c);
    const SYSTEM_CONFIG after = store->GetSysConfig();
    // The capture format does not travel in the record c, so it goes to the store by a call of its
    // own.
    store->SetCaptureFormat(m_radioJPEG->isChecked() ? 0 : 1);

    const STORAGE_CONFIG& was = before.Storage;
    const STORAGE_CONFIG& is = after.Storage;
    // Worked out anew on each save, so a second OK without further edits finds no difference and
    // asks nothing.
    m_bBackupChanged = was.BackupRecordPath != is.BackupRecordPath || was.MiniLimitSpace != is.MiniLimitSpace ||
                       was.TimePackInterval != is.TimePackInterval || was.isTimeCover != is.isTimeCover;
    // The loaded pair moves on only when the store took the limit. After a refused write it keeps
    // the old figures, so the next OK still sees the box as changed.
    if (is.MiniLimitSpace == limitMb) {
        m_loadedLimitMb = limitMb;
        m_loadedLimitGb = m_spbMiniLimitSpace->value();
    }
    // The language follows the same rule, and clearing the flag here is what tells
    // on_m_btnOK_clicked that the change was stored.
    if (after.Language == c.Language) {
        m_bLanguageChanged = false;
        m_nLanguageIndex = m_cmblanguage->currentIndex();
    }

    // The desktop entry follows the start-up setting as stored.
    QString error;
    *autoStartOk = after.AutoStart ? CAutoStartEntry::Write(QCoreApplication::applicationFilePath(), &error)
                                   : CAutoStartEntry::Remove(&error);
    // A failure here does not undo the stored setting. It is reported apart from the return value,
    // which speaks for the settings files alone.
    if (!*autoStartOk) {
        qCWarning(lcSysPage) << "autostart entry" << CAutoStartEntry::EntryPath() << "not changed:" << error;
        *autoStartError = error;
    }
    return written;
}

void CSystemManagePage::on_m_btnOK_clicked()
{
    // OK takes no focus from a box being typed in: the typed text becomes its value (or, when
    // out of range, the box shows the value it keeps), so the stored value is the one shown.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        box->interpretText();
    // Taken before SaveConfig, which clears the member once the language is stored. Set before and
    // clear after means a stored change, and only that offers the restart.
    const bool languageChanged = m_bLanguageChanged;
    bool autoStartOk = true;
    QString autoStartError;
    const bool written = SaveConfig(&autoStartOk, &autoStartError);
    CPromptService& prompts = CPromptService::Instance();
    if (!written) {
        prompts.Message(this, QMessageBox::Warning, Tr("System.Prompt"), Tr("Tip.The settings could not be saved!"),
                        QMessageBox::Ok);
    }
    if (!autoStartOk) {
        prompts.Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                        Tr("Tip.The start with the OS could not be changed:") + QLatin1Char('\n') + autoStartError,
                        QMessageBox::Ok);
    }

    QString restartList;
    int item = 1;
    if (languageChanged && !m_bLanguageChanged)
        restartList += QStringLiteral("\n  %1.%2").arg(item++).arg(Tr("Tip.Change language."));
    if (!restartList.isEmpty()) {
        const QString text = Tr("Tip.The following change will be in effect after restart application:") +
                             restartList + QLatin1Char('\n') + Tr("Tip.Do you want to restart the application?");
        if (prompts.Message(this, QMessageBox::Information, Tr("System.Prompt"), text,
                            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok)
            on_m_btnRestart_clicked();
    }
    if (m_bBackupChanged) {
        if (prompts.Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                            Tr("Tip.If you change the time backup configure,you need to restart the backup progress?"),
                            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok)
            emit sig_sendBackProgressInfo(4);
    }
}

// The comparison is with the language last loaded or stored, so choosing that one again clears the
// flag.
void CSystemManagePage::on_m_cmblanguage_currentIndexChanged(int index)
{
    m_bLanguageChanged = index != m_nLanguageIndex;
}

// The path boxes are disabled for typing, so the operator changes a path through this dialog. An
// empty answer leaves the path as it was.
void CSystemManagePage::ChooseDirectory(QLineEdit* edit)
{
    const QString dir = CPromptService::Instance().ExistingDirectory(this, Tr("Preview Directory"), QDir::currentPath());
    if (!dir.isEmpty())
        edit->setText(dir);
}

void CSystemManagePage::on_m_btnPicturePreview_clicked()
{
    ChooseDirectory(m_lePicturePath);
}

void CSystemManagePage::on_m_btnHandlePreview_clicked()
{
    ChooseDirectory(m_leHandleRdPath);
}

void CSystemManagePage::on_m_btnRomotePreview_clicked()
{
    ChooseDirectory(m_leRemoteRdPath);
}

void CSystemManagePage::on_m_btnBackupRd_clicked()
{
    ChooseDirectory(m_leBackupRdPath);
}

void CSystemManagePage::on_m_btnRestart_clicked()
{
    emit sig_RestartApplication();
}

// Runs on every change of the text, including the setText calls of LoadConfig and ChooseDirectory.
// A smaller disk also pulls the value down: 200 on a disk of 119 GiB becomes 119. When the size
// cannot be found, the range stays.
void CSystemManagePage::on_m_leHandleRdPath_textChanged(const QString& text)
{
    int totalGb = 0;
    if (TotalDiskGb(text, &totalGb))
        m_spbMiniLimitSpace->setMaximum(std::max(totalGb, 1));
}
