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

// Fonts ask for their measurer below this layer; they get the renderer that answers here.
// Installed once, when a renderer is first offered: later changes are seen through the source.
void InstallFontMeasurer()
{
    static const bool installed = [] {
        SetFontMeasurerSource([] { return RCPtr<IFontMeasurer>(GetMeasurementRenderer()); });
        return true;
    }();
    (void)installed;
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
    InstallFontMeasurer();
}

void SetDefaultMeasurementRenderer(const RCPtr<LMeasurementRenderer>& renderer)
{
    GetSources().fallback = renderer;
    InstallFontMeasurer();
}

}
