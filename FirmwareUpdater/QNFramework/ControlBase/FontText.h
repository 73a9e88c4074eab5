#pragma once
// LFontText: a text in one font laid out in lines inside a rectangle (a look's label, the text of
// text-showing controls), wrapped at spaces and hyphens on request and measured lazily.
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Utilities/Storage/StringArray.h"

namespace QN {

class LMeasurementRenderer;

class LFontText : public virtual LRefCountedObject {
public:
    static RCPtr<LFontText> Create(const WString& text, const RCPtr<LFont>& font);

    // Each returns whether the layout had to be dropped. The font is stored even when it
    // describes the same face, size and style as the old one (which keeps the layout).
    bool SetText(const WString& text);
    bool SetFont(const RCPtr<LFont>& font);
    bool SetWrap(bool wrap);
    // Alignment moves lines without breaking them again: only their places are dropped.
    bool SetHorizontalAlignment(float alignment);
    bool SetVerticalAlignment(float alignment);
    bool SetLayoutSize(int width, int height);

    // Lays out first when needed.
    int GetLineCount();
    // The line's place relative to the text rectangle and its measured size; empty for an index
    // outside the lines.
    RectT<float> GetLine(int index);
    WString GetLineText(int index);
    // Of all lines together with the point (0, 0).
    PointT<int> GetTextSize();

    // Sizes for the layout pass; they leave the layout as it is.
    int MeasureWidth() const;
    int MeasureHeight(int width) const;

    const WString& GetText() const { return mText; }
    const RCPtr<LFont>& GetFont() const { return mFont; }
    bool GetWrap() const { return mWrap; }
    float GetHorizontalAlignment() const { return mHorizontalAlignment; }
    float GetVerticalAlignment() const { return mVerticalAlignment; }
    int GetLayoutWidth() const { return mLayoutWidth; }
    int GetLayoutHeight() const { return mLayoutHeight; }

private:
    LFontText(const WString& text, const RCPtr<LFont>& font) : mText(text), mFont(font) {}

    void DropLayout();
    void LayoutLines(LMeasurementRenderer* renderer);
    WStringArray WrapLines(LMeasurementRenderer* renderer, const WString& text, int width) const;
    int FitLength(LMeasurementRenderer* renderer, const WString& paragraph, int start, int width) const;
    RectT<float> Measure(LMeasurementRenderer* renderer, const WString& text) const;
    int LineHeight() const;

    WString mText;
    RCPtr<LFont> mFont;
    float mHorizontalAlignment = 0.0f;
    float mVerticalAlignment = 0.0f;
    bool mWrap = false;
    int mLayoutWidth = 0;
    int mLayoutHeight = 0;
    // Empty: not broken into lines yet.
    WStringArray mLines;
    // Empty: lines not placed yet.
    std::vector<RectT<float>> mLineRects;
};

}
