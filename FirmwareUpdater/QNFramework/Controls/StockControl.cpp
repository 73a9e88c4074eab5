/*
 * Helpers the stock controls share: sending one notification straight to a single receiver,
 * reading create-parameters from the control's descriptor (as text or as a "true" flag), and
 * choosing a tool tip between the control's own cut-off text and the skin's text.
 */
#include "QNFramework/Controls/StockControl.h"

#include "QNFramework/System/StringTable.h"

namespace QN {

QNRESULT SendNotificationToReceiver(const RCPtr<LNotificationReceiver>& receiver, const wchar_t* nid,
                                    const RCPtr<LRefCountedObject>& data)
{
    // A null receiver is refused before any notification is made.
    if (!receiver)
        return E_INVALIDARG;
    // The receiver may let go of itself while it handles the notification.
    const RCPtr<LNotificationReceiver> held = receiver;
    const RCPtr<LNotification> notification = LNotification::Create(nid, data);
    if (!notification)
        return E_FAIL;
    return held->Receive(nullptr, notification);
}

bool GetCreateParam(const LControl& control, const wchar_t* id, WString& out)
{
    const RCPtr<LControlDescriptor>& descriptor = control.GetDescriptor();
    // A control without a descriptor, or a descriptor without a create-parameter table, reads as
    // having no parameter.
    const RCPtr<LStringTable> params = descriptor ? descriptor->GetCreateParams() : RCPtr<LStringTable>();
    return params && params->GetString(id, out);
}

std::optional<bool> ReadCreateParamFlag(const LControl& control, const wchar_t* id, FlagText form)
{
    WString text;
    if (!GetCreateParam(control, id, text))
        return std::nullopt;
    // With TrimmedAndLowerCased, " TRUE " reads as true; with LowerCased it reads as false. Any
    // text other than "true" gives false, never nullopt.
    if (form == FlagText::TrimmedAndLowerCased)
        text = text.Trim();
    return text.ToLower() == L"true";
}

void GetToolTipOrOwnText(const LControl& control, WString& out)
{
    // Measuring the text changes nothing in the control; the base only lacks the const.
    if (const_cast<LControl&>(control).IsTextTruncated())
        out = control.GetText();
    else
        control.LControl::GetToolTipText(out);
}

}
