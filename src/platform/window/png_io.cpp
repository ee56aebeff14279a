/*
 * Turns a picture of 8-bit RGBA pixels into a PNG file and reads one back from a file or from
 * memory. Both readers vet their input, wrap it in a stdio stream and hand that to one shared
 * decoder, which checks the signature, then reads the header, allocates the pixels and reads the
 * body, in that order. Results come back as strings: empty means success, anything else is the
 * message to show. libpng's failures jump back into small helpers that return false, and the
 * callers then free the libpng structs and build the message.
 */
#include "platform/window/png_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace cb::window {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors by longjmp. The functions that set the jump point hold plain
// values only, so nothing with a destructor is skipped or clobbered by a jump; the
// message lands in a fixed buffer.
struct ErrorText {
    char text[256] = {};
    char firstWarning[256] = {};  // libpng says why a header is invalid in a warning
};

// libpng requires that an error handler does not return, hence the jump. The text is copied out
// first, cut to 255 characters if longer.
void onError(png_structp png, png_const_charp message) {
    auto* e = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(e->text, sizeof e->text, "%s", message);
    png_longjmp(png, 1);
}
// Returning lets libpng carry on. Only the first warning is kept, since later ones would hide the
// cause.
void onWarning(png_structp png, png_const_charp message) {
    auto* e = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (e->firstWarning[0] == '\0')
        std::snprintf(e->firstWarning, sizeof e->firstWarning, "%s", message);
}

bool encode(png_structp png, png_infop info, FILE* f, png_uint_32 w, png_uint_32 h,
            png_bytepp rows) {
    // setjmp gives 0 at first and falls through; an error in any call below lands here again with
    // 1, and the function returns false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Reads the header and sets up 8-bit RGBA; the size comes out in w and h.
bool readHeader(png_structp png, png_infop info, FILE* f, png_uint_32* w, png_uint_32* h,
                size_t* rowBytes) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, f);
    // decode has already consumed the 8 signature bytes; without this libpng would look for them
    // in what follows.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    // These steps bring every colour type to four bytes a pixel. A 1-bit grey pixel of value 1
    // becomes 255, then 255, 255, 255, and then gains an opaque alpha of 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the conversions above, so that the row size read next describes the converted
    // rows.
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readBody(png_structp png, png_bytepp rows) {
    // Sets its own jump point, because the one made in readHeader died when that function
    // returned.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reads on to the closing chunk, so a file cut short after its last row fails too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

// The pixel count is checked before the file is opened, as opening with "wb" empties an existing
// file. A 2x3 picture must hold exactly 24 bytes.
std::string writePng(const std::string& file, const Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4)
        return "the picture has no pixels or the wrong number of them";
    File f(std::fopen(file.c_str(), "wb"));
    if (!f)
        return "cannot write \"" + file + "\"";
    ErrorText error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    std::vector<png_bytep> rows(static_cast<size_t>(pixels.height));
    // The rows point into the caller's pixels without copying: at width 2, row 1 starts at byte 8.
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(pixels.rgba.data() + y * pixels.width * 4);
    const bool ok = encode(png, info, f.get(), static_cast<png_uint_32>(pixels.width),
                           static_cast<png_uint_32>(pixels.height), rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        return "cannot write \"" + file + "\": " + error.text;
    // Pushes out what stdio still buffers, so that a full disk is reported here; the closer drops
    // the result of fclose.
    if (std::fflush(f.get()) != 0)
        return "cannot write \"" + file + "\"";
    return {};
}

namespace {

// Reads from the stream's current position and leaves closing it to the caller. `out` is assigned
// only once the whole picture has been read.
std::string decode(FILE* f, const std::string& file, Pixels& out) {
    uint8_t signature[8] = {};
    if (std::fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return "\"" + file + "\" is not a PNG file";
    ErrorText error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    // The library's own checks refuse a larger header, and bound what a chunk may
    // inflate to, before anything is allocated for it.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kMaxPngBytes);
    png_set_chunk_cache_max(png, 1000);
    png_uint_32 w = 0, h = 0;
    size_t rowBytes = 0;
    if (!readHeader(png, info, f, &w, &h, &rowBytes)) {
        png_destroy_read_struct(&png, &info, nullptr);
        const bool tooLarge = std::strstr(error.firstWarning, "exceeds user limit") != nullptr;
        return "cannot read \"" + file + "\": " + error.text +
               (tooLarge ? "; expected at most " + std::to_string(kMaxPngSide) + "x" +
                               std::to_string(kMaxPngSide) + " pixels"
                         : std::string());
    }
    // The row size must match the buffer made below, since libpng writes that many bytes through
    // each row pointer: 400 for a width of 100.
    if (w == 0 || h == 0 || w > kMaxPngSide || h > kMaxPngSide ||
        rowBytes != static_cast<size_t>(w) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "\"" + file + "\" is " + std::to_string(w) + "x" + std::to_string(h) +
               " or of an unusable pixel format; expected at most " +
               std::to_string(kMaxPngSide) + "x" + std::to_string(kMaxPngSide);
    }
    Pixels pixels;
    pixels.width = static_cast<int>(w);
    pixels.height = static_cast<int>(h);
    pixels.rgba.resize(static_cast<size_t>(w) * h * 4);
    std::vector<png_bytep> rows(h);
    for (size_t y = 0; y < h; ++y)
        rows[y] = pixels.rgba.data() + y * w * 4;
    const bool ok = readBody(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return "cannot read \"" + file + "\": " + error.text;
    out = std::move(pixels);
    return {};
}

}  // namespace

std::string readPng(const std::string& file, Pixels& out) {
    out = {};
    // Opened without blocking and judged by what was opened: a pipe must not stall the
    // window, nor a device feed it without end.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return "cannot read \"" + file + "\"";
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "\"" + file + "\" is not a regular file";
    }
    if (static_cast<uintmax_t>(st.st_size) > kMaxPngBytes) {
        ::close(fd);
        return "\"" + file + "\" is " + std::to_string(st.st_size) + " bytes; expected at most " +
               std::to_string(kMaxPngBytes >> 20) + " MB";
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and closes it; only when fdopen fails must it be
    // closed by hand.
    File f(::fdopen(fd, "rb"));
    if (!f) {
        ::close(fd);
        return "cannot read \"" + file + "\"";
    }
    return decode(f.get(), file, out);
}

std::string readPngBytes(const uint8_t* bytes, size_t size, const std::string& name,
                         Pixels& out) {
    out = {};
    if (size > kMaxPngBytes)
        return "\"" + name + "\" is larger than " + std::to_string(kMaxPngBytes >> 20) + " MB";
    // fmemopen may refuse a size of zero, so empty input gets the message decode gives for a short
    // file.
    if (size == 0)
        return "\"" + name + "\" is not a PNG file";
    File f(::fmemopen(const_cast<uint8_t*>(bytes), size, "rb"));
    if (!f)
        return "cannot read \"" + name + "\"";
    return decode(f.get(), name, out);
}

}  // namespace cb::window
