/*
 * Builds the buttons of a live cell's title bar and mirrors the window's sound and recording state
 * into them. The constructor makes the buttons, lays them out and routes their clicks through
 * reportClicks. Recording is shown in two places, the button and the mark in the picture area, and
 * both slots change the two together.
 */
#include "CMonitorWidget.h"

#include "CPictureArea.h"
#include "QSubWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

CMonitorWidget::CMonitorWidget(QWidget* parent, int index)
    : CVideoWidget(parent, index)
{
    m_titleBar->hide();

    m_audioButton = makeTitleButton(QStringLiteral("audioButton"),
                                    QStringLiteral(":/resources/images/unaudio.png"),
                                    QStringLiteral(":/resources/images/audio.png"));
    m_stopButton = makeTitleButton(QStringLiteral("stopButton"),
                                   QStringLiteral(":/resources/images/stop.png"));
    m_separator = new QLabel(m_titleBar);
    m_separator->setFixedSize(1, 14);
    m_separator->setStyleSheet(QStringLiteral("border: 2px inset gray;"));
    m_recordButton = makeTitleButton(QStringLiteral("recordButton"),
                                     QStringLiteral(":/resources/images/unrecord.png"),
                                     QStringLiteral(":/resources/images/record.png"));
    m_captureButton = makeTitleButton(QStringLiteral("captureButton"),
                                      QStringLiteral(":/resources/images/snapshot.png"));

    m_titleLayout->addWidget(m_audioButton);
    m_titleLayout->addWidget(m_stopButton);
    m_titleLayout->addWidget(m_separator);
    m_titleLayout->addWidget(m_recordButton);
    m_titleLayout->addWidget(m_captureButton);

    reportClicks(m_audioButton, WND_BTN_AUDIO, true);
    reportClicks(m_recordButton, WND_BTN_RECORD, true);
    reportClicks(m_stopButton, WND_BTN_STOP, true);
    reportClicks(m_captureButton, WND_BTN_CAPTURE, true);
}

// Only sound and recording have a checked state here. Another type, such as the WND_BTN_PLAY that
// CPanelux::SetWndBtnState passes on to a cell of any kind, changes nothing.
void CMonitorWidget::slot_setBtnCheck(Btn_type_EX btnType, bool bCheck)
{
    if (btnType == WND_BTN_AUDIO)
        m_audioButton->setChecked(bCheck);
    else if (btnType == WND_BTN_RECORD) {
        m_recordButton->setChecked(bCheck);
        Surface()->PictureArea()->SetRecording(bCheck);
    }
}

void CMonitorWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
    m_audioButton->setChecked(false);
    m_recordButton->setChecked(false);
    // The mark is state of the picture area, so unchecking the button alone would leave it painted
    // on a reset window.
    Surface()->PictureArea()->SetRecording(false);
}
