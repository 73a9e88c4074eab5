// The text form of a counted object is made here, with the strings: ObjectBase stands below
// them and only names the string type.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

StringT<wchar_t, char> LRefCountedObject::ToString() const
{
    return FromUtf8("class " + ClassNameOf(typeid(*this)), Utf8Errors::Stop);
}

}
