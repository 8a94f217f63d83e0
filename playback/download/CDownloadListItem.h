#pragma once

#include "shell/widgets/CMyListItem.h"

class QLabel;
class QProgressBar;
class QToolButton;

// One row of the download list: camera, time span, status or percentage, progress bar, a
// stop/resume button and a delete button. Unlike the plain list row it has no close cross: a
// row goes only through its delete button.
//
// The status line reads "Waiting", "Downloading: 42%", "Stopped: 42%", "Failed" or
// "Completed": a percentage is named by the row's state, a status text stands alone.
class CDownloadListItem : public CMyListItem {
    Q_OBJECT
public:
    static constexpr int kJobRole = 33;
    static constexpr int kStateRole = 34;

    explicit CDownloadListItem(QWidget* parent = nullptr);

    void SetCamera(const QString& text);
    void SetStartTime(const QString& text);
    void SetEndTime(const QString& text);
    // Per mille: the percentage text and, up to 1000, the bar.
    void SetProgress(int perMille);
    // A status in place of the percentage (waiting, failed, completed).
    void SetStatusText(const QString& text);
    // The state role also enables the stop button (running or stopped jobs only).
    void SetData(int role, const QVariant& value) override;

    // The percentage or the status text; StatusLine() the whole line as it reads.
    QString StatusText() const;
    QString StatusLine() const;
    QString CameraText() const;
    QString StartText() const;
    int ProgressValue() const;
    QToolButton* StopButton() const { return m_btnStop; }
    QToolButton* DeleteButton() const { return m_btnDelete; }

signals:
    void pause(bool paused, CDownloadListItem* item);
    void remove(CDownloadListItem* item);

public slots:
    void on_m_btnStop_clicked(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The word before a percentage follows the state; a status text has none.
    void UpdateStatusLabel();

    QLabel* m_lbIcon = nullptr;
    QLabel* m_lbCamera = nullptr;
    QToolButton* m_btnStop = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QLabel* m_lbSartTime = nullptr;
    QLabel* m_lbTo = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QLabel* m_lbComplete = nullptr;
    QLabel* m_lbPercentage = nullptr;
    QProgressBar* m_ProgressBar = nullptr;
    bool m_showsPercentage = false;
};
