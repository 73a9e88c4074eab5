/*
 * Checks the text the framework gives results, exceptions and class names. ResultToString formats
 * codes. The Throw helpers join a category label, an optional message, the function, the source
 * and the line with " : ", and What() and std::exception::what() give the same text. A
 * failed-result exception is a std::exception but not a runtime_error. ClassNameOf prints types
 * with "class" before each class argument.
 */
#include <gtest/gtest.h>

#include <functional>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/ObjectBase/TypeName.h"

namespace QN {
// Empty types declared in QN give ClassNameOf namespaced classes and templates to print.
class LControl {};
template <class T, int N, int M> class RCPtrArray {};
template <class T> class Nested {};
namespace {

TEST(Result, ToString)
{
    EXPECT_EQ(ResultToString(E_FAIL), "QNRESULT = 80004005");
    EXPECT_EQ(ResultToString(QN_E_QUIT_QUIETLY), "QNRESULT = 8000A020");
    EXPECT_EQ(ResultToString(1), "QNRESULT = 1");
    // This code is not QN_E_QUIT_QUIETLY, so IsQuietExitCode accepts more than that one constant.
    EXPECT_TRUE(IsQuietExitCode(static_cast<QNRESULT>(0x8000A010u)));
    EXPECT_FALSE(IsQuietExitCode(E_FAIL));
}

TEST(Exception, TextForms)
{
    struct Case {
        std::function<void()> thrower;
        const char* text;
    } cases[] = {
        {[] { Throw<std::runtime_error>("", "QN::LBitmap::CreateColorizedBitmap", "Utilities\\Graphics\\Bitmap", 292); },
         "Runtime Error : QN::LBitmap::CreateColorizedBitmap : Utilities\\Graphics\\Bitmap : Line 292"},
        {[] { ThrowNullPointer<std::runtime_error>("Invalid Control Name", "QN::X::CreateMainWindow", "src", 1234); },
         "Runtime Error : Null Pointer : Invalid Control Name : QN::X::CreateMainWindow : src : Line 1234"},
        {[] { ThrowFailedResult(E_FAIL, "QN::LMainControl::Initialize", "UI\\MainControl", 58); },
         "Failed Result : QNRESULT = 80004005 : QN::LMainControl::Initialize : UI\\MainControl : Line 58"},
        {[] { Throw<std::out_of_range>("", "QN::ArrayUtils::Sort", "utilities\\Storage/ArrayUtils", 254); },
         "Out of Range : QN::ArrayUtils::Sort : utilities\\Storage/ArrayUtils : Line 254"},
        {[] { Throw<std::domain_error>("m", "w", "s", 1); }, "Domain Error : m : w : s : Line 1"},
        {[] { Throw<std::invalid_argument>("m", "w", "s", 2); }, "Invalid Argument : m : w : s : Line 2"},
        {[] { Throw<std::logic_error>("m", "w", "s", 3); }, "Logic Error : m : w : s : Line 3"},
        {[] { throw Exception<std::bad_alloc>(); }, "bad allocation"},
    };
    for (const auto& c : cases) {
        try {
            c.thrower();
            ADD_FAILURE() << "nothing thrown for " << c.text;
        } catch (const ExceptionBase& e) {
            // Both accessors are compared, so the text must match whichever interface the catcher
            // uses.
            EXPECT_STREQ(e.What(), c.text);
            EXPECT_STREQ(dynamic_cast<const std::exception&>(e).what(), c.text);
        }
    }
}

// A handler for runtime_error lets a failed result through; only one for std::exception catches
// it.
TEST(Exception, FailedResultIsNotARuntimeError)
{
    bool caughtAsRuntime = false, caughtAsStd = false;
    try {
        try {
            ThrowFailedResult(E_FAIL, "w", "s", 1);
        } catch (const std::runtime_error&) {
            caughtAsRuntime = true;
        }
    } catch (const std::exception&) {
        caughtAsStd = true;
    }
    EXPECT_FALSE(caughtAsRuntime);
    EXPECT_TRUE(caughtAsStd);
}

TEST(TypeName, PrintsClassesAsTheFrameworkDoes)
{
    EXPECT_EQ(ClassNameOf<LControl>(), "QN::LControl");
    EXPECT_EQ((ClassNameOf<RCPtrArray<LControl, 1, 0>>()), "QN::RCPtrArray<class QN::LControl,1,0>");
    // Nested template arguments close with a space between the two ">".
    EXPECT_EQ((ClassNameOf<Nested<Nested<LControl>>>()), "QN::Nested<class QN::Nested<class QN::LControl> >");
    EXPECT_EQ((ClassNameOf<Nested<unsigned int>>()), "QN::Nested<unsigned int>");
}

}
}
