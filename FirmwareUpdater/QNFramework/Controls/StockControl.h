#pragma once
// The rule of every stock control that hears notifications: it derives as
// `class LButton : public LStockControl<LButton, LControl>`, registers its handlers in its own
// level's table and writes no Receive or Unsubscribe of its own; a handler answers kPassOn to pass
// the notification on to the base class's level, kHandled to stop it there. A control that
// registers no handler and works through LControl's event operations alone (the knob, label,
// progress bar, tool tip, main menu, file dropper, list box item and the splitters) derives from
// LControl directly: a level without a table would only pass everything on. Every stock control
// is made by CreateStockControl.
// The skeleton that holds to it: the create function, the level of the receive chain
// (LStockControl), direct notifications, and reading the create-parameters.
#include <optional>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/Notification/Notification.h"
#include "QNFramework/Notification/NotificationHandler.h"

namespace QN {

// The create function of stock control class T: constructed under `parent` with the
// description's name, the four creation steps in order, then marked created. A step that throws
// leaves nothing behind: the constructor already attached the control to its parent, so the
// half-made control is closed (which detaches it) before the exception goes on to the caller.
template <class T>
RCPtr<LControl>& CreateStockControl(RCPtr<LControl>& out, const RCPtr<LControl>& parent,
                                    const RCPtr<LControlDescriptor>& descriptor)
{
    out = nullptr;
    if (!descriptor)
        return out;
    RCPtr<T> control(new T(parent, descriptor->GetName()));
    try {
        control->ApplyControlDescriptor(descriptor);
        control->CreateChildControls(descriptor);
        control->Initialize();
        control->PostInitialize();
    } catch (...) {
        try {
            control->Close();
        } catch (...) {
            // The first failure is the one the caller needs to hear about.
        }
        throw;
    }
    control->SetCreated();
    out = control;
    return out;
}

// One level of a stock control's receive chain: kPassOn lets the notification go on to the base
// class's level. Nothing runs before the control is created. The table is held across the call:
// a handler may re-initialise the control and so replace it.
template <class T>
QNRESULT ReceiveAtLevel(const LControl& owner, const RCPtr<LNotificationHandler<T>>& table,
                        const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification)
{
    if (!owner.IsCreated() || !table)
        return kPassOn;
    const RCPtr<LNotificationHandler<T>> held = table;
    return held->HandleNotification(source, notification);
}

// One level of a stock control's Unsubscribe: drops that level's entry; the base class's
// Unsubscribe goes on and LControl's ends with the subscription itself.
template <class T>
void UnsubscribeAtLevel(const RCPtr<LNotificationHandler<T>>& table, const RCPtr<LNotificationDistributor>& source,
                        NID nid)
{
    if (table)
        table->RemoveHandler(source, nid);
}

// One class's level of a stock control: the table of the handlers this class registers,
// consulted on Receive before the base class's level and cleared of a pair on Unsubscribe before
// the base's. A control derives as `class LButton : public LStockControl<LButton, LControl>` and
// only registers its handlers; each level keeps a table of its own, so a derived class's entry
// for a pair never replaces its base class's.
template <class Self, class Base>
class LStockControl : public Base {
public:
    using Base::Base;

    QNRESULT Receive(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification) override
    {
        // A handler may release the control.
        RCPtr<LControl> self(this);
        if (const QNRESULT answer = ReceiveAtLevel(*this, mHandlers, source, notification))
            return answer;
        return Base::Receive(source, notification);
    }

    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& source, NID nid) override
    {
        UnsubscribeAtLevel(mHandlers, source, nid);
        return Base::Unsubscribe(source, nid);
    }

protected:
    // Null until the class first opens it. Code that may run before the class's Initialize asks
    // here, so that nothing is registered for a control that has not set itself up.
    const RCPtr<LNotificationHandler<Self>>& LevelHandlers() const { return mHandlers; }

    // The table, made on first use; entries made before (rows cloned while the skin is applied)
    // are kept.
    LNotificationHandler<Self>& OpenLevelHandlers()
    {
        if (!mHandlers)
            mHandlers = LNotificationHandler<Self>::Create(static_cast<Self*>(this));
        return *mHandlers;
    }

private:
    RCPtr<LNotificationHandler<Self>> mHandlers;
};

// Whether a CAutoNotificationDisabler for the pair would open. Its constructor throws for a
// missing entry, so a control that may find its sub-control unsubscribed asks first.
template <class T>
bool CanDisableNotification(const RCPtr<LNotificationHandler<T>>& table, const RCPtr<LNotificationDistributor>& source,
                            const wchar_t* name)
{
    return table && source && QN_SUCCEEDED(table->GetHandler(source, name, nullptr, nullptr));
}

// A notification meant for one receiver only, handed to its Receive with no source; only
// entries registered with AddDirectHandler match it. The receiver's answer, or E_FAIL when no
// notification could be made.
QNRESULT SendNotificationToReceiver(const RCPtr<LNotificationReceiver>& receiver, const wchar_t* nid,
                                    const RCPtr<LRefCountedObject>& data = nullptr);

// The text of a create-parameter of the control's description; false when it has none.
bool GetCreateParam(const LControl& control, const wchar_t* id, WString& out);

// How a class compares its flag parameters with "true": some trim the text first, all fold it
// to lower case.
enum class FlagText { LowerCased, TrimmedAndLowerCased };

// A flag parameter: nullopt when absent, else whether its text reads "true".
std::optional<bool> ReadCreateParamFlag(const LControl& control, const wchar_t* id, FlagText form);

// The tool tip of a control that shows text: its own text while its look cuts it off, else the
// skin's "TOOLTIP" text.
void GetToolTipOrOwnText(const LControl& control, WString& out);

}
