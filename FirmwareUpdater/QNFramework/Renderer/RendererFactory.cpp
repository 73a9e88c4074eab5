#include "QNFramework/Renderer/D3D9/D3D9Renderer.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

// The client rectangle is not used here: contexts get their viewports when they are made.
// Type 0 (OpenGL) is not built and fails like any unknown type.
void LRenderer::Create(RCPtr<LRenderer>& out, int type, const RectT<int>&, IPresentTarget*)
{
    switch (type) {
    case kRendererGdi:
        out = new LGDIRenderer;
        return;
    case kRendererD3D9:
        out = new LD3D9Renderer;
        return;
    default:
        Throw<std::domain_error>("", "QN::LRenderer::Create", "Renderer\\Renderer", 116);
    }
}

}
