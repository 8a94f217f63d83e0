#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

class CPictureArea;

// The video surface of a cell: a 2-pixel frame that shows whether the cell is the active window,
// the picture area inside it, and the two mouse modes. In PTZ mode a press and a drag become
// direction commands (zone, start or stop); in rectangle mode a drag becomes a selection
// rectangle, reported every 10 ms while it lasts and once more when the button is released.
// It knows nothing of devices: it reports with its window number and the cell passes it on.
// GUI thread only.
class QSubWidget : public QFrame
{
    Q_OBJECT

public:
    QSubWidget(QWidget* parent, int index);

    int WindowNumber() const { return m_wndIndex; }
    CPictureArea* PictureArea() const { return m_picture; }

    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    // 0 none, 1 PTZ directions, any other value rectangle selection.
    void SetMouseMode(int mode);
    int MouseMode() const;
    void SetMessage(const QString& text);
    QString Message() const { return m_message; }
    // Back to the idle look: no mouse mode, no message.
    void Reset();

public slots:
    // Kept for renderers that hand over a picture buffer; pictures reach the screen through the
    // picture area alone, so it does nothing.
    void slot_BufferChange(ulong dwBuffer, int nWidth, int nHeight);

signals:
    void action(QSubWidget*);
    void sig_rightBtnClick();
    void DoubleClickVideoWidget(int, int);
    void sig_sendPtzCommand(int nCommand, int nType);
    void sig_RectanglePoint(int, QPoint start, QPoint cur);
    void sig_selectRegion(int, QPoint start, QPoint end);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeSize(QSize size);
    void pictureMousePress(QMouseEvent* event);
    void pictureMouseRelease(QMouseEvent* event);
    void pictureMouseMove(QMouseEvent* event);
    void ptzMove(QPoint pos);
    int zoneAt(QPoint pos) const;
    void stopRectangleTimer();

    static constexpr int kRectangleReportMs = 10;

    QString m_message;
    int m_timerId = 0;
    int m_wndIndex = -1;
    bool m_ptzMode = false;
    bool m_rectMode = false;
    bool m_leftHeld = false;
    // Half the picture area's size and the centre zone's half extents. Mouse positions are the
    // picture area's, so its size alone decides the zones, not the surface's border around it.
    int m_halfWidth = 0;
    int m_halfHeight = 0;
    int m_deadZoneX = 0;
    int m_deadZoneY = 0;
    bool m_active = false;
    int m_currentZone = 0;
    int m_startedZone = 0;  // zone whose start was reported and not yet stopped; 0 when none
    QPoint m_currentPoint;
    QPoint m_startPoint;
    CPictureArea* m_picture = nullptr;
};
