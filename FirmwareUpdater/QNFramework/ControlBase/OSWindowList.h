#pragma once
// OSWindowList: the owner of every native window object of the UI thread. A window that closes
// asks the list to let it go; the list deletes it at once when no call of that window runs, else
// once the outermost one (the dispatch or the modal loop that closed it) has returned.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace QN {

class OSWindow;

class OSWindowList {
public:
    static OSWindowList& Get();

    void Adopt(std::unique_ptr<OSWindow> window);
    // The window with that native id, while its native window exists.
    OSWindow* FromId(std::uint32_t id) const;
    // The ids of the windows with a native window, in order.
    std::vector<std::uint32_t> GetLiveIds() const;
    // Its native window is gone: no event reaches it any more.
    void Forget(std::uint32_t id) { mLive.erase(id); }
    // Deletes the window now, or when its outermost call returns.
    void Release(OSWindow& window);
    // At tear-down: every window destroyed (no placement saved) and deleted.
    void DestroyAll();

private:
    std::map<OSWindow*, std::unique_ptr<OSWindow>> mOwned;
    std::map<std::uint32_t, OSWindow*> mLive;
};

}
