/*
 * Adds a stop button to the title bar of a video cell and reports its clicks as WND_BTN_STOP;
 * requests to change a button's state are ignored.
 */
#include "CAlarmWidget.h"

#include "PaneluxLanguage.h"

#include <QHBoxLayout>
#include <QToolButton>

CAlarmWidget::CAlarmWidget(QWidget* parent, int index)
    : CVideoWidget(parent, index)
{
    m_stopButton = makeTitleButton(QStringLiteral("stopButton"),
                                   QStringLiteral(":/resources/images/stop.png"));
    m_stopButton->setToolTip(TranslateText(QStringLiteral("Panelux.Stop")));
    m_titleLayout->addWidget(m_stopButton);
    reportClicks(m_stopButton, WND_BTN_STOP, true);
}

void CAlarmWidget::slot_setBtnCheck(Btn_type_EX, bool) {}
