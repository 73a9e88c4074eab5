#include "QNFramework/ControlBase/FileDialog.h"

#include <string>

#include "Platform/Dialog/FileChooser.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

// The folder of a full path: what precedes the last "/", the root for a file in the root, the
// whole text when it has no "/" at all.
std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

WString ToWide(const std::string& text)
{
    // A name that is not UTF-8 keeps its length and its other characters.
    return FromUtf8(text, Utf8Errors::Replace);
}

// "Description|patterns|Description|patterns"; a pair without a pattern offers nothing.
std::vector<Platform::Dialog::FileFilter> ParseFilter(const WString& filter)
{
    std::vector<Platform::Dialog::FileFilter> pairs;
    const std::string text = ToUtf8(filter);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            break;
        std::size_t end = text.find('|', bar + 1);
        if (end == std::string::npos)
            end = text.size();
        pairs.push_back({text.substr(start, bar - start), text.substr(bar + 1, end - bar - 1)});
        start = end + 1;
    }
    return pairs;
}

}

LFileDialog::LFileDialog(const WString& initialFolder) : mInitialFolder(initialFolder) {}

// The default extension is not used: the chooser only opens files that exist, by their names.
QNRESULT LFileDialog::Show(const WString& filter, const WString&, const WString& title, bool multipleSelection)
{
    mFileName = WString();
    const Platform::Dialog::FileChooserAnswer answer = Platform::Dialog::ChooseFilesToOpen({
        .title = ToUtf8(title),
        .initialFolder = ToUtf8(mInitialFolder),
        .filters = ParseFilter(filter),
        .multiple = multipleSelection,
        .whileWaiting = [] { GetControlServices().PumpWhileBlocked(); },
    });
    if (!answer.chosen)
        return E_FAIL;

    mSelectedFiles.RemoveAll();
    const std::string& first = answer.paths.front();
    if (!multipleSelection || answer.paths.size() == 1) {
        mFileName = ToWide(first);
        mInitialFolder = ToWide(FolderPart(first));
        if (multipleSelection)
            mSelectedFiles.AddItem(mFileName);
        return S_OK;
    }
    // Several files: the chooser names each in full, so a choice that spans folders (a list of
    // recent files) keeps its true paths; the folder reported is the first file's.
    mInitialFolder = ToWide(FolderPart(first));
    mFileName = mInitialFolder;
    for (const std::string& path : answer.paths)
        mSelectedFiles.AddItem(ToWide(path));
    return S_OK;
}

}
