#pragma once
// RenderState: what a render context draws with (origin, clip rectangle, stencil), saved and
// restored as nested controls move the origin and narrow the clip. LStencil is its mask size.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

class LStencil : public virtual LRefCountedObject {
public:
    explicit LStencil(const PointT<int>& size) : mSize(size), mRect(0, 0, size.x, size.y) {}
    const PointT<int>& GetSize() const { return mSize; }
    const RectT<int>& GetRect() const { return mRect; }

private:
    PointT<int> mSize;
    RectT<int> mRect;
};

class RenderState {
public:
    // The single-precision constants -5.0e15 and 1.0e16 widened: drawing is unclipped.
    static constexpr double kUnclippedOrigin = double(-5.0e15f);
    static constexpr double kUnclippedSize = double(1.0e16f);

    virtual ~RenderState() = default;

    PointT<double> origin;
    RectT<double> clipRect{kUnclippedOrigin, kUnclippedOrigin, kUnclippedSize, kUnclippedSize};
    float factor = 1.0f;
    int stencilActive = 0;
    RCPtr<LStencil> stencil;
};

}
