#pragma once
// LGLDisplayList: a range of GL display lists compiled once and called many times; the range
// is generated at the first compile and deleted with the object. CGLPolygon fills a polygon
// through the one process-wide tessellator.
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/ObjectBase/Result.h"
#include "QNFramework/Utilities/Geometry/PolylineT.h"

namespace QN {

class LGLDisplayList : public virtual LRefCountedObject {
public:
    explicit LGLDisplayList(int count = 1) : mCount(count > 0 ? count : 1) {}
    ~LGLDisplayList() override;
    LGLDisplayList(const LGLDisplayList&) = delete;
    LGLDisplayList& operator=(const LGLDisplayList&) = delete;

    // Starts compiling list `index` of the range; E_FAIL when no range can be made.
    QNRESULT BeginCompile(int index);
    // E_FAIL before a range exists.
    QNRESULT EndCompile();
    // Calls lists start .. start + n - 1: E_INVALIDARG past the range, E_FAIL for a missing list.
    QNRESULT Call(int start, int n);

    int GetCount() const { return mCount; }
    // 0 before the first compile.
    unsigned GetBase() const { return mBase; }

private:
    unsigned mBase = 0;
    int mCount;
};

class CGLPolygon {
public:
    virtual ~CGLPolygon() = default;
    // Tessellates with the odd winding rule and emits the triangles (into the list being
    // compiled, if any). Points that are not finite are left out.
    void Draw(const PolylineT<float>& polygon);
};

}
