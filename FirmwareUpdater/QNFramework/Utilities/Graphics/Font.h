#pragma once
// LFont: a shared font description (face, size, style) from the process-wide font table, with a
// unique id for caches and metrics measured once through the installed font measurer.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/RCPtrArray.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

// Style bits.
enum FontStyle : int { kFontRegular = 0, kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrikeout = 8 };

class LFont : public virtual LRefCountedObject {
public:
    LFont(const WString& face, float size, int style);

    // The table's font of that description, made and kept on first request.
    static RCPtr<LFont> GetFont(const WString& face, float size, int style);
    // The face compares without regard to case, the size exactly; -1 when absent.
    static int FindFont(const WString& face, float size, int style);
    static RCPtrArray<LFont, 1, 0>& GetFontTable();
    static int GetUniqueID(const ConstRCPtr<LFont>& font) { return font ? font->mUniqueId : 0; }

    // Measured on first use; without a font measurer they stay unmeasured (-1, 0, 0)
    // and the next call tries again.
    int GetLineHeight() const;
    int GetAscent() const;
    int GetDescent() const;

    const WString& GetFaceName() const { return mFace; }
    float GetSize() const { return mSize; }
    int GetStyle() const { return mStyle; }

private:
    void Measure() const;

    WString mFace;
    float mSize;
    int mStyle;
    mutable int mLineHeight = -1;
    mutable int mAscent = 0;
    mutable int mDescent = 0;
    int mUniqueId;
};

}
