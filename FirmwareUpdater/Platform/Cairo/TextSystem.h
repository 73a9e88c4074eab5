#pragma once
// The process-wide Pango state behind Canvas text: font map, measuring layout, known families
// and the font descriptions in use. Internal to Platform/Cairo.
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "Platform/Cairo/Canvas.h"

namespace Platform::Cairo {

class TextSystem {
public:
    struct Font {
        int id = 0; // never reused
        std::string family;
        double points = 0;
        int style = 0;
        PangoFontDescription* description = nullptr;
        PangoAttrList* attributes = nullptr; // underline, strike-out
    };

    static TextSystem& Get();

    // 96 dpi and the shared font options.
    void Configure(PangoContext* context) const;
    // The family itself when fontconfig knows it (or it is generic), else "sans-serif".
    const char* ResolveFamily(const char* family) const;
    const Font& GetFont(const FontRequest& request);
    static void Apply(PangoLayout* layout, const Font& font, const char* utf8, int length);

    PangoContext* MeasureContext() const { return mMeasureContext; }
    PangoLayout* MeasureLayout() const { return mMeasureLayout; }
    PangoFontMap* FontMap() const { return mFontMap; }

private:
    TextSystem();

    PangoFontMap* mFontMap = nullptr;
    cairo_font_options_t* mOptions = nullptr;
    PangoContext* mMeasureContext = nullptr;
    PangoLayout* mMeasureLayout = nullptr;
    std::vector<std::string> mFamilies;
    std::vector<Font> mFonts;
    int mLastFontId = 0;
};

}
