#pragma once
// RCPtrMap<K,V,Bits>: values attached to counted key objects, found by the key object's
// address in a HashedList (the font-file table keys fonts this way).
#include <cstdint>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Renderer/HashedList.h"

namespace QN {

// One entry; it keeps its key object alive while it is stored.
template <class K, class V>
class LRCPtrPair : public virtual LRefCountedObject {
public:
    LRCPtrPair(const ConstRCPtr<K>& k, const RCPtr<V>& v) : key(k), value(v) {}
    ConstRCPtr<K> key;
    RCPtr<V> value;
};

template <class K, class V, int Bits>
class RCPtrMap final : public IHashedList<RCPtr<LRCPtrPair<K, V>>, std::uintptr_t> {
public:
    using PairPtr = RCPtr<LRCPtrPair<K, V>>;

    int GetCount() const override { return mList.GetCount(); }
    void RemoveAll() override { mList.RemoveAll(); }
    // A pair without a key object is refused.
    bool Set(const PairPtr& pair) override { return pair && pair->key ? mList.Set(pair) : false; }
    const PairPtr* Find(const std::uintptr_t& key, const PairPtr& fallback) const override
    {
        return mList.Find(key, fallback);
    }
    bool Remove(const std::uintptr_t& key) override { return mList.Remove(key); }

    // A shared null pair when the key object has none.
    const PairPtr& FindPair(const ConstRCPtr<K>& key) const { return *mList.Find(AddressOf(key), NullPair()); }
    bool Remove(const ConstRCPtr<K>& key) { return mList.Remove(AddressOf(key)); }
    // A shared null pointer when the key object has none.
    const RCPtr<V>& GetValue(const ConstRCPtr<K>& key) const
    {
        static const RCPtr<V> none;
        const PairPtr& pair = FindPair(key);
        return pair ? pair->value : none;
    }
    // A key object that has a pair already gets the new value.
    void Set(const ConstRCPtr<K>& key, const RCPtr<V>& value)
    {
        if (key)
            mList.Set(PairPtr(new LRCPtrPair<K, V>(key, value)));
    }

private:
    static std::uintptr_t AddressOf(const ConstRCPtr<K>& key) { return reinterpret_cast<std::uintptr_t>(key.Get()); }
    static std::uintptr_t GetKey(const PairPtr& pair) { return AddressOf(pair->key); }
    static int GetHandleBits(const std::uintptr_t& key) { return GetBits<Bits, 4>(key); }
    static const PairPtr& NullPair()
    {
        static const PairPtr none;
        return none;
    }

    HashedList<PairPtr, std::uintptr_t, &RCPtrMap::GetKey, Bits, &RCPtrMap::GetHandleBits> mList;
};

}
