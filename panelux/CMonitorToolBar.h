#pragma once

#include "PaneluxTypes.h"

#include <QFrame>

#include <memory>

class QAbstractButton;
class QAction;
class QActionGroup;
class QMenu;
class QToolButton;
class CVoiceControl;

// The strip above a live grid's cells: Stop, Capture, Record and Audio act on the grid's active
// window, a small button opens the volume slider, and the split buttons 1, 4, 6, 8, 9, 16 with
// More (25, 36) choose how many cells the grid shows. The grid relays its signals.
class CMonitorToolBar : public QFrame
{
    Q_OBJECT

public:
    explicit CMonitorToolBar(QWidget* parent);
    ~CMonitorToolBar() override;

    // Shows state on Record (type 1) or Audio (type 3); Audio also gates the volume button.
    void setWndBtnState(Btn_type_EX btnType, int nState);
    // A changed value comes back out as voiceChanged, like a move by the operator.
    void setVoiceValue(int nValue);
    // Marks the split of nNum as chosen, without emitting anything.
    void SetShowWndNo(int nNum);
    void SetToolBtnEnable(bool enable);

    int VoiceValue() const;

signals:
    void changePageNum(int);
    void wndBtnClicked(Btn_type_EX btnType);
    void voiceChanged(int);
    // Declared for callers of the older interface; never emitted.
    void stopPlay();
    void capture();
    void record(bool);

public slots:
    void onFrameButtonClick(QAction* action);
    void OnWndBtnClicked();

private:
    struct Buttons
    {
        QToolButton* volume = nullptr;
        QToolButton* stop = nullptr;
        QToolButton* capture = nullptr;
        QToolButton* record = nullptr;
        QToolButton* audio = nullptr;
        QToolButton* split4 = nullptr;
        QToolButton* split6 = nullptr;
        QToolButton* split8 = nullptr;
        QToolButton* split9 = nullptr;
        QToolButton* split16 = nullptr;
        QToolButton* split1 = nullptr;
        QToolButton* more = nullptr;
        QAction* split25Action = nullptr;
        QAction* split36Action = nullptr;
        QActionGroup* splitGroup = nullptr;
        QAction* split4Action = nullptr;
        QAction* split6Action = nullptr;
        QAction* split8Action = nullptr;
        QAction* split9Action = nullptr;
        QAction* split16Action = nullptr;
        QAction* split1Action = nullptr;
        // Pop-ups have no parent widget, so that they open as windows of their own.
        std::unique_ptr<CVoiceControl> voice;
        std::unique_ptr<QMenu> moreMenu;
    };

    QToolButton* textButton(const QString& objectName, const QString& textKey, const QString& icon,
                            int width);
    QToolButton* splitButton(const QString& objectName, QAction* action);

    Buttons m_ui;
    QAbstractButton* m_currentSplit = nullptr;
};
