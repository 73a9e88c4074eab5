/*
 * Compiles and replays a range of GL display lists whose names are generated on the first
 * BeginCompile and deleted in the destructor, and fills polygons through GL::FillPolygon with one
 * static vertex buffer shared by every CGLPolygon.
 */
#include "QNFramework/Renderer/OpenGL/GLDisplayList.h"

#include "Platform/GL/Gl.h"

namespace QN {

namespace GL = Platform::GL;

LGLDisplayList::~LGLDisplayList()
{
    if (mBase != 0 && GL::IsList(mBase))
        GL::DeleteLists(mBase, mCount);
    GL::ClearErrors();
    mBase = 0;
}

QNRESULT LGLDisplayList::BeginCompile(int index)
{
    // The index is checked before any names are generated, so a bad index never allocates a range.
    if (index < 0 || index >= mCount)
        return E_INVALIDARG;
    if (mBase == 0)
        mBase = GL::GenLists(mCount);
    // A fresh name is only a list once something was compiled into it.
    if (mBase == 0)
        return E_FAIL;
    GL::NewList(mBase + unsigned(index));
    return S_OK;
}

QNRESULT LGLDisplayList::EndCompile()
{
    if (mBase == 0)
        return E_FAIL;
    GL::EndList();
    return S_OK;
}

QNRESULT LGLDisplayList::Call(int start, int n)
{
    if (mBase == 0)
        return E_FAIL;
    // E.g. with 4 lists, start 2, n 2 passes but start 3, n 2 is refused; an uncompiled list stops
    // the loop after earlier lists were already called.
    if (start < 0 || n < 0 || start + n > mCount)
        return E_INVALIDARG;
    for (int i = 0; i < n; ++i) {
        const unsigned list = mBase + unsigned(start + i);
        if (!GL::IsList(list))
            return E_FAIL;
        GL::CallList(list);
    }
    return S_OK;
}

namespace {

// The tessellator's vertices: kept at their grown size for the next polygon.
std::vector<double>& VertexBuffer()
{
    static std::vector<double> buffer;
    return buffer;
}

}

void CGLPolygon::Draw(const PolylineT<float>& polygon)
{
    const auto& points = polygon.GetPoints();
    // Fewer than three points enclose no area.
    if (points.size() < 3)
        return;
    // The points go to GL as one flat x, y float array.
    static_assert(sizeof(PointT<float>) == 2 * sizeof(float));
    GL::FillPolygon(&points[0].x, int(points.size()), VertexBuffer());
}

}
