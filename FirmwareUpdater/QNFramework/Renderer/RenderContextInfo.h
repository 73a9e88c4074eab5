#pragma once
// LRenderContextInfo: one render target of a renderer (normally a native window): its dirty
// region, viewport, current render state and the stack of saved states.
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Renderer/Region.h"
#include "QNFramework/Renderer/RenderState.h"

namespace QN {

// The native window a context draws for; opaque to the framework.
using NativeWindowHandle = void*;

class LRenderContextInfo : public LRefCountedObject {
public:
    LRenderContextInfo(const RectT<int>& area, NativeWindowHandle target, bool hidden)
        : window(target), offscreen(hidden), viewport(area)
    {
    }

    // The largest drawable width and height.
    virtual void GetMaximumSize(PointT<int>& out) const = 0;

    NativeWindowHandle window;
    // Kept in its back buffer for copying and shifting; never shown in a window.
    bool offscreen;
    // Filled by the window before a pass: the area to repaint and present.
    LRegion dirtyRegion;
    RectT<int> viewport;
    RenderState state;
    // Saved states, pushed and popped at the back; the storage is kept between passes.
    std::vector<RenderState> savedStates;
};

}
