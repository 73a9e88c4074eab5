#pragma once
// Making controls from skin descriptions: the create function every control class registers,
// and the factory's three creation operations. They live with the controls, not in the factory,
// because they need whole controls and the factory sits below them.
#include "QNFramework/ControlBase/Control.h"

namespace QN {

class LControlFactory;
class LRootWindow;

// The create function of class T: constructs it under `parent` with the description's name,
// runs the four creation steps in order and marks it created.
template <class T>
RCPtr<LControl>& CreateControlOfClass(RCPtr<LControl>& out, const RCPtr<LControl>& parent,
                                      const RCPtr<LControlDescriptor>& descriptor)
{
    RCPtr<T> control(new T(parent, descriptor->GetName()));
    control->ApplyControlDescriptor(descriptor);
    control->CreateChildControls(descriptor);
    control->Initialize();
    control->PostInitialize();
    control->SetCreated();
    out = control;
    return out;
}

// Through the description's cached create function, looked up (and cached) on first use; an
// unregistered class is the factory's runtime error. A null description or layout, or a
// null factory, gives a null control.
RCPtr<LControl>& CreateControl(const RCPtr<LControlFactory>& factory, RCPtr<LControl>& out,
                               const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor);
// The application's factory.
RCPtr<LControl>& CreateControl(RCPtr<LControl>& out, const RCPtr<LControl>& parent,
                               const RCPtr<LControlDescriptor>& descriptor);
// A top control of the current skin, shown and bound to the window; null when the skin has no
// description of that name. Marks the shared description visible.
RCPtr<LControl>& CreateControlFromSkin(const RCPtr<LControlFactory>& factory, RCPtr<LControl>& out,
                                       const WString& name, const RCPtr<LRootWindow>& rootWindow);
// The current skin's description of the control's name, applied to the live control. E_FAIL
// without control or description.
QNRESULT ReapplySkin(const RCPtr<LControlFactory>& factory, const RCPtr<LControl>& control);

// A create-parameter flag: "true" once trimmed and lower-cased.
bool IsCreateParamTrue(const WString& text);

}
