#include "codecs/prores_reuse.h"

#include <algorithm>
#include <cstring>
#include <map>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kMb = 16;                 // a macroblock's width and height, luma pixels
constexpr int64_t kMaxBitsPerMb = 8192; // the encoder's limit
// Slices are gathered into fewer rows than they come from only when that
// saves at least a third of the rows: their rows' bits then go to at most
// two thirds as many slices, at least what the whole picture's encoding
// gives them (see EncodeProresReusing). Else their rows are encoded as they
// are, which gives the whole picture's slices byte for byte.
constexpr int kGatherSavesRows = 3; // gathered rows * 3 <= their rows * 2

// Whether a and b (same format and size) hold the same samples over luma
// columns [x0, x1) and lines [y0, y1), in every plane.
bool sameRegion(const AVFrame *a, const AVFrame *b, const AVPixFmtDescriptor *d, int x0, int x1,
                int y0, int y1) {
    const int sampleBytes = (d->comp[0].depth + 7) / 8;
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(a->format));
    for (int p = 0; p < planes; p++) {
        const bool chroma = p == 1 || p == 2;
        const int sx = chroma ? d->log2_chroma_w : 0, sy = chroma ? d->log2_chroma_h : 0;
        const int px0 = x0 >> sx, px1 = AV_CEIL_RSHIFT(x1, sx);
        const int py0 = y0 >> sy, py1 = AV_CEIL_RSHIFT(y1, sy);
        const size_t bytes = size_t(px1 - px0) * size_t(sampleBytes);
        for (int y = py0; y < py1; y++) {
            const uint8_t *ra = a->data[p] + ptrdiff_t(y) * a->linesize[p] + px0 * sampleBytes;
            const uint8_t *rb = b->data[p] + ptrdiff_t(y) * b->linesize[p] + px0 * sampleBytes;
            if (std::memcmp(ra, rb, bytes) != 0)
                return false;
        }
    }
    return true;
}

// The formats compared sample by sample: planar, whole bytes per sample.
const AVPixFmtDescriptor *comparable(const AVFrame *f) {
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return nullptr;
    return d;
}

// A picture `lines` high (the picture's width) holding each slice i with
// take[i] at its place slot[i] (row slot / perRow, the place of that index
// in a row): its lines, and below the lines of a cut last row its last line
// again down to its place's end, as the encoder fills a cut row. The places
// left are black.
FramePtr gathered(const AVFrame *picture, const std::vector<ProresSlice> &layout,
                  const std::vector<char> &take, const std::vector<size_t> &slot, int lines) {
    const AVPixFmtDescriptor *d = comparable(picture);
    FramePtr f(av_frame_alloc());
    if (!d || !f)
        return nullptr;
    f->format = picture->format;
    f->width = picture->width;
    f->height = lines;
    if (av_frame_get_buffer(f.get(), 0) < 0 || av_frame_copy_props(f.get(), picture) < 0)
        return nullptr;
    const int sampleBytes = (d->comp[0].depth + 7) / 8;
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(f->format));
    for (int p = 0; p < planes; p++) {
        const bool chroma = p == 1 || p == 2;
        const int n = AV_CEIL_RSHIFT(f->height, chroma ? d->log2_chroma_h : 0);
        std::memset(f->data[p], 0, size_t(f->linesize[p]) * size_t(n));
    }
    const size_t perRow = layout.size() / size_t((picture->height + kMb - 1) / kMb);
    for (size_t i = 0; i < layout.size(); i++) {
        if (!take[i])
            continue;
        const ProresSlice &s = layout[i], &to = layout[slot[i] % perRow];
        const int toY = int(slot[i] / perRow) * kMb;
        const int x0 = s.mb * kMb, x1 = std::min((s.mb + s.mbs) * kMb, picture->width);
        const int tx0 = to.mb * kMb;
        const int y0 = s.row * kMb, visible = std::min(kMb, picture->height - y0);
        const int room = std::min(kMb, lines - toY);
        for (int p = 0; p < planes; p++) {
            const bool chroma = p == 1 || p == 2;
            const int sx = chroma ? d->log2_chroma_w : 0, sy = chroma ? d->log2_chroma_h : 0;
            const size_t bytes = size_t(AV_CEIL_RSHIFT(x1, sx) - (x0 >> sx)) * size_t(sampleBytes);
            const int have = AV_CEIL_RSHIFT(y0 + visible, sy) - (y0 >> sy);
            const int want = AV_CEIL_RSHIFT(toY + room, sy) - (toY >> sy);
            for (int r = 0; r < want; r++) {
                const int fromLine = (y0 >> sy) + std::min(r, have - 1);
                std::memcpy(f->data[p] + ptrdiff_t((toY >> sy) + r) * f->linesize[p] +
                                (tx0 >> sx) * sampleBytes,
                            picture->data[p] + ptrdiff_t(fromLine) * picture->linesize[p] +
                                (x0 >> sx) * sampleBytes,
                            bytes);
            }
        }
    }
    return f;
}

bool learn(const std::vector<uint8_t> &frame, ProresHead *head) {
    ProresFrameParts parts;
    if (!ParseProresFrame(frame.data(), frame.size(), &parts))
        return false;
    head->bytes.assign(frame.begin(), frame.begin() + long(parts.picture));
    head->parts = parts;
    return true;
}

// A source whose slices can be taken: its parsed sample.
struct Usable {
    const ProresSource *source;
    ProresFrameParts parts;
    std::vector<size_t> at; // slice offsets
};

} // namespace

std::vector<int> ProresMatchingSlices(const AVFrame *picture,
                                      const std::vector<ProresSlice> &layout,
                                      const AVFrame *const *sources, int count) {
    std::vector<int> from(layout.size(), -1);
    const AVPixFmtDescriptor *d = comparable(picture);
    if (!d)
        return from;
    for (size_t i = 0; i < layout.size(); i++) {
        const ProresSlice &s = layout[i];
        const int x0 = s.mb * kMb, x1 = std::min((s.mb + s.mbs) * kMb, picture->width);
        const int y0 = s.row * kMb, y1 = std::min(y0 + kMb, picture->height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        for (int k = 0; k < count; k++) {
            const AVFrame *src = sources[k];
            if (!src || src->format != picture->format || src->width != picture->width ||
                src->height != picture->height)
                continue;
            if (sameRegion(picture, src, d, x0, x1, y0, y1)) {
                from[i] = k;
                break;
            }
        }
    }
    return from;
}

OSErr EncodeProresReusing(ProresHalves &halves, const AVFrame *picture, const ProresSource *sources,
                          int count, ProresHead *head, std::vector<uint8_t> *out) {
    auto whole = [&] {
        OSErr err = halves.encode(picture, out);
        if (err == noErr && head->bytes.empty())
            learn(*out, head);
        return err;
    };
    if (head->bytes.empty() || count <= 0 || !comparable(picture))
        return whole();
    const int w = picture->width, h = picture->height;
    const std::vector<ProresSlice> layout = ProresSliceLayout(w, h, head->parts.shape);
    if (layout.empty() || layout.size() != head->parts.slices)
        return whole();

    // The sources whose samples are frames of this picture's size with
    // slices that decode alike under the encoder's header.
    std::vector<Usable> usable;
    std::vector<const AVFrame *> pictures;
    for (int k = 0; k < count; k++) {
        const ProresSource &s = sources[k];
        Usable u{&s, {}, {}};
        if (!s.picture || !s.sample || !ParseProresFrame(s.sample, s.size, &u.parts) ||
            ProresFrameWidth(s.sample) != w || ProresFrameHeight(s.sample) != h ||
            !ProresSlicesInterchangeable(head->bytes.data(), head->parts, s.sample, u.parts))
            continue;
        u.at = ProresSliceOffsets(s.sample, u.parts);
        usable.push_back(std::move(u));
        pictures.push_back(s.picture);
    }
    if (usable.empty())
        return whole();
    const std::vector<int> from =
        ProresMatchingSlices(picture, layout, pictures.data(), int(pictures.size()));

    // The slices no source holds are encoded in a picture of their own, the
    // picture's width, and taken from its frame. Either their rows as they
    // are, one under the other (the encoder gives each row's slices from
    // that row alone, so those are the whole picture's slices), or, where
    // that saves enough rows, only those slices, each in any place of its
    // width (the encoder codes each slice from its own pixels; the places
    // of a row are filled in turn).
    const int rows = (h + kMb - 1) / kMb;
    const size_t perRow = layout.size() / size_t(rows);
    auto visibleWidth = [&](const ProresSlice &s) {
        return std::min((s.mb + s.mbs) * kMb, w) - s.mb * kMb;
    };
    std::vector<char> needRow(size_t(rows), 0);
    for (size_t i = 0; i < layout.size(); i++)
        if (from[i] < 0)
            needRow[size_t(layout[i].row)] = 1;
    const int64_t needRows = std::count(needRow.begin(), needRow.end(), 1);
    if (needRows == rows && std::count(from.begin(), from.end(), -1) == long(layout.size()))
        return whole();

    std::map<int, std::vector<size_t>> places; // visible width -> places in a row
    for (size_t j = 0; j < perRow; j++)
        places[visibleWidth(layout[j])].push_back(j);
    std::map<int, size_t> taken; // visible width -> places taken so far
    std::vector<size_t> slot(layout.size());
    size_t gatherRows = 0;
    for (size_t i = 0; i < layout.size(); i++) {
        if (from[i] >= 0)
            continue;
        const std::vector<size_t> &p = places[visibleWidth(layout[i])];
        const size_t k = taken[visibleWidth(layout[i])]++;
        slot[i] = (k / p.size()) * perRow + p[k % p.size()];
        gatherRows = std::max(gatherRows, k / p.size() + 1);
    }
    std::vector<char> take(layout.size(), 0);
    int lines = 0;
    int64_t bits = halves.bitsPerMb();
    if (int64_t(gatherRows) * kGatherSavesRows <= needRows * (kGatherSavesRows - 1)) {
        // The rows the slices came from had their bits for them and for the
        // slices now taken from the sources: the slices get all of it. The
        // encoder spends a row's bits along the row, so a slice beside cheap
        // ones may spend what they leave; gathered, its neighbours are as
        // costly as itself, and its share must grow for it to keep what it
        // had.
        for (size_t i = 0; i < layout.size(); i++)
            take[i] = from[i] < 0;
        lines = int(gatherRows) * kMb;
        bits = std::min<int64_t>(kMaxBitsPerMb,
                                 (bits * needRows + int64_t(gatherRows) - 1) / int64_t(gatherRows));
    } else {
        std::vector<size_t> rowAt(static_cast<size_t>(rows));
        size_t n = 0;
        for (int r = 0; r < rows; r++)
            if (needRow[size_t(r)]) {
                rowAt[size_t(r)] = n++;
                lines += std::min(kMb, h - r * kMb);
            }
        for (size_t i = 0; i < layout.size(); i++) {
            take[i] = needRow[size_t(layout[i].row)];
            slot[i] = rowAt[size_t(layout[i].row)] * perRow + i % perRow;
        }
    }

    std::vector<uint8_t> coded;
    std::vector<size_t> codedAt;
    if (lines > 0) {
        OSErr err = noErr;
        if (lines == h) {
            for (size_t i = 0; i < layout.size(); i++)
                slot[i] = i;
            err = halves.encode(picture, &coded);
        } else {
            FramePtr g = gathered(picture, layout, take, slot, lines);
            if (!g)
                return memFullErr;
            err = halves.encodeLines(g.get(), bits, &coded);
        }
        if (err != noErr)
            return err;
        ProresFrameParts parts;
        if (!ParseProresFrame(coded.data(), coded.size(), &parts) ||
            !ProresHeadersEqualButHeight(head->bytes.data(), head->parts, coded.data(), parts) ||
            size_t(parts.slices) != size_t((lines + kMb - 1) / kMb) * perRow)
            return codecErr;
        codedAt = ProresSliceOffsets(coded.data(), parts);
    }

    std::vector<ProresSliceBytes> slices(layout.size());
    for (size_t i = 0; i < layout.size(); i++) {
        if (from[i] < 0) {
            const size_t k = slot[i];
            slices[i] = {coded.data() + codedAt[k], codedAt[k + 1] - codedAt[k]};
        } else {
            const Usable &u = usable[size_t(from[i])];
            slices[i] = {u.source->sample + u.at[i], u.at[i + 1] - u.at[i]};
        }
    }
    return AssembleProresFrame(head->bytes.data(), head->parts, h, slices, out) ? noErr : codecErr;
}
