#pragma once
// The resources built into the program (skins, string tables, images), found by type and name.
// A generated table registers them at start-up; tests register their own fixtures.
#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::Resources {

struct ResourceView {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The key a name is stored under: upper-cased (ASCII), "." and " " turned into "_".
std::string ResourceKey(std::string_view name);

// Copies the bytes; a second registration of the same (type, key) replaces the first.
void Register(std::string_view type, std::string_view name, const void* data, std::size_t size);
void Unregister(std::string_view type, std::string_view name);

// Whether (type, ResourceKey(name)) is registered; the view stays valid until that
// resource is replaced or unregistered.
bool Find(std::string_view type, std::string_view name, ResourceView& out);

}
