#include "framework/core/atlas.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/sprite.h"
#include "framework/core/texture-atlas.h"
#include "framework/core/vector.h"
#include "framework/core/wrapper_image.h"

ATLAS atlas_[ATLAS_PAGES];

namespace {
constexpr int MAX_PAGE_SIDE = 16384;  // keeps width * height * 4 far inside size_t and int16 texels

// One packer per page, from atlas_create_texture until the page is uploaded.
TEXTURE_ATLAS *packers[ATLAS_PAGES];
// Rows from the top that packing has written to, rings included.
int packed_rows[ATLAS_PAGES];
// Pages whose texture samples as fully clear or fully opaque only: one alpha bit, no filtering.
bool binary_alpha[ATLAS_PAGES];
// Page rows [0, n) sent at the last upload.
int sent_rows[ATLAS_PAGES];
// Of a binary page, the alpha bit of every sent texel, 64 to a word, a row at a time;
// built at the first question after upload (a 2048-wide page of 1,024 rows takes 256 KiB).
std::vector<uint64_t> opaque_bits[ATLAS_PAGES];

int words_per_row(const ATLAS *page) { return (page->width + 63) / 64; }

void forget_bits(int i) {
    std::vector<uint64_t>().swap(opaque_bits[i]);
}

// Bit x of a row's word x / 64 is texel x's alpha bit (the top bit of its alpha byte:
// the one bit RGBA5551 keeps).
uint64_t alpha_bits(const uint8_t *px, int n) {
    uint64_t bits = 0;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= n; x += 16) {
        const __m128i *p = reinterpret_cast<const __m128i *>(px + 4 * x);
        const __m128i a = _mm_srli_epi32(_mm_loadu_si128(p), 24), b = _mm_srli_epi32(_mm_loadu_si128(p + 1), 24);
        const __m128i c = _mm_srli_epi32(_mm_loadu_si128(p + 2), 24), d = _mm_srli_epi32(_mm_loadu_si128(p + 3), 24);
        const __m128i alpha = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(alpha))) << x;
    }
#endif
    for (; x < n; ++x) bits |= static_cast<uint64_t>(px[4 * x + 3] >> 7) << x;
    return bits;
}

void build_bits(int i) {
    const ATLAS *page = &atlas_[i];
    const int w = page->width, rows = sent_rows[i], wpr = words_per_row(page);
    std::vector<uint64_t> &bits = opaque_bits[i];
    bits.assign(static_cast<size_t>(wpr) * rows, 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t *px = page->pixels + static_cast<size_t>(y) * w * 4;
        uint64_t *row = bits.data() + static_cast<size_t>(y) * wpr;
        for (int k = 0; k < wpr; ++k) row[k] = alpha_bits(px + static_cast<size_t>(k) * 64 * 4, std::min(64, w - 64 * k));
    }
}

int page_index(const ATLAS *page) {
    if (!atlas_is_ok(page)) return -1;
    return static_cast<int>(page - atlas_);
}

void drop_packer(int i) {
    if (packers[i]) texture_atlas_delete(packers[i]);
    packers[i] = nullptr;
}

int page_side(int v) {
    if (v <= 1) return 1;
    int p = 1;
    while (p < v && p <= MAX_PAGE_SIDE) p <<= 1;
    return p;
}

bool gl_ready() { return SDL_GL_GetCurrentContext() != nullptr; }

// Pixels for a page, freed with std::free. A big page is filled at once, so
// it asks for huge pages: a few faults instead of thousands.
uint8_t *alloc_pixels(size_t bytes) {
    constexpr size_t HUGE_PAGE = size_t{2} << 20;
    if (bytes < HUGE_PAGE) return static_cast<uint8_t *>(std::malloc(bytes));
    const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void *p = std::aligned_alloc(HUGE_PAGE, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE);  // only advice: a refusal changes nothing
    return static_cast<uint8_t *>(p);
}

// A new page's colour, magenta, as one 32-bit pixel.
uint32_t page_fill() {
    const uint8_t magenta[4] = {255, 0, 255, 255};
    uint32_t v;
    std::memcpy(&v, magenta, sizeof v);
    return v;
}

// The rows a texture needs: down to the last one packed into or written
// otherwise (anything but the fill), and one row of fill below for a
// filtered edge. The rest were never written, and no sprite reaches them.
int used_rows(const ATLAS *page, int packed) {
    const uint32_t fill = page_fill();
    const uint32_t *px = reinterpret_cast<const uint32_t *>(page->pixels);
    int used = packed;
    // A row is all fill when it starts with it and equals itself one pixel on.
    const size_t rest = static_cast<size_t>(page->width - 1) * sizeof *px;
    for (int y = page->height; y > used; --y) {
        const uint32_t *row = px + static_cast<size_t>(y - 1) * page->width;
        if (row[0] != fill || std::memcmp(row, row + 1, rest) != 0) used = y;
    }
    return std::min(page->height, used + 1);
}

void delete_texture(ATLAS *page) {
    if (const int i = page_index(page); i >= 0) binary_alpha[i] = false, forget_bits(i);
    if (!page->texture) return;
    GLuint t = page->texture;
    if (gl_ready()) glDeleteTextures(1, &t);
    if (draw_last_texture() == static_cast<int64_t>(t)) draw_reset_last_texture_bind();
    page->texture = 0;
}

// Heap parts of a page; GL is left to the caller.
void free_page_memory(ATLAS *page) {
    std::free(page->pixels);
    page->pixels = nullptr;
    for (auto &slot : page->batches) {
        std::free(slot.quads);
        slot = SPRITE_BATCH{};
    }
}

uint32_t *row_at(ATLAS *page, int x, int y) {
    return reinterpret_cast<uint32_t *>(page->pixels) + static_cast<size_t>(y) * page->width + x;
}

// The one-pixel ring around an image already copied to (x, y).
void write_ring(ATLAS *page, int x, int y, int w, int h, int flags) {
    const bool extend = flags & ATLAS_BORDER_EXTEND, wrap = !extend && (flags & ATLAS_BORDER_WRAP);
    const bool clear = !extend && !wrap && (flags & ATLAS_BORDER_CLEAR);
    if (!extend && !wrap && !clear) return;
    for (int r = 0; r < h; ++r) {
        uint32_t *row = row_at(page, x, y + r);
        row[-1] = extend ? row[0] : wrap ? row[w - 1] : 0;
        row[w] = extend ? row[w - 1] : wrap ? row[0] : 0;
    }
    const size_t span = static_cast<size_t>(w + 2) * 4;
    uint32_t *above = row_at(page, x - 1, y - 1), *below = row_at(page, x - 1, y + h);
    if (clear) {
        std::memset(above, 0, span);
        std::memset(below, 0, span);
    } else {
        std::memcpy(above, row_at(page, x - 1, extend ? y : y + h - 1), span);
        std::memcpy(below, row_at(page, x - 1, extend ? y + h - 1 : y), span);
    }
}

// The box of a cell's visible pixels (alpha non-zero); all 0 for a blank cell.
struct TrimBox {
    int minx, maxx, miny, maxy;
};

TrimBox scan_trim(const uint8_t *cell, int cw, int ch, int stride) {
    TrimBox b{cw, -1, ch, -1};
    for (int y = 0; y < ch; ++y) {
        const uint8_t *alpha = cell + static_cast<size_t>(y) * stride * 4 + 3;
        // Only a row's outermost visible pixels can move the box.
        int x0 = 0;
        while (x0 < cw && !alpha[4 * x0]) ++x0;
        if (x0 == cw) continue;
        int x1 = cw - 1;
        while (!alpha[4 * x1]) --x1;  // stops at x0 at the latest
        b.minx = std::min(b.minx, x0), b.maxx = std::max(b.maxx, x1);
        b.miny = std::min(b.miny, y), b.maxy = y;
    }
    if (b.maxx < 0) b = TrimBox{0, 0, 0, 0};
    return b;
}

// Packs a cell trimmed to box, keeping the cell's parity. The records hold
// sizes and trims in 16 bits: a wider cell is refused (it fits no page anyway).
SPRITE *pack_trimmed(ATLAS *page, const uint8_t *cell, int cw, int ch, int stride, int flags, TrimBox b) {
    if (cw > INT16_MAX || ch > INT16_MAX) return nullptr;
    if (flags & ATLAS_NO_SHRINKWRAP) {
        SPRITE *s = atlas_add_rgba_image(page, cell, cw, ch, stride, flags);
        if (!s) return nullptr;
        s->cell_w = s->trim_w = static_cast<int16_t>(cw);
        s->cell_h = s->trim_h = static_cast<int16_t>(ch);
        return s;
    }
    int minx = b.minx, miny = b.miny;
    const int trim_w = b.maxx + 1 - minx, trim_h = b.maxy + 1 - miny;
    const int w = trim_w + ((trim_w & 1) && !(cw & 1) ? 1 : 0);
    const int h = trim_h + ((trim_h & 1) && !(ch & 1) ? 1 : 0);
    if (minx + w > cw) minx -= 1;
    if (miny + h > ch) miny -= 1;
    SPRITE *s = atlas_add_rgba_image(page, cell + (static_cast<size_t>(miny) * stride + minx) * 4, w, h, stride, flags);
    if (!s) return nullptr;
    s->trim_x = static_cast<int16_t>(minx);
    s->trim_y = static_cast<int16_t>(miny);
    s->cell_w = static_cast<int16_t>(cw);
    s->cell_h = static_cast<int16_t>(ch);
    s->trim_w = static_cast<int16_t>(trim_w);
    s->trim_h = static_cast<int16_t>(trim_h);
    s->offset_x = static_cast<int16_t>((minx - (cw - (minx + w))) / 2);
    s->offset_y = static_cast<int16_t>((miny - (ch - (miny + h))) / 2);
    return s;
}

SPRITE *pack_cell(ATLAS *page, const uint8_t *cell, int cw, int ch, int stride, int flags) {
    if (cw > INT16_MAX || ch > INT16_MAX) return nullptr;
    TrimBox b = flags & ATLAS_NO_SHRINKWRAP ? TrimBox{} : scan_trim(cell, cw, ch, stride);
    return pack_trimmed(page, cell, cw, ch, stride, flags, b);
}

// Counts of visible pixels over any rectangle of an image in constant time
// (a summed-area table), so the glyph scan measures each cell once however
// the marker colour lies: overlapping cells of a malformed font cost no more
// than their edges.
class VisibleCounts {
  public:
    bool build(const RGBA_IMAGE *img) {
        w_ = img->w, h_ = img->h;
        try {
            sum_.assign((static_cast<size_t>(w_) + 1) * (static_cast<size_t>(h_) + 1), 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        for (int y = 0; y < h_; ++y) {
            uint32_t row = 0;
            const uint8_t *p = img->pixels + static_cast<size_t>(y) * w_ * 4;
            for (int x = 0; x < w_; ++x) {
                row += p[4 * x + 3] != 0;
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
        return true;
    }
    // Visible pixels in [x0, x1) x [y0, y1); differences wrap in 32 bits, exactly.
    uint32_t count(int x0, int y0, int x1, int y1) const { return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0); }

    TrimBox trim(int x, int y, int cw, int ch) const {
        if (count(x, y, x + cw, y + ch) == 0) return TrimBox{0, 0, 0, 0};
        TrimBox b{};
        b.miny = 0;
        while (count(x, y + b.miny, x + cw, y + b.miny + 1) == 0) ++b.miny;
        b.maxy = ch - 1;
        while (count(x, y + b.maxy, x + cw, y + b.maxy + 1) == 0) --b.maxy;
        b.minx = 0;
        while (count(x + b.minx, y, x + b.minx + 1, y + ch) == 0) ++b.minx;
        b.maxx = cw - 1;
        while (count(x + b.maxx, y, x + b.maxx + 1, y + ch) == 0) --b.maxx;
        return b;
    }

  private:
    uint32_t &at(int x, int y) { return sum_[static_cast<size_t>(y) * (w_ + 1) + x]; }
    uint32_t at(int x, int y) const { return sum_[static_cast<size_t>(y) * (w_ + 1) + x]; }
    int w_ = 0, h_ = 0;
    std::vector<uint32_t> sum_;
};

// How a format goes to GL: the texture's format, and the layout the pixels
// are sent in. The 16-bit ones are sent alpha-highest, as software GL keeps
// them, so the driver copies the rows instead of converting each pixel.
struct GlFormat {
    GLint internal;
    GLenum format, type;
    int bytes;  // per pixel sent
};

GlFormat gl_format(int format) {
    switch (format) {
    case ATLAS_FORMAT_ALPHA: return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1};
    case ATLAS_FORMAT_RGBA4444: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    case ATLAS_FORMAT_RGBA5551: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    }
}

// One page row in the layout gl_format gives: red only for ALPHA; the top
// four bits of each channel, or five of red, green and blue and one of alpha.
void pack_row(const uint8_t *src, int w, int format, uint8_t *dst) {
    switch (format) {
    case ATLAS_FORMAT_ALPHA:
        for (int x = 0; x < w; ++x) dst[x] = src[4 * x];
        break;
    case ATLAS_FORMAT_RGBA4444:
        for (int x = 0; x < w; ++x, src += 4) {
            const uint16_t v = static_cast<uint16_t>((src[3] >> 4) << 12 | (src[0] >> 4) << 8 | (src[1] >> 4) << 4 | src[2] >> 4);
            std::memcpy(dst + 2 * x, &v, 2);
        }
        break;
    case ATLAS_FORMAT_RGBA5551:
        for (int x = 0; x < w; ++x, src += 4) {
            const uint16_t v = static_cast<uint16_t>((src[3] >> 7) << 15 | (src[0] >> 3) << 10 | (src[1] >> 3) << 5 | src[2] >> 3);
            std::memcpy(dst + 2 * x, &v, 2);
        }
        break;
    default: std::memcpy(dst, src, static_cast<size_t>(w) * 4); break;
    }
}

// Sends page rows [0, rows) to the bound texture, flipped (the page's top row
// is the texture's last), a band at a time through one small buffer.
void send_rows(const ATLAS *page, int format, int rows) {
    constexpr int BAND = 64;
    const GlFormat f = gl_format(format);
    const int w = page->width;
    const size_t row_bytes = static_cast<size_t>(w) * f.bytes;
    std::unique_ptr<uint8_t[]> band(new uint8_t[row_bytes * std::min(rows, BAND)]);
    for (int y0 = 0; y0 < rows; y0 += BAND) {
        const int n = std::min(BAND, rows - y0);
        // Texture rows bottom first: page row y0 + n - 1 leads.
        for (int k = 0; k < n; ++k)
            pack_row(page->pixels + static_cast<size_t>(y0 + n - 1 - k) * w * 4, w, format, band.get() + k * row_bytes);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page->height - y0 - n, w, n, f.format, f.type, band.get());
    }
}
}  // namespace

// --- pages

void atlas_init() {
    for (int i = 0; i < ATLAS_PAGES; ++i) {
        free_page_memory(&atlas_[i]);
        drop_packer(i);
        atlas_[i] = ATLAS{};
        binary_alpha[i] = false;
        forget_bits(i);
    }
}

void atlas_exit() {
    for (int i = 0; i < ATLAS_PAGES; ++i) {
        delete_texture(&atlas_[i]);
        free_page_memory(&atlas_[i]);
        drop_packer(i);
        atlas_[i] = ATLAS{};
        forget_bits(i);
    }
}

ATLAS *atlas_get(int index) { return &atlas_[index & (ATLAS_PAGES - 1)]; }
ATLAS *atlas_get_full(int index) { return atlas_get(index); }

int atlas_is_ok(const void *p) {
    const char *c = static_cast<const char *>(p), *lo = reinterpret_cast<const char *>(atlas_);
    return c >= lo && c < lo + sizeof(atlas_);
}

uint8_t *atlas_create_texture(ATLAS *page, int width, int height) {
    const int i = page_index(page);
    CHECK_OR_RETURN(i >= 0, nullptr);
    int pw = 512, ph = 512;
    if (width != 0 && height != 0) pw = page_side(width), ph = page_side(height);
    CHECK_OR_RETURN(pw <= MAX_PAGE_SIDE && ph <= MAX_PAGE_SIDE, nullptr);
    drop_packer(i);
    packers[i] = texture_atlas_new(width, height, 4);
    packed_rows[i] = 0;
    // Field by field: the old pixels and texture are released, the batches kept.
    delete_texture(page);
    std::free(page->pixels);
    page->reserved0 = 0;
    std::fill(std::begin(page->reserved), std::end(page->reserved), 0);
    page->width = pw;
    page->height = ph;
    const size_t n = static_cast<size_t>(pw) * ph;
    page->pixels = alloc_pixels(n * 4);
    if (!page->pixels) vector_out_of_memory(__LINE__);
    std::fill_n(reinterpret_cast<uint32_t *>(page->pixels), n, page_fill());
    return page->pixels;
}

// --- packing

SPRITE *atlas_add_rgba_image(ATLAS *page, const uint8_t *src, int w, int h, int stride, int flags) {
    const int i = page_index(page);
    CHECK_OR_RETURN(i >= 0, nullptr);
    CHECK_OR_RETURN(src && w > 0 && h > 0 && stride >= w, nullptr);
    CHECK_OR_RETURN(page->pixels, nullptr);
    if (!packers[i]) return nullptr;  // uploaded already, or never created
    const int pad = (flags & 127) ? 1 : 0;
    ATLAS_REGION r = texture_atlas_get_region(packers[i], w + pad, h + pad);
    if (r.x < 0 || r.y < 0) return nullptr;
    for (int row = 0; row < h; ++row)
        std::memcpy(row_at(page, r.x, r.y + row), src + static_cast<size_t>(row) * stride * 4, static_cast<size_t>(w) * 4);
    if (pad) write_ring(page, r.x, r.y, w, h, flags);
    packed_rows[i] = std::max(packed_rows[i], std::min(page->height, r.y + h + pad));
    SPRITE *s = sprite_alloc();
    if (!s) return nullptr;
    *s = SPRITE{};
    s->atlas = page;
    s->x = static_cast<int16_t>(r.x);
    s->y = static_cast<int16_t>(r.y);
    s->w = static_cast<int16_t>(w);
    s->h = static_cast<int16_t>(h);
    return s;
}

int atlas_add_sprite_sheet(ATLAS *page, SPRITE_SHEET *sheet, int flags) {
    CHECK_OR_RETURN(sheet && sheet->image && sheet->image->pixels, -2);
    const RGBA_IMAGE *img = sheet->image;
    const int cw = sheet->cell_w, ch = sheet->cell_h;
    CHECK_OR_RETURN(cw > 0 && ch > 0, sheet->count > 0 ? sheet->count : 1);
    // Cell sizes and trims are 16-bit fields of the records: such a sheet fails whole.
    CHECK_OR_RETURN(cw <= INT16_MAX && ch <= INT16_MAX, -2);
    // Only whole cells: a ragged right or bottom edge is left out rather than read past.
    const int cols = img->w / cw, rows = img->h / ch;
    const int wanted = sheet->count > 0 ? sheet->count : cols * rows;
    int taken = 0;
    bool failed = false;
    for (int r = 0; r < rows && !failed && taken < wanted; ++r) {
        for (int c = 0; c < cols && taken < wanted; ++c) {
            const uint8_t *cell = img->pixels + (static_cast<size_t>(r) * ch * img->w + static_cast<size_t>(c) * cw) * 4;
            if (!pack_cell(page, cell, cw, ch, img->w, flags)) {
                failed = true;
                break;
            }
            ++taken;
        }
    }
    if (!failed && (sheet->count <= 0 || taken < wanted)) sheet->count = taken;  // the image ran out of cells
    const int left = (sheet->count > 0 ? sheet->count : wanted) - taken;
    return left > 0 ? left : 0;
}

int atlas_add_spritesheet_from_rgba(ATLAS *page, int cell_w, int cell_h, int count, int flags, RGBA_IMAGE *image) {
    if (!image) return -2;
    SPRITE_SHEET sheet{count, cell_w ? cell_w : image->w, cell_h ? cell_h : image->h, image};
    return atlas_add_sprite_sheet(page, &sheet, flags);
}

int atlas_load_spritesheet(ATLAS *page, SPRITE_SHEET *sheet, int cell_w, int cell_h, int count, int flags,
                           const char *path) {
    RGBA_IMAGE *img = rgba_load(path);
    if (!img) return -2;
    SPRITE_SHEET local{};
    SPRITE_SHEET *s = sheet ? sheet : &local;
    *s = SPRITE_SHEET{count, cell_w ? cell_w : img->w, cell_h ? cell_h : img->h, img};
    int result = atlas_add_sprite_sheet(page, s, flags);
    rgba_free(img);
    s->image = nullptr;
    return result;
}

int atlas_add_glyphs(ATLAS *page, RGBA_IMAGE *image, int flags) {
    CHECK_OR_RETURN(image && image->pixels && image->w > 0 && image->h > 0, -1);
    const int w = image->w, h = image->h;
    const uint32_t *px = reinterpret_cast<const uint32_t *>(image->pixels);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    const uint32_t marker = at(0, 0);
    VisibleCounts visible;
    const bool trimmed = !(flags & ATLAS_NO_SHRINKWRAP);
    CHECK_OR_RETURN(!trimmed || visible.build(image), -1);
    int count = 0;
    for (int y = 1; y < h; ++y) {
        for (int x = 1; x < w; ++x) {
            if (at(x, y) == marker || at(x - 1, y) != marker || at(x - 1, y - 1) != marker || at(x, y - 1) != marker)
                continue;
            // Each run starts at a corner, so these loops cover every pixel at most twice in all.
            int cw = 0, ch = 0;
            while (x + cw < w && at(x + cw, y) != marker) ++cw;
            while (y + ch < h && at(x, y + ch) != marker) ++ch;
            CHECK_OR_RETURN(cw <= INT16_MAX && ch <= INT16_MAX, -1);
            TrimBox box = trimmed ? visible.trim(x, y, cw, ch) : TrimBox{};
            SPRITE *s = pack_trimmed(page, image->pixels + (static_cast<size_t>(y) * w + x) * 4, cw, ch, w, flags, box);
            if (!s) return -1;
            s->cell_w = static_cast<int16_t>(cw);
            s->cell_h = static_cast<int16_t>(ch);
            ++count;
        }
    }
    return count;
}

int atlas_load_font(ATLAS *page, FONT *font, int first_char, const char *path) {
    if (!page) return -1;
    CHECK_OR_RETURN(font, -1);
    if (!page->pixels || page->texture) return -2;
    *font = FONT{};
    RGBA_IMAGE *img = rgba_load(path);
    if (!img) return -4;
    font->first_char = first_char & 255;
    font->first_id = sprite_count();
    font->first = sprite_last();
    int n = atlas_add_glyphs(page, img, ATLAS_BORDER_CLEAR);
    rgba_free(img);
    if (n < 0) return -5;
    font->count = n;
    return 0;
}

// --- GL

int atlas_upload(ATLAS *page, int filtering, int format) {
    if (!page) return -1;
    if (!page->pixels) return -2;
    const int i = page_index(page);
    if (i >= 0) drop_packer(i);
    delete_texture(page);
    if (!gl_ready()) return -3;
    // Only the rows in use are converted and sent; the texture is made whole.
    const int rows = used_rows(page, i >= 0 ? packed_rows[i] : page->height);
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    draw_reset_last_texture_bind();
    const GLint filter = filtering ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GlFormat f = gl_format(format);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, page->width, page->height, 0, f.format, f.type, nullptr);
    send_rows(page, format, rows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    page->texture = t;
    if (i >= 0) binary_alpha[i] = format == ATLAS_FORMAT_RGBA5551 && !filtering, sent_rows[i] = rows;
    return glGetError() == GL_NO_ERROR ? 1 : -3;
}

int atlas_update_texture(ATLAS *page) {
    CHECK_OR_RETURN(page, -1);
    if (!page->pixels) return -1;
    draw_bind_texture(page);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, page->width, page->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, page->pixels);
    if (const int i = page_index(page); i >= 0) binary_alpha[i] = false, forget_bits(i);
    return 1;
}

int atlas_alpha_is_binary(const ATLAS *page) {
    const int i = page_index(page);
    return i >= 0 && page->texture && binary_alpha[i];
}

int atlas_texels_clear(const ATLAS *page, int u0, int u1, int v0, int v1) {
    const int i = page_index(page);
    if (i < 0 || !page->texture || !binary_alpha[i]) return 0;
    if (opaque_bits[i].empty()) {
        if (!page->pixels || sent_rows[i] <= 0) return 0;
        build_bits(i);
    }
    // Texture row v is page row height - 1 - v; the ring takes one texel more each way.
    const int x0 = std::min(u0, u1) - 1, x1 = std::max(u0, u1) + 1;
    const int y0 = page->height - std::max(v0, v1) - 1, y1 = page->height - std::min(v0, v1) + 1;
    if (x0 < 0 || y0 < 0 || x1 > page->width || y1 > sent_rows[i]) return 0;
    // Columns [x0, x1) of rows [y0, y1): words k0 to k1, the end words masked.
    const int wpr = words_per_row(page), k0 = x0 >> 6, k1 = (x1 - 1) >> 6;
    const uint64_t first = ~uint64_t{0} << (x0 & 63), last = ~uint64_t{0} >> (63 - ((x1 - 1) & 63));
    const uint64_t *row = opaque_bits[i].data() + static_cast<size_t>(y0) * wpr;
    for (int y = y0; y < y1; ++y, row += wpr) {
        if (k0 == k1) {
            if (row[k0] & first & last) return 0;
            continue;
        }
        if ((row[k0] & first) || (row[k1] & last)) return 0;
        for (int k = k0 + 1; k < k1; ++k)
            if (row[k]) return 0;
    }
    return 1;
}

void atlas_free_image_data(int index) {
    ATLAS *page = atlas_get(index);
    std::free(page->pixels);
    page->pixels = nullptr;
}

void atlas_delete_texture(int index) { delete_texture(atlas_get(index)); }

// --- images

RGBA_IMAGE *rgba_load(const char *path) {
    int w = 0, h = 0;
    uint8_t *p = wrapper_load_rgba(path, &w, &h);
    if (!p) return nullptr;
    auto *img = static_cast<RGBA_IMAGE *>(std::malloc(sizeof(RGBA_IMAGE)));
    if (!img) vector_out_of_memory(__LINE__);
    *img = RGBA_IMAGE{w, h, p};
    return img;
}

void rgba_free(RGBA_IMAGE *image) {
    if (!image) return;
    wrapper_free_rgba(image->pixels);
    std::free(image);
}
