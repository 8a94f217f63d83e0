#pragma once

#include "alarms/notice/CNoticeRing.h"

#include <QWidget>

class QLabel;
class CRollingSubtitles;
struct ALARM_INFO;

// The status-bar strip that scrolls the latest alarms and system lines.
//
// Wiring (main window): create as a child of the status bar, call StartRolling once; connect
//   sig_InsertAlarmInfo(long)           -> slot_InsertOneAlarmToTalbe(long)
//   sig_InsertOperateInfo(long,QString) -> slot_InsertOneOperatetoTalbe(long,QString)
// after the notice list's connections, and sig_mousePress to the slot that shows the notice list.
// Everything runs on the GUI thread; the time of a notice's expiry is read from CClock.
class CAlarmNoticeBar : public QWidget {
    Q_OBJECT
public:
    // Pixels between the caption and the ticker's area.
    static constexpr int kCaptionGap = 10;

    explicit CAlarmNoticeBar(QWidget* parent = nullptr);
    ~CAlarmNoticeBar() override;

    void StartRolling();
    void AddNotice(const ALARM_INFO* record, QString text);
    // UTF-8 of the next notice, or null when none is valid.
    QByteArray NextNotice();

    QLabel* Caption() const { return m_caption; }
    QLabel* Icon() const { return m_icon; }
    CRollingSubtitles* Ticker() const { return m_ticker; }
    // The text the ticker shows now.
    QString ShownText() const;
    const CNoticeRing& Ring() const { return m_ring; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void slot_InsertOneAlarmToTalbe(long id);
    void slot_InsertOneOperatetoTalbe(long id, QString text);
    void slot_nextItem();

signals:
    void sig_mousePress();

private:
    QLabel* m_caption = nullptr;
    QLabel* m_icon = nullptr;
    CRollingSubtitles* m_ticker = nullptr;
    CNoticeRing m_ring;
};
