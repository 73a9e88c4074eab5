#pragma once
// Pair<K,V>: a key and a value copied by value; LPair<K,V,KeyToString>: the counted form,
// whose text is its key's (the entries of the hashed lists).
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

template <class K, class V>
struct Pair {
    K key{};
    V value{};
};

// KeyToString: a function (or constant function object) from const K& to the key's text.
template <class K, class V, auto KeyToString>
class LPair : public virtual LRefCountedObject {
public:
    static RCPtr<LPair> Create(const K& key, const V& value) { return RCPtr<LPair>(new LPair(key, value)); }

    StringT<wchar_t, char> ToString() const override { return KeyToString(key); }

    K key;
    V value;

private:
    LPair(const K& k, const V& v) : key(k), value(v) {}
};

}
