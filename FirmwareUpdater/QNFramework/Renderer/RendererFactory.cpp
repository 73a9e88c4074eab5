#include "QNFramework/Renderer/D3D9/D3D9Renderer.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

// The client rectangle is not used here: contexts get their viewports when they are made.
void LRenderer::Create(RCPtr<LRenderer>& out, int type, const RectT<int>&, NativeWindowHandle)
{
    switch (type) {
    case kRendererD3D9:
        out = new LD3D9Renderer;
        return;
    default:
        Throw<std::domain_error>("", "QN::LRenderer::Create", "Renderer\\Renderer", 116);
    }
}

}
