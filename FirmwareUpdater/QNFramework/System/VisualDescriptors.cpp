/*
 * Each Create function allocates a reference-counted descriptor, copies its arguments into the
 * public fields and returns it through an RCPtr. A look starts with only its name. It gains a
 * client part and text settings later through its setters, each of which replaces what was set
 * before.
 */
#include "QNFramework/System/VisualDescriptors.h"

namespace QN {

RCPtr<LColorizer> LColorizer::Create(const WString& name, ColorType colorType, const ColorT<float>& color,
                                     const ColorT<float>& endColor, float startX, float startY, float endX, float endY)
{
    RCPtr<LColorizer> colorizer(new LColorizer);
    colorizer->name = name;
    colorizer->colorType = colorType;
    colorizer->color = color;
    colorizer->endColor = endColor;
    colorizer->startX = startX;
    colorizer->startY = startY;
    colorizer->endX = endX;
    colorizer->endY = endY;
    return colorizer;
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::CreateFromImage(const WString& name, const ImageReference& image,
                                                                    ResizeType resizeType,
                                                                    const RCPtr<LColorizer>& colorizer,
                                                                    float colorizerAlpha, const ImageReference& mask)
{
    // The size is the sub-image rectangle's width and height cast to int, so a 48 by 16 rectangle
    // gives a 48 by 16 part. The image is set only after CreateWithSize, which leaves it
    // default-constructed.
    RCPtr<LVisualPartDescriptor> part =
        CreateWithSize(name, colorizer, int(image.value.width), int(image.value.height), resizeType, colorizerAlpha, mask);
    part->image = image;
    return part;
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::CreateWithSize(const WString& name,
                                                                   const RCPtr<LColorizer>& colorizer, int width,
                                                                   int height, ResizeType resizeType,
                                                                   float colorizerAlpha, const ImageReference& mask)
{
    RCPtr<LVisualPartDescriptor> part(new LVisualPartDescriptor);
    part->name = name;
    part->width = width;
    part->height = height;
    part->resizeType = resizeType;
    part->colorizer = colorizer;
    part->colorizerAlpha = colorizerAlpha;
    part->mask = mask;
    return part;
}

RCPtr<LDockedPart> LDockedPart::Create(const RCPtr<LVisualPartDescriptor>& part, int edgeMask, int left, int top,
                                       int right, int bottom, bool hasWidth, int width, bool hasHeight, int height)
{
    // edgeMask combines LDockedPart::Edge bits, for example kLeft | kTop gives 3. Width and height
    // are stored whatever hasWidth and hasHeight say.
    RCPtr<LDockedPart> docked(new LDockedPart);
    docked->part = part;
    docked->edgeMask = edgeMask;
    docked->left = left;
    docked->top = top;
    docked->right = right;
    docked->bottom = bottom;
    docked->hasWidth = hasWidth;
    docked->width = width;
    docked->hasHeight = hasHeight;
    docked->height = height;
    return docked;
}

RCPtr<LLookDescriptor> LLookDescriptor::Create(const WString& name)
{
    // The client part, the non-client parts and the text start empty, and hasText starts false.
    RCPtr<LLookDescriptor> look(new LLookDescriptor);
    look->name = name;
    return look;
}

QNRESULT LLookDescriptor::SetClientPart(const RCPtr<LDockedPart>& part)
{
    // Replaces any earlier client part, a null one included, and always returns S_OK.
    clientPart = part;
    return S_OK;
}

QNRESULT LLookDescriptor::SetTextProperties(const LookTextProperties& properties,
                                            const RCPtr<LVisualPartDescriptor>& foreground)
{
    // Sets hasText whatever the foreground part is, null included, and always returns S_OK.
    text = properties;
    textForegroundPart = foreground;
    hasText = true;
    return S_OK;
}

}
