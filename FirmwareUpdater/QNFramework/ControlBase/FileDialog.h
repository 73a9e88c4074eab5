#pragma once
// LFileDialog: asks the user for a file to open (or several) through the desktop's own chooser,
// and remembers the folder of the last choice for the next time. Paths are full paths.
#include "QNFramework/ObjectBase/RefCountedObject.h"
#include "QNFramework/Utilities/Storage/StringArray.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

class LFileDialog : public virtual LRefCountedObject {
public:
    explicit LFileDialog(const WString& initialFolder);

    // filter: '|'-separated (description, pattern) pairs, patterns separated by ';'. S_OK when
    // the user chose; E_FAIL when the chooser was cancelled or could not be shown (then nothing
    // but the file name, which is empty, changes). Blocks until the user answers; meanwhile the
    // application's windows repaint but take no input (IControlServices::PumpWhileBlocked).
    QNRESULT Show(const WString& filter, const WString& defaultExtension, const WString& title,
                  bool multipleSelection);
    // The chosen file's full path; after a choice of several files the folder that holds them.
    WString GetFileName() const { return mFileName; }
    // Every file of the last multiple choice, each in full; emptied by each choice.
    const WStringArray& GetSelectedFiles() const { return mSelectedFiles; }
    // Where the next Show opens: the folder of the last choice.
    const WString& GetInitialFolder() const { return mInitialFolder; }

private:
    WString mFileName;
    WString mInitialFolder;
    WStringArray mSelectedFiles;
};

}
