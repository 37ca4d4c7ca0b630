// The picture on the view button of both 3-D kinds: a wire cube with a turning
// arrow, a 32 x 32 BMP built in the library from the rows below.
#include "plugins/charts3d/common/view_picture.h"

#include <array>
#include <vector>

namespace {

constexpr int kSide = 32;

// Top row first. '.' the button's grey, 'a' the arrow's blue, '#' the cube's black.
constexpr std::array<const char*, kSide> kRows = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "............###############.....",
    "...........##............##.....",
    "..........#.#...........#.#.....",
    ".........#..#..........#..#.....",
    "........#...#.........#...#.....",
    ".......#....#........#....#.....",
    "......###############.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....#.......#.....#.....",
    "......#.....###############.....",
    "......#....#........#....#......",
    "......#...#.........#...#.......",
    "......#..#..........#..#........",
    "......#.#...........#.#.........",
    "......##............##..........",
    "......###############...........",
    "........................aa......",
    "..........................a.....",
    "....aaaaaaaaaaaaaaaaaaaaaaaa....",
    ".........................a......",
    "........................a.......",
};

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 24-bit bottom-up BMP file; each row is 96 bytes, already a multiple of four.
std::vector<std::uint8_t> BuildPicture() {
    constexpr std::uint32_t kHeaderBytes = 14 + 40;
    constexpr std::uint32_t kPixelBytes = kSide * kSide * 3;
    constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + kPixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, kHeaderBytes + kPixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, kHeaderBytes, 4);
    PutLe(out, 40, 4);
    PutLe(out, kSide, 4);
    PutLe(out, kSide, 4);
    PutLe(out, 1, 2);   // planes
    PutLe(out, 24, 2);  // bits per pixel
    PutLe(out, 0, 4);   // no compression
    PutLe(out, kPixelBytes, 4);
    PutLe(out, kPixelsPerMetre, 4);
    PutLe(out, kPixelsPerMetre, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int row = kSide - 1; row >= 0; --row) {
        for (int col = 0; col < kSide; ++col) {
            // Blue, green, red.
            switch (kRows[row][col]) {
            case 'a': out.insert(out.end(), {0xa0, 0x00, 0x00}); break;
            case '#': out.insert(out.end(), {0x00, 0x00, 0x00}); break;
            default: out.insert(out.end(), {0xc0, 0xc0, 0xc0}); break;
            }
        }
    }
    return out;
}

} // namespace

const kw::plugin::CDibImage& ViewButtonPicture() {
    static const kw::plugin::CDibImage picture = [] {
        const std::vector<std::uint8_t> bytes = BuildPicture();
        kw::plugin::CDibImage image;
        image.LoadFromMemory(bytes.data(), bytes.size());
        return image;
    }();
    return picture;
}
