#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QToolButton;

// The "more" page of the tool panel: the electronic map, the alarm video window, the backup
// program's timed-recording toggle and a (hidden) SVAC display-mode button. Rights are read
// once, when the page is built.
//
// The page never reaches the main window itself: the main window's side connects
// sig_showEmap (show or create the map dialog, sized to the main window), sig_startBackup,
// sig_pauseBackup and sig_resumeBackup (the backup client, followed by the main window's
// sig_BackStatusChange, which goes to slot_ChangeBackUpBtn), and sig_showAlarmPanelux.
class CToolsMoreWidget : public QWidget {
    Q_OBJECT
public:
    explicit CToolsMoreWidget(QWidget* parent = nullptr);
    ~CToolsMoreWidget() override;

    void RefreshForWindow(int window);

    QToolButton* EmapButton() const { return m_btnEmap; }
    QToolButton* AlarmButton() const { return m_btnAlarm; }
    QToolButton* StoragePlanButton() const { return m_btnStoragePlan; }
    QToolButton* ShowTypeButton() const { return m_btnShowType; }

public slots:
    void slot_ShowEmap();
    void slot_ShowAlarmPanelux();
    void slot_ChangeStoragePlan(bool bstart);
    void slot_ChangeBackUpBtn();
    void slot_ChangeShowType();

signals:
    void sig_showAlarmPanelux();
    void sig_showEmap();
    void sig_startBackup(bool timedRecording);
    void sig_pauseBackup();
    void sig_resumeBackup();

private:
    void TranslateTexts();

    QWidget* m_widget = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_lbEMap = nullptr;
    QToolButton* m_btnEmap = nullptr;
    QLabel* m_lbAlarmLink = nullptr;
    QToolButton* m_btnAlarm = nullptr;
    QLabel* m_lbRdPlan = nullptr;
    QToolButton* m_btnStoragePlan = nullptr;
    QLabel* m_lbSVAC = nullptr;
    QToolButton* m_btnShowType = nullptr;
};
