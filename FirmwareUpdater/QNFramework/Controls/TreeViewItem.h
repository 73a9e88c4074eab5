#pragma once
// LTreeViewItem ("Framework.TreeViewItem"): the row of a tree view. Its "checkBox" is the
// node's expand mark, and the tree moves the row right by the node's depth, one check-box width
// per level. The node itself lives in the tree; a row shows whichever node the tree gives it.
#include "QNFramework/Controls/CheckedListBoxItem.h"

namespace QN {

class LTreeViewItem : public LCheckedListBoxItem {
public:
    LTreeViewItem(const RCPtr<LControl>& parent, const WString& name) : LCheckedListBoxItem(parent, name) {}

    // X position = level x the check box's present width, the rest of both X rules kept. A row
    // without its box has no step to indent by and stays where it is (S_FALSE).
    QNRESULT SetIndentLevel(unsigned level);
};

}
