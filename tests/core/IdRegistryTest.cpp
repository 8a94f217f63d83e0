/*
 * Checks the shared registry that hands out numeric ids for windows and buffers. The instance
 * outlives each test, so the tests compare ids with each other or with 0, the id that stands for
 * nothing, and never expect a particular number.
 */
#include "core/util/CIdRegistry.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(IdRegistry, WindowKeepsOneIdAndVanishesWithTheWidget)
{
    CIdRegistry& reg = CIdRegistry::Instance();
    auto widget = std::make_unique<QWidget>();
    const uint32_t id = reg.RegisterWindow(widget.get());
    EXPECT_NE(id, 0u);
    EXPECT_EQ(reg.RegisterWindow(widget.get()), id);
    EXPECT_EQ(reg.Window(id), widget.get());
    widget.reset();
    EXPECT_EQ(reg.Window(id), nullptr);
    EXPECT_EQ(reg.RegisterWindow(nullptr), 0u);
    EXPECT_EQ(reg.Window(0), nullptr);
}

TEST(IdRegistry, BufferIdsAreFreshTypedAndStaleAfterRelease)
{
    CIdRegistry& reg = CIdRegistry::Instance();
    char buffer[64];
    const uint32_t a = reg.RegisterBuffer(buffer, sizeof buffer);
    // Unlike a window, the same buffer gets a new id at each registration, and each id keeps its
    // own size and is released separately.
    const uint32_t b = reg.RegisterBuffer(buffer, 16);
    EXPECT_NE(a, b);
    size_t size = 0;
    EXPECT_EQ(reg.Buffer(a, &size), buffer);
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_EQ(reg.Window(a), nullptr);  // a buffer id is no window
    reg.Release(a);
    EXPECT_EQ(reg.Buffer(a, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(reg.Buffer(b, nullptr), buffer);
    reg.Release(b);
    reg.Release(b);  // twice is harmless
    EXPECT_EQ(reg.RegisterBuffer(nullptr, 4), 0u);
    EXPECT_EQ(reg.RegisterBuffer(buffer, 0), 0u);
}

}  // namespace
