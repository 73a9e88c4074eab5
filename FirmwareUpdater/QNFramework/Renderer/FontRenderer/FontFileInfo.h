#pragma once
// LFontFileInfo: one font family of the installed font files, with a file (and the face's index
// in it) per style. The process-wide family table is built from the name tables of the .ttf and
// .ttc files fontconfig lists; a font maps to a face id, family index x 4 + (style & 3).
#include <string>
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/ObjectBase/Result.h"
#include "QNFramework/Utilities/Graphics/Font.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LFontFileInfo : public virtual LRefCountedObject {
public:
    enum Slot { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

    explicit LFontFileInfo(int position) : index(position) {}

    // Rebuilds the table from fontconfig's files, .ttf files first, then .ttc, each in sorted
    // order. Paths that are not UTF-8 cannot be kept as text and are left out.
    static QNRESULT ScanFontFolder();
    // Rebuilds the table from these files, in this order; malformed files are passed over.
    static QNRESULT ScanFiles(const std::vector<WString>& paths);
    // Empties the table and the font map.
    static void Clear();

    // The face id of a font: its own family, else the system font's; a Runtime Error when
    // neither is in the table. An empty style slot takes the nearest filled one, for good.
    static int GetFileID(const RCPtr<LFont>& font);
    // Empty for an id out of range.
    static WString GetFilePath(int id);
    // The face's index in its file (a collection holds several).
    static int GetFaceIndex(int id);

    static int GetFamilyCount();
    // Null out of range.
    static RCPtr<LFontFileInfo> GetFamily(int index);

    WString familyName;
    WString paths[4];
    int faceIndices[4] = {0, 0, 0, 0};
    int index;
};

}
