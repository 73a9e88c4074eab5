#include "QNFramework/ControlBase/OSWindowList.h"

#include "QNFramework/ControlBase/OSWindow.h"

namespace QN {

OSWindowList& OSWindowList::Get()
{
    // Never destroyed: windows left at exit are not torn down after the window system is gone.
    static OSWindowList* list = new OSWindowList;
    return *list;
}

void OSWindowList::Adopt(std::unique_ptr<OSWindow> window)
{
    if (!window)
        return;
    OSWindow* raw = window.get();
    mOwned[raw] = std::move(window);
    if (raw->mNative)
        mLive[raw->mId] = raw;
}

OSWindow* OSWindowList::FromId(std::uint32_t id) const
{
    auto found = mLive.find(id);
    return found == mLive.end() ? nullptr : found->second;
}

std::vector<std::uint32_t> OSWindowList::GetLiveIds() const
{
    std::vector<std::uint32_t> ids;
    ids.reserve(mLive.size());
    for (const auto& [id, window] : mLive)
        ids.push_back(id);
    return ids;
}

void OSWindowList::Release(OSWindow& window)
{
    if (window.mDispatchDepth > 0) {
        window.mDeletePending = true;
        return;
    }
    // Taken out first: the window's destructor may release others.
    auto node = mOwned.extract(&window);
    if (node)
        node.mapped().reset();
}

void OSWindowList::DestroyAll()
{
    while (!mOwned.empty()) {
        auto node = mOwned.extract(mOwned.begin());
        node.mapped()->Destroy(false);
        node.mapped().reset();
    }
}

}
