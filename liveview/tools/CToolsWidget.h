#pragma once

#include "core/hub/ProcessMsg.h"

#include <QFrame>

class CChannelContralWidget;
class CColorControlWidget;
class CPlanTaskContralWidget;
class CToolsMoreWidget;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QToolButton;

// The tools section of the live side panel: three tabs, colour of the active live window,
// the tour plans and further tools. Pages are made on first selection and kept.
//
// The side panel calls RefreshForWindow when the active live window changes and OnColorNotice
// (from the reply pump) with every NOTICE_COLOR; it connects sig_ShowAlarmPanelux to the main
// window's alarm video window. The more page's requests to the main window are passed on by
// the signals of MorePage() (see CToolsMoreWidget).
class CToolsWidget : public QFrame {
    Q_OBJECT
public:
    explicit CToolsWidget(QWidget* parent = nullptr);
    ~CToolsWidget() override;

    void RefreshForWindow(int window);
    // Any thread: emits sig_setColor for a colour notice of the active live window's channel.
    int OnColorNotice(const PROCESS_MSG* msg);
    // Passes a volume to the channel page when there is one (there never is).
    void SetChannelPose(int value);

    QToolButton* ColorTab() const { return m_colorTab; }
    QToolButton* PlanTab() const { return m_planTab; }
    QToolButton* MoreTab() const { return m_moreTab; }
    CColorControlWidget* ColorPage() const { return m_colorPage; }
    CPlanTaskContralWidget* PlanPage() const { return m_planPage; }
    CToolsMoreWidget* MorePage() const { return m_morePage; }
    QWidget* CurrentPage() const { return m_current; }

public slots:
    void slot_tabChange(QAbstractButton* btn);
    void slot_showAlarmPanelux();

signals:
    void sig_setColor(int brightness, int contrast, int saturation, int hue);
    void sig_ShowAlarmPanelux();
    // The more page was made: the main window's side connects to it here.
    void sig_morePageCreated(CToolsMoreWidget* page);

private:
    QGridLayout* m_layout = nullptr;
    QButtonGroup* m_group = nullptr;
    QToolButton* m_planTab = nullptr;
    QToolButton* m_colorTab = nullptr;
    QToolButton* m_moreTab = nullptr;
    QWidget* m_current = nullptr;
    CColorControlWidget* m_colorPage = nullptr;
    CChannelContralWidget* m_channelPage = nullptr;
    CPlanTaskContralWidget* m_planPage = nullptr;
    CToolsMoreWidget* m_morePage = nullptr;
};
