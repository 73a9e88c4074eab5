/*
 * Each constructor makes at most one push on the renderer, chosen by its arguments, and the
 * destructor answers it with a single PopState. With a null renderer the object does nothing on
 * either side.
 */
#include "QNFramework/Renderer/AutoClip.h"

#include <stdexcept>

#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Renderer/Renderer.h"

namespace QN {

CAutoClip::CAutoClip(const RCPtr<LRenderer>& renderer) : mRenderer(renderer)
{
    if (mRenderer)
        mRenderer->PushState();
}

CAutoClip::CAutoClip(const RCPtr<LRenderer>& renderer, const RectT<double>& area, const RectT<double>& clip,
                     const RCPtr<LStencil>& stencil)
    : mRenderer(renderer)
{
    // This push is always nested, the same as a ClipSpec made with its clip constructor.
    if (mRenderer)
        mRenderer->PushClip(area, clip, stencil, true);
}

CAutoClip::CAutoClip(const RCPtr<LRenderer>& renderer, const ClipSpec& spec)
{
    switch (spec.flavour) {
    case ClipSpec::kSaveState:
        if (renderer)
            renderer->PushState();
        break;
    case ClipSpec::kClip:
        if (renderer)
            renderer->PushClip(spec.area, spec.clip, spec.stencil, spec.nested);
        break;
    case ClipSpec::kTranslate:
        if (renderer)
            renderer->PushTranslate(spec.offset);
        break;
    default:
        // No push has been made yet and mRenderer is still null, so the renderer's stack is
        // untouched when this throws.
        Throw<std::runtime_error>("Unknown PushClip flavor", "QN::CAutoClip::CAutoClip", "Renderer\\Renderer", 404);
    }
    // Taken only once the push is made: a throwing constructor runs no destructor to pop it.
    mRenderer = renderer;
}

CAutoClip::~CAutoClip()
{
    if (mRenderer)
        mRenderer->PopState();
}

}
