/*
 * Tests how LoadSkinDefinitions reads a sub-control's layout attributes into an LLayoutDescriptor,
 * along with the descriptor's axis accessors, reference renaming and Copy. LoadSkin wraps a body
 * in a Skin named "Main" inside the document element. NestedLayout places a control "c" under a
 * top-level control "top", so the attributes are read as a nested control's layout. The
 * parameterized LayoutAttributes suite pairs an attribute text with a lambda that reads one field
 * as a double, so a single test body checks integers, floats, flags and enum kinds.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

#include "QNFramework/System/ControlFactory.h"
#include "SystemTestSupport.h"

namespace QN {
namespace {

using QNTest::Narrow;
using QNTest::ScopedResource;

QNRESULT LoadSkin(LControlFactory& factory, const std::string& body)
{
    // The resource lives only for the LoadSkinDefinitions call; the results stay in the factory.
    ScopedResource skin("TEST_SKIN", "<Quendra_Skin_Definitions><Skins><Skin Name=\"Main\">" + body +
                                         "</Skin></Skins></Quendra_Skin_Definitions>");
    return factory.LoadSkinDefinitions(L"::TEST_SKIN");
}

// The layout of the child "c" of the top-level control "top".
RCPtr<LLayoutDescriptor> NestedLayout(const std::string& attributes)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"App");
    // The child is nested because top-level controls treat some attributes differently, as
    // TopLevelControlsKeepTabStopAndVisibility shows.
    const QNRESULT loaded = LoadSkin(*factory, "<SubControl Class=\"K\" Name=\"top\"><Skin Name=\"s\">"
                                               "<SubControl Class=\"K\" Name=\"c\" " + attributes + "/></Skin></SubControl>");
    EXPECT_EQ(loaded, S_OK);
    const RCPtr<LControlDescriptor>& top = factory->FindControlDescriptor(L"top");
    // A missing "top" or a child count other than one gives nullptr, which each caller's
    // ASSERT_TRUE reports.
    if (!top || top->GetChildren().GetCount() != 1)
        return nullptr;
    return top->GetChildren()[0]->GetLayout();
}

TEST(SkinLayout, SubControlWithoutLayoutAttributesHasTheDefaults)
{
    RCPtr<LLayoutDescriptor> layout = NestedLayout("");
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->clipToParent);
    EXPECT_TRUE(layout->isVisible);
    EXPECT_TRUE(layout->enabled);
    EXPECT_EQ(layout->zOrder, 0);
    EXPECT_EQ(layout->tabStop, 0);
    EXPECT_EQ(layout->layoutOrder, 0);
    for (const LPlacementRule* rule : {&layout->xPosition, &layout->yPosition}) {
        EXPECT_EQ(rule->toControl, PositionKind::Client);
        EXPECT_EQ(rule->anchor, 0.0f);
        EXPECT_EQ(rule->rel, 0.0f);
        EXPECT_EQ(rule->abs, 0.0);
    }
    // Without size attributes both sizes refer to the control itself, with 16 across and 40 down.
    EXPECT_EQ(layout->xSize.toControl, SizeKind::Self);
    EXPECT_EQ(layout->xSize.abs, 16.0);
    EXPECT_EQ(layout->ySize.toControl, SizeKind::Self);
    EXPECT_EQ(layout->ySize.abs, 40.0);
    // All four limits default to Self with an absolute value of 0.
    for (const LSizeLimitRule* limit : {&layout->xMinSize, &layout->yMinSize, &layout->xMaxSize, &layout->yMaxSize}) {
        EXPECT_EQ(limit->toControl, SizeLimitKind::Self);
        EXPECT_EQ(limit->abs, 0.0);
    }
    EXPECT_EQ(layout->textOverflowXType, TextOverflow::Clip);
    EXPECT_EQ(layout->textOverflowYType, TextOverflow::Clip);
}

// One case: the attribute text, the field to read and the expected value.
struct LayoutCase {
    const char* attributes;
    // Returns the field as a double so EXPECT_DOUBLE_EQ can compare ints, floats, flags and enums
    // in one suite.
    std::function<double(const LLayoutDescriptor&)> field;
    double expected;
};

// Maps a flag to 1 or 0 for the double comparison.
double Bool(bool b) { return b ? 1 : 0; }

class LayoutAttributes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutAttributes, AreReadByTheirRules)
{
    RCPtr<LLayoutDescriptor> layout = NestedLayout(GetParam().attributes);
    ASSERT_TRUE(layout);
    // On failure the attribute text is printed to identify the case.
    EXPECT_DOUBLE_EQ(GetParam().field(*layout), GetParam().expected) << GetParam().attributes;
}

const auto kClip = [](const LLayoutDescriptor& l) { return Bool(l.clipToParent); };
const auto kVisible = [](const LLayoutDescriptor& l) { return Bool(l.isVisible); };
const auto kOrder = [](const LLayoutDescriptor& l) { return double(l.layoutOrder); };
const auto kZ = [](const LLayoutDescriptor& l) { return double(l.zOrder); };
const auto kTab = [](const LLayoutDescriptor& l) { return double(l.tabStop); };
const auto kXAbs = [](const LLayoutDescriptor& l) { return l.xPosition.abs; };
const auto kXRel = [](const LLayoutDescriptor& l) { return double(l.xPosition.rel); };
const auto kXAnchor = [](const LLayoutDescriptor& l) { return double(l.xPosition.anchor); };
// The cases expect XPositionToControl "Parent" and "Screen" as 0, "Active Window" as 1 and
// lowercase "client" as 2, comparing the kind by its numeric value.
const auto kXPositionKind = [](const LLayoutDescriptor& l) { return double(l.xPosition.toControl); };
// The cases expect YSizeToControl "Client" as 1, "Self" as 2 and a control name as 3.
const auto kYSizeKind = [](const LLayoutDescriptor& l) { return double(l.ySize.toControl); };
const auto kYSizeAbs = [](const LLayoutDescriptor& l) { return l.ySize.abs; };
// The cases expect XMinSizeToControl "Self" as 0 and "Children" as 1.
const auto kXMinNamed = [](const LLayoutDescriptor& l) { return double(l.xMinSize.toControl); };
const auto kYMaxAbs = [](const LLayoutDescriptor& l) { return l.yMaxSize.abs; };
const auto kXDocked = [](const LLayoutDescriptor& l) { return Bool(l.xIsDocked); };
const auto kOverflowX = [](const LLayoutDescriptor& l) { return double(l.textOverflowXType); };
const auto kOverflowY = [](const LLayoutDescriptor& l) { return double(l.textOverflowYType); };

// Worked examples from the cases: "0x1234A" stops after four hex digits at 0x1234, "7abc" keeps
// the leading 7, "12.7" truncates to 12, "99999999999" clamps to 2147483647, "1e1x" reads the
// leading 10, "1e999" clamps to FLT_MAX and "1e-999" becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutAttributes,
    ::testing::Values(
        // Keywords are exact-case.
        LayoutCase{"ClipToParent=\"True\"", kClip, 1}, LayoutCase{"ClipToParent=\"true\"", kClip, 0},
        LayoutCase{"IsVisible=\"TRUE\"", kVisible, 0}, LayoutCase{"XIsDocked=\"True\"", kXDocked, 1},
        // LayoutOrder takes "0x" and at most four hexadecimal digits.
        LayoutCase{"LayoutOrder=\"0x0010\"", kOrder, 16}, LayoutCase{"LayoutOrder=\"0x1234A\"", kOrder, 0x1234},
        LayoutCase{"LayoutOrder=\"0xfF\"", kOrder, 255}, LayoutCase{"LayoutOrder=\"0X10\"", kOrder, 0},
        LayoutCase{"LayoutOrder=\"0x\"", kOrder, 0}, LayoutCase{"LayoutOrder=\"-3\"", kOrder, -3},
        LayoutCase{"LayoutOrder=\"7abc\"", kOrder, 7},
        // Z_Order, TabStop and the Abs values are decimal only.
        LayoutCase{"Z_Order=\"0x10\"", kZ, 0}, LayoutCase{"Z_Order=\"12\"", kZ, 12},
        LayoutCase{"TabStop=\"0x5\"", kTab, 0}, LayoutCase{"TabStop=\"5\"", kTab, 5},
        LayoutCase{"XPositionAbs=\"12.7\"", kXAbs, 12}, LayoutCase{"XPositionAbs=\"-4\"", kXAbs, -4},
        LayoutCase{"XPositionAbs=\"0x10\"", kXAbs, 0}, LayoutCase{"YSizeAbs=\"99\"", kYSizeAbs, 99},
        LayoutCase{"YMaxSizeAbs=\"300\"", kYMaxAbs, 300},
        LayoutCase{"XPositionAbs=\"99999999999\"", kXAbs, 2147483647.0},
        // Floats: the leading decimal number; no hexadecimal, infinity or NaN.
        LayoutCase{"XPositionRel=\"0.66\"", kXRel, double(0.66f)}, LayoutCase{"XPositionRel=\"1e1x\"", kXRel, 10},
        LayoutCase{"XPositionRel=\" -.5\"", kXRel, -0.5}, LayoutCase{"XPositionRel=\"abc\"", kXRel, 0},
        LayoutCase{"XPositionRel=\"0x1p3\"", kXRel, 0}, LayoutCase{"XPositionRel=\"inf\"", kXRel, 0},
        LayoutCase{"XPositionRel=\"nan\"", kXRel, 0}, LayoutCase{"XPositionRel=\"1e999\"", kXRel, double(FLT_MAX)},
        LayoutCase{"XPositionRel=\"1e-999\"", kXRel, 0}, LayoutCase{"XPlacementAnchor=\"0.5\"", kXAnchor, 0.5},
        // Reference kinds.
        LayoutCase{"XPositionToControl=\"Parent\"", kXPositionKind, 0},
        LayoutCase{"XPositionToControl=\"Screen\"", kXPositionKind, 0},
        LayoutCase{"XPositionToControl=\"Active Window\"", kXPositionKind, 1},
        LayoutCase{"XPositionToControl=\"client\"", kXPositionKind, 2},
        LayoutCase{"YSizeToControl=\"Self\"", kYSizeKind, 2}, LayoutCase{"YSizeToControl=\"Client\"", kYSizeKind, 1},
        LayoutCase{"YSizeToControl=\"progressBar\"", kYSizeKind, 3},
        LayoutCase{"XMinSizeToControl=\"Self\"", kXMinNamed, 0},
        LayoutCase{"XMinSizeToControl=\"Children\"", kXMinNamed, 1},
        // Overflow: "Wrap" is for the horizontal axis only; other texts keep the default.
        LayoutCase{"TextOverflowXType=\"Wrap\"", kOverflowX, 2}, LayoutCase{"TextOverflowXType=\"Expand\"", kOverflowX, 1},
        LayoutCase{"TextOverflowYType=\"Wrap\"", kOverflowY, 0}, LayoutCase{"TextOverflowYType=\"Expand\"", kOverflowY, 1},
        LayoutCase{"TextOverflowXType=\"wrap\"", kOverflowX, 0}));

TEST(SkinLayout, ReferenceNamesAreKept)
{
    // Names given in ToControl attributes are stored in reference, even a text like "Children"
    // that also selects a kind; a rule without the attribute has an empty reference.
    RCPtr<LLayoutDescriptor> layout =
        NestedLayout("XPositionToControl=\"label\" YSizeToControl=\"progressBar\" YMaxSizeToControl=\"Children\"");
    ASSERT_TRUE(layout);
    EXPECT_EQ(Narrow(layout->xPosition.reference), "label");
    EXPECT_EQ(Narrow(layout->ySize.reference), "progressBar");
    EXPECT_EQ(Narrow(layout->yMaxSize.reference), "Children");
    EXPECT_TRUE(layout->xSize.reference.IsEmpty());
}

TEST(SkinLayout, TopLevelControlsKeepTabStopAndVisibility)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"App");
    ASSERT_EQ(LoadSkin(*factory, "<SubControl Class=\"K\" Name=\"top\" TabStop=\"4\" IsVisible=\"False\" Z_Order=\"3\"/>"),
              S_OK);
    RCPtr<LLayoutDescriptor> layout = factory->FindControlDescriptor(L"top")->GetLayout();
    // TabStop and IsVisible given on a top-level control are not applied, leaving 0 and visible,
    // while Z_Order is read.
    EXPECT_EQ(layout->tabStop, 0);
    EXPECT_TRUE(layout->isVisible);
    EXPECT_EQ(layout->zOrder, 3);
}

TEST(SkinLayout, AxisPlacementCarriesTheDockedFlag)
{
    RCPtr<LLayoutDescriptor> layout = NestedLayout("YIsDocked=\"True\" YPositionRel=\"0.5\" YSizeAbs=\"7\"");
    ASSERT_TRUE(layout);
    LPlacementRule position;
    LSizeRule size;
    // Axis 1 reads the Y rules and reports YIsDocked through position.isDocked.
    EXPECT_EQ(layout->GetAxisPlacement(1, position, size), S_OK);
    EXPECT_TRUE(position.isDocked);
    EXPECT_EQ(position.rel, 0.5f);
    EXPECT_EQ(size.abs, 7.0);
    // Axis 0 reads X: not docked, and the default size of 16.
    EXPECT_EQ(layout->GetAxisPlacement(0, position, size), S_OK);
    EXPECT_FALSE(position.isDocked);
    EXPECT_EQ(size.abs, 16.0);

    position.isDocked = true;
    position.reference = L"other";
    // Setting axis 0 copies isDocked into xIsDocked and the reference into xPosition.
    EXPECT_EQ(layout->SetAxisPlacement(0, position, size), S_OK);
    EXPECT_TRUE(layout->xIsDocked);
    EXPECT_EQ(Narrow(layout->xPosition.reference), "other");
    // Only axes 0 and 1 are accepted; 2 and -1 give E_INVALIDARG.
    EXPECT_EQ(layout->GetAxisPlacement(2, position, size), E_INVALIDARG);
    EXPECT_EQ(layout->SetAxisPlacement(-1, position, size), E_INVALIDARG);

    LSizeLimitRule minimum, maximum;
    minimum.toControl = SizeLimitKind::Named;
    maximum.abs = 50;
    // Limits set for axis 1 read back equal under operator==.
    EXPECT_EQ(layout->SetSizeLimits(1, minimum, maximum), S_OK);
    LSizeLimitRule readMinimum, readMaximum;
    EXPECT_EQ(layout->GetSizeLimits(1, readMinimum, readMaximum), S_OK);
    EXPECT_EQ(readMinimum, minimum);
    EXPECT_EQ(readMaximum, maximum);
    EXPECT_EQ(layout->GetSizeLimits(5, readMinimum, readMaximum), E_INVALIDARG);
}

TEST(SkinLayout, RenameReferenceFollowsPositionAndSizeRulesOnly)
{
    RCPtr<LLayoutDescriptor> layout = NestedLayout(
        "XPositionToControl=\"old\" YSizeToControl=\"old\" XSizeToControl=\"keep\" XMinSizeToControl=\"old\"");
    ASSERT_TRUE(layout);
    // Only xPosition and ySize, which name "old", change; the min size rule keeps "old", and xSize
    // never matched.
    EXPECT_EQ(layout->RenameReference(L"old", L"new"), S_OK);
    EXPECT_EQ(Narrow(layout->xPosition.reference), "new");
    EXPECT_EQ(Narrow(layout->ySize.reference), "new");
    EXPECT_EQ(Narrow(layout->xSize.reference), "keep");
    EXPECT_EQ(Narrow(layout->xMinSize.reference), "old");
    // S_FALSE when no position or size rule names the old reference.
    EXPECT_EQ(layout->RenameReference(L"absent", L"x"), S_FALSE);
}

TEST(SkinLayout, CopyIsIndependent)
{
    RCPtr<LLayoutDescriptor> layout = NestedLayout("XPositionToControl=\"label\" LayoutOrder=\"3\"");
    ASSERT_TRUE(layout);
    // Changes to the copy's reference and order must not reach the original.
    RCPtr<LLayoutDescriptor> copy = layout->Copy();
    copy->xPosition.reference = L"other";
    copy->layoutOrder = 9;
    EXPECT_EQ(Narrow(layout->xPosition.reference), "label");
    EXPECT_EQ(layout->layoutOrder, 3);
    EXPECT_EQ(Narrow(copy->xPosition.reference), "other");
}

}
}
