#pragma once
// LControlDescriptor: one control of a skin: its class (the key of its create function), name,
// children in layout order, skin, layout and create-parameters.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/System/LayoutDescriptor.h"
#include "QNFramework/System/SkinDescriptor.h"
#include "QNFramework/System/StringTable.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LControl;
class LControlDescriptor;

// Makes a control of one class under `parent` from its description, fully initialised, into
// `out`, and returns `out`.
using LControlCreateFunction = RCPtr<LControl>& (*)(RCPtr<LControl>& out, const RCPtr<LControl>& parent,
                                                    const RCPtr<LControlDescriptor>& descriptor);

class LControlDescriptor : public virtual LRefCountedObject {
public:
    using Children = RCPtrArray<LControlDescriptor, 1, 0>;

    // `parent` is not held: a description lives inside its parent's children.
    static RCPtr<LControlDescriptor> Create(const WString& className, const WString& name,
                                            LControlDescriptor* parent);
    // Shares the children, skin, layout and create-parameters; an empty name keeps this one's.
    RCPtr<LControlDescriptor> Clone(const WString& newName) const;

    const WString& GetClassName() const { return mClassName; }
    const WString& GetName() const { return mName; }
    void SetName(const WString& name) { mName = name; }
    LControlDescriptor* GetParent() const { return mParent; }
    Children& GetChildren() { return mChildren; }
    const Children& GetChildren() const { return mChildren; }

    const RCPtr<LSkinDescriptor>& GetSkin() const { return mSkin; }
    QNRESULT SetSkin(const RCPtr<LSkinDescriptor>& skin);
    const RCPtr<LLayoutDescriptor>& GetLayout() const { return mLayout; }
    QNRESULT SetLayout(const RCPtr<LLayoutDescriptor>& layout);
    const RCPtr<LStringTable>& GetCreateParams() const { return mCreateParams; }
    QNRESULT SetCreateParams(const RCPtr<LStringTable>& params);

    // Cached by the factory at the first creation.
    LControlCreateFunction GetCreateFunction() const { return mCreateFunction; }
    void SetCreateFunction(LControlCreateFunction function) { mCreateFunction = function; }

    // Children by ascending LayoutOrder; equal orders keep the order they were added in.
    void SortChildren();

private:
    LControlDescriptor(const WString& className, const WString& name, LControlDescriptor* parent)
        : mClassName(className), mName(name), mParent(parent)
    {
    }

    WString mClassName;
    WString mName;
    LControlDescriptor* mParent = nullptr;
    Children mChildren;
    RCPtr<LSkinDescriptor> mSkin;
    RCPtr<LLayoutDescriptor> mLayout;
    RCPtr<LStringTable> mCreateParams;
    LControlCreateFunction mCreateFunction = nullptr;
};

}
