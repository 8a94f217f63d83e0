// The TV wall in the business page: the section's drawer holds the option panel, and the
// panel's mode buttons switch the page it placed.
#include "TVWallFixture.h"

#include "devices/tree/CMyDeviceListModel.h"
#include "settings/business/CBusManagePage.h"
#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CTVWallOption.h"
#include "settings/tvwall/CTVWallPage.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CToolBoxItem.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Builds the business page under an operator holding one right, opens the TV wall section by its
// header, then checks that the drawer's panel drives the wall page in the right layout.
class TVWallSectionTest : public TVWallFixture {
protected:
    void TearDown() override
    {
        // Reverse order of creation: the page goes before the model and the fixture's state.
        m_page.reset();
        CMyDeviceListModel::Release();
        TVWallFixture::TearDown();
    }
    std::unique_ptr<CBusManagePage> m_page;
};

TEST_F(TVWallSectionTest, TheDrawersPanelSwitchesThePlacedPagesMode)
{
    ASSERT_TRUE(m_store->SetOperator(QStringLiteral("admin"), m_root.filePath("User")));
    // Assigning replaces the whole mask, so this one right is all the operator has when the page
    // is built.
    m_store->GetUserInfo()->UserPower = 1 << RIGHT_DECODE_MANAGE;
    m_page = std::make_unique<CBusManagePage>();
    m_page->resize(1100, 700);
    // isVisible() is true only if every ancestor is shown too, so the checks below need this.
    m_page->show();
    m_page->slot_showBusImage();
    // Stays -1 when no section matches, which stops the test before Header() is called.
    int header = -1;
    for (int i = 0; i < m_page->ToolBox()->Count(); ++i)
        if (m_page->SectionAt(i) == BUS_SECTION_TVWALL)
            header = i;
    ASSERT_GE(header, 0);
    QTest::mouseClick(m_page->ToolBox()->Header(header), Qt::LeftButton);

    auto* wall = qobject_cast<CTVWallPage*>(m_page->TVWallPage());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(m_page->RightLayout()->itemAt(0)->widget(), wall);
    EXPECT_TRUE(wall->isVisible());
    auto* panel = m_page->findChild<CTVWallOption*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(wall->m_saveBtn->isVisible());

    // Plan mode comes first, so the editable canvas checked last must result from a switch.
    QTest::mouseClick(panel->m_MonitorPlanModeBtn, Qt::LeftButton);
    EXPECT_FALSE(wall->m_TVWall->canvas()->isEditable());
    EXPECT_TRUE(wall->rightStack->isVisible());
    QTest::mouseClick(panel->m_TVWallEditModeBtn, Qt::LeftButton);
    EXPECT_TRUE(wall->m_TVWall->canvas()->isEditable());
    EXPECT_TRUE(wall->m_saveBtn->isVisible());
}

}  // namespace
