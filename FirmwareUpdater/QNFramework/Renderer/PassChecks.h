#pragma once
// The checks a renderer makes at the edges of a render pass, before anything of its own changes:
// that a context to start is of the renderer's own kind, and that a context to finish is the
// innermost pass's.
#include <stdexcept>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

// The context as the kind the renderer makes; a Runtime Error from `where` in `source` for
// another renderer's. Null stays null (LRenderer::RenderStart refuses it).
template <class Own>
Own* OwnRenderContext(const RCPtr<LRenderContextInfo>& context, const char* where, const char* source)
{
    auto* own = dynamic_cast<Own*>(context.Get());
    if (context && !own)
        Throw<std::runtime_error>("Render context was not made by this renderer", where, source, 231);
    return own;
}

// Whether `context` is the innermost pass's. A renderer asks before it shows anything and hands a
// mismatch to LRenderer::RenderFinish, which throws with the stacks as they are.
inline bool FinishesInnermostPass(const LRenderer& renderer, const RCPtr<LRenderContextInfo>& context)
{
    return context && renderer.GetCurrentContext() == context.Get();
}

}
