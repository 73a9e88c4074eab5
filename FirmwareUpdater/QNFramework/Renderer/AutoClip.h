#pragma once
// ClipSpec and CAutoClip: one push of renderer state made by a scope and popped when it ends,
// so that an exception thrown while a control tree draws leaves the state stack balanced.
#include <cstdint>

#include "QNFramework/Renderer/RenderState.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

class LRenderer;

struct ClipSpec {
    static constexpr std::int32_t kSaveState = 0;
    static constexpr std::int32_t kClip = 1;
    static constexpr std::int32_t kTranslate = 2;

    ClipSpec() = default;
    ClipSpec(const RectT<double>& clipArea, const RectT<double>& clipRect, const RCPtr<LStencil>& clipStencil)
        : flavour(kClip), area(clipArea), clip(clipRect), stencil(clipStencil), nested(true)
    {
    }
    static ClipSpec Translate(const PointT<double>& by)
    {
        ClipSpec spec;
        spec.flavour = kTranslate;
        spec.offset = by;
        return spec;
    }

    std::int32_t flavour = kSaveState;
    // The top left becomes the new origin.
    RectT<double> area;
    // In the coordinates before the push.
    RectT<double> clip;
    RCPtr<LStencil> stencil;
    bool nested = false;
    PointT<double> offset;
};

class CAutoClip {
public:
    explicit CAutoClip(const RCPtr<LRenderer>& renderer);
    CAutoClip(const RCPtr<LRenderer>& renderer, const RectT<double>& area, const RectT<double>& clip,
              const RCPtr<LStencil>& stencil);
    // An unknown flavour throws a runtime error and pushes nothing.
    CAutoClip(const RCPtr<LRenderer>& renderer, const ClipSpec& spec);
    ~CAutoClip();
    CAutoClip(const CAutoClip&) = delete;
    CAutoClip& operator=(const CAutoClip&) = delete;

private:
    RCPtr<LRenderer> mRenderer;
};

}
