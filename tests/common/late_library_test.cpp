// A DLL loaded when first needed: the module appears with the first lookup, goes with its
// owner, and every missing piece gives null, which callers take as a failed call.
#include "common/late_library.h"

#include <gtest/gtest.h>

namespace {

// A system DLL that nothing in this test program imports or loads.
constexpr char unusedDll[] = "msimg32.dll";

TEST(LateLibrary, LoadsOnTheFirstLookupAndFreesWithItsOwner)
{
    ASSERT_EQ(GetModuleHandleA(unusedDll), nullptr) << "loaded before the case began";
    {
        LateLibrary library(unusedDll);
        LateFunction<decltype(&AlphaBlend)> alphaBlend(library, "AlphaBlend");
        EXPECT_FALSE(library.loaded());
        EXPECT_EQ(GetModuleHandleA(unusedDll), nullptr);

        const auto found = alphaBlend.get();
        const HMODULE module = GetModuleHandleA(unusedDll);
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(library.loaded());
        EXPECT_EQ(reinterpret_cast<void*>(found), reinterpret_cast<void*>(GetProcAddress(module, "AlphaBlend")));
        EXPECT_EQ(alphaBlend.get(), found);
        // Typed as declared: a call with nothing to draw on fails as the function itself does.
        EXPECT_FALSE(found(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, BLENDFUNCTION{}));

        EXPECT_EQ(library.find("NoSuchFunctionInIt"), nullptr);
        EXPECT_TRUE(library.loaded());
    }
    EXPECT_EQ(GetModuleHandleA(unusedDll), nullptr) << "the one reference was not given back";
}

TEST(LateLibrary, AMissingDllOrFunctionGivesNull)
{
    LateLibrary missing("velquin-no-such-library.dll");
    LateFunction<decltype(&AlphaBlend)> fromMissing(missing, "AlphaBlend");
    EXPECT_EQ(fromMissing.get(), nullptr);
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.find("AlphaBlend"), nullptr);

    LateLibrary present(unusedDll);
    LateFunction<decltype(&AlphaBlend)> missingFunction(present, "AlphaBlendX");
    EXPECT_EQ(missingFunction.get(), nullptr);
}

}  // namespace
