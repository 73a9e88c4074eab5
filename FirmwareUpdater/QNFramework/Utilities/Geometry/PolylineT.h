#pragma once
// PolylineT<T>: the points and line width of a drawn line, with the changed flag that tells a
// renderer to rebuild what it cached for the line (keyed by GetHandle).
#include <utility>
#include <vector>

#include "QNFramework/Utilities/Geometry/GeometryHandle.h"
#include "QNFramework/Utilities/Geometry/PointT.h"

namespace QN {

template <class T>
class PolylineT {
public:
    PolylineT() = default;
    // A copy is another line with its own cache entry.
    PolylineT(const PolylineT& other) : mPoints(other.mPoints), mLineWidth(other.mLineWidth) {}
    PolylineT& operator=(const PolylineT& other)
    {
        if (this != &other) {
            mPoints = other.mPoints;
            mLineWidth = other.mLineWidth;
            mChanged = true;
        }
        return *this;
    }

    static GeometryHandle GetHandle(const PolylineT& polyline) { return polyline.mHandle; }

    const std::vector<PointT<T>>& GetPoints() const { return mPoints; }
    int GetCount() const { return int(mPoints.size()); }
    float GetLineWidth() const { return mLineWidth; }

    // Every change marks the line changed.
    void SetPoints(std::vector<PointT<T>> points)
    {
        mPoints = std::move(points);
        mChanged = true;
    }
    void AddPoint(const PointT<T>& point)
    {
        mPoints.push_back(point);
        mChanged = true;
    }
    void Clear()
    {
        mPoints.clear();
        mChanged = true;
    }
    void SetLineWidth(float width)
    {
        mLineWidth = width;
        mChanged = true;
    }

    bool IsChanged() const { return mChanged; }
    // Renderers clear the flag when they rebuild their cached entry.
    void SetChanged(bool changed) { mChanged = changed; }

private:
    std::vector<PointT<T>> mPoints;
    float mLineWidth = 1.0f;
    bool mChanged = true;
    GeometryHandle mHandle = NextGeometryHandle();
};

}
