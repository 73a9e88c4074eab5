#include "QNFramework/Renderer/MeasurementRenderer.h"

#include <utility>

namespace QN {

namespace {

struct Sources {
    std::function<RCPtr<LMeasurementRenderer>()> source;
    RCPtr<LMeasurementRenderer> fallback;
};

// Never destroyed: fonts may measure while other statics go away.
Sources& GetSources()
{
    static Sources* sources = new Sources;
    return *sources;
}

}

RCPtr<LMeasurementRenderer> GetMeasurementRenderer()
{
    Sources& s = GetSources();
    if (s.source)
        return s.source();
    return s.fallback;
}

void SetMeasurementRendererSource(std::function<RCPtr<LMeasurementRenderer>()> source)
{
    GetSources().source = std::move(source);
}

void SetDefaultMeasurementRenderer(const RCPtr<LMeasurementRenderer>& renderer)
{
    GetSources().fallback = renderer;
}

}
