#pragma once
// LSkinDescriptor: a skin as a control sees it: its name, the look list its looks come from and
// the font it asks for (each value optional).
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/System/VisualDescriptors.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LSkinDescriptor : public virtual LRefCountedObject {
public:
    static RCPtr<LSkinDescriptor> Create(const WString& name);

    WString name;
    RCPtr<LLookList> lookList;
    bool fontInheritsFromParent = false;
    bool fontSizeIsRelative = false;
    WString fontName;     // empty: not set
    float fontSize = 0;   // 0: not set
    int fontStyle = -1;   // -1: not set
};

}
