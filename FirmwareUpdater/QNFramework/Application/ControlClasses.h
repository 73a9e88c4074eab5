#pragma once
// The one table that binds the skins' class names to the stock controls, in the order they are
// registered. A name is registered before its control exists: the factory then makes a null
// child for it (the rest of the window still builds), where an unknown name is an error.
#include <span>

#include "QNFramework/System/ControlDescriptor.h"

namespace QN {

struct ControlClassRow {
    int line;              // carried by the failure of this row's registration
    const wchar_t* className;
    LControlCreateFunction create;  // null until the control is built
};

std::span<const ControlClassRow> GetFrameworkControlClasses();

}
