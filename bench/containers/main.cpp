// The containers' speed: sorting a two-column table of 10,000 rows (target < 50 ms, no C++
// allocation per comparison), building a tree of 10,000 nodes in pre-order (target < 100 ms),
// opening a node of 1,000 children (target < 5 ms) and one move of a splitter drag (target
// < 0.1 ms). Text is measured with fixed metrics; the window is a stand-in without a display.
// Usage: bench_containers [rounds]   (default 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QNFramework/Application/ApplicationBase.h"
#include "QNFramework/ControlBase/ControlCreation.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Controls/MultiColumnListBox.h"
#include "QNFramework/Controls/Splitter.h"
#include "QNFramework/Controls/TreeView.h"
#include "QNFramework/Renderer/MeasurementRenderer.h"
#include "QNFramework/Renderer/Renderer.h"
#include "QNFramework/System/ControlFactory.h"
#include "support/AllocationCounter.h"

using namespace QN;

namespace {

class FixedMetrics final : public LMeasurementRenderer {
public:
    QNRESULT GetFontMetrics(const RCPtr<LFont>&, int& lineHeight, int& ascent, int& descent) override
    {
        lineHeight = 12;
        ascent = -10;
        descent = 2;
        return S_OK;
    }
    RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>&) override
    {
        out = {0.0f, -10.0f, 7.0f * float(text.GetLength()), 12.0f};
        return out;
    }
};

// A window that reports the pointer and buttons the benchmark sets.
class StandInWindow final : public IWindowOSServices {
public:
    QNRESULT SetTitle(const WString&) override { return S_OK; }
    QNRESULT InvalidateAll() override { return S_OK; }
    QNRESULT InvalidateRect(const RectT<int>&) override { return S_OK; }
    // The client area is 400 by 311, the same size as the skin's root panel.
    void GetClientRect(RectT<int>& out) override { out = {0, 0, 400, 311}; }
    void ScreenToClient(PointT<int>& out, const PointT<int>& screen) override { out = screen; }
    void ClientToScreen(PointT<int>& out, const PointT<int>& point) override { out = point; }
    QNRESULT SetClientRect(const RectT<int>&) override { return S_OK; }
    bool Show(ShowCommand) override { return true; }
    QNRESULT UpdateNow() override { return S_OK; }
    QNRESULT BringToTop() override { return S_OK; }
    QNRESULT SetTopMost(bool) override { return S_OK; }
    QNRESULT EndModal(int) override { return S_OK; }
    int RunModalLoop() override { return 0; }
    bool IsModal() override { return false; }
    bool IsActive() override { return true; }
    bool HasFocus() override { return true; }
    QNRESULT SetFocus() override { return S_OK; }
    int SetCursor(int next) override { return next; }
    // The pointer and buttons are whatever main last stored in the two fields below, so the mouse
    // events it sends agree with what the window reports when asked.
    void GetCursorPos(PointT<int>& out) override { out = pointer; }
    int GetMouseButtons() override { return buttons; }
    void StartTextInput(const RectT<int>&) override {}
    void SetTextInputCaret(const RectT<int>&) override {}
    void StopTextInput() override {}

    // Starts far outside the client area, so nothing is under the pointer until main sets it.
    PointT<int> pointer{-1000, -1000};
    int buttons = 0;
};

class BenchApplication final : public LApplicationBase {
public:
    explicit BenchApplication(const RCPtr<LControlFactory>& factory)
        : LApplicationBase(factory, nullptr, L"tolvar-updater", 0x0409)
    {
    }
    WString GetSettingsVersion() override { return L"1_0_0"; }
    WString GetMainControlName() override { return L"root"; }
    int GetRendererType() override { return 1; }
    int GetSettingsFile(int) override { return 0; }
    // Called in main before the skin is parsed, so the framework's control classes are registered
    // before the skin's SubControls are made.
    void RegisterStockClasses() { RegisterControlClasses(); }
};

// The table has two 140-wide columns; the area puts the bar at x 60 between two panels that may
// not shrink below 20.
const char* const kSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Quendra_Skin_Definitions><Application Name="Corvane"><Skins><Skin Name="Bench">
  <SubControl Class="Framework.Panel" Name="root" XSizeAbs="400" YSizeAbs="311">
    <SubControl Class="Framework.listbox2ColumnSortable" Name="table" XSizeAbs="300" YSizeAbs="110">
      <SubControl Class="Framework.listboxNoScroll" Name="listboxNoScroll1" XSizeAbs="140" YSizeAbs="90">
        <SubControl Class="Framework.ListBoxItem" Name="templateItem" XSizeAbs="140" YSizeAbs="18"/>
      </SubControl>
      <SubControl Class="Framework.listboxNoScroll" Name="listboxNoScroll2" XPositionAbs="140" XSizeAbs="140" YSizeAbs="90">
        <SubControl Class="Framework.ListBoxItem" Name="templateItem" XSizeAbs="140" YSizeAbs="18"/>
      </SubControl>
    </SubControl>
    <SubControl Class="Framework.TreeView" Name="tree" YPositionAbs="120" XSizeAbs="200" YSizeAbs="90">
      <SubControl Class="Framework.TreeViewItem" Name="templateItem" XSizeAbs="150" YSizeAbs="18">
        <SubControl Class="Framework.Button" Name="checkBox" XSizeAbs="16" YSizeAbs="16"/>
      </SubControl>
    </SubControl>
    <SubControl Class="Framework.Panel" Name="area" XPositionAbs="210" YPositionAbs="120" XSizeAbs="180" YSizeAbs="180">
      <SubControl Class="Framework.Panel" Name="first" XSizeAbs="60" YSizeToControl="Client" YSizeRel="1" YSizeAbs="0" XMinSizeAbs="20"/>
      <SubControl Class="Framework.SplitterV" Name="bar" LayoutOrder="1" XPositionToControl="first" XPositionRel="1"
                  XSizeAbs="6" YSizeToControl="Client" YSizeRel="1" YSizeAbs="0"/>
      <SubControl Class="Framework.Panel" Name="second" LayoutOrder="2" XPositionToControl="bar" XPositionRel="1"
                  XSizeToControl="Client" XSizeRel="1" XSizeAbs="0" YSizeToControl="Client" YSizeRel="1" YSizeAbs="0"
                  XMinSizeAbs="20"/>
    </SubControl>
  </SubControl>
</Skin></Skins></Application></Quendra_Skin_Definitions>)";

// Fractional milliseconds on the steady clock, so short runs are not rounded to zero.
double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A text of four letters from a number, so that the sort has work to do.
WString Word(unsigned n)
{
    // Four base-26 digits, least significant first, alternating upper and lower case: n = 27 gives
    // 'B' (27 % 26 = 1), then 'b' (1 % 26), then 'A' and 'a', so "BbAa". Only n modulo 456976
    // (26^4) shows in the word.
    wchar_t text[5];
    for (int i = 0; i < 4; ++i, n /= 26)
        text[i] = wchar_t((i % 2 ? L'a' : L'A') + n % 26);
    text[4] = 0;
    return WString(text);
}

}

int main(int argc, char** argv)
{
    // A missing argument gives 5; zero, a negative count or a non-number (atoi gives 0) becomes 1,
    // so the averages below never divide by zero.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    SetDefaultMeasurementRenderer(RCPtr<LMeasurementRenderer>(new FixedMetrics()));
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Corvane");
    RCPtr<BenchApplication> app(new BenchApplication(factory));
    app->RegisterStockClasses();
    // The length is taken with char_traits, so the terminating null is not handed to the parser.
    if (factory->ParseXML(kSkin, std::char_traits<char>::length(kSkin)) != S_OK) {
        std::fprintf(stderr, "skin does not parse\n");
        return 1;
    }
    app->SetSkin(factory->GetCurrentSkinIndex());
    StandInWindow stand;
    RCPtr<LRootWindow> window = LRootWindow::Create(nullptr, &stand);
    app->AddRootWindow(window);
    RCPtr<LControl> root;
    CreateControl(factory, root, nullptr, factory->FindControlDescriptor(L"root"));
    if (!root) {
        std::fprintf(stderr, "no root control\n");
        return 1;
    }
    window->SetRootControl(root);
    RCPtr<LMultiColumnListBox> table = RCPtr<LMultiColumnListBox>::DynamicCast(root->FindChildControl(L"table"));
    RCPtr<LTreeView> tree = RCPtr<LTreeView>::DynamicCast(root->FindChildControl(L"tree"));
    RCPtr<LControl> area = root->FindChildControl(L"area");
    RCPtr<LSplitterBase> bar = area ? RCPtr<LSplitterBase>::DynamicCast(area->FindChildControl(L"bar")) : nullptr;
    // Each later step uses one of these controls, so a skin that did not make them ends the run
    // before any timing.
    if (!table || table->GetColumnCount() != 2 || !tree || !bar) {
        std::fprintf(stderr, "the skin's containers were not made\n");
        return 1;
    }

    constexpr int kRows = 10000;
    // Column c of row r holds Word(r * 7919 + c); scaling the row index keeps neighbouring rows
    // from getting neighbouring words, so the input is not already in order.
    for (int c = 0; c < 2; ++c) {
        RCPtr<LListBox> column = table->GetColumn(c);
        column->SetItemCount(kRows);
        for (int r = 0; r < kRows; ++r)
            column->SetItemData(r, LListBox::MakeTextData(Word(unsigned(r) * 7919u + unsigned(c))));
    }
    double sortMs = 0;
    long sortAllocations = 0;
    // The sort argument alternates between 0 and 1 from round to round; the counter is read on
    // each side of the call alone, so the allocations of filling the table are not counted.
    for (int i = 0; i < rounds; ++i) {
        const long before = BenchSupport::AllocationCount();
        const auto start = std::chrono::steady_clock::now();
        table->PerformSort(i % 2);
        sortMs += Milliseconds(start);
        sortAllocations += BenchSupport::AllocationCount() - before;
    }
    std::printf("containers: sort of a 2 x %d table: %.3f ms (target < 50), %.1f allocations per sort\n", kRows,
                sortMs / rounds, double(sortAllocations) / rounds);

    // A tree of 10 roots, each with 999 children, built in pre-order.
    double buildMs = 0;
    double expandMs = 0;
    for (int i = 0; i < rounds; ++i) {
        // Clearing and then resizing gives every round a tree with no parents set, so each round
        // builds it from scratch.
        tree->SetItemCount(0);
        tree->SetItemCount(kRows);
        auto start = std::chrono::steady_clock::now();
        // Nodes 0, 1000, ..., 9000 stay roots; any other node takes the multiple of 1000 below it
        // as parent (1234 goes under 1000), so each parent is set before its children and the
        // order is pre-order.
        for (int node = 0; node < kRows; ++node)
            if (node % 1000 != 0)
                tree->SetItemParent(node, node - node % 1000);
        buildMs += Milliseconds(start);
        // Prepared before the timer starts, so only ExpandItem is timed.
        tree->SetItemChecked(1000, false);
        tree->UpdateDescendantVisibility(1000);
        start = std::chrono::steady_clock::now();
        tree->ExpandItem(1000);
        expandMs += Milliseconds(start);
    }
    std::printf("containers: tree of %d nodes built in pre-order: %.3f ms (target < 100)\n", kRows, buildMs / rounds);
    std::printf("containers: opening a node of 999 children: %.3f ms (target < 5)\n", expandMs / rounds);

    // One drag of the bar, then many moves back and forth.
    RectT<double> inRoot;
    bar->GetRectInRootWindow(inRoot);
    // Three in from the bar's left edge is the middle of its 6-wide strip; 50 down lies inside its
    // height.
    const PointT<int> at(int(inRoot.x + 3), int(inRoot.y + 50));
    stand.pointer = at;
    // A move with no button first, then a press with the button also reported by the window, then
    // one move of 5 starts the drag, all before the timer.
    window->OnMouseMove(at, 0, 0);
    stand.buttons = 1;
    window->OnMouseButton(MouseAction::Press, 1, 0, at, 0);
    window->OnMouseMove({at.x + 5, at.y}, 0, 0);
    const int moves = 1000 * rounds;
    const auto start = std::chrono::steady_clock::now();
    // The offset runs from -20 (i = 0) to +19 (i = 39) and repeats, keeping the first panel
    // between 40 and 79 wide, above its 20 minimum, so every move is a real resize.
    for (int i = 0; i < moves; ++i)
        window->OnMouseMove({at.x + (i % 40) - 20, at.y}, 0, 0);
    const double moveMs = Milliseconds(start);
    stand.buttons = 0;
    window->OnMouseButton(MouseAction::Release, 1, 0, at, 0);
    // Total time over 1000 moves per round gives the cost of one move.
    std::printf("containers: splitter drag move: %.4f ms (target < 0.1)\n", moveMs / moves);

    // Taken down in the reverse of the order of setup; the window is detached from stand, a local
    // that ends with main.
    root->Close();
    window->SetRootControl(nullptr);
    app->RemoveRootWindow(window);
    window->DetachOSServices();
    return 0;
}
