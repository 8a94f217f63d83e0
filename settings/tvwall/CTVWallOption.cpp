/*
 * Builds a panel with two mode buttons over one device tree and switches the tree between two
 * models, both made once and kept for the panel's life. A click sets both buttons, swaps the model
 * and then emits editModeChanged. The checked state of the buttons is the only record of the mode,
 * and showEvent reads it to choose the model again.
 */
#include "settings/tvwall/CTVWallOption.h"

#include "core/lang/CInitLanguage.h"
#include "devices/tree/CMyDeviceListModeModel.h"

#include <QGridLayout>
#include <QToolButton>
#include <QTreeView>

CTVWallOption::CTVWallOption(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CTVWallOption"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    CInitLanguage* lang = CInitLanguage::Instance();
    m_TVWallEditModeBtn = new QToolButton(this);
    m_TVWallEditModeBtn->setObjectName(QStringLiteral("m_TVWallEditModeBtn"));
    m_TVWallEditModeBtn->setText(lang->Translate(QStringLiteral("TVWall.TVWallConfig")));
    m_MonitorPlanModeBtn = new QToolButton(this);
    m_MonitorPlanModeBtn->setObjectName(QStringLiteral("m_MonitorPlanModeBtn"));
    m_MonitorPlanModeBtn->setText(lang->Translate(QStringLiteral("TVWall.TourConfig")));
    for (QToolButton* b : {m_TVWallEditModeBtn, m_MonitorPlanModeBtn}) {
        // The buttons are in no exclusive group, so Qt does not uncheck one when the other is
        // pressed; the click slots set both states.
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Matches the decoder model given to the tree below. No editModeChanged is emitted for this
    // starting mode.
    m_TVWallEditModeBtn->setChecked(true);
    grid->addWidget(m_TVWallEditModeBtn, 0, 0);
    grid->addWidget(m_MonitorPlanModeBtn, 0, 1);
    m_deviceTree = new QTreeView(this);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_deviceTree->setDragEnabled(true);
    m_deviceTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_deviceTree->setHeaderHidden(true);
    grid->addWidget(m_deviceTree, 1, 0, 1, 2);
    resize(195, 300);
    setStyleSheet(QStringLiteral(
        "QToolButton{max-width:253px;border:1px outset #b0b0b0;background:qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #f4f4f4, stop:1 #dcdcdc);}"
        "QToolButton:hover{background:qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dfeaf7, stop:1 #b9d1ee);}"
        "QToolButton:checked{border:1px inset #5a7fae;background:qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #9fbde3, stop:1 #7a9fd0);}"));

    m_decoders = new CMyDeviceListModeModel(LIST_MODE_DECODER, this);
    m_encoders = new CMyDeviceListModeModel(LIST_MODE_ENCODER | LIST_MODE_VIDEO, this);
    m_deviceTree->setModel(m_decoders);
    connect(m_TVWallEditModeBtn, &QToolButton::clicked, this, &CTVWallOption::on_m_TVWallEditModeBtn_clicked);
    connect(m_MonitorPlanModeBtn, &QToolButton::clicked, this, &CTVWallOption::on_m_MonitorPlanModeBtn_clicked);
}

void CTVWallOption::on_m_TVWallEditModeBtn_clicked()
{
    // A click on a checked button has already unchecked it by now. Checking it again keeps one
    // mode selected, and setChecked does not emit clicked, so the slot is not called again.
    m_TVWallEditModeBtn->setChecked(true);
    m_MonitorPlanModeBtn->setChecked(false);
    m_deviceTree->setModel(m_decoders);
    emit editModeChanged(EDITMODE_TVWALL);
}

void CTVWallOption::on_m_MonitorPlanModeBtn_clicked()
{
    m_TVWallEditModeBtn->setChecked(false);
    m_MonitorPlanModeBtn->setChecked(true);
    m_deviceTree->setModel(m_encoders);
    // Comes last, so receivers called directly find the buttons and the tree already in the new
    // mode.
    emit editModeChanged(EDITMODE_TOUR);
}

void CTVWallOption::showEvent(QShowEvent* event)
{
    m_deviceTree->setModel(m_TVWallEditModeBtn->isChecked() ? m_decoders : m_encoders);
    QWidget::showEvent(event);
}
