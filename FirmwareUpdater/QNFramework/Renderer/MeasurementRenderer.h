#pragma once
// LMeasurementRenderer: text measurement without drawing, for fonts and text layout; and how
// the framework reaches the application's measurement renderer.
#include <functional>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Graphics/FontMeasurer.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LFont;

// Fonts measure their lines through it (IFontMeasurer): installing a source here installs it for them.
class LMeasurementRenderer : public IFontMeasurer {
public:
    // x, y: offset of the text box from the drawing point (y is the negative ascent); its size.
    virtual RectT<float>& MeasureText(RectT<float>& out, const WString& text, const RCPtr<LFont>& font) = 0;
};

// The application answers with its first window's renderer; until it installs a source, the
// process default serves (null unless someone set one).
RCPtr<LMeasurementRenderer> GetMeasurementRenderer();
void SetMeasurementRendererSource(std::function<RCPtr<LMeasurementRenderer>()> source);
void SetDefaultMeasurementRenderer(const RCPtr<LMeasurementRenderer>& renderer);

}
