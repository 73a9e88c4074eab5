// Work that hostile skins and string tables can ask for: wrapping one long label with the 2D
// renderer's text measurement, loading many hot keys, and building a menu whose shared submenus
// all come out empty. Prints milliseconds for each; each must grow about in step with the scale.
// Usage: bench_hostile [scale]   (default 100: a million characters, 100000 hot keys)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "QNFramework/ControlBase/FontText.h"
#include "QNFramework/Renderer/Gdi/GDIRenderer.h"
#include "QNFramework/System/HotKeyMap.h"
#include "QNFramework/System/MenuDescriptor.h"
#include "support/FontconfigLeaks.h"

using namespace QN;

namespace {

template <class Work>
void Time(const char* what, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    // `work` runs once and its result is printed beside the time; the label is padded to 46
    // columns.
    const long long result = work();
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("%-46s %10.1f ms  (%lld)\n", what, elapsed.count(), result);
    // Flushed so each line appears even if a later, larger step stalls.
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    // Text measurement goes through the GDI renderer until it is reset at the end.
    SetDefaultMeasurementRenderer(RCPtr<LMeasurementRenderer>(new LGDIRenderer));

    std::wstring words;
    // The phrase is 27 characters; scale 100 needs 37038 copies, giving 1,000,026 characters.
    while (words.size() < std::size_t(scale) * 10000)
        words += L"lorem ipsum-dolor sit amet ";
    const RCPtr<LFont> font = LFont::GetFont(L"DejaVu Sans", 10.0f, 0);
    for (const int width : {0, 300, 100000}) {
        const std::string what = "wrap " + std::to_string(words.size()) + " characters at " + std::to_string(width);
        Time(what.c_str(), [&] {
            // A new text object each run, so no layout carries over between widths.
            const RCPtr<LFontText> text = LFontText::Create(WString(words.c_str()), font);
            text->SetWrap(true);
            text->SetLayoutSize(width, 100);
            return (long long)text->GetLineCount();
        });
    }
    // A single word with no spaces: scale × 1000 hyphens.
    const std::wstring hyphens(std::size_t(scale) * 1000, L'-');
    Time("wrap a word of hyphens at 300", [&] {
        const RCPtr<LFontText> text = LFontText::Create(WString(hyphens.c_str()), font);
        text->SetWrap(true);
        text->SetLayoutSize(300, 100);
        return (long long)text->GetLineCount();
    });

    StringTableMap bindings;
    for (int i = 0; i < scale * 1000; ++i) {
        wchar_t id[48];
        // The zero-padded number keeps every id distinct. Keys cycle through 1 to 65535, so at
        // scale 100, i = 65535 reuses key [1].
        std::swprintf(id, 48, L"GHK.NID_BENCH_%07d", i);
        wchar_t key[16];
        std::swprintf(key, 16, L"[%d]", i % 65535 + 1);
        bindings[id] = key;
    }
    const RCPtr<LStringTable> table = LStringTable::Create(bindings);
    Time("load hot keys", [&] {
        HotKeyMap map;
        map.LoadFromStringTable(table, L"GHK");
        return (long long)map.GetCount();
    });

    // Levels L0 to L39 each get four entries that all lead to the next level, so every level's
    // submenu is shared four ways; L40 has no entries.
    StringTableMap menu{{L"00.L0.", L"L0"}};
    for (int k = 0; k < 40; ++k)
        for (int r = 0; r < 4; ++r)
            menu[WString((L"L" + std::to_wstring(k) + L".0" + std::to_wstring(r) + L".L" + std::to_wstring(k + 1) +
                          L".")
                             .c_str())] = L"next";
    Array<StringTablePair> pairs;
    // The pairs are extracted outside the timer, so only `CreateFromStringTable` is timed.
    LStringTable::Create(menu)->GetAllStrings(pairs);
    Time("menu of empty submenus shared four-fold", [&] {
        return (long long)LMenuDescriptor::CreateFromStringTable(pairs)->GetItemCount();
    });
    // Resets the global renderer set at the start.
    SetDefaultMeasurementRenderer(nullptr);
    return 0;
}
