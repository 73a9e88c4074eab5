#include "QNFramework/ControlBase/TestHooks/StateProbe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "QNFramework/ControlBase/Control.h"
#include "QNFramework/ControlBase/ControlServices.h"
#include "QNFramework/ControlBase/RootWindow.h"
#include "QNFramework/ControlBase/WindowHost.h"
#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

const std::string& SnapshotPath()
{
    static const std::string path = [] {
        const char* value = std::getenv("QN_TEST_STATE_FILE");
        return std::string(value ? value : "");
    }();
    return path;
}

// One line per control: a text may hold line breaks and tabs of its own.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
}

// Unnamed controls (generated parts) are walked through but get no line and no path element.
void AppendControl(std::string& out, const LControl& control, const std::string& parentPath)
{
    std::string path = parentPath;
    if (!control.GetName().IsEmpty()) {
        if (!path.empty())
            path += '/';
        path += ToUtf8(control.GetName());
        out += path;
        out += '\t';
        out += control.IsVisible(true) ? '1' : '0';
        out += '\t';
        AppendEscaped(out, ToUtf8(control.GetText()));
        out += '\n';
    }
    for (const RCPtr<LControl>& child : control.GetChildren().Snapshot())
        AppendControl(out, *child, path);
}

}

void WriteTestStateSnapshot(const LRootWindow& rootWindow)
{
    const std::string& path = SnapshotPath();
    if (path.empty())
        return;
    const RCPtr<LControl>& root = rootWindow.GetRootControl();
    if (!GetWindowHost() || !root || GetControlServices().GetMainRootWindow().Get() != &rootWindow)
        return;
    // Painting is on the UI thread only.
    static std::string lastWritten;
    std::string snapshot;
    AppendControl(snapshot, *root, {});
    if (snapshot == lastWritten)
        return;
    // A reader polls the file: it must never see half a snapshot.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << snapshot;
        if (!out.flush())
            return;
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        lastWritten = std::move(snapshot);
}

}
