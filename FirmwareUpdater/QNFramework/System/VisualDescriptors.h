#pragma once
// What a skin says about drawing: colorizers (fills), visual parts (images or fills of a size),
// parts docked in a look, looks, and the indexed look lists that controls take their looks from.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/ColorT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Geometry/ResizeType.h"
#include "QNFramework/Utilities/Storage/LRCPtrArray.h"
#include "QNFramework/Utilities/Storage/Pair.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// How a colorizer fills: one colour, or a gradient from `color` to `endColor`.
enum class ColorType : int { Solid = 0, LinearGradient = 1, RadialGradient = 2 };

class LColorizer : public virtual LRefCountedObject {
public:
    static RCPtr<LColorizer> Create(const WString& name, ColorType colorType, const ColorT<float>& color,
                                    const ColorT<float>& endColor, float startX, float startY, float endX,
                                    float endY);

    WString name;
    ColorType colorType = ColorType::Solid;
    ColorT<float> color;
    ColorT<float> endColor;
    float startX = 0;
    float startY = 0;
    float endX = 0;
    float endY = 0;
};

// A file path (empty: none) and the sub-image inside that file.
using ImageReference = Pair<WString, RectT<long>>;

class LVisualPartDescriptor : public virtual LRefCountedObject {
public:
    // The size is the image reference's.
    static RCPtr<LVisualPartDescriptor> CreateFromImage(const WString& name, const ImageReference& image,
                                                        ResizeType resizeType, const RCPtr<LColorizer>& colorizer,
                                                        float colorizerAlpha, const ImageReference& mask);
    static RCPtr<LVisualPartDescriptor> CreateWithSize(const WString& name, const RCPtr<LColorizer>& colorizer,
                                                       int width, int height, ResizeType resizeType,
                                                       float colorizerAlpha, const ImageReference& mask);

    WString name;
    ImageReference image;
    int width = 0;
    int height = 0;
    ResizeType resizeType = ResizeType::Stretch;
    RCPtr<LColorizer> colorizer;
    float colorizerAlpha = 1.0f;
    ImageReference mask;
};

// A part placed in a look by offsets from the look's edges and an optional fixed size.
class LDockedPart : public virtual LRefCountedObject {
public:
    enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

    static RCPtr<LDockedPart> Create(const RCPtr<LVisualPartDescriptor>& part, int edgeMask, int left, int top,
                                     int right, int bottom, bool hasWidth, int width, bool hasHeight, int height);

    RCPtr<LVisualPartDescriptor> part;
    int edgeMask = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool hasWidth = false;
    int width = 0;
    bool hasHeight = false;
    int height = 0;
};

// Where a look's text goes: each edge relative to the look plus a pixel offset.
struct LookTextProperties {
    float leftRel = 0;
    int leftAbs = 0;
    float rightRel = 0;
    int rightAbs = 0;
    float hAlign = 0;
    float topRel = 0;
    int topAbs = 0;
    float bottomRel = 0;
    int bottomAbs = 0;
    float vAlign = 0;
};

class LLookDescriptor : public virtual LRefCountedObject {
public:
    static RCPtr<LLookDescriptor> Create(const WString& name);

    QNRESULT SetClientPart(const RCPtr<LDockedPart>& part);
    // Marks the look as having text.
    QNRESULT SetTextProperties(const LookTextProperties& properties, const RCPtr<LVisualPartDescriptor>& foreground);

    WString name;
    RCPtr<LDockedPart> clientPart;
    RCPtrArray<LDockedPart, 1, 0> nonClientParts;
    bool hasText = false;
    LookTextProperties text;
    RCPtr<LVisualPartDescriptor> textForegroundPart;
};

// A control's looks by index; entries a skin leaves out are null.
using LLookList = LRCPtrArray<LLookDescriptor, 1, 0>;

}
