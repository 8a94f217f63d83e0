#pragma once

#include "platform/setrix/CSetrixPage.h"
#include "platform/setrix/setrix.h"

#include <QByteArray>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace setrix {

// The pages of one device: a channel chooser, one tab per block, Refresh and Save buttons and a
// status line that says what worked and what did not. Every read and write goes through the
// host's callbacks; one callback at a time (a callback may run the host's event loop, during
// which the buttons and tabs are locked).
// Its type is exported: callers that reach the widget through its class (the tests read its
// state) need the class's type information, which a build checked for undefined behaviour looks
// up on every member call.
class SETRIX_API CSetrixWidget : public QWidget {
    Q_OBJECT
public:
    CSetrixWidget(const Translator& tr, QWidget* parent);

    void SetCallbacks(Setrix_GetCallback get, Setrix_SetCallback set, void* user);
    // Reads the device summary, then the open page. False when the summary could not be read.
    bool Refresh();

    // The open page's state (tests).
    QString StatusKey() const { return m_statusKey; }

public slots:
    void ReadPage();
    void SavePage();

private:
    CSetrixPage* CurrentPage() const;
    int Channel() const;
    void SetStatus(const char* key);
    void SetBusy(bool busy);
    int CallGet(int command, int channel, QByteArray& buffer, int extra);
    int CallSet(int command, int channel, QByteArray& data, int extra);

    Translator m_tr;
    Setrix_GetCallback m_get = nullptr;
    Setrix_SetCallback m_set = nullptr;
    void* m_user = nullptr;
    bool m_inCall = false;

    QSpinBox* m_channel = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_status = nullptr;
    QString m_statusKey;
    std::vector<CSetrixPage*> m_pages;
    // The block each page last read (empty: nothing to edit) and for which channel.
    std::vector<QByteArray> m_blocks;
    std::vector<int> m_blockChannels;
    int m_videoChannels = 0;
    int m_alarmOutputs = 0;
};

}  // namespace setrix
