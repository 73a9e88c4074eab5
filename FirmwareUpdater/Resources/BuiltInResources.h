#pragma once
// The skins, string tables and images built into the program from Resources/ at build time.
// The program calls RegisterBuiltInResources() once before it loads its skins and texts.

namespace Platform::Resources {

// Registers every built-in resource with the registry; a second call registers them afresh
// (replacing anything registered under the same names since).
void RegisterBuiltInResources();

}
