#pragma once

#include <QWidget>

#include <array>

class CEladticTitle;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;

// The System Management tab: one scrolling form of the settings record (language, start-up,
// alarm pop-ups, daily time check, storage folders and limits, log days) that the operator
// edits and stores with OK. OK also writes or removes the desktop autostart entry, offers a
// program restart after a language change and a restart of the backup program after a change
// of the settings it works with. Every show reloads the form from the settings.
//
// The main window connects sig_sendBackProgressInfo to its backup-program control and
// sig_RestartApplication to its restart (close with the restart exit code).
//
// Threads: GUI thread. The settings are taken and replaced as a whole under the store's
// settings lock, since other threads read them.
class CSystemManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CSystemManagePage(QWidget* parent = nullptr);
    ~CSystemManagePage() override;

    // For tests and the shell.
    QComboBox* LanguageCombo() const { return m_cmblanguage; }
    QCheckBox* AutoStartBox() const { return m_ckbAutoStart; }
    QCheckBox* AutoLoginBox() const { return m_ckAutoLogin; }
    QCheckBox* RecordPlanBox() const { return m_ckbRecordePlan; }
    QCheckBox* RecoverPreviewBox() const { return m_ckbRecoveryPreview; }
    QCheckBox* AlarmDialogBox() const { return m_ckbAlarmDialog; }
    QCheckBox* EmapBox() const { return m_ckEmap; }
    QCheckBox* AcceptAllBox() const { return m_ckbAcceptAll; }
    QCheckBox* CheckTimeBox() const { return m_ckbCheckTime; }
    QTimeEdit* CheckTimeEdit() const { return m_teTime; }
    QToolButton* DayButton(int day) const { return m_dayButtons.at(static_cast<size_t>(day)); }  // 0 Monday
    QLineEdit* PicturePathEdit() const { return m_lePicturePath; }
    QLineEdit* HandleRecordPathEdit() const { return m_leHandleRdPath; }
    QLineEdit* RemoteRecordPathEdit() const { return m_leRemoteRdPath; }
    QLineEdit* BackupRecordPathEdit() const { return m_leBackupRdPath; }
    QToolButton* PicturePathButton() const { return m_btnPicturePreview; }
    QToolButton* HandlePathButton() const { return m_btnHandlePreview; }
    QToolButton* RemotePathButton() const { return m_btnRomotePreview; }
    QToolButton* BackupPathButton() const { return m_btnBackupRd; }
    QRadioButton* JpegRadio() const { return m_radioJPEG; }
    QRadioButton* BmpRadio() const { return m_radioBMP; }
    QSpinBox* MiniLimitSpin() const { return m_spbMiniLimitSpace; }
    QSpinBox* HandlePackSpin() const { return m_spbHandPackInterval; }
    QSpinBox* TimePackSpin() const { return m_spTimePackInterval; }
    QCheckBox* TimeCoverBox() const { return m_ckTimeCover; }
    QSpinBox* AlarmLogSpin() const { return m_spbAlarmLogSV; }
    QSpinBox* SysLogSpin() const { return m_spbSysLogSV; }
    QToolButton* OkButton() const { return m_btnOK; }
    QToolButton* RestartButton() const { return m_btnRestart; }
    CEladticTitle* SectionTitle(int section) const { return m_titles.at(static_cast<size_t>(section)); }
    QWidget* SectionPanel(int section) const { return m_panels.at(static_cast<size_t>(section)); }
    bool IsLanguageChanged() const { return m_bLanguageChanged; }
    bool IsBackupChanged() const { return m_bBackupChanged; }

    // Total size in GiB of the file system that holds the path (the nearest existing folder
    // above it); false when it cannot be asked.
    static bool TotalDiskGb(const QString& path, int* gb);

signals:
    void sig_sendBackProgressInfo(int nType);
    void sig_RestartApplication();

public slots:
    void on_m_btnOK_clicked();
    void on_m_cmblanguage_currentIndexChanged(int index);
    void on_m_btnPicturePreview_clicked();
    void on_m_btnHandlePreview_clicked();
    void on_m_btnRomotePreview_clicked();
    void on_m_btnBackupRd_clicked();
    void on_m_btnRestart_clicked();
    void on_m_leHandleRdPath_textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void InitPage();
    void InitText();
    void LoadConfig();
    // Widgets into the settings and their files, then the autostart entry after the stored
    // start-up setting; false when a settings file could not be written (the settings keep what
    // the files hold). *autoStartOk false when the entry could not be written or removed (the
    // reason in *autoStartError).
    bool SaveConfig(bool* autoStartOk, QString* autoStartError);
    void ChooseDirectory(QLineEdit* edit);
    QWidget* AddSection(int section, QWidget* panel);

    // Layout and sections.
    QVBoxLayout* m_sysLayout = nullptr;
    QScrollArea* m_pScrollArea = nullptr;
    QWidget* m_widgetPanel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    std::array<CEladticTitle*, 5> m_titles{};
    std::array<QWidget*, 5> m_panels{};
    // Basic.
    QLabel* m_lbLanguage = nullptr;
    QComboBox* m_cmblanguage = nullptr;
    QCheckBox* m_ckbAutoStart = nullptr;
    QCheckBox* m_ckAutoLogin = nullptr;
    QCheckBox* m_ckbRecordePlan = nullptr;
    QCheckBox* m_ckbRecoveryPreview = nullptr;
    // Alarm.
    QCheckBox* m_ckbAlarmSound = nullptr;
    QLabel* m_lbSoundPath = nullptr;
    QLineEdit* m_leAlarmSoundPath = nullptr;
    QToolButton* m_sound_preview = nullptr;
    QCheckBox* m_ckbAlarmDialog = nullptr;
    QLabel* m_lbDlgWndCount = nullptr;
    QSpinBox* m_spbDlgWndCount = nullptr;
    QCheckBox* m_ckEmap = nullptr;
    QCheckBox* m_ckbAcceptAll = nullptr;
    // Time check.
    QCheckBox* m_ckbCheckTime = nullptr;
    QLabel* m_lbTime = nullptr;
    QTimeEdit* m_teTime = nullptr;
    std::array<QToolButton*, 7> m_dayButtons{};
    // Record store.
    QLabel* m_lbPicturePath = nullptr;
    QLineEdit* m_lePicturePath = nullptr;
    QToolButton* m_btnPicturePreview = nullptr;
    QLabel* m_lbPicName = nullptr;
    QLineEdit* m_edPicName = nullptr;
    QLabel* m_lbHandleRdPath = nullptr;
    QLineEdit* m_leHandleRdPath = nullptr;
    QToolButton* m_btnHandlePreview = nullptr;
    QLabel* m_lbRemoteRdPath = nullptr;
    QLineEdit* m_leRemoteRdPath = nullptr;
    QToolButton* m_btnRomotePreview = nullptr;
    QLabel* m_lbBackupRdPath = nullptr;
    QLineEdit* m_leBackupRdPath = nullptr;
    QToolButton* m_btnBackupRd = nullptr;
    QLabel* m_lbPicType = nullptr;
    QRadioButton* m_radioJPEG = nullptr;
    QRadioButton* m_radioBMP = nullptr;
    QLabel* m_lbMinLimitSpace = nullptr;
    QSpinBox* m_spbMiniLimitSpace = nullptr;
    QLabel* m_lbTotalSpace = nullptr;
    QLabel* m_lbHandlePackInterval = nullptr;
    QSpinBox* m_spbHandPackInterval = nullptr;
    QCheckBox* m_ckbCover = nullptr;
    QLabel* m_lbTimePackInterval = nullptr;
    QSpinBox* m_spTimePackInterval = nullptr;
    QCheckBox* m_ckTimeCover = nullptr;
    // Other.
    QGroupBox* m_grbLogConf = nullptr;
    QLabel* m_lbAlarmLogSV = nullptr;
    QSpinBox* m_spbAlarmLogSV = nullptr;
    QLabel* m_lbSysLogSV = nullptr;
    QSpinBox* m_spbSysLogSV = nullptr;
    QGroupBox* m_grbUserConf = nullptr;
    QLabel* m_lbExport = nullptr;
    QLabel* m_lbImport = nullptr;
    // Maintenance bar.
    QWidget* m_maintenance = nullptr;
    QLabel* m_lbSysMaintenance = nullptr;
    QToolButton* m_btnOK = nullptr;
    QToolButton* m_btnRestart = nullptr;

    int m_nLanguageIndex = 0;
    bool m_bLanguageChanged = false;
    bool m_bBackupChanged = false;
    // The free-space limit as stored (MB) and as shown after the last load (GB): an untouched
    // spin box keeps the stored figure, so a limit that is no whole number of GB is not
    // rewritten (nor taken for a change of the backup settings).
    int m_loadedLimitMb = 0;
    int m_loadedLimitGb = 0;
};
