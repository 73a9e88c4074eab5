// Text through Pango on fontconfig: one process-wide font map at 96 dpi with grey antialiasing
// and unhinted metrics, so measurements do not depend on the screen.
#include "Platform/Cairo/TextSystem.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include <cstring>

namespace Platform::Cairo {

namespace {

// Shared by the font map and every configured context, so a 12-point font comes out 16 pixels tall
// (12 × 96 / 72).
constexpr double kDpi = 96.0;

// Case-insensitive match against the four generic names, which ResolveFamily accepts without
// looking them up among the listed families.
bool IsGeneric(const char* family)
{
    static const char* const generics[] = {"sans-serif", "sans", "serif", "monospace"};
    for (const char* g : generics) {
        if (strcasecmp(family, g) == 0)
            return true;
    }
    return false;
}

}

TextSystem& TextSystem::Get()
{
    static TextSystem* system = new TextSystem; // used until exit; never torn down
    return *system;
}

TextSystem::TextSystem()
{
    // The options are created before Configure reads them, and the measuring layout only after its
    // context is configured, so measurements use the same 96 dpi and unhinted metrics as drawing.
    mFontMap = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(mFontMap), kDpi);
    mOptions = cairo_font_options_create();
    cairo_font_options_set_antialias(mOptions, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(mOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(mOptions, CAIRO_HINT_METRICS_OFF);
    mMeasureContext = pango_font_map_create_context(mFontMap);
    Configure(mMeasureContext);
    mMeasureLayout = pango_layout_new(mMeasureContext);

    PangoFontFamily** families = nullptr;
    int count = 0;
    // Listed once, here: ResolveFamily never sees a font installed after the first Get. The names
    // are copied into strings before g_free releases the array.
    pango_font_map_list_families(mFontMap, &families, &count);
    for (int i = 0; i < count; ++i)
        mFamilies.emplace_back(pango_font_family_get_name(families[i]));
    g_free(families);
}

void TextSystem::Configure(PangoContext* context) const
{
    pango_cairo_context_set_resolution(context, kDpi);
    pango_cairo_context_set_font_options(context, mOptions);
}

const char* TextSystem::ResolveFamily(const char* family) const
{
    if (!family || !*family)
        return "sans-serif";
    if (IsGeneric(family))
        return family;
    for (const std::string& known : mFamilies) {
        if (strcasecmp(known.c_str(), family) == 0)
            return family;
    }
    return "sans-serif";
}

const TextSystem::Font& TextSystem::GetFont(const FontRequest& request)
{
    const char* family = ResolveFamily(request.family);
    // A skin's size may be anything: not a number, negative or huge is kept within what Pango
    // takes, and such sizes find their description again like any other.
    const double points = std::isfinite(request.points) ? std::clamp(request.points, 0.0, 4096.0) : 0.0;
    // An exact match on the clamped size, style and resolved family, so a NaN request finds the
    // cached 0-point entry.
    for (const Font& font : mFonts) {
        if (font.points == points && font.style == request.style && font.family == family)
            return font;
    }
    // Kept small: the oldest description goes when the table is full.
    if (mFonts.size() >= 64) {
        pango_font_description_free(mFonts.front().description);
        if (mFonts.front().attributes)
            pango_attr_list_unref(mFonts.front().attributes);
        mFonts.erase(mFonts.begin());
    }
    Font font;
    // Keeps counting across evictions, so a description that is evicted and later built again gets
    // a new id.
    font.id = ++mLastFontId;
    font.family = family;
    font.points = points;
    font.style = request.style;
    font.description = pango_font_description_new();
    pango_font_description_set_family(font.description, family);
    // Pango units are 1/1024 point: 12 points becomes int(12288.5), which is 12288.
    pango_font_description_set_size(font.description, int(points * PANGO_SCALE + 0.5));
    // Style bits: 1 is bold, 2 italic, 4 underline and 8 strike-out; 12 tests for either of the
    // last two.
    pango_font_description_set_weight(font.description, request.style & 1 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font.description, request.style & 2 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    if (request.style & 12) {
        font.attributes = pango_attr_list_new();
        if (request.style & 4)
            pango_attr_list_insert(font.attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (request.style & 8)
            pango_attr_list_insert(font.attributes, pango_attr_strikethrough_new(TRUE));
    }
    mFonts.push_back(font);
    return mFonts.back();
}

void TextSystem::Apply(PangoLayout* layout, const Font& font, const char* utf8, int length)
{
    pango_layout_set_font_description(layout, font.description);
    // A null list is passed for plain fonts on purpose: it clears the underline or strike-out an
    // earlier font left on the shared layout.
    pango_layout_set_attributes(layout, font.attributes);
    pango_layout_set_text(layout, utf8 ? utf8 : "", utf8 ? length : 0);
}

bool GetFontMetrics(const FontRequest& request, FontMetricsPx& out)
{
    TextSystem& text = TextSystem::Get();
    const TextSystem::Font& font = text.GetFont(request);
    PangoFontMetrics* metrics = pango_context_get_metrics(text.MeasureContext(), font.description, nullptr);
    if (!metrics)
        return false;
    out.ascent = double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    out.descent = double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    const int height = pango_font_metrics_get_height(metrics);
    // A height of 0 or less is taken as not reported, and ascent plus descent stands in for it.
    out.height = height > 0 ? double(height) / PANGO_SCALE : out.ascent + out.descent;
    pango_font_metrics_unref(metrics);
    return true;
}

double MeasureTextRight(const char* utf8, int length, const FontRequest& request)
{
    TextSystem& text = TextSystem::Get();
    PangoLayout* layout = text.MeasureLayout();
    TextSystem::Apply(layout, text.GetFont(request), utf8, length);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // The right edge of the logical box, which counts any starting offset as well as the width: x
    // 0 and width 20480 give 20 pixels.
    return double(logical.x + logical.width) / PANGO_SCALE;
}

}
