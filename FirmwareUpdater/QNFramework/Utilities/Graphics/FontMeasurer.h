#pragma once
// IFontMeasurer: what measures a font's lines for LFont. The renderer layer's measurement
// renderer is one, and that layer installs where fonts find it.
#include <functional>

#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class LFont;

class IFontMeasurer : public virtual LRefCountedObject {
public:
    // Line height in pixels; ascent negative (up from the baseline), descent positive.
    virtual QNRESULT GetFontMetrics(const RCPtr<LFont>& font, int& lineHeight, int& ascent, int& descent) = 0;
};

// The measurer fonts ask now; null (fonts stay unmeasured) until a source is installed.
RCPtr<IFontMeasurer> GetFontMeasurer();
void SetFontMeasurerSource(std::function<RCPtr<IFontMeasurer>()> source);

}
