#pragma once
// File: a file opened by path on a system descriptor that copies share, read and written at
// explicit offsets; a failing system call throws a runtime error naming it. Beside it stand
// static operations on paths and folders, which never throw. Paths take "/" or "\".
#include <cstdint>

#include "QNFramework/ObjectBase/Holder.h"
#include "QNFramework/Utilities/Storage/StringT.h"

namespace QN {

template <class T> class IArray;

class File {
public:
    // Open flags.
    static constexpr int kRead = 0x10000;          // always implied
    static constexpr int kReadWrite = 0x20000;     // Write requires it
    static constexpr int kExclusive = 0x40000;     // with kCreate: fail when the file exists
    static constexpr int kCreate = 0x80000;        // create a missing file
    static constexpr int kDeleteOnClose = 0x100000;

    File() = default;
    // Opens at once; a failed open leaves an unopened File.
    File(const WString& folder, const WString& name, int flags);
    File(const File& other) = default;
    File(File&& other) noexcept = default;
    File& operator=(const File& other);
    File& operator=(File&& other) noexcept;
    // The last File sharing a descriptor closes it.
    virtual ~File();

    // The path is folder + "/" + name, or the folder alone for an empty name (both empty: a
    // runtime error). S_OK, E_FAIL when the system refuses (folders too), S_FALSE when open.
    virtual QNRESULT Open(const WString& folder, const WString& name, int flags);
    // Closes only when no copy shares the descriptor; then deletes a kDeleteOnClose file.
    virtual QNRESULT Close();
    // Offset -1 keeps the current position. Answers the bytes read, 0 at the end.
    virtual int Read(void* buffer, int count, std::int64_t offset = -1);
    // Writes all count bytes; needs kReadWrite.
    virtual int Write(const void* buffer, int count, std::int64_t offset = -1);
    // whence 0 start, 1 current, 2 end; the new position or -1.
    virtual std::int64_t Seek(std::int64_t offset, int whence);
    std::int64_t GetLength() const;

    bool IsOpen() const { return !mDescriptor.IsNull(); }
    const WString& GetName() const { return mName; }
    const WString& GetPath() const { return mPath; }
    int GetFlags() const { return mFlags; }

    static bool FileExists(const WString& path);
    static bool FolderExists(const WString& path);
    // Whether anything is there cannot be told: a folder on the way may not be entered.
    static bool IsUnreachable(const WString& path);
    // S_FALSE when the folder exists, E_FAIL when a file is in the way, else creates every
    // missing folder of the path: S_OK or E_FAIL.
    static QNRESULT CreateFolder(const WString& path);
    // Creates the folders on the way; with lastIsFile the last part is left alone. Whether the
    // folder that should now hold the path's last part exists.
    static bool CreatePath(const WString& path, bool lastIsFile);
    // The files (not folders) of a folder matching a "*"/"?" pattern, as folder + "/" + name in
    // name order. The count; E_NOTIMPL for a missing folder, E_FAIL when it cannot be read.
    static int FindFiles(const WString& folder, const WString& pattern, IArray<WString>& out);
    // The text before the last separator, or the whole text.
    static WString GetFolderPart(const WString& path);
    // The text after the last separator; the whole text when there is none or it ends the text.
    static WString GetFileNamePart(const WString& path);
    // The absolute path with links resolved; the path unchanged when it cannot be resolved.
    static WString GetLongPath(const WString& path);
    // Every character that may not stand in a file name, and & ; , ^ ( ), becomes "_".
    static WString MakeValidFileName(const WString& text);

private:
    int Descriptor() const { return mDescriptor.IsNull() ? -1 : mDescriptor->Value(); }

    RCPtr<LHolder<int>> mDescriptor;
    WString mName;
    WString mPath;
    int mFlags = kRead;
};

}
