#include "QNFramework/Renderer/Renderer.h"

#include "QNFramework/Renderer/D3D9/D3D9Renderer.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/Renderer/PresentTarget.h"
#include "QNFramework/Renderer/OpenGL/GLRenderer.h"

namespace QN {

// The client rectangle is not used here: contexts get their viewports when they are made.
// For type 0 the target's GL part draws.
void LRenderer::Create(RCPtr<LRenderer>& out, int type, const RectT<int>&, IPresentTarget* target)
{
    switch (type) {
    case kRendererOpenGL:
        out = new LGLRenderer(target ? target->GetGLPart() : nullptr);
        return;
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
