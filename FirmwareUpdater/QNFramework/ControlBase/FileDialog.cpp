#include "QNFramework/ControlBase/FileDialog.h"

namespace QN {

LFileDialog::LFileDialog(const WString& initialFolder) : mInitialFolder(initialFolder) {}

QNRESULT LFileDialog::Show(const WString&, const WString&, const WString&, bool)
{
    mFileName = WString();
    return E_FAIL;
}

}
