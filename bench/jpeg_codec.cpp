// What a photograph costs through the plug-in's codec objects against the plain library on the
// same data: decoding in one whole-file write and in the 8192-byte writes of a download, and
// encoding in the 16384-byte reads of a save and in one read.

#include "jpegCompressor.h"
#include "jpegDecompressor.h"

#include "VantPicture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The factory the codec objects count themselves on; never registered.
vbHotPlugFactory& factory()
{
    static const GUID clsid = {0x5B0C7E23, 0x3D4A, 0x4F6B, {0x9C, 0x1E, 0x27, 0x80, 0x44, 0xA1, 0x6D, 0x3F}};
    static const vbHotPlugFactoryList none[] = {{nullptr, nullptr, 0, 0}};
    // Function-local statics are built on the first call only, so every benchmark shares this one
    // factory, and the codec objects are placed on its object heap.
    static vbHotPlugFactory codecFactory(nullptr, clsid, "JPEG benchmark", none, 0);
    return codecFactory;
}

using Bytes = std::vector<uint8_t>;

// A 6000×4000 photograph is 24,000,000 pixels: 72,000,000 bytes in colour and 24,000,000 in grey.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Gradients, a few hard edges and mild noise, roughly what a camera gives; colour is type 1 at
// 24 bits (B, G, R), grey type 0 at 8 bits.
picImagePtr photo(int components)
{
    picImagePtr image;
    picCreateImage(&image, "simple", "photo", picReqThrow);
    picBmpInfo info;
    info.size = picSize(kWidth, kHeight);
    info.bmpType = components == 1 ? picBmpGrey : picBmpRGB;
    info.bitsPerPixel = 8 * components;
    picBitmapPtr bitmap;
    image->CreateBitmap(-1, &info, &bitmap);
    // A fixed seed gives the same pixels on every run. Each sample advances the generator once,
    // and seed >> 28 yields 0..15, so the noise added at the next lines is -8..7.
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
        void* row = nullptr;
        bitmap->GetBitmapRow(nullptr, y, &row, 1, 0);
        auto* samples = static_cast<uint8_t*>(row);
        for (int x = 0; x < kWidth; ++x) {
            // The edges come from a checkerboard of 700×500 tiles. For x = 750 and y = 100, (1 +
            // 0) % 2 = 1, so that pixel gets +30; its neighbours in the next tile get -30.
            const bool edge = ((x / 700) + (y / 500)) % 2;
            for (int k = 0; k < components; ++k) {
                seed = seed * 1103515245u + 12345u;
                // sin·cos stays within ±1, so base lies within 128 ± 80 ± 30, that is 18..238, and
                // with the noise v stays within 10..245 before the clamp.
                const double base = 128 + 80 * std::sin(x * 0.002 + k) * std::cos(y * 0.003) + (edge ? 30 : -30);
                const int v = int(base) + int(seed >> 28) - 8;
                // Samples are interleaved per pixel at x * components + k, so for colour k = 0 is
                // the first byte of the B, G, R triple.
                samples[size_t(x) * components + k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return image;
}

// Both statics are passed on the first call whatever components is, so that call builds the colour
// and the grey image together.
const picImagePtr& image(int components)
{
    static const picImagePtr colour = photo(3);
    static const picImagePtr grey = photo(1);
    return components == 1 ? grey : colour;
}

picCompressorPtr compressorOf(IpicImage* input)
{
    // The object goes on the factory's heap. Release after wrapping it in c leaves the smart
    // pointer as the holder returned to the caller.
    auto* object = new (factory().ObjectHeap()) jpegCompressor();
    object->Create();
    picCompressorPtr c(object);
    object->Release();
    c->SetInputImage(input);
    return c;
}

// The photograph compressed at the compressor's own level (quality 75, library defaults).
const Bytes& file(int components)
{
    // The buffer is sized to the raw pixels (72,000,000 bytes for colour) as a bound for the
    // compressed file. Read returns the bytes it produced, and resize trims the buffer to that
    // length.
    static const auto whole = [](int n) {
        picCompressorPtr c = compressorOf(image(n));
        Bytes out(size_t(kWidth) * kHeight * n);
        out.resize(c->Read(out.data(), DWORD(out.size()), false));
        return out;
    };
    // Built once, these are what the decoders read and what encodeCompressor checks its total
    // length against.
    static const Bytes colour = whole(3);
    static const Bytes grey = whole(1);
    return components == 1 ? grey : colour;
}

void decodeRaw(benchmark::State& state)
{
    const Bytes& f = file(int(state.range(0)));
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, f.data(), f.size());
        jpeg_read_header(&d, TRUE);
        // The library decodes colour as R, G, B by default; the BGR extension makes the pixels
        // match the B, G, R layout the picture uses.
        if (d.out_color_space == JCS_RGB)
            d.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&d);
        // Rows are padded up to a multiple of 4 bytes. A 6001-pixel grey row would take 6004
        // bytes, while 6000×3 = 18000 needs no padding.
        const size_t stride = (size_t(d.output_width) * d.output_components + 3) & ~size_t(3);
        std::vector<uint8_t> pixels(stride * d.output_height);
        while (d.output_scanline < d.output_height) {
            // The second row pointer is formed even on the last row, but the count passed below is
            // then 1, so only the first is written. Progress follows output_scanline, which stays
            // right even if fewer rows come back.
            JSAMPROW rows[2] = {pixels.data() + d.output_scanline * stride,
                pixels.data() + (d.output_scanline + 1) * stride};
            jpeg_read_scanlines(&d, rows, std::min<JDIMENSION>(2, d.output_height - d.output_scanline));
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void decodeDecompressor(benchmark::State& state)
{
    const Bytes& f = file(int(state.range(0)));
    // A write size of 0 means the whole file in one Write. Otherwise a file of S bytes goes in
    // ceil(S / 8192) writes, the last one S mod 8192 bytes long.
    const size_t chunk = state.range(1) ? size_t(state.range(1)) : f.size();
    for (auto _ : state) {
        auto* object = new (factory().ObjectHeap()) jpegDecompressor();
        object->Create();
        picDecompressorPtr d(object);
        object->Release();
        d->SetOutputImage(nullptr);
        for (size_t at = 0; at < f.size(); at += chunk) {
            const DWORD n = DWORD(std::min(chunk, f.size() - at));
            // The loop stops early once the decompressor takes fewer bytes than it was offered.
            if (d->Write(f.data() + at, n, true) < n)
                break;
        }
        picImagePtr out;
        d->GetOutput(&out, picReqThrow);
        benchmark::DoNotOptimize(static_cast<IpicImage*>(out));
    }
}

void encodeRaw(benchmark::State& state)
{
    const int components = int(state.range(0));
    picBitmapPtr bitmap;
    // The bitmap is fetched once; inside the loop only its rows are read, one per scanline.
    image(components)->GetBitmap(-1, &bitmap, picReqThrow);
    for (auto _ : state) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = components;
        // BGR input matches the layout photo() writes, so rows are passed to the library without
        // conversion.
        c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 75, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            void* row = nullptr;
            bitmap->GetBitmapRow(nullptr, int(c.next_scanline), &row, 1, 0);
            JSAMPROW rows[1] = {static_cast<JSAMPLE*>(row)};
            jpeg_write_scanlines(&c, rows, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        benchmark::DoNotOptimize(out);
        // jpeg_mem_dest allocated the output with malloc, so it is freed here after each encode.
        std::free(out);
    }
}

void encodeCompressor(benchmark::State& state)
{
    const int components = int(state.range(0));
    const size_t expected = file(components).size();
    // One read asks for more than the file holds; a save reads 16384 bytes at a time.
    const size_t block = state.range(1) ? size_t(state.range(1)) : expected + 1;
    Bytes buffer(block);
    for (auto _ : state) {
        picCompressorPtr c = compressorOf(image(components));
        size_t total = 0;
        // Reading stops at the first short read. With block = expected + 1 the first read returns
        // the whole file; with 16384, a file whose length is an exact multiple of 16384 needs one
        // more read that returns 0.
        for (DWORD n = DWORD(block); n == block;) {
            n = c->Read(buffer.data(), DWORD(block), false);
            total += n;
        }
        if (total != expected)
            state.SkipWithError("the compressor's file differs in length");
    }
}

} // namespace

// Arguments: components (3 colour, 1 grey), then the write or read size (0: all at once).
BENCHMARK(decodeRaw)->ArgNames({"components"})->Args({3})->Args({1})->Unit(benchmark::kMillisecond);
// ArgsProduct runs all four pairs: colour and grey, each in one write and in 8192-byte writes.
BENCHMARK(decodeDecompressor)
    ->ArgNames({"components", "write"})
    ->ArgsProduct({{3, 1}, {0, 8192}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(encodeRaw)->ArgNames({"components"})->Args({3})->Args({1})->Unit(benchmark::kMillisecond);
BENCHMARK(encodeCompressor)
    ->ArgNames({"components", "read"})
    ->ArgsProduct({{3, 1}, {0, 16384}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
