// The library's own language table, as the live tool bar uses it. The table is process-wide and
// loaded once, so the whole sequence lives in one test.

#include "PaneluxTestSupport.h"

#include <gtest/gtest.h>

using namespace panelux_test;

namespace {

QString Fixture(const char* name)
{
    return QStringLiteral(PANELUX_TEST_DATA_DIR "/") + QLatin1String(name);
}

QString ButtonText(CPanelux& grid, const char* name)
{
    return ToolBarButton(grid, name)->text();
}

TEST(PaneluxLanguage, FirstPathIsLoadedOnceAndTranslatesNewToolBars)
{
    // Before any table: the keys themselves.
    CPanelux before(nullptr, WND_TYPE_LIVE, 4);
    EXPECT_EQ(ButtonText(before, "stopButton"), QStringLiteral("Panelux.Stop"));

    // Empty paths do not count as the first path.
    CPanelux::SetLanguageFile(QString());
    CPanelux::SetLanguageFile(Fixture("Language.ini"));
    CPanelux::SetLanguageFile(Fixture("Other.ini"));  // ignored

    CPanelux after(nullptr, WND_TYPE_LIVE, 4);
    EXPECT_EQ(ButtonText(after, "stopButton"), QStringLiteral("Halt"));
    EXPECT_EQ(ButtonText(after, "captureButton"), QStringLiteral("Snap"));
    // An empty text shows its key; a text cannot hold "=".
    EXPECT_EQ(ButtonText(after, "recordButton"), QStringLiteral("Panelux.Record"));
    EXPECT_EQ(ButtonText(after, "audioButton"), QStringLiteral("Sound"));
    EXPECT_EQ(ButtonText(after, "moreButton"), QString::fromUtf8("More…"));

    // A bar built earlier keeps the texts it was built with.
    EXPECT_EQ(ButtonText(before, "stopButton"), QStringLiteral("Panelux.Stop"));
}

} // namespace
