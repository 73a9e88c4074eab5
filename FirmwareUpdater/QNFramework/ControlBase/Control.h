#pragma once
// LControl: the base of every control: a node of the control tree with a name unique among its
// siblings, a private copy of its layout, looks, text, value and font, built from a skin
// description and placed by its layout rules. Lives on the UI thread and takes no lock.
#include <cstdint>
#include <vector>

#include "QNFramework/ControlBase/EventParams.h"
#include "QNFramework/ControlBase/Look.h"
#include "QNFramework/Renderer/AutoClip.h"
#include "QNFramework/ObjectBase/OwnerRCPtr.h"
#include "QNFramework/ObjectBase/TaggableObject.h"
#include "QNFramework/Notification/NotificationHandler.h"
#include "QNFramework/System/ControlDescriptor.h"
#include "QNFramework/System/HotKeyMap.h"
#include "QNFramework/System/LayoutDescriptor.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "QNFramework/Utilities/Geometry/PointT.h"
#include "QNFramework/Utilities/Geometry/RectT.h"
#include "QNFramework/Utilities/Storage/Array.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"

namespace QN {

class LBitmap;
class LFont;
class LRenderer;
class LMenuDescriptor;
class LMenuItemUpdater;
class LNotificationCenter;
struct LMenuItemInfo;
class LRootWindow;
class LStringTable;

// Bits of a control's condition word.
enum ControlCondition : int {
    CONDITION_HAS_FOCUS = 0x1,
    CONDITION_CONTAINS_FOCUS = 0x2,
    CONDITION_HOVER_FLAG = 0x4,
    CONDITION_CAPTURE = 0x8,
    CONDITION_LEFT_BUTTON_DOWN = 0x10,
    CONDITION_MIDDLE_BUTTON_DOWN = 0x20,
    CONDITION_RIGHT_BUTTON_DOWN = 0x40,
    CONDITION_LEFT_DRAG = 0x80,
    CONDITION_MIDDLE_DRAG = 0x100,
    CONDITION_RIGHT_DRAG = 0x200,
    CONDITION_ENABLED = 0x400,
    CONDITION_VISIBLE = 0x800,
    CONDITION_HOVER = 0x1000,
};

inline constexpr const wchar_t* kNidValueChange = L"NID_VALUE_CHANGE";
inline constexpr const wchar_t* kNidScrollOffsetChange = L"NID_SCROLL_OFFSET_CHANGE";
inline constexpr const wchar_t* kNidConditionChange = L"NID_CONDITION_CHANGE";
inline constexpr const wchar_t* kNidSiblingKey = L"NID_SIBLING_KEY";
inline constexpr const wchar_t* kNidMouseDown = L"NID_MOUSE_DOWN";
inline constexpr const wchar_t* kNidMouseUp = L"NID_MOUSE_UP";
inline constexpr const wchar_t* kNidMouseMove = L"NID_MOUSE_MOVE";
inline constexpr const wchar_t* kNidLeftClick = L"NID_LEFT_CLICK";
inline constexpr const wchar_t* kNidMiddleClick = L"NID_MIDDLE_CLICK";
inline constexpr const wchar_t* kNidRightClick = L"NID_RIGHT_CLICK";

// The orders a control's children are walked in: as inserted, back to front as drawn, and the
// tab order.
enum class ChildOrder : int { Insertion = 0, Drawing = 1, Tab = 2 };

// How a left press drags a control; chosen anew for every press (a press resets it to None).
enum class DragMode : int {
    None = 0,
    MoveOverDropTargets = 1,
    Move = 2,
    MoveAndScrollParent = 3,  // scrolls the parent while the pointer is near its edges
    Resize = 4,
    ResizeAndScrollParent = 5,
    ScrollContent = 6,  // scrolls the control's own content, and flicks on release
};

// The axes a drag moves along (the move and scroll modes) and the edges a resize drags (the
// resize modes), combined with |.
enum class DragAxes : int {
    None = 0,
    X = 1,
    Y = 2,
    RightEdge = 4,
    LeftEdge = 8,
    TopEdge = 0x10,
    BottomEdge = 0x20,
};

constexpr DragAxes operator|(DragAxes a, DragAxes b)
{
    return static_cast<DragAxes>(static_cast<int>(a) | static_cast<int>(b));
}

// Whether `axes` holds any of `wanted`.
constexpr bool HasAny(DragAxes axes, DragAxes wanted)
{
    return (static_cast<int>(axes) & static_cast<int>(wanted)) != 0;
}

// The edit commands a control may take; the numbers are fixed.
enum class EditCommand : int { Delete = 0, Cut = 1, Copy = 2, Paste = 3 };

class LControl : public LNotificationClient, public LTaggableObject {
public:
    // The children in insertion order, with the tab and drawing orders sorted on demand.
    class ChildControlList {
    public:

        explicit ChildControlList(LControl* owner) : mOwner(owner) {}

        // The slot of the child at `index` in that order; a runtime error past the end or for
        // an unknown order. Copy the pointer before calling out: the slot may move.
        RCPtr<LControl>& GetAt(int index, ChildOrder order = ChildOrder::Insertion);
        ConstRCPtr<LControl> GetAt(int index, ChildOrder order = ChildOrder::Insertion) const;
        int GetCount() const { return mChildren.GetCount(); }
        // E_INVALIDARG for null, E_FAIL for a name a sibling has.
        QNRESULT Add(const RCPtr<LControl>& child);
        // The former insertion index, or -1.
        int Remove(const RCPtr<LControl>& child);
        void RemoveAll();
        // S_FALSE the same name, E_FAIL a sibling's name, E_INVALIDARG not a child.
        QNRESULT RenameChild(const RCPtr<LControl>& child, const WString& newName);
        void ResortIfStale() const;
        // A child's clipping, docking or focusability moved it in the orders.
        void MarkChanged() { ++mChangeCount; }
        // A copy of the children in insertion order, for loops that call out.
        std::vector<RCPtr<LControl>> Snapshot() const;

    private:
        RCPtrArray<LControl, 1, 0> mChildren;
        mutable Array<unsigned int> mTabOrder;
        mutable Array<unsigned int> mDrawingOrder;
        int mChangeCount = 1;
        mutable int mSortedAt = 0;
        LControl* mOwner;
    };

    LControl(const RCPtr<LControl>& parent, const WString& name);
    ~LControl() override;

    // ---- receiving ----
    // Nothing is handled before the control is fully made.
    QNRESULT Receive(const RCPtr<LNotificationDistributor>& distributor,
                     const RCPtr<LNotification>& notification) override;
    QNRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, NID nid) override;
    // Once only its children, subscriptions and window hold it: leaves all of them.
    QNRESULT DetachFromOwners() override;

    // ---- text and value ----
    virtual QNRESULT ChangeText(const WString& text);
    bool SetText(const WString& text, bool replace);
    const WString& GetText() const { return mText; }
    bool IsTextTruncated();
    // Clamped to 0..1; a change is announced with "NID_VALUE_CHANGE". NaN is ignored.
    virtual double SetValue(double value);
    virtual void OnValueChanged() {}
    virtual QNRESULT SetValueMapping(double minimum, double maximum, int mode);
    double GetValue() const { return mValue; }
    double MapNormalizedToValue(double normalized) const;
    double MapValueToNormalized(double value) const;

    // ---- placement ----
    virtual void BeginRectChange();
    virtual void EndRectChange();
    virtual void InvalidateExposedArea(const RectT<double>&, const PointT<double>&) {}
    virtual void OnChildRectChanged(LControl*) {}
    virtual void GetPreferredSize(PointT<double>& out);
    virtual void GetMaximumSize(PointT<double>& out);
    virtual bool SetClipToParent(bool clip);
    virtual const PointT<double>& SetScrollOffset(const PointT<double>& offset);
    virtual void GetMaxScrollOffset(RectT<double>& out);
    virtual void GetClientBounds(RectT<double>& out);
    virtual void GetViewRect(RectT<double>& out);
    virtual void OnParentScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset);
    virtual void NotifyChildRectChanged(LControl* child);
    virtual QNRESULT UpdatePlacement();
    virtual void UpdateSize() {}
    QNRESULT SetRect(const PointT<double>& position, const PointT<double>& size);
    QNRESULT SetPlacement(const LPlacementRule& xPosition, const LSizeRule& xSize, const LPlacementRule& yPosition,
                          const LSizeRule& ySize);
    QNRESULT SetAxisPlacement(int axis, const LPlacementRule& position, const LSizeRule& size);
    QNRESULT SetAxisSizeLimits(int axis, const LSizeLimitRule& minimum, const LSizeLimitRule& maximum);
    // 1 when anything changed; E_FAIL when a named minimum cannot be met for its anchor.
    QNRESULT ApplyMinimumSizeRules(PointT<double>& position, PointT<double>& size);
    QNRESULT ApplyMaximumSizeRules(PointT<double>& position, PointT<double>& size);
    void GetChildrenBounds(RectT<double>& out) const;
    void GetPositionInRootWindow(PointT<double>& out) const;
    void GetParentArea(RectT<double>& out);
    void GetOffsetInParentClient(PointT<double>& out) const;
    void GetRectInRootWindow(RectT<double>& out) const;
    void MapPointFromControl(const LControl& other, PointT<double>& point) const;
    // The client part of a look (-1 the current one); (0, 0, width, height) without a look.
    void GetClientRect(RectT<double>& out, int lookIndex = -1) const;
    // Repaints the parts of the subtree that lie outside their parents.
    void InvalidateUnclipped();
    const RectT<double>& GetRect() const { return mRect; }
    const PointT<double>& GetScrollOffset() const { return mScrollOffset; }
    int GetUnclippedDescendants() const { return mUnclippedDescendants; }

    // ---- conditions and focus ----
    // The visible state afterwards (recursive), also when nothing changed.
    virtual bool SetVisible(bool visible);
    virtual QNRESULT SetEnabled(bool enabled);
    // The tab stop's sign follows: negative when not focusable.
    virtual QNRESULT SetNotFocusable(bool notFocusable);
    // 0 when the control had the focus already, 1 when it moved, 0 when a step on the way
    // failed, E_FAIL when it could not move at all.
    virtual QNRESULT SetFocus(bool forward);
    virtual void OnConditionsChange(const RCPtr<LConditionsParam>&) {}
    int GetConditions() const;
    // Announces a changed condition word, then lets the children look at theirs when the
    // enabled or visible bit moved.
    void UpdateConditions();
    void SetHoverOverride(bool hover);
    // The layout's own flags.
    bool IsVisible() const;
    bool IsEnabled() const;
    // Shown (flag set, size above 0), enabled, or not focusable, here and with `recursive` in
    // every ancestor.
    bool IsVisible(bool recursive) const;
    bool IsEnabled(bool recursive) const;
    bool IsNotFocusable(bool recursive) const;
    bool ClipsToParent() const;
    bool HasFocus() const { return mHasFocus; }
    bool ContainsFocus() const { return mContainsFocus; }
    bool IsNotFocusable() const { return mNotFocusable; }
    bool HasCapture() const { return mCapture; }
    bool CanTakeFocus() const;
    // A focus container never holds the focus itself but passes it to a child.
    virtual bool HasFocusableChild() const;
    RCPtr<LControl> GetFocusedChild() const;
    RCPtr<LControl> GetFirstFocusableChild() { return GetFocusableChildFromEnd(true); }
    RCPtr<LControl> GetLastFocusableChild() { return GetFocusableChildFromEnd(false); }
    // The next shown and enabled child in tab order, wrapping round; focusability is not tested.
    virtual RCPtr<LControl> GetNextFocusTarget(const RCPtr<LControl>& child, bool backwards);
    QNRESULT SetFocusedChild(const RCPtr<LControl>& child);
    virtual QNRESULT KillFocus();
    virtual bool CanLoseFocus() { return true; }
    // Focuses this control, or the nearest focusable ancestor.
    virtual QNRESULT TakeFocusFromClick(const RCPtr<LControl>& control);
    // Tab navigation among the children; Ctrl leaves this container.
    virtual void MoveFocus(const RCPtr<LKeyParam>& key);

    // ---- keys ----
    // A key for the focused control: its own local hot keys, OnKeyHook, then the parent (Tab
    // moves the focus) or, at the top, the window's and the application's hot keys.
    virtual QNRESULT OnKey(const RCPtr<LKeyParam>& key);
    // kKeyTaken when handled, kKeyPassedOn to pass the key on.
    virtual QNRESULT OnKeyHook(const RCPtr<LKeyParam>&) { return kKeyPassedOn; }
    // A key a child left: the other children's local hot keys, then the window's and the
    // application's. It goes no further up.
    virtual void OnChildKey(const RCPtr<LKeyParam>& key);
    // True when no child's local hot keys took the key.
    virtual bool DispatchSiblingKey(const RCPtr<LKeyParam>& key);
    // Indices into the registrations, to be offered from the last to the first.
    virtual void OrderSiblingKeyReceivers(const RCPtr<LKeyParam>& key,
                                          const RCPtr<LNotificationDistributor::LNotificationClientPool>& pool,
                                          std::vector<int>& order);
    QNRESULT EndMouseCapture();
    void SetFocusBoundary(bool focusableInsideUnfocusable) { mFocusableInsideUnfocusable = focusableInsideUnfocusable; }
    const PointT<double>& GetPressPoint() const { return mDrag.pressPoint; }
    const PointT<double>& GetDragOffset() const { return mDrag.offset; }

    // ---- mouse (positions in own coordinates; the wheel's in root-window coordinates) ----
    virtual QNRESULT OnMouseEnter();
    virtual QNRESULT OnMouseLeave();
    // 0, 1 (ignored) or E_INVALIDARG for a button other than 1, 2 or 4.
    virtual QNRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& param);
    virtual QNRESULT OnMouseMove(const RCPtr<LPointWithModifiersParam>& param);
    virtual QNRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& param);
    // 1 unless the root window reports the button held (0 asks for no button).
    virtual QNRESULT BeginMouseCapture(int button, int x, int y);
    // 1 when nobody handled the turn.
    virtual QNRESULT OnMouseWheel(const RCPtr<LMouseWheelParam>& param);
    virtual QNRESULT OnMouseHWheel(const RCPtr<LMouseWheelParam>& param);
    // Hooks of a press or release that passed the checks; the answers are not used.
    virtual QNRESULT OnLeftMouseDown(const RCPtr<LMouseButtonParam>&) { return S_OK; }
    virtual QNRESULT OnLeftMouseUp(const RCPtr<LMouseButtonParam>&) { return S_OK; }
    virtual QNRESULT OnMiddleMouseDown(const RCPtr<LMouseButtonParam>&) { return S_OK; }
    virtual QNRESULT OnMiddleMouseUp(const RCPtr<LMouseButtonParam>&) { return S_OK; }
    virtual QNRESULT OnRightMouseDown(const RCPtr<LMouseButtonParam>&) { return S_OK; }
    virtual QNRESULT OnRightMouseUp(const RCPtr<LMouseButtonParam>&) { return S_OK; }
    virtual void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>&) {}
    // S_OK when the turn was used; S_FALSE passes it on along the wheel chain.
    virtual QNRESULT OnVerticalWheel(const RCPtr<LMouseWheelParam>&) { return S_FALSE; }
    virtual QNRESULT OnHorizontalWheel(const RCPtr<LMouseWheelParam>&) { return S_FALSE; }
    // A click: by button to the three notify operations; E_INVALIDARG for another button.
    virtual QNRESULT OnClick(const RCPtr<LMouseButtonParam>& param);
    virtual QNRESULT NotifyLeftClick(const RCPtr<LMouseButtonParam>& param);
    virtual QNRESULT NotifyMiddleClick(const RCPtr<LMouseButtonParam>& param);
    // Then shows the context menu, when the control has one.
    virtual QNRESULT NotifyRightClick(const RCPtr<LMouseButtonParam>& param);
    virtual void OnLeftClick(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleClick(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightClick(const RCPtr<LMouseButtonParam>&) {}
    // The pointer travel (the larger of the two distances) before a held button drags; 0 drags
    // at the press. E_INVALIDARG for a negative value.
    QNRESULT SetDragThreshold(int pixels);
    int GetDragThreshold() const { return mDrag.threshold; }
    // The cursor shown over this control (0: the arrow); applied at once while hovered.
    void SetCursor(int cursor);
    // Shows this control's cursor in the window; the cursor it replaced.
    int ApplyCursor();
    int GetCursor() const { return mCursor; }

    // ---- dragging (ControlDrag.cpp) ----
    // Chosen anew for every left press (a press resets it to None), while the press is announced.
    // E_INVALIDARG for a mode outside the enumeration.
    virtual QNRESULT SetDragMode(DragMode mode, DragAxes axes);
    DragMode GetDragMode() const { return mDrag.mode; }
    DragAxes GetDragAxes() const { return mDrag.axes; }
    virtual void OnDragBegin();
    // The drag goes on from the present place, size and scroll offset.
    virtual void ResetDragReference();
    virtual void OnDragMove(const RCPtr<LPointWithModifiersParam>& param);
    virtual void OnDragMoved(const RCPtr<LPointWithModifiersParam>&) {}
    virtual void OnDragEnd();
    // The pointer is kept inside `limits` (the parent's client space); starts as the parent's view.
    virtual void GetDragLimits(RectT<double>&) {}
    // Asked of the control under the pointer: the control that takes `dragged`, or null.
    virtual void GetDropTarget(RCPtr<LControl>& out, const RCPtr<LControl>& dragged, const PointT<double>& point);
    virtual bool CanAcceptDrop(const RCPtr<LControl>&) { return false; }
    // The edges (of DragAxes) that scroll while `dragged` is near them.
    virtual DragAxes GetDropScrollEdges(const RCPtr<LControl>&) { return DragAxes::None; }
    virtual void OnDragEnter(const RCPtr<LControl>&) {}
    // `point` in this control's coordinates.
    virtual void OnDragOver(const RCPtr<LControl>&, const PointT<double>&) {}
    virtual void OnDragLeave(const RCPtr<LControl>&) {}
    virtual void OnDrop(const RCPtr<LControl>&) {}
    const RCPtr<LControl>& GetCurrentDropTarget() const { return mDrag.dropTarget; }

    // ---- timed scrolling (ControlAutoScroll.cpp), advanced by the idle passes ----
    // Axis 0 X, 1 Y; speed in pixels per second (the sign is the direction); the offset stays in
    // [lowest, highest]. `dragged` keeps following the pointer while this control scrolls.
    // E_INVALIDARG for another axis or a value that is not finite.
    QNRESULT StartAutoScroll(int axis, double speed, double highest, double lowest, const RCPtr<LControl>& dragged);
    // S_FALSE when the axis was not running.
    QNRESULT StopAutoScroll(int axis);
    bool IsAutoScrolling(int axis) const;
    bool IsFlicking(int axis) const;
    double GetAutoScrollSpeed(int axis) const;

    // ---- tool tips and context menus (ControlPopups.cpp) ----
    // The control whose tool tip shows for this one: itself, or up the "use parent" chain.
    void FindToolTipControl(RCPtr<LControl>& out);
    virtual QNRESULT ShowToolTip(bool show);
    virtual RCPtr<LMenuDescriptor> GetContextMenu() const { return mContextMenu; }
    // Also moves the menu's hot-key registrations from the old menu to the new one.
    QNRESULT SetContextMenu(const RCPtr<LMenuDescriptor>& menu);
    // S_FALSE when the skin has no popup for it.
    QNRESULT ShowContextMenu();
    virtual void OnContextMenuCreated(const RCPtr<LControl>&) {}
    // The menus of the string table's "CONTEXT_MENU" entries, appended to `out`.
    void BuildContextMenuDescriptors(RCPtrArray<LMenuDescriptor, 1, 0>& out) const;
    // For each item bound to a hot key (the window's or the application's): the item's id is
    // handled here, so choosing the item and pressing the key post the same notification.
    QNRESULT RegisterMenuHotKeyHandlers(const RCPtr<LMenuDescriptor>& menu, bool doRegister);
    QNRESULT OnMenuHotKeyNotification(const RCPtr<LNotificationDistributor>& distributor,
                                      const RCPtr<LNotification>& notification);

    // ---- hit testing ----
    // The control under an integer point of this control's coordinates: a child drawn on top
    // first, else the control itself where it shows something. `inside`: the point lies in the
    // parent's visible client area; `level` the best overlay level so far (INT_MIN to start).
    virtual void FindControlAtPoint(RCPtr<LControl>& out, const PointT<int>& point, bool inside,
                                    PointT<int>& outPoint, int& level);
    virtual bool ContainsPoint(const PointT<int>& point) const;
    // True where every shown look is fully transparent, and for a control without looks.
    virtual bool IsTransparentAt(const PointT<int>& point) const;
    virtual std::uint32_t GetColorAt(const PointT<int>& point, int lookIndex) const;
    // The largest Z order of this control and its ancestors that do not clip; INT_MIN when all clip.
    int GetOverlayZOrder() const;
    void SetHitTestExcluded(bool excluded) { mHitTestExcluded = excluded; }
    bool IsHitTestExcluded() const { return mHitTestExcluded; }

    // ---- drawing and invalidation ----
    // A clipping control draws in the normal pass only, a non-clipping one in the unclipped
    // pass (else E_INVALIDARG). The dirty region is in window coordinates; the renderer's
    // origin is the parent's client space. Non-clipping children are appended to `unclipped`
    // for the window to draw on top.
    virtual QNRESULT Draw(const RCPtr<LRenderer>& renderer, const LRegion& dirty,
                          RCPtrArray<LControl, 1, 0>& unclipped, bool unclippedPass);
    // Own painting under and over the label and children, once per dirty rectangle, clipped to it.
    virtual QNRESULT PreDraw(const RCPtr<LRenderer>&) { return S_OK; }
    virtual QNRESULT PostDraw(const RCPtr<LRenderer>&) { return S_OK; }
    // The clipping children, under one look's opacity and client rectangle.
    virtual void DrawChildren(const RCPtr<LRenderer>& renderer, const LRegion& dirty, int lookIndex,
                              RCPtrArray<LControl, 1, 0>& unclipped);
    virtual ClipSpec GetChildClipSpec(bool clip, int lookIndex) const;
    // The shown non-clipping descendants, a control before its own; the number appended.
    // `forDrawing` stops below a listed control and lists each once: the window draws a listed
    // control's own non-clipping children when it draws that control.
    int CollectUnclippedDescendants(RCPtrArray<LControl, 1, 0>& list, bool skipHidden, bool addSelf,
                                    bool forDrawing = false);
    // The rectangle in own coordinates, narrowed by every clipping ancestor when `clip`; S_FALSE
    // when nothing is left to repaint.
    virtual QNRESULT Invalidate(const RectT<double>& rect, bool clip);
    virtual QNRESULT InvalidateFromChild(const RectT<double>& inRoot, bool clip, RectT<double> local);

    // ---- looks ----
    virtual QNRESULT SetLook(int index);
    virtual QNRESULT AddLook(const RCPtr<LLook>& look);
    // The look at `index`; any other index gives the current look, else the first present.
    RCPtr<LLook> GetLook(int index = -1) const;
    // The first look present with an opacity above 0, or -1.
    int GetCurrentLookIndex() const;
    int GetLookCount() const { return mLooks.GetCount(); }
    float GetLookOpacity(int index) const;
    // An opacity outside [0, 1] is not stored; `exclusive` zeroes every other look.
    QNRESULT SetLookOpacity(int index, float opacity, bool exclusive = false);
    QNRESULT SetLookRegion(int index, const LRegion& region);
    // The whole control less the other look's region: two looks share the control between them.
    QNRESULT SetLookRegionExcluding(int index, int otherIndex);
    void ClearLookRegion(int index);
    void ClearLookRegions();
    // S_FALSE: no picture to remove; E_FAIL: no look.
    QNRESULT SetLookImage(const RCPtr<LBitmap>& bitmap, ResizeType resizeType, int index, bool replacesClient);
    QNRESULT SetLookImage(const RCPtr<LVisualPart>& part, int index, bool replacesClient);
    // The part whose colour the look's label takes; no repaint is asked for.
    QNRESULT SetLookVisualPart(const RCPtr<LVisualPart>& part, int index);

    // ---- tree ----
    QNRESULT SetParent(const RCPtr<LControl>& parent);
    LControl* GetParent() const { return mParent.Get(); }
    QNRESULT SetRootWindow(const RCPtr<LRootWindow>& rootWindow);
    // The root window of the top control of this tree.
    RCPtr<LRootWindow> GetRootWindow() const;
    LControl* GetTopLevelControl();
    virtual QNRESULT AddChildControl(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor);
    QNRESULT RemoveChildControl(const RCPtr<LControl>& child);
    QNRESULT ClosePendingChildren();
    virtual QNRESULT Close();
    virtual void OnChildRemoved(LControl*, int) {}
    // The slot of the direct child of that name, or of a shared null.
    const RCPtr<LControl>& FindChildControl(const WString& name) const;
    int GetChildIndex(const RCPtr<LControl>& child, ChildOrder order = ChildOrder::Insertion) const;
    int GetAllDescendants(RCPtrArray<LControl, 1, 0>& out) const;
    QNRESULT RenameChild(const RCPtr<LControl>& child, const WString& newName);
    ChildControlList& GetChildren() { return mChildren; }
    const ChildControlList& GetChildren() const { return mChildren; }
    const WString& GetName() const { return mName; }
    int GetPendingCloseCount() const { return mPendingClose.GetCount(); }

    // ---- creation (ControlCreation.cpp) ----
    // Takes the description's layout, looks, font and children: the first time as the control is
    // made, later (a skin change) keeping its text, visibility, enabled state and window place.
    virtual QNRESULT ApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    virtual QNRESULT CreateChildControls(const RCPtr<LControlDescriptor>& descriptor);
    virtual QNRESULT Initialize();
    virtual QNRESULT ReadCreateParameters();
    virtual QNRESULT PostInitialize() { return S_OK; }
    virtual int AcceptRootWindowRect(const RectT<double>&) { return 0; }
    virtual void ProcessRootWindowAquired();
    static bool IsDeferredCreate(const RCPtr<LControlDescriptor>& childDescriptor);
    const RCPtr<LControlDescriptor>& GetDescriptor() const { return mDescriptor; }
    const RCPtr<LLayoutDescriptor>& GetLayout() const { return mLayout; }
    bool IsCreated() const { return mCreated; }
    // Set by the create function once the four creation steps ran.
    void SetCreated() { mCreated = true; }

    // ---- fonts ----
    QNRESULT SetFont(const WString& name, float size, int style, bool sizeRelative);
    QNRESULT ApplyFont(const RCPtr<LFont>& font);
    virtual QNRESULT UpdateFontFromParent();
    virtual void OnFontChanged() {}
    const RCPtr<LFont>& GetFont() const { return mFont; }

    // ---- strings, hot keys, edit target, tooltip ----
    virtual RCPtr<LStringTable> GetStringTable() const { return mStringTable; }
    WString GetString(const WString& id) const;
    KeyCode GetHotKey(const wchar_t* name) const { return mHotKeys.GetHotKey(name); }
    bool HasHotKey(const wchar_t* name) const { return mHotKeys.HasHotKey(name); }
    const HotKeyMap& GetHotKeys() const { return mHotKeys; }
    virtual bool IsEditTarget() const { return false; }
    virtual RCPtr<LControl> GetEditTarget();
    virtual bool CanPerformEdit(EditCommand) { return false; }
    virtual QNRESULT PerformEdit(EditCommand kind);
    virtual void GetToolTipText(WString& out) const { out = mToolTipText; }
    bool UsesParentToolTip() const { return mUseParentToolTip; }
    // A control without a tool tip of its own shows its parent's (what "USE_PARENT_TOOLTIP" sets).
    void SetUseParentToolTip(bool on) { mUseParentToolTip = on; }
    bool WantsTab() const { return mWantsTab; }

    // ---- menus ----
    // Fills in the state of a menu item this control answers for; S_FALSE: nothing to change.
    virtual QNRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int index, const WString& nid,
                                    LMenuItemInfo& info);
    // Made on first use; lets a menu reach this control without keeping it alive.
    const RCPtr<LMenuItemUpdater>& GetMenuItemUpdater();

    // ---- idle ----
    QNRESULT StartIdleNotifications();
    QNRESULT StopIdleNotifications();
    int GetIdleRequestCount() const { return mIdleRequests; }
    virtual void OnIdle() {}
    QNRESULT OnIdleNotification(const RCPtr<LNotificationDistributor>& distributor,
                                const RCPtr<LNotification>& notification);

    const RCPtr<LNotificationHandler<LControl>>& GetHandler() const { return mHandler; }

protected:
    QNRESULT OnSiblingKeyNotification(const RCPtr<LNotificationDistributor>& distributor,
                                      const RCPtr<LNotification>& notification);
    // The idle subscription at the root window; a failure drops every request.
    QNRESULT SubscribeIdle();
    void AddUnclippedToAncestors(int delta);
    // The two applications of a description, and the parts they share.
    void FirstApplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    void ReapplyControlDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    void ApplyDescriptorSkin(const RCPtr<LControlDescriptor>& descriptor);
    void ApplyDescriptorChildren(const RCPtr<LControlDescriptor>& descriptor, bool reapply);
    QNRESULT UpdatePlacementAtTop(RectT<double>& rect);
    // IsVisible set and a size above 0.
    bool IsShown() const;
    // Visible (recursive), own flag enabled and the parent enabled (recursive).
    bool IsReachable() const;
    RCPtr<LControl> GetFocusableChildFromEnd(bool first);
    // The root window's hot keys, then the application's; false without a root window.
    bool OfferToHotKeys(const KeyCode& key);
    void PassFocusMoveUp(const RCPtr<LKeyParam>& key);
    void DrawPerDirtyRect(const RCPtr<LRenderer>& renderer, const LRegion& dirty, bool over);
    QNRESULT SendFromSelf(const wchar_t* nid, const RCPtr<LRefCountedObject>& data);
    // One idle pass of the timed scrolling of both axes.
    void AdvanceAutoScroll();
    // Drag helpers (ControlDrag.cpp).
    void DragLimitedOffset(PointT<double>& offset, bool limited[2], RectT<double>& limits);
    void DragScrollOwnContent(const PointT<double>& offset);
    void DragResize(const PointT<double>& offset);
    void DragMovePosition(const PointT<double>& offset);
    // The drop target under the pointer (root-window coordinates) and its enter, leave and over.
    void DragTrackDropTarget(const PointT<double>& pointerInRoot);
    // Edge scrolling of `scroller` towards the edges the pointer (its client space) is near.
    void DragScrollEdges(const RCPtr<LControl>& scroller, const PointT<double>& pointer, const RectT<double>& zone,
                         const RectT<double>& view, DragAxes edges, const bool cancelled[2]);

    RCPtr<LNotificationHandler<LControl>> mHandler;
    WString mName;
    RCPtr<LControlDescriptor> mDescriptor;
    RCPtr<LLayoutDescriptor> mLayout;
    RectT<double> mRect;
    PointT<double> mScrollOffset;
    int mUnclippedDescendants = 0;
    RCPtr<LConditionsParam> mConditionsParam;
    bool mHasFocus = false;
    bool mContainsFocus = false;
    bool mHover = false;
    bool mCapture = false;
    // The pointer buttons pressed on this control, and which of them drag it (ControlMouse.cpp).
    struct PointerButtons {
        bool leftDown = false;
        bool middleDown = false;
        bool rightDown = false;
        bool leftDrag = false;
        bool middleDrag = false;
        bool rightDrag = false;
    };
    PointerButtons mButtons;
    bool mHoverOverride = false;
    bool mHitTestExcluded = false;
    int mCursor = 0;
    int mSavedCursor = 0;
    // A drag from the press that may start it to its drop (ControlMouse.cpp, ControlDrag.cpp).
    struct DragState {
        RCPtr<LMouseButtonParam> lastPress;
        PointT<double> pressPoint;
        PointT<double> offset;
        int threshold = 1;
        DragMode mode = DragMode::None;
        DragAxes axes = DragAxes::None;
        PointT<double> startSize;
        PointT<double> startScroll;
        // The layout's absolute parts at the start: x and y positions, x and y sizes.
        RectT<double> startAbs;
        bool wasUnclipped = false;
        bool wasDocked[2] = {false, false};
        RCPtr<LControl> dropTarget;
        PointT<double> velocity;
        // Milliseconds of the application clock (wrapping).
        std::uint32_t moveTime = 0;
        std::uint32_t prevMoveTime = 0;
        std::uint32_t releaseTime = 0;
        // Set while the synthetic move at the press point runs: it must not start the drag again.
        bool starting = false;
    };
    DragState mDrag;
    struct AutoScrollAxis {
        bool active = false;
        bool flick = false;
        // Seconds of the application clock.
        double stepTime = 0;
        double speed = 0;
        double lowest = 0;
        double highest = 0;
        // The part of a pixel not yet scrolled, so slow speeds move at all.
        double carry = 0;
        RCPtr<LControl> dragged;
    };
    AutoScrollAxis mAutoScroll[2];
    RCPtr<LMenuDescriptor> mContextMenu;
    double mValue = 0;
    double mValueMin = 0;
    double mValueMax = 0;
    int mValueMapping = 0;
    RCPtrArray<LLook, 1, 0> mLooks;
    std::vector<float> mLookOpacity;
    float mOpacity = 1.0f;
    // The parent's link back: an owner reference on the parent, so a tree that nobody outside
    // holds any more is freed from the top.
    OwnerRCPtr<LControl> mParent;
    // Set on a top control only; the window holds the control as its root control.
    OwnerRCPtr<LRootWindow> mRootWindow;
    RCPtr<LStringTable> mStringTable;
    bool mWantsTab = false;
    HotKeyMap mHotKeys;
    bool mNotFocusable = true;
    bool mFocusableInsideUnfocusable = false;
    bool mLabelFollowsScroll = false;
    // How the font follows the parent's (Control.cpp, ControlCreation.cpp).
    struct FontInheritance {
        bool inherits = false;
        bool name = false;
        bool size = false;
        bool style = false;
        bool sizeRelative = false;
        float sizeFactor = 1.0f;
    };
    FontInheritance mFontInheritance;
    RCPtr<LFont> mFont;
    WString mText;
    WString mToolTipText;
    bool mUseParentToolTip = false;
    bool mCreated = false;
    bool mReplacingChildren = false;
    int mIdleRequests = 0;
    RCPtrArray<LControl, 1, 0> mPendingClose;
    RCPtr<LMenuItemUpdater> mMenuItemUpdater;
    RCPtr<LNotificationCenter> mNotificationCenter;
    ChildControlList mChildren;
    bool mRectChanging = false;
    RectT<double> mClientRectBeforeChange;
};

// What menus hold to ask a control for their items' state: its link to the control is an owner
// reference, which the control cuts when only such links hold it.
class LMenuItemUpdater : public virtual LRefCountedObject {
public:
    explicit LMenuItemUpdater(LControl* control) { mControl.Reset(control); }
    // Null once the control let go.
    LControl* GetControl() const { return mControl.Get(); }
    void Detach() { mControl.Reset(nullptr); }

private:
    OwnerRCPtr<LControl> mControl;
};

// The three passes' first: where the layout rules put a control, from its parent (or, for a
// top control, the reference rectangle, size and point). E_INVALIDARG for a null layout.
QNRESULT ComputeControlPlacement(const RCPtr<LLayoutDescriptor>& layout, const LControl* parent,
                                 const RectT<double>& referenceRect, const PointT<double>& referenceSize,
                                 const PointT<double>& referencePoint, RectT<double>& out);

}
