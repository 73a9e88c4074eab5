#pragma once
// ModuleInstance: the program's module, the key of its embedded resources; opaque to the
// framework, which only passes it on.

namespace QN {

using ModuleInstance = const void*;

}
