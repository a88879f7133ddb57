#include "png_image.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace zkv {

namespace {

constexpr std::uint32_t kMaxSide = 16384;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<Input*>(png_get_io_ptr(png));
    if (count > in->size - in->pos) png_error(png, "truncated");
    std::memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

// Errors jump back to decode_png_rgba; warnings are not worth a message.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Everything that must survive a jump out of libpng lives on the heap, owned
// by a pointer that is not changed after setjmp.
struct Decode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Input input{};
    RgbaImage image;
    std::vector<png_bytep> rows;
    ~Decode() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;

    const auto d = std::make_unique<Decode>();
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!d->png) return std::nullopt;
    d->info = png_create_info_struct(d->png);
    if (!d->info) return std::nullopt;
    d->input = Input{bytes.data(), bytes.size()};

    if (setjmp(png_jmpbuf(d->png))) return std::nullopt;

    png_set_read_fn(d->png, &d->input, read_from_memory);
    png_set_user_limits(d->png, kMaxSide, kMaxSide);
    png_read_info(d->png, d->info);

    const png_uint_32 width = png_get_image_width(d->png, d->info);
    const png_uint_32 height = png_get_image_height(d->png, d->info);
    const int color = png_get_color_type(d->png, d->info);
    const int depth = png_get_bit_depth(d->png, d->info);

    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d->png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(d->png);
    if (png_get_valid(d->png, d->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d->png);
    if (depth == 16) png_set_strip_16(d->png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d->png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(d->png, d->info, PNG_INFO_tRNS)) {
        png_set_add_alpha(d->png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);

    const std::size_t stride = std::size_t{width} * 4;
    if (png_get_rowbytes(d->png, d->info) != stride) png_error(d->png, "unexpected row layout");

    d->image.width = width;
    d->image.height = height;
    d->image.pixels.resize(stride * height);
    d->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->image.pixels.data() + stride * y;
    png_read_image(d->png, d->rows.data());
    png_read_end(d->png, nullptr);

    return std::move(d->image);
}

}  // namespace zkv
