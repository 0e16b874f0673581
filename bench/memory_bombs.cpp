// Writes two tiny files that ask a reader for a huge canvas: an animated
// WebP and a GIF whose canvas is 16384 x 16384 pixels while their one frame
// is a single pixel. A reader that allocates the canvas (or two) pays a
// gigabyte for a few dozen bytes; bench/memory.sh measures what velmora-convert
// pays.
//
//   memory_bombs FOLDER    writes FOLDER/canvas.webp and FOLDER/screen.gif
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCanvasSide = 16384;

bool writeFile(const std::string& path, const uint8_t* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// One lossless 1 x 1 frame at the top left of the canvas.
bool writeWebpBomb(const std::string& path)
{
    const uint8_t pixel[4] = {200, 40, 40, 255};
    uint8_t* frameBytes = nullptr;
    const size_t frameSize = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &frameBytes);
    WebPMux* mux = WebPMuxNew();
    WebPMuxFrameInfo frame{};
    frame.bitstream = {frameBytes, frameSize};
    frame.duration = 100;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    const WebPMuxAnimParams animation{0xFFFFFFFF, 0};
    WebPData assembled{};
    const bool made = frameSize != 0 && mux != nullptr &&
                      WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK &&
                      WebPMuxSetAnimationParams(mux, &animation) == WEBP_MUX_OK &&
                      WebPMuxSetCanvasSize(mux, kCanvasSide, kCanvasSide) == WEBP_MUX_OK &&
                      WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    const bool written = made && writeFile(path, assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    WebPFree(frameBytes);
    return written;
}

// A GIF89a with a 16384 x 16384 logical screen, a two-colour global table
// and one 1 x 1 image: 35 bytes, laid out by hand.
bool writeGifBomb(const std::string& path)
{
    const uint8_t side[2] = {kCanvasSide & 0xFF, kCanvasSide >> 8};
    const std::vector<uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a',
        side[0], side[1], side[0], side[1], 0x80, 0, 0, // screen: global table of 2 colours
        0, 0, 0, 255, 255, 255,                         // black, white
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                // image at 0,0, 1 x 1, no local table
        2, 2, 0x44, 0x01, 0,                            // LZW: clear, colour 0, end
        0x3B,
    };
    return writeFile(path, gif.data(), gif.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!writeWebpBomb(folder + "/canvas.webp") || !writeGifBomb(folder + "/screen.gif")) {
        std::fprintf(stderr, "%s: cannot write the files into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
