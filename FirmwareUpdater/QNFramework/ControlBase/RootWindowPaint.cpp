// The root window's dirty region and painting: the root control clipped to the paint, then
// every control that does not clip to its parent, on top, in Z order.
#include "QNFramework/ControlBase/RootWindow.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/TestHooks/StateProbe.h"
#include "QNFramework/ControlBase/WindowOSServices.h"
#include "QNFramework/Renderer/AutoClip.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

namespace {

// One list for every paint of the process: painting happens on the UI thread only.
RCPtrArray<LControl, 1, 0>& SharedUnclippedList()
{
    static RCPtrArray<LControl, 1, 0> list;
    return list;
}

ClipSpec OuterClip(const RectT<double>& area, const RectT<double>& clip)
{
    ClipSpec spec(area, clip, nullptr);
    spec.nested = false;
    return spec;
}

}

void LRootWindow::Invalidate(const RectT<int>& rect)
{
    const RectT<int> client = GetClientArea();
    const int left = std::max(rect.x, client.x);
    const int top = std::max(rect.y, client.y);
    // In 64 bits: a rectangle near the int range must not wrap into the client.
    const long long right = std::min<long long>(static_cast<long long>(rect.x) + rect.width, client.width);
    const long long bottom = std::min<long long>(static_cast<long long>(rect.y) + rect.height, client.height);
    if (right - left < 1 || bottom - top < 1)
        return;
    const RectT<int> cut(left, top, int(right - left), int(bottom - top));
    {
        MutexLock lock(mLock);
        mDirtyRegion.AddRect(cut.x, cut.y, int(right), int(bottom));
    }
    // Outside the lock: the native window may paint at once.
    if (mOSServices)
        mOSServices->InvalidateRect(cut);
}

void LRootWindow::TakeDirtyRegion(LRegion& out)
{
    if (mFullRepaintPending) {
        Invalidate(GetClientArea());
        mFullRepaintPending = false;
    }
    MutexLock lock(mLock);
    out.Clear();
    out.AppendCopy(mDirtyRegion);
    mDirtyRegion.Clear();
}

void LRootWindow::Paint(const LRegion& region)
{
    RCPtr<LControl> root = mRootControl;
    if (!root || region.IsEmpty() || !mRenderer)
        return;
    RCPtr<LRootWindow> self(this);
    // States saved already mean a paint inside another: it would draw under their clip.
    if (const LRenderContextInfo* context = mRenderer->GetCurrentContext(); context && !context->savedStates.empty()) {
        if (mOSServices)
            mOSServices->InvalidateAll();
        return;
    }
    RegionEdges bounds;
    region.GetBounds(bounds);
    const RectT<double>& rect = root->GetRect();
    const double left = std::max(rect.x, double(bounds.left));
    const double top = std::max(rect.y, double(bounds.top));
    const double right = std::min(rect.x + rect.width, double(bounds.right));
    const double bottom = std::min(rect.y + rect.height, double(bounds.bottom));
    const RectT<double> clip(left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0));
    const RectT<int> client = GetClientArea();
    const RectT<double> area(0, 0, ClampToDoubleCoordinate(client.width), ClampToDoubleCoordinate(client.height));
    {
        CAutoClip scope(mRenderer, OuterClip(area, clip));
        DrawControl(root, region, false);
    }
    WriteTestStateSnapshot(*this);
}

void LRootWindow::DrawControl(const RCPtr<LControl>& control, const LRegion& region, bool unclippedPass)
{
    RCPtrArray<LControl, 1, 0>& shared = SharedUnclippedList();
    shared.RemoveAll();
    control->Draw(mRenderer, region, shared, unclippedPass);
    const int count = shared.GetCount();
    if (count == 0)
        return;
    // Copied: drawing a listed control reuses the shared list.
    std::vector<RCPtr<LControl>> listed;
    listed.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        listed.push_back(*shared.GetAt(i));
    shared.RemoveAll();
    if (listed.size() > 1) {
        // Equal Z orders keep the order in which Draw listed them.
        std::stable_sort(listed.begin(), listed.end(), [](const RCPtr<LControl>& a, const RCPtr<LControl>& b) {
            const int za = a->GetLayout() ? a->GetLayout()->zOrder : 0;
            const int zb = b->GetLayout() ? b->GetLayout()->zOrder : 0;
            return za < zb;
        });
    }
    for (const RCPtr<LControl>& each : listed)
        DrawUnclippedControl(each, region);
}

void LRootWindow::DrawUnclippedControl(const RCPtr<LControl>& control, const LRegion& region)
{
    PointT<double> origin;
    if (LControl* parent = control->GetParent()) {
        RectT<double> inRoot;
        parent->GetRectInRootWindow(inRoot);
        RectT<double> client;
        parent->GetClientRect(client, -1);
        const PointT<double>& scroll = parent->GetScrollOffset();
        origin.x = ClampToDoubleCoordinate(double(RoundToInt(inRoot.x)) + double(RoundToInt(client.x))) - scroll.x;
        origin.y = ClampToDoubleCoordinate(double(RoundToInt(inRoot.y)) + double(RoundToInt(client.y))) - scroll.y;
    }
    // The control's Draw applies its own opacity: the factor starts from 1 here, so a control
    // on top is not faded twice, nor by ancestors it is drawn outside of.
    if (LRenderContextInfo* context = mRenderer->GetCurrentContext()) {
        context->state.factor = 1.0f;
        context->state.stencilActive = 0;
    }
    CAutoClip scope(mRenderer, OuterClip(RectT<double>(origin.x, origin.y, 0, 0), control->GetRect()));
    DrawControl(control, region, true);
}

}
