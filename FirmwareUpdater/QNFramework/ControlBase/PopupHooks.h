#pragma once
// What a control needs of the tool tip and popup menu controls that the skin supplies. The stock
// controls implement these, so this layer shows them without depending on the stock controls.
#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

class LMenuDescriptor;

// A tool tip control: created as the "toolTip" child of the control it describes, given its text
// with ChangeText. Hiding takes it out of the tree again.
class IToolTip {
public:
    virtual ~IToolTip() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

// A popup menu control: created hidden as the "contextMenu" child, given its menu, then opened.
// Closing takes it out of the tree again.
class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    virtual void SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menu) = 0;
    virtual void Popup() = 0;
};

}
