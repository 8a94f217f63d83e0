#pragma once

#include <QWidget>

class CSubRemoteCfg;
class QLabel;
class QToolButton;

// The remote-configuration page of the main window's centre area: a bar that names the device
// being configured and leads back to the live view, above the host of its pages.
class CRemoteCfgPage : public QWidget {
    Q_OBJECT
public:
    explicit CRemoteCfgPage(QWidget* parent = nullptr);

    CSubRemoteCfg* Host() const { return m_host; }
    // Names the device and shows its pages; the host's result.
    bool ShowDevice(long deviceId);
    QLabel* TitleLabel() const { return m_title; }
    QToolButton* BackButton() const { return m_back; }

signals:
    // The operator is done here: the live view comes back.
    void sig_back();

private:
    QLabel* m_title = nullptr;
    QToolButton* m_back = nullptr;
    CSubRemoteCfg* m_host = nullptr;
};
