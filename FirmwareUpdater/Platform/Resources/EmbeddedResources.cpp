/*
 * Keeps resources in one process-wide map from (type, normalised name) to a private copy of their
 * bytes, behind a mutex, so registration and lookup may come from any thread. Register and
 * Unregister change entries; Find hands out a pointer into the stored copy.
 */
#include "Platform/Resources/EmbeddedResources.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform::Resources {

namespace {

using Key = std::pair<std::string, std::string>;

struct Registry {
    std::mutex lock;
    std::map<Key, std::vector<unsigned char>> items;
};

Registry& TheRegistry()
{
    // Built on first use, so a registration made from another static initialiser still finds it
    // ready.
    static Registry registry;
    return registry;
}

}

std::string ResourceKey(std::string_view name)
{
    // "skin.ini" and "Skin INI" both become "SKIN_INI"; bytes outside ASCII letters, dots and
    // spaces pass unchanged.
    std::string key(name);
    for (char& c : key) {
        if (c == '.' || c == ' ')
            c = '_';
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return key;
}

void Register(std::string_view type, std::string_view name, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A null data pointer registers an empty resource, whatever size says.
    std::vector<unsigned char> copy(bytes, bytes + (bytes ? size : 0));
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.items[Key(type, ResourceKey(name))] = std::move(copy);
}

void Unregister(std::string_view type, std::string_view name)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.items.erase(Key(type, ResourceKey(name)));
}

bool Find(std::string_view type, std::string_view name, ResourceView& out)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.items.find(Key(type, ResourceKey(name)));
    if (found == registry.items.end())
        return false;
    // The view points into the stored vector after the lock is released.
    out.data = found->second.data();
    out.size = found->second.size();
    return true;
}

}
