#pragma once
// LRenderContextInfo: one render target of a renderer (normally a native window): its dirty
// region, viewport, current render state and the stack of saved states.
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Renderer/Region.h"
#include "QNFramework/Renderer/RenderState.h"

namespace QN {

class IPresentTarget;

class LRenderContextInfo : public LRefCountedObject {
public:
    LRenderContextInfo(const RectT<int>& area, IPresentTarget* presentTarget, bool hidden)
        : target(presentTarget), offscreen(hidden), viewport(area)
    {
    }

    // The largest drawable width and height.
    virtual void GetMaximumSize(PointT<int>& out) const = 0;

    // What a pass is shown in: the window that made the context; null for none.
    IPresentTarget* target;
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
