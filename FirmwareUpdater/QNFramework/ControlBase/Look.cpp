/*
 * Lays out a control's appearance for one size and draws it piece by piece. The constructor
 * resolves the descriptor's visual parts, then Layout places the client rectangle, the docked
 * non-client rectangles and the label's text box. SetSize runs Layout again only when the size
 * changes. Each draw method gets the dirty rectangles in look coordinates from DirtyRects and
 * hands them to DrawPieces, which pushes a clip for each piece and pops it through PoppedState.
 * GetColorAtPoint looks through the same parts as drawing, in order of priority.
 */
#include "QNFramework/ControlBase/Look.h"

#include <algorithm>
#include <climits>

#include "QNFramework/Renderer/Renderer.h"

namespace QN {

namespace {

// Extents not above this are empty.
constexpr double kEmptyExtent = 2.220446049250313e-16;

// Saturates instead of wrapping: 3000000000 becomes INT_MAX.
int ToInt(long long value)
{
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

RectT<double> ToDouble(const RectT<int>& r)
{
    return {double(r.x), double(r.y), double(r.width), double(r.height)};
}

// The larger left and top, the smaller right and bottom; the size may come out negative.
RectT<double> Intersect(const RectT<double>& a, const RectT<double>& b)
{
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    return {left, top, std::min(a.x + a.width, b.x + b.width) - left, std::min(a.y + a.height, b.y + b.height) - top};
}

bool IsEmpty(const RectT<double>& r)
{
    // The test is written as a negated `>`, so a NaN width or height also counts as empty.
    return !(r.width > kEmptyExtent) || !(r.height > kEmptyExtent);
}

// One axis of a docked part: an edge it lacks follows from the other edge and its size; lacking
// both, it is centred (integer halves truncate toward zero).
void PlaceOnAxis(bool hasStart, long long start, bool hasEnd, long long end, long long size, long long extent,
                 long long& first, long long& last)
{
    // Worked centring: extent 9, size 4 gives first (9-4)/2 = 2 and last 6; extent 2, size 5 gives
    // -3/2 = -1 and last 4.
    if (hasStart && hasEnd) {
        first = start;
        last = end;
    } else if (hasStart) {
        first = start;
        last = start + size;
    } else if (hasEnd) {
        first = end - size;
        last = end;
    } else {
        first = (extent - size) / 2;
        last = first + size;
    }
}

// Gives back the state a PushClip saved, also when drawing throws.
class PoppedState {
public:
    // Built right after a PushClip, so each push is matched by exactly one pop.
    explicit PoppedState(LRenderer& renderer) : mRenderer(renderer) {}
    ~PoppedState() { mRenderer.PopState(); }
    PoppedState(const PoppedState&) = delete;
    PoppedState& operator=(const PoppedState&) = delete;

private:
    LRenderer& mRenderer;
};

// Draws into `target` once for every dirty rectangle that meets it and the current clip, with
// the origin at the target's corner and the clip narrowed to that piece (given in look
// coordinates).
template <class Draw>
QNRESULT DrawPieces(LRenderer& renderer, const std::vector<RectT<double>>& rects, const RectT<double>& target,
                    Draw draw)
{
    QNRESULT result = S_OK;
    for (const RectT<double>& rect : rects) {
        const RectT<double> piece = Intersect(rect, target);
        // A skipped piece pushes nothing, so there is nothing to pop for it.
        if (IsEmpty(piece) || IsEmpty(Intersect(piece, renderer.GetCurrentContext()->state.clipRect)))
            continue;
        renderer.PushClip(target, piece, nullptr, true);
        const PoppedState popped(renderer);
        // A failing piece does not stop the loop; the remaining pieces are still drawn, and only
        // the overall result becomes S_FALSE.
        if (draw(piece) != S_OK)
            result = S_FALSE;
    }
    return result;
}

}

RCPtr<LLook> LLook::Create(const RCPtr<LLookDescriptor>& descriptor, bool wrap)
{
    // The constructor dereferences the descriptor, so a null one must stop here.
    if (!descriptor)
        return nullptr;
    return RCPtr<LLook>(new LLook(descriptor, wrap));
}

LLook::LLook(const RCPtr<LLookDescriptor>& descriptor, bool wrap)
    : mDescriptor(descriptor), mTextForegroundPart(GetVisualPart(descriptor->textForegroundPart))
{
    // Only looks whose descriptor has text get a label; its text is empty and its font null until
    // SetText and SetFont.
    if (descriptor->hasText) {
        mLabelText = LFontText::Create(WString(), nullptr);
        mLabelText->SetWrap(wrap);
        mLabelText->SetHorizontalAlignment(descriptor->text.hAlign);
        mLabelText->SetVerticalAlignment(descriptor->text.vAlign);
    }
    mClientPart = GetVisualPart(descriptor->clientPart);
    const int count = descriptor->nonClientParts.GetCount();
    mNonClientParts.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        mNonClientParts.push_back(GetVisualPart(descriptor->nonClientParts.GetData()[i]));
    // Sized to match the parts so that each index names a part and its rectangle.
    mNonClientRects.resize(std::size_t(count));
    // Gives every rectangle a value before the first SetSize. Because mWidth and mHeight are then
    // 0, a later SetSize(0, 0) changes nothing.
    Layout(0, 0);
}

void LLook::SetSize(int width, int height)
{
    // A negative size would clamp with the bounds crossed.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the label's lines as they are.
    if (width == mWidth && height == mHeight)
        return;
    Layout(width, height);
}

void LLook::Layout(int width, int height)
{
    mWidth = width;
    mHeight = height;
    const long long W = width;
    const long long H = height;

    const LDockedPart* client = mDescriptor->clientPart.Get();
    // Left and top are insets from the corner; right and bottom are added to the size. For
    // example, W 100, left 5, right -5 gives x 5 and width 90. Clamping keeps the rectangle inside
    // the look; W - x is never negative because x lies in [0, W].
    const long long x = std::clamp<long long>(client ? client->left : 0, 0, W);
    const long long y = std::clamp<long long>(client ? client->top : 0, 0, H);
    mClientRect = {int(x), int(y), int(std::clamp<long long>(W + (client ? client->right : 0) - x, 0, W - x)),
                   int(std::clamp<long long>(H + (client ? client->bottom : 0) - y, 0, H - y))};

    for (std::size_t i = 0; i < mNonClientParts.size(); ++i) {
        const LDockedPart& docked = *mDescriptor->nonClientParts.GetData()[i];
        const LVisualPart* part = mNonClientParts[i].Get();
        // A width set in the descriptor wins, then the part's own width, else 0.
        const long long partWidth = docked.hasWidth ? docked.width : part ? part->GetWidth() : 0;
        const long long partHeight = docked.hasHeight ? docked.height : part ? part->GetHeight() : 0;
        long long left = 0, right = 0, top = 0, bottom = 0;
        // The right and bottom edges are offsets from the far side. With only kRight, right -4,
        // width 10 and W 100, the part spans 86..96.
        PlaceOnAxis(docked.edgeMask & LDockedPart::kLeft, docked.left, docked.edgeMask & LDockedPart::kRight,
                    W + docked.right, partWidth, W, left, right);
        PlaceOnAxis(docked.edgeMask & LDockedPart::kTop, docked.top, docked.edgeMask & LDockedPart::kBottom,
                    H + docked.bottom, partHeight, H, top, bottom);
        // The sums are long long and may pass the int range, hence ToInt.
        mNonClientRects[i] = {ToInt(left), ToInt(top), ToInt(right - left), ToInt(bottom - top)};
    }

    if (mLabelText) {
        const LookTextProperties& text = mDescriptor->text;
        // Each edge is an absolute offset plus a fraction of the size. With leftAbs 4, rightAbs
        // -4, rightRel 1 and width 100, the box spans 4..96: layout width 92, origin x 4.
        const double left = text.leftAbs + double(text.leftRel) * width;
        const double top = text.topAbs + double(text.topRel) * height;
        const double right = text.rightAbs + double(text.rightRel) * width;
        const double bottom = text.bottomAbs + double(text.bottomRel) * height;
        // The size is rounded while the origin is truncated. The label drops its lines only when
        // this size differs from the one it already has.
        mLabelText->SetLayoutSize(RoundToInt(right - left), RoundToInt(bottom - top));
        mTextOrigin = {TruncateToInt(left), TruncateToInt(top)};
    }
}

QNRESULT LLook::SetFont(const RCPtr<LFont>& font)
{
    // S_OK only when a label exists and the new font made it drop its layout.
    return mLabelText && mLabelText->SetFont(font) ? S_OK : S_FALSE;
}

QNRESULT LLook::SetText(const WString& text)
{
    return mLabelText && mLabelText->SetText(text) ? S_OK : S_FALSE;
}

void LLook::SetImagePart(const RCPtr<LVisualPart>& part, bool replacesClient)
{
    mImagePart = part;
    mImageReplacesClient = replacesClient;
}

RCPtr<LVisualPart> LLook::GetNonClientPart(int index) const
{
    if (index < 0 || index >= GetNonClientPartCount())
        return nullptr;
    return mNonClientParts[std::size_t(index)];
}

RectT<int> LLook::GetNonClientRect(int index) const
{
    if (index < 0 || index >= GetNonClientPartCount())
        return {};
    return mNonClientRects[std::size_t(index)];
}

const std::vector<RectT<double>>& LLook::DirtyRects(LRenderer& renderer, const LRegion& dirty) const
{
    // The reference returned stays valid only until the next call; DrawNonClientParts fetches it
    // once and reuses it for every part.
    mDirtyScratch.clear();
    const LRenderContextInfo* context = renderer.GetCurrentContext();
    if (!context)
        return mDirtyScratch;
    const PointT<double> origin = context->state.origin;
    // Edges far apart give a size past the int range: it stops at INT_MAX.
    auto span = [](int from, int to) { return double(int(std::min<long long>((long long)to - from, INT_MAX))); };
    // Target coordinates minus the context origin give look coordinates.
    auto collect = [&](const LRegion& region) {
        for (const LRegion::RectNode* n = region.GetHead(); n; n = n->next)
            mDirtyScratch.push_back(
                {n->left - origin.x, n->top - origin.y, span(n->left, n->right), span(n->top, n->bottom)});
    };
    if (mRegion.IsEmpty()) {
        collect(dirty);
    } else {
        // Region nodes come from their pool, not the heap.
        LRegion area(mRegion);
        // The look's region is moved into target coordinates (the origin rounded) before being cut
        // by the dirty region; collect moves the result back.
        area.Offset(RoundToInt(origin.x), RoundToInt(origin.y));
        area.IntersectWith(dirty);
        collect(area);
    }
    return mDirtyScratch;
}

QNRESULT LLook::DrawClientPart(LRenderer& renderer, const LRegion& dirty)
{
    const float width = float(mClientRect.width);
    const float height = float(mClientRect.height);
    // The piece is ignored: the part draws at the full client size, and the clip pushed by
    // DrawPieces limits what reaches the target.
    return DrawPieces(renderer, DirtyRects(renderer, dirty), ToDouble(mClientRect), [&](const RectT<double>&) {
        QNRESULT result = S_OK;
        // The image is drawn after the client part, so it lies on top. The client part's result is
        // kept as it is, while a failing image only turns the result into S_FALSE.
        if (mClientPart && !(mImagePart && mImageReplacesClient))
            result = mClientPart->Draw(renderer, width, height);
        if (mImagePart && mImagePart->Draw(renderer, width, height) != S_OK)
            result = S_FALSE;
        return result;
    });
}

QNRESULT LLook::DrawNonClientParts(LRenderer& renderer, const LRegion& dirty)
{
    // With no parts, the dirty rectangles are not even collected.
    if (mNonClientParts.empty())
        return S_OK;
    const std::vector<RectT<double>>& rects = DirtyRects(renderer, dirty);
    QNRESULT result = S_OK;
    for (std::size_t i = 0; i < mNonClientParts.size(); ++i) {
        LVisualPart* part = mNonClientParts[i].Get();
        // A null entry takes no drawing but keeps its index, so the parts and rectangles stay
        // aligned.
        if (!part)
            continue;
        const RectT<int>& rect = mNonClientRects[i];
        const QNRESULT drawn = DrawPieces(renderer, rects, ToDouble(rect), [&](const RectT<double>&) {
            return part->Draw(renderer, float(rect.width), float(rect.height));
        });
        if (drawn != S_OK)
            result = S_FALSE;
    }
    return result;
}

QNRESULT LLook::DrawLabelText(LRenderer& renderer, const LRegion& dirty, double textOffsetX, double textOffsetY)
{
    if (!mLabelText)
        return S_FALSE;
    // Text takes a plain colour only. Bitmap and gradient fills of text are not available, and
    // failing inside a paint would end the program on a skin that asks for one: no label then.
    if (!mTextForegroundPart || !mTextForegroundPart->IsSolidColor())
        return S_OK;
    // A solid part has one colour, so the sample point does not matter.
    const ColorT<float> color = ColorT<float>::FromARGB(mTextForegroundPart->GetColorAtPoint(0, 0));
    // The text box in look coordinates; DrawPieces puts the origin at its corner, so line
    // positions are relative to it.
    const RectT<double> textRect(mTextOrigin.x, mTextOrigin.y, mLabelText->GetLayoutWidth(),
                                 mLabelText->GetLayoutHeight());
    return DrawPieces(renderer, DirtyRects(renderer, dirty), textRect, [&](const RectT<double>& piece) {
        // The first call lays the label out, measuring each line; later calls reuse the stored
        // rectangles.
        const int count = mLabelText->GetLineCount();
        for (int i = 0; i < count; ++i) {
            const RectT<float> line = mLabelText->GetLine(i);
            const PointT<double> position(line.x - textOffsetX, line.y - textOffsetY);
            // Lines well above or below the piece are not handed to the renderer: a label of a
            // million lines would otherwise shape every one of them on every paint. A line's
            // height of room on each side keeps the ink that reaches past its box.
            const double top = mTextOrigin.y + position.y;
            const double room = std::max(double(line.height), 0.0);
            // Worked numbers: line height 20, piece covering y 100..150. A line at top 70 passes
            // (70 + 40 = 110). A line at top 45 is skipped (85 < 100), and so is one at top 171
            // (151 > 150).
            if (top + 2 * room < piece.y || top - room > piece.y + piece.height)
                continue;
            renderer.DrawText(mLabelText->GetLineText(i), mLabelText->GetFont(), position.ToIntPoint(), color);
        }
        return S_OK;
    });
}

std::uint32_t LLook::GetColorAtPoint(int x, int y) const
{
    for (std::size_t i = 0; i < mNonClientParts.size(); ++i) {
        const LVisualPart* part = mNonClientParts[i].Get();
        if (!part)
            continue;
        const RectT<int>& r = mNonClientRects[i];
        const std::uint32_t color = part->GetColorAtPoint(float(double(x) - r.x), float(double(y) - r.y),
                                                          float(r.width), float(r.height));
        // A non-zero alpha byte means the part shows here; earlier non-client parts hide later
        // ones and the client area.
        if (color >> 24)
            return color;
    }
    const float cx = float(double(x) - mClientRect.x);
    const float cy = float(double(y) - mClientRect.y);
    const float width = float(mClientRect.width);
    const float height = float(mClientRect.height);
    std::uint32_t color = kTransparentColor;
    // The image part is asked first even when it does not replace the client part. The client part
    // answers only where the image is fully transparent.
    if (mImagePart)
        color = mImagePart->GetColorAtPoint(cx, cy, width, height);
    if (!(color >> 24) && mClientPart)
        color = mClientPart->GetColorAtPoint(cx, cy, width, height);
    return color;
}

}
