#pragma once
// LMultiColumnListBox ("Framework.listbox2ColumnSortable"): a table made of list boxes side by
// side. The skin gives the columns ("listboxNoScroll1", ...) and optional header buttons
// ("buttonColumnHeader1", ...); row r is item r of every column. The columns share one vertical
// scroll position, light, select and report a row together, and a header click sorts the whole
// table by its column. The table keeps no rows or selection of its own.
#include <vector>

#include "QNFramework/Controls/Button.h"
#include "QNFramework/Controls/ListBox.h"
#include "QNFramework/Controls/Panel.h"

namespace QN {

class LMultiColumnListBox : public LStockControl<LMultiColumnListBox, LPanel> {
public:
    LMultiColumnListBox(const RCPtr<LControl>& parent, const WString& name) : LStockControl(parent, name) {}

    // Brings every column's rows to the table's vertical offset.
    void InvalidateExposedArea(const RectT<double>& oldView, const PointT<double>& offset) override;
    // The last column's change recomputes the extent.
    void OnChildRectChanged(LControl* child) override;
    // The area under the headers: from the first column's corner, as wide as the table less its
    // vertical bar and as high as the first column's client area.
    void GetClientBounds(RectT<double>& out) override;
    QNRESULT Initialize() override;
    QNRESULT PostInitialize() override;

    // Sorts every column by the texts of `column`, alternating the direction from ascending.
    // Only the item data moves; the sub-menu flags and the selection follow their rows.
    // E_INVALIDARG for a column that does not exist.
    QNRESULT PerformSort(int column);
    // Empty outside the columns and the first column's rows.
    WString GetCellText(int column, int row) const;
    // Width: the last column's right edge; height: the first column's rows.
    QNRESULT UpdateClientExtent();
    void ApplyColumnSizeLimits();

    int GetColumnCount() const { return int(mColumns.size()); }
    RCPtr<LListBox> GetColumn(int column) const;
    int GetHeaderCount() const { return int(mHeaders.size()); }
    RCPtr<LButton> GetHeader(int header) const;
    // The direction the next sort by that column takes.
    bool IsNextSortAscending(int column) const;

private:
    QNRESULT OnColumnItemHover(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);
    QNRESULT OnColumnSelectionChange(const RCPtr<LNotificationDistributor>& source,
                                     const RCPtr<LNotification>& notification);
    QNRESULT OnColumnItemActivated(const RCPtr<LNotificationDistributor>& source,
                                   const RCPtr<LNotification>& notification);
    QNRESULT OnColumnItemDoubleClicked(const RCPtr<LNotificationDistributor>& source,
                                       const RCPtr<LNotification>& notification);
    QNRESULT OnFirstColumnScrollOffsetChange(const RCPtr<LNotificationDistributor>& source,
                                             const RCPtr<LNotification>& notification);
    QNRESULT OnFirstColumnClientExtentChange(const RCPtr<LNotificationDistributor>& source,
                                             const RCPtr<LNotification>& notification);
    QNRESULT OnHeaderClick(const RCPtr<LNotificationDistributor>& source, const RCPtr<LNotification>& notification);

    // The column that sent a notification, searched from the last; -1 for none.
    int ColumnOf(const RCPtr<LNotificationDistributor>& source) const;
    // Docked on Y: a column or header keeps its place while the table scrolls.
    static void DockVertically(LControl& control);
    // Moves the selection handler off every column, or back onto it; a failure is thrown.
    void SetSelectionHandlers(bool on);
    // The first column's row height as a whole step (never below 1).
    int RowStep() const;

    std::vector<RCPtr<LListBox>> mColumns;
    std::vector<RCPtr<LButton>> mHeaders;
    std::vector<bool> mSortAscending;
};

}
