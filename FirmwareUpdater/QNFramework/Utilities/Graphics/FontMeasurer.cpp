/*
 * Holds the one installed function that supplies font measurers; GetFontMeasurer calls it on every
 * request and gives null while none is installed.
 */
#include "QNFramework/Utilities/Graphics/FontMeasurer.h"

#include <utility>

namespace QN {

namespace {

// Never destroyed: fonts may measure while other statics go away.
std::function<RCPtr<IFontMeasurer>()>& Source()
{
    static auto* source = new std::function<RCPtr<IFontMeasurer>()>;
    return *source;
}

}

RCPtr<IFontMeasurer> GetFontMeasurer()
{
    const std::function<RCPtr<IFontMeasurer>()>& source = Source();
    // An empty function gives null here instead of being called.
    return source ? source() : nullptr;
}

void SetFontMeasurerSource(std::function<RCPtr<IFontMeasurer>()> source)
{
    Source() = std::move(source);
}

}
