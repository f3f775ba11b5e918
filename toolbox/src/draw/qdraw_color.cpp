// Foreground and background colours, and regions kept as lists of
// non-empty rectangles.
#include "toolbox/qdraw_color.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// One pair of current colours for the whole process; components are 16 bits wide, so 0xFFFF is
// full intensity.
RGBColor g_fore{0, 0, 0};
RGBColor g_back{0xFFFF, 0xFFFF, 0xFFFF};

// Returns false and leaves `out` untouched for a number it does not know, so a caller may pass a
// live colour directly.
bool colourOfNumber(long number, RGBColor &out) {
    constexpr unsigned short F = 0xFFFF;
    switch (number) {
    case blackColor:
        out = {0, 0, 0};
        return true;
    case whiteColor:
        out = {F, F, F};
        return true;
    case redColor:
        out = {F, 0, 0};
        return true;
    case greenColor:
        out = {0, F, 0};
        return true;
    case blueColor:
        out = {0, 0, F};
        return true;
    case cyanColor:
        out = {0, F, F};
        return true;
    case magentaColor:
        out = {F, 0, F};
        return true;
    case yellowColor:
        out = {F, F, 0};
        return true;
    default:
        return false;
    }
}

// Inverted rectangles count as empty too, not just those of zero width or height.
bool emptyRect(const Rect &r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

struct RegionRecord {
    std::vector<Rect> rects; // each non-empty; they may overlap
};

void RGBForeColor(const RGBColor *color) {
    if (color)
        g_fore = *color;
}

void RGBBackColor(const RGBColor *color) {
    if (color)
        g_back = *color;
}

void GetForeColor(RGBColor *color) {
    if (color)
        *color = g_fore;
}

void GetBackColor(RGBColor *color) {
    if (color)
        *color = g_back;
}

// The result is ignored on purpose of the rule above: an unknown number keeps the present colour.
void ForeColor(long color) {
    colourOfNumber(color, g_fore);
}

void BackColor(long color) {
    colourOfNumber(color, g_back);
}

RgnHandle NewRgn() {
    return new (std::nothrow) RegionRecord;
}

void DisposeRgn(RgnHandle rgn) {
    delete rgn;
}

void SetEmptyRgn(RgnHandle rgn) {
    if (rgn)
        rgn->rects.clear();
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
    if (!rgn)
        return;
    rgn->rects.clear();
    // The initialiser follows Rect's own field order, top first, while the parameters come left
    // first.
    Rect r{top, left, bottom, right};
    // An empty rectangle leaves an empty region, which keeps the rule that the list holds
    // non-empty ones only.
    if (!emptyRect(r))
        rgn->rects.push_back(r);
}

void RectRgn(RgnHandle rgn, const Rect *r) {
    if (rgn && r)
        SetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
    if (!srcRgnA || !srcRgnB || !dstRgn)
        return;
    // Joined in a separate list because dstRgn may be one of the sources. Nothing is merged, so
    // overlaps and duplicates remain, and repeated unions into one region keep lengthening its
    // list.
    std::vector<Rect> all = srcRgnA->rects;
    all.insert(all.end(), srcRgnB->rects.begin(), srcRgnB->rects.end());
    dstRgn->rects = std::move(all);
}

Boolean EmptyRgn(RgnHandle rgn) {
    return !rgn || rgn->rects.empty();
}

Rect *GetRegionBounds(RgnHandle rgn, Rect *bounds) {
    if (!bounds)
        return nullptr;
    *bounds = Rect{0, 0, 0, 0};
    if (!rgn || rgn->rects.empty())
        return bounds;
    // Starts from a real rectangle: starting from the zeroed one would pull the point 0,0 into the
    // bounds.
    Rect b = rgn->rects.front();
    for (const Rect &r : rgn->rects) {
        b.top = std::min(b.top, r.top);
        b.left = std::min(b.left, r.left);
        b.bottom = std::max(b.bottom, r.bottom);
        b.right = std::max(b.right, r.right);
    }
    *bounds = b;
    return bounds;
}

Boolean IsRegionRectangular(RgnHandle rgn) {
    if (EmptyRgn(rgn))
        return true;
    Rect b{};
    GetRegionBounds(rgn, &b);
    // Every cell of the grid made by the rectangles' edges inside the
    // bounds must be covered by some rectangle.
    std::vector<int> xs, ys;
    for (const Rect &r : rgn->rects) {
        xs.push_back(r.left);
        xs.push_back(r.right);
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    // Once sorted and without duplicates, neighbouring edges delimit cells that no rectangle's
    // edge crosses, so a cell lies either wholly inside a given rectangle or wholly outside it.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Take one rectangle spanning 0 to 10 both ways and another spanning x 10 to 20, y 0 to 5. The
    // edges are x 0, 10, 20 and y 0, 5, 10; the cell at x 10 to 20, y 5 to 10 is uncovered, so the
    // answer is false.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            bool covered = false;
            for (const Rect &r : rgn->rects)
                covered = covered || (r.left <= xs[i] && xs[i + 1] <= r.right && r.top <= ys[j] &&
                                      ys[j + 1] <= r.bottom);
            if (!covered)
                return false;
        }
    }
    return true;
}
