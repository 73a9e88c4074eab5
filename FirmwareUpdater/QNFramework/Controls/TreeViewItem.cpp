/*
 * Indents a tree row by reading the layout's X placement, setting only its absolute offset to
 * level times the check box's width, and writing it back.
 */
#include "QNFramework/Controls/TreeViewItem.h"

namespace QN {

QNRESULT LTreeViewItem::SetIndentLevel(unsigned level)
{
    const RCPtr<LButton> box = GetCheckBoxChild();
    const RCPtr<LLayoutDescriptor>& layout = GetLayout();
    if (!box || !layout)
        return S_FALSE;
    LPlacementRule position;
    LSizeRule size;
    layout->GetAxisPlacement(0, position, size);
    position.abs = double(level) * box->GetRect().width;
    return SetAxisPlacement(0, position, size);
}

}
