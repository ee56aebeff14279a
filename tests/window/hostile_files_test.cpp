// Pictures and sounds that lie about their size, or are not files at all: refused with
// the limit named, before anything large is allocated and without waiting on a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/core/log.h"
#include "platform/scenes/data_dir.h"
#include "platform/window/png_io.h"
#include "platform/window/wav_loader.h"

namespace cb::window {
namespace {

namespace fs = std::filesystem;

// Builds small PNGs in memory and awkward files on disk, hands them to the picture and sound
// readers, and checks that each is turned away with the expected message, an empty result or a
// logged warning. putBig and crc32Of serve pngHeader, which frames its chunks correctly so that
// the declared size or the missing pixels are what the reader trips on. The fixture gives each
// test a folder of its own, and the file tests put a named pipe and a file one byte over the limit
// in it.
void putBig(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    // The cast to uint8_t matters where char is signed: the byte 0x89 would otherwise widen to
    // 0xffffff89 and disturb the upper bits of the sum.
    for (const char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        // Bits go lowest first. 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of just a signature, an IHDR declaring `w` x `h` RGBA and an empty IEND.
std::string pngHeader(uint32_t w, uint32_t h) {
    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& body) {
        putBig(png, static_cast<uint32_t>(body.size()));
        // The length written above counts the body alone, while the checksum covers type and body.
        // An empty IEND thus has length 0 and a checksum over its four letters.
        const std::string typed = std::string(type) + body;
        png += typed;
        putBig(png, crc32Of(typed));
    };
    std::string ihdr;
    putBig(ihdr, w);
    putBig(ihdr, h);
    // The explicit length of 5 keeps the three zero bytes, at which a plain literal would end.
    // With the two sides this makes the 13 bytes an IHDR must have.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IEND", "");
    return png;
}

class HostileFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "cb_hostile_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // writable buffer, and dir_ is taken from it only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(HostileFiles, APictureDeclaringHugeSidesIsRefusedBeforeItsPixels) {
    // One step over the limit, then a side whose RGBA pixels would need 16384 * 16384 * 4 bytes,
    // which is 1 GiB, then the largest side the PNG format permits.
    for (const uint32_t side : {kMaxPngSide + 1, 16384u, 0x7fffffffu}) {
        const std::string bytes = pngHeader(side, side);
        Pixels out;
        const std::string why = readPngBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size(), "huge.png", out);
        EXPECT_NE(why.find("at most 4096"), std::string::npos) << side << ": " << why;
        EXPECT_TRUE(out.rgba.empty());
        // An empty vector may still hold memory it was given earlier; a capacity of 0 shows that
        // no pixel buffer was left behind.
        EXPECT_EQ(out.rgba.capacity(), 0u);
    }
    // At the limit the header passes; the missing pixels are then the fault.
    const std::string bytes = pngHeader(kMaxPngSide, 1);
    Pixels out;
    const std::string why = readPngBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), "wide.png", out);
    EXPECT_NE(why, "");
    EXPECT_EQ(why.find("at most 4096"), std::string::npos) << why;
}

TEST_F(HostileFiles, OnlyRegularPictureFilesOfBoundedSizeAreRead) {
    const fs::path pipe = dir_ / "pipe.png";
    // Nobody opens the other end of the pipe, so a reader that simply opened it would block and
    // hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Pixels out;
    EXPECT_NE(readPng(pipe.string(), out).find("is not a regular file"), std::string::npos);
    const fs::path big = dir_ / "big.png";
    std::ofstream(big) << pngHeader(4, 4);
    // Growing the file pads it with zeros behind a well-formed 4 x 4 header, so its length is the
    // thing to object to.
    fs::resize_file(big, kMaxPngBytes + 1);
    EXPECT_NE(readPng(big.string(), out).find("expected at most 16 MB"), std::string::npos);
}

TEST_F(HostileFiles, SoundsThatAreNotFilesOrTooLargeAreRefused) {
    fs::create_directories(dir_ / "data");
    ASSERT_EQ(::mkfifo((dir_ / "data/pipe.wav").c_str(), 0600), 0);
    std::ofstream(dir_ / "data/big.wav") << "RIFF";
    fs::resize_file(dir_ / "data/big.wav", kMaxWavBytes + 1);
    const DataDir data(dir_ / "data");
    for (const char* file : {"pipe.wav", "big.wav"}) {
        AudioClip clip("Clip");
        clip.file = file;
        // A new capture for each file, so that the count of one warning belongs to that file
        // alone.
        LogCapture cap;
        EXPECT_TRUE(loadWav(clip, &data, 44100).data.empty()) << file;
        EXPECT_EQ(cap.count(LogLevel::Warning), 1) << file;
    }
}

}  // namespace
}  // namespace cb::window
