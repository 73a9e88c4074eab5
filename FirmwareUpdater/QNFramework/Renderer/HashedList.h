#pragma once
// HashedList: values indexed by key in 2^Bits buckets (256 in every use), searched from the
// most recently added; the index behind the renderers' purgeable caches.
#include <cstdint>
#include <utility>
#include <vector>

#include "QNFramework/Utilities/Storage/Pair.h"

namespace QN {

template <class V, class K>
class IHashedList {
public:
    virtual int GetCount() const = 0;
    virtual void RemoveAll() = 0;
    // true when a new entry was added, false when the key's value was replaced.
    virtual bool Set(const V& value) = 0;
    // The stored value, else `fallback`.
    virtual const V* Find(const K& key, const V& fallback) const = 0;
    virtual bool Remove(const K& key) = 0;
    virtual ~IHashedList() = default;
};

// Bucket of an integer key: `Bits` bits starting at bit `Shift`. Keys are pointer-sized, so
// distinct addresses and handles never collide as truncated 32-bit keys would.
template <int Bits, int Shift, class T>
int GetBits(const T& key)
{
    return int((std::uintptr_t(key) >> Shift) & ((std::uintptr_t(1) << Bits) - 1));
}

template <class V, class K, K (*GetKey)(const V&), int Bits, int (*GetHashBits)(const K&)>
class HashedList final : public IHashedList<V, K> {
public:
    static constexpr int kBuckets = 1 << Bits;

    int GetCount() const override { return mCount; }

    void RemoveAll() override
    {
        for (auto& bucket : mBuckets)
            bucket.clear();
        mCount = 0;
    }

    bool Set(const V& value) override
    {
        const K key = GetKey(value);
        auto& bucket = mBuckets[GetHashBits(key)];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            if (it->key == key) {
                it->value = value;
                return false;
            }
        }
        bucket.push_back({key, value});
        ++mCount;
        return true;
    }

    const V* Find(const K& key, const V& fallback) const override
    {
        const auto& bucket = mBuckets[GetHashBits(key)];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            if (it->key == key)
                return &it->value;
        }
        return &fallback;
    }

    bool Remove(const K& key) override
    {
        auto& bucket = mBuckets[GetHashBits(key)];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            if (it->key == key) {
                bucket.erase(std::next(it).base());
                --mCount;
                return true;
            }
        }
        return false;
    }

private:
    int mCount = 0;
    std::vector<Pair<K, V>> mBuckets[kBuckets];
};

}
