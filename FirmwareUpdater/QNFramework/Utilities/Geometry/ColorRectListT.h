#pragma once
// ColorRectListT<T>: coloured rectangles drawn as one piece, scaled by a horizontal and a
// vertical unit, with the changed flag and handle that key a renderer's cached copy.
#include <utility>
#include <vector>

#include "QNFramework/Utilities/Geometry/ColorT.h"
#include "QNFramework/Utilities/Geometry/GeometryHandle.h"
#include "QNFramework/Utilities/Geometry/RectT.h"

namespace QN {

template <class T>
struct ColorRectT {
    RectT<T> rect;
    ColorT<float> color;
};

template <class T>
class ColorRectListT {
public:
    ColorRectListT() = default;
    // A copy is another list with its own cache entry.
    ColorRectListT(const ColorRectListT& other)
        : mItems(other.mItems), mUnitX(other.mUnitX), mUnitY(other.mUnitY)
    {
    }
    ColorRectListT& operator=(const ColorRectListT& other)
    {
        if (this != &other) {
            mItems = other.mItems;
            mUnitX = other.mUnitX;
            mUnitY = other.mUnitY;
            mChanged = true;
        }
        return *this;
    }

    static GeometryHandle GetHandle(const ColorRectListT& list) { return list.mHandle; }

    const std::vector<ColorRectT<T>>& GetItems() const { return mItems; }
    int GetCount() const { return int(mItems.size()); }
    // Every rectangle's x and width are multiplied by the horizontal unit when drawn, its y and
    // height by the vertical unit.
    float GetHorizontalUnit() const { return mUnitX; }
    float GetVerticalUnit() const { return mUnitY; }

    // Every change marks the list changed.
    void SetItems(std::vector<ColorRectT<T>> items)
    {
        mItems = std::move(items);
        mChanged = true;
    }
    void AddRect(const RectT<T>& rect, const ColorT<float>& color)
    {
        mItems.push_back({rect, color});
        mChanged = true;
    }
    void Clear()
    {
        mItems.clear();
        mChanged = true;
    }
    void SetUnits(float horizontal, float vertical)
    {
        mUnitX = horizontal;
        mUnitY = vertical;
        mChanged = true;
    }

    bool IsChanged() const { return mChanged; }
    // Renderers clear the flag when they rebuild their cached entry.
    void SetChanged(bool changed) { mChanged = changed; }

private:
    std::vector<ColorRectT<T>> mItems;
    float mUnitX = 1.0f;
    float mUnitY = 1.0f;
    bool mChanged = true;
    GeometryHandle mHandle = NextGeometryHandle();
};

}
