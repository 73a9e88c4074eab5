/*
 * Opens files by path on a system descriptor boxed in a counted OpenDescriptor, which copies of a
 * File share through mDescriptor. The box closes the descriptor, and removes a kDeleteOnClose
 * file, when its last reference goes. Open builds the path, maps the flag bits onto platform open
 * options and creates the box. Read, Write, Seek and GetLength reach the descriptor through
 * Descriptor(), which gives -1 for an unopened File. The static helpers turn paths into UTF-8 with
 * "/" via ToSystemPath before asking the platform layer, and they answer with results rather than
 * exceptions.
 */
#include "QNFramework/Utilities/Storage/QNFile.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileSystem.h"
#include "QNFramework/ObjectBase/Exception.h"
#include "QNFramework/Utilities/Storage/IArray.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {
namespace {

constexpr const char* kSource = "Utilities\\Storage\\QNFile";

// UTF-8 with either separator written as "/", so "a\b" and "a/b" name the same file.
std::string ToSystemPath(const WString& path)
{
    std::string text = ToUtf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

int LastSeparator(const WString& path)
{
    // Whichever separator comes later wins, so "a\b/c" gives 3; callers treat a negative result as
    // no separator at all.
    return std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
}

using Platform::Files::PathKind;

// The shared descriptor's box closes it when the last File lets go of it. Deciding that in
// the release itself, not by reading the count first, means copies dropped on two threads at
// once cannot both see the other still holding it and leave the file open (and undeleted).
class OpenDescriptor final : public LHolder<int> {
public:
    OpenDescriptor(int fd, std::string deletePath) : LHolder<int>(fd), mDeletePath(std::move(deletePath)) {}
    ~OpenDescriptor() override
    {
        Platform::Files::Close(Value());
        if (!mDeletePath.empty())
            Platform::Files::Remove(mDeletePath);
    }

private:
    std::string mDeletePath; // empty unless the file is deleted on close
};

}

File::File(const WString& folder, const WString& name, int flags) : mFlags(flags)
{
    Open(folder, name, flags);
}

File& File::operator=(const File& other)
{
    if (this != &other) {
        Close();
        // Assigning the shared pointer drops this File's hold on its old descriptor, closing it if
        // no copy still uses it, and then shares the other File's descriptor.
        mDescriptor = other.mDescriptor;
        mName = other.mName;
        mPath = other.mPath;
        mFlags = other.mFlags;
    }
    return *this;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Close();
        mDescriptor = std::move(other.mDescriptor);
        mName = std::move(other.mName);
        mPath = std::move(other.mPath);
        mFlags = other.mFlags;
    }
    return *this;
}

File::~File()
{
    Close();
}

QNRESULT File::Open(const WString& folder, const WString& name, int flags)
{
    // An open File keeps its path, name and flags; while a copy shares the descriptor, Close
    // leaves it open, so Open keeps answering S_FALSE.
    if (IsOpen())
        return S_FALSE;
    if (name.IsEmpty() && folder.IsEmpty())
        Throw<std::runtime_error>("invalid pathname", "QN::File::Open", kSource, 303);
    mName = name;
    // For example, folder "C:\data" and name "a.bin" give "C:\data/a.bin", which ToSystemPath
    // turns into "C:/data/a.bin".
    mPath = name.IsEmpty() ? folder : folder + WString(L"/") + name;
    mFlags = flags;

    Platform::Files::OpenOptions options;
    options.readWrite = (flags & kReadWrite) != 0;
    options.create = (flags & kCreate) != 0;
    options.exclusive = (flags & kExclusive) != 0;
    const int fd = Platform::Files::Open(ToSystemPath(mPath), options);
    // A negative descriptor leaves mDescriptor null, so Open returns E_FAIL with mName, mPath and
    // mFlags already updated.
    if (fd >= 0)
        mDescriptor = new OpenDescriptor(fd, flags & kDeleteOnClose ? ToSystemPath(mPath) : std::string());
    return IsOpen() ? S_OK : E_FAIL;
}

QNRESULT File::Close()
{
    // A copy still uses the descriptor: the last one closes it.
    if (!IsOpen() || mDescriptor->GetRefCount() != 1)
        return S_OK;
    mDescriptor = nullptr; // closes, and deletes a kDeleteOnClose file
    return S_OK;
}

int File::Read(void* buffer, int count, std::int64_t offset)
{
    const int fd = Descriptor();
    // Whence 0 seeks from the start; ending up at any position other than the one asked for throws
    // before anything is read.
    if (offset != -1 && Platform::Files::Seek(fd, offset, 0) != offset)
        Throw<std::runtime_error>("lseek", "QN::File::Read", kSource, 457);
    // A negative count is read as a request for 0 bytes.
    const std::int64_t n = Platform::Files::Read(fd, buffer, std::size_t(std::max(count, 0)));
    if (n < 0)
        Throw<std::runtime_error>("read", "QN::File::Read", kSource, 484);
    return int(n);
}

int File::Write(const void* buffer, int count, std::int64_t offset)
{
    // The flag is tested against mFlags before the descriptor is used, so a File opened without
    // kReadWrite throws even while it is open.
    if (!(mFlags & kReadWrite))
        Throw<std::runtime_error>("file is read only", "QN::File::Write", kSource, 583);
    const int fd = Descriptor();
    if (offset != -1 && Platform::Files::Seek(fd, offset, 0) != offset)
        Throw<std::runtime_error>("lseek", "QN::File::Write", kSource, 592);
    const std::int64_t n = Platform::Files::Write(fd, buffer, std::size_t(std::max(count, 0)));
    if (n < 0)
        Throw<std::runtime_error>("write", "QN::File::Write", kSource, 628);
    return int(n);
}

std::int64_t File::Seek(std::int64_t offset, int whence)
{
    // Unlike Read and Write, a failure here is returned rather than thrown.
    return Platform::Files::Seek(Descriptor(), offset, whence);
}

std::int64_t File::GetLength() const
{
    std::int64_t size = 0;
    if (!Platform::Files::GetSize(Descriptor(), size))
        Throw<std::runtime_error>("fstat", "QN::File::GetLength", kSource, 122);
    return size;
}

bool File::FileExists(const WString& path)
{
    return Platform::Files::GetPathKind(ToSystemPath(path)) == PathKind::File;
}

bool File::IsUnreachable(const WString& path)
{
    return Platform::Files::GetPathKind(ToSystemPath(path)) == PathKind::Unreachable;
}

bool File::FolderExists(const WString& path)
{
    std::string text = ToSystemPath(path);
    // A trailing "/" is dropped, so "data/" tests "data", while "/" alone is kept as the root.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return Platform::Files::GetPathKind(text) == PathKind::Folder;
}

QNRESULT File::CreateFolder(const WString& path)
{
    switch (Platform::Files::GetPathKind(ToSystemPath(path))) {
    case PathKind::Folder: return S_FALSE;
    case PathKind::File:
    case PathKind::Unreachable: return E_FAIL;
    case PathKind::Missing: break;
    }
    return CreatePath(path, false) ? S_OK : E_FAIL;
}

bool File::CreatePath(const WString& path, bool lastIsFile)
{
    const std::string text = ToSystemPath(path);
    // Failures on the way (mostly folders that exist already) show in the final test.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '/')
            Platform::Files::MakeFolder(text.substr(0, i));
    }
    if (!lastIsFile) {
        Platform::Files::MakeFolder(text);
        return Platform::Files::GetPathKind(text) == PathKind::Folder;
    }
    // For example, "a/b/f.txt" tests "a/b" and "/f.txt" tests "/"; "f.txt" has no folder part and
    // gives true.
    const std::size_t last = text.rfind('/');
    if (last == std::string::npos)
        return true;
    return Platform::Files::GetPathKind(last == 0 ? "/" : text.substr(0, last)) == PathKind::Folder;
}

int File::FindFiles(const WString& folder, const WString& pattern, IArray<WString>& out)
{
    // The list is emptied first, so every failure leaves it empty.
    out.RemoveAll();
    if (!FolderExists(folder))
        return E_NOTIMPL;
    std::vector<Platform::Files::FolderEntry> entries;
    if (!Platform::Files::ListFolder(ToSystemPath(folder), ToUtf8(pattern), entries))
        return E_FAIL;
    const WString prefix = folder + WString(L"/");
    for (const auto& entry : entries) {
        if (!entry.isFolder)
            out.AddItem(prefix + FromUtf8(entry.name, Utf8Errors::Stop));
    }
    return out.GetCount();
}

WString File::GetFolderPart(const WString& path)
{
    const int last = LastSeparator(path);
    return last < 0 ? path : path.Left(last);
}

WString File::GetFileNamePart(const WString& path)
{
    const int last = LastSeparator(path);
    // For example, "a/b/" ends with a separator and comes back whole, while "a\b/c.txt" gives
    // "c.txt".
    if (last < 0 || last == path.GetLength() - 1)
        return path;
    return path.MidToEnd(last + 1);
}

WString File::GetLongPath(const WString& path)
{
    std::string resolved;
    if (!Platform::Files::GetRealPath(ToSystemPath(path), resolved))
        return path;
    return FromUtf8(resolved, Utf8Errors::Stop);
}

WString File::MakeValidFileName(const WString& text)
{
    WString valid = text;
    valid.ReplaceChars(L"\\/:*?\"<>|&;,^()", L'_');
    return valid;
}

}
