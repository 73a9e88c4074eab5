/*
 * Keeps a GL render context's back and spare framebuffers. PrepareBackBuffer sizes the back buffer
 * to the viewport within the maximum, and PrepareSpare makes the spare match it. The destructor
 * frees both in the renderer's context, borrowing that context through the shared link when no
 * pass holds it. Both Prepare calls need the context current.
 */
#include "QNFramework/Renderer/OpenGL/GLRenderContextInfo.h"

#include <algorithm>

namespace QN {

namespace GL = Platform::GL;

LGLRenderContextInfo::LGLRenderContextInfo(const RectT<int>& area, IPresentTarget* presentTarget, bool hidden,
                                           std::shared_ptr<GLContextLink> link, const PointT<int>& maximum)
    : LRenderContextInfo(area, presentTarget, hidden), mLink(std::move(link)), mMaximum(maximum)
{
}

LGLRenderContextInfo::~LGLRenderContextInfo()
{
    // Nothing was created, so the context need not be touched.
    if (!mBack.framebuffer && !mSpare.framebuffer)
        return;
    // The buffers belong to the renderer's context: make it current to free them, unless a
    // pass holds it already.
    std::string error;
    const bool borrow = mLink && mLink->target && !mLink->current;
    if (borrow && !mLink->target->MakeGLCurrent(error))
        return; // the context is gone, and its objects with it
    // Without a link or a target there is no context in which to free the buffers.
    if (!mLink || !mLink->target)
        return;
    Release(mBack);
    Release(mSpare);
    if (borrow)
        mLink->target->ReleaseGLCurrent();
}

void LGLRenderContextInfo::Release(GL::Framebuffer& buffer)
{
    if (buffer.framebuffer)
        GL::DeleteFramebuffer(buffer);
}

namespace {

// E.g. viewport 0 x 900 with maximum 800 x 600 gives 1 x 600; a maximum of 0 counts as 1.
PointT<int> BufferSize(const RectT<int>& viewport, const PointT<int>& maximum)
{
    return {std::clamp(viewport.width, 1, std::max(maximum.x, 1)),
            std::clamp(viewport.height, 1, std::max(maximum.y, 1))};
}

}

bool LGLRenderContextInfo::PrepareBackBuffer()
{
    const PointT<int> size = BufferSize(viewport, mMaximum);
    // An unchanged size keeps the buffer and its content; any change drops the spare too, since it
    // must match.
    if (mBack.framebuffer && mBack.width == size.x && mBack.height == size.y)
        return true;
    Release(mBack);
    Release(mSpare);
    if (!GL::CreateFramebuffer(size.x, size.y, mBack))
        return false;
    GL::BindFramebuffer(mBack.framebuffer);
    // Scissoring is off so the clear reaches the whole new buffer, then on again for drawing.
    GL::EnableScissor(false);
    GL::Clear(0, 0, 0, 0);
    GL::EnableScissor(true);
    return true;
}

bool LGLRenderContextInfo::PrepareSpare()
{
    if (mSpare.framebuffer && mSpare.width == mBack.width && mSpare.height == mBack.height)
        return true;
    Release(mSpare);
    return GL::CreateFramebuffer(mBack.width, mBack.height, mSpare);
}

}
