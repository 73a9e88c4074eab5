#pragma once
// Class names as the framework's texts print them: "QN::RCPtrArray<class QN::LControl,1,0>".
#include <string>
#include <typeinfo>

namespace QN {

// The namespace-qualified name of a type, template arguments that are classes prefixed
// with "class ", no blank after commas, and "> >" between closing brackets.
std::string ClassNameOf(const std::type_info& type);

template <class T>
std::string ClassNameOf()
{
    return ClassNameOf(typeid(T));
}

}
