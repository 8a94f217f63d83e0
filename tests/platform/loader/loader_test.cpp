/*
 * Checks the library wrapper on a real shared object, on a missing path and across a move: a
 * symbol resolves only while its object holds an open library.
 */
#include "platform/loader/CDynamicLibrary.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(CDynamicLibrary, ResolvesAnExportedFunctionAndForgetsItAfterClose)
{
    CDynamicLibrary library;
    // The path is a macro that the build has to define.
    ASSERT_TRUE(library.Open(LOADER_FIXTURE_PATH)) << library.LastError();
    auto answer = library.Resolve<int (*)()>("fixture_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.Symbol("no_such_function"), nullptr);

    // The function pointer obtained above must not be called after this, since its code may be
    // unmapped.
    library.Close();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.Symbol("fixture_answer"), nullptr);
}

TEST(CDynamicLibrary, MissingFileFailsWithTheLoadersText)
{
    CDynamicLibrary library;
    EXPECT_FALSE(library.Open("/nonexistent/libnothing.so"));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_FALSE(library.LastError().empty());
    EXPECT_EQ(library.Symbol("fixture_answer"), nullptr);
}

TEST(CDynamicLibrary, MoveHandsTheLibraryOver)
{
    CDynamicLibrary first;
    ASSERT_TRUE(first.Open(LOADER_FIXTURE_PATH));
    CDynamicLibrary second(std::move(first));
    // Exactly one object may own the handle, otherwise both destructors would close it.
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    ASSERT_TRUE(second.IsOpen());
    EXPECT_NE(second.Symbol("fixture_answer"), nullptr);
}

}  // namespace
