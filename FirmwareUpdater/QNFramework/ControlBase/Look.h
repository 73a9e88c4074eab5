#pragma once
// LLook: a control's appearance in one state, laid out for a size: a client part in an inner
// rectangle, non-client parts docked to the edges and a label; drawn region by region.
#include <cstdint>
#include <vector>

#include "QNFramework/ControlBase/FontText.h"
#include "QNFramework/ControlBase/VisualPart.h"
#include "QNFramework/Renderer/Region.h"

namespace QN {

class LRenderer;

class LLook : public virtual LRefCountedObject {
public:
    // wrap: the label's wrap flag (the control's text overflows by wrapping). Null without a
    // descriptor.
    static RCPtr<LLook> Create(const RCPtr<LLookDescriptor>& descriptor, bool wrap);

    // Negative sizes count as 0; the same size again changes nothing.
    void SetSize(int width, int height);
    // Forwarded to the label: S_OK when its layout changed, S_FALSE when not or without a label.
    QNRESULT SetFont(const RCPtr<LFont>& font);
    QNRESULT SetText(const WString& text);

    // The dirty region is in the coordinates of the renderer's target; the renderer's origin is
    // the look's top left corner. S_OK, or S_FALSE when a part reported something.
    virtual QNRESULT DrawNonClientParts(LRenderer& renderer, const LRegion& dirty);
    virtual QNRESULT DrawClientPart(LRenderer& renderer, const LRegion& dirty);
    // S_FALSE without a label. The offset moves the lines (a label that scrolls with its content).
    virtual QNRESULT DrawLabelText(LRenderer& renderer, const LRegion& dirty, double textOffsetX,
                                   double textOffsetY);

    // What the look shows at a point of its own: the non-client parts in order, then the image
    // part and the client part; kTransparentColor where nothing shows.
    std::uint32_t GetColorAtPoint(int x, int y) const;

    // An extra picture in the client rectangle (null removes it), drawn over the client part or
    // in its place.
    void SetImagePart(const RCPtr<LVisualPart>& part, bool replacesClient);
    const RCPtr<LVisualPart>& GetImagePart() const { return mImagePart; }
    bool ImageReplacesClient() const { return mImageReplacesClient; }
    // The part whose colour the label takes.
    void SetTextForegroundPart(const RCPtr<LVisualPart>& part) { mTextForegroundPart = part; }
    const RCPtr<LVisualPart>& GetTextForegroundPart() const { return mTextForegroundPart; }

    // Where not empty, drawing keeps inside it (look coordinates).
    LRegion& GetRegion() { return mRegion; }
    const LRegion& GetRegion() const { return mRegion; }

    const RCPtr<LLookDescriptor>& GetDescriptor() const { return mDescriptor; }
    // Null when the look has no text.
    const RCPtr<LFontText>& GetLabelText() const { return mLabelText; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    const RectT<int>& GetClientRect() const { return mClientRect; }
    const RCPtr<LVisualPart>& GetClientPart() const { return mClientPart; }
    int GetNonClientPartCount() const { return int(mNonClientParts.size()); }
    // Null and an empty rectangle outside the parts.
    RCPtr<LVisualPart> GetNonClientPart(int index) const;
    RectT<int> GetNonClientRect(int index) const;
    const PointT<int>& GetTextOrigin() const { return mTextOrigin; }

private:
    explicit LLook(const RCPtr<LLookDescriptor>& descriptor, bool wrap);

    void Layout(int width, int height);
    // The rectangles to draw, in look coordinates: the dirty region's, limited to the look's own
    // region when it has one. None outside a render pass. Filled into the look's own scratch list,
    // which the next call overwrites: a paint then allocates nothing once the list has grown.
    const std::vector<RectT<double>>& DirtyRects(LRenderer& renderer, const LRegion& dirty) const;

    RCPtr<LLookDescriptor> mDescriptor;
    RCPtr<LVisualPart> mTextForegroundPart;
    int mWidth = 0;
    int mHeight = 0;
    RectT<int> mClientRect;
    std::vector<RectT<int>> mNonClientRects;
    std::vector<RCPtr<LVisualPart>> mNonClientParts;
    RCPtr<LVisualPart> mClientPart;
    RCPtr<LVisualPart> mImagePart;
    bool mImageReplacesClient = false;
    RCPtr<LFontText> mLabelText;
    PointT<int> mTextOrigin;
    LRegion mRegion;
    mutable std::vector<RectT<double>> mDirtyScratch;
};

}
