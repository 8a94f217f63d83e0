/*
 * Fills its whole area with the tour list and has that list rebuilt when the widget is shown.
 */
#include "liveview/tour/CPlanTaskContralWidget.h"

#include "liveview/tour/CTourPlanList.h"

#include <QHBoxLayout>

CPlanTaskContralWidget::CPlanTaskContralWidget(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPlanTaskContralWidget"));
    resize(240, 144);
    setMinimumHeight(115);
    setWindowTitle(QStringLiteral("Form"));
    m_hLayout = new QHBoxLayout(this);
    m_hLayout->setObjectName(QStringLiteral("hLayout"));
    m_hLayout->setSpacing(1);
    m_hLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new CTourPlanList(this);
    m_hLayout->addWidget(m_list);
}

CPlanTaskContralWidget::~CPlanTaskContralWidget() = default;

void CPlanTaskContralWidget::showEvent(QShowEvent* event)
{
    // Changes made to the scheme while the tab was hidden appear now; the rebuild takes the switch
    // positions from the hub's tour name.
    m_list->slot_itemUpdate();
    QWidget::showEvent(event);
}
