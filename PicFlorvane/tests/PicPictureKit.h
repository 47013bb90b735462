#pragma once

// What the picture tests share: the JPEG plug-in registered for the running test, picture files
// written into the test's home, and bytes delivered to a picture object as the download centre
// delivers them.

#include "picGuiImageObject.h"

#include "guiProgress.h"
#include "vbDnCenter.h"
#include "vbDnItf.h"

#include "plat/com.h"
#include "plat/time.h"
#include "plat/module.h"

#include "testsupport/ImageFiles.h"
#include "testsupport/ManualClock.h"
#include "testsupport/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pictest {

using vnt::test::Bytes;

// Runs the JPEG plug-in module's registration entry of that name in the test's own registry.
inline void runJpegPluginEntry(const char* entry)
{
    HMODULE module = LoadLibraryA(VNT_BIN_DIR "/Vt05pcST.so");
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(module, entry));
    ASSERT_EQ(reg(), S_OK);
    FreeLibrary(module);
}

// The JPEG plug-in module, registered in the test's own registry.
inline void registerJpegPlugin() { runJpegPluginEntry("DllRegisterServer"); }
inline void unregisterJpegPlugin() { runJpegPluginEntry("DllUnregisterServer"); }

inline std::string writeFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = (vnt::test::testHome() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The picture has loaded and the look that may follow its load has ended too: a look may find
// the file to be read anew.
inline bool pictureSettled(const picGuiImagePtr& picture)
{
    const picGuiImageObject* object = picture.Get();
    return object && picture.IsLoaded() && !object->IsDnOpAsked() && !object->IsDnOpInWork() && !object->IsLooking();
}

// Waits until cond holds (real time, ms at most), looking again at each end of an operation or a
// look, which sets the centre's done watch once all it tells has been told.
template <class Cond>
bool awaitCentre(Cond cond, DWORD ms = 30000)
{
    for (;;) {
        vbDnCenter::DoneWatch watch(g_vbDnCenter);
        if (cond())
            return true;
        const DWORD begun = GetTickCount();
        watch.wait(ms, false);
        const DWORD waited = GetTickCount() - begun;
        if (waited >= ms)
            return false;
        ms -= waited;
    }
}

// Waits until the picture has settled.
inline bool awaitPicture(const picGuiImagePtr& picture, DWORD ms = 30000)
{
    return picture.Get() && awaitCentre([&] { return pictureSettled(picture); }, ms);
}

// Waits until the picture has settled, the test's clock moved on meanwhile: a load waits on that
// clock for its file to stand still, where it reads the file anew or read only a part of it.
inline bool awaitPicture(vnt::test::ManualClock& clock, picGuiImagePtr& picture)
{
    return vnt::test::advanceUntil(clock, [&] { return pictureSettled(picture); });
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Start, the bytes in chunks of the given size, end: what a worker of the centre does.
inline void deliver(picGuiImageObject* obj, const Bytes& bytes, size_t chunk = 8192)
{
    vbDnData root(nullptr, nullptr);
    vbDnData data(&root, vbDnLoad, obj->GetUrl(), obj);
    obj->LoadingStart(&data, static_cast<int64_t>(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += chunk)
        obj->LoadingAddBuffer(&data, bytes.data() + at, static_cast<ULONG>(std::min(chunk, bytes.size() - at)));
    obj->LoadingEnd(&data, true);
}

// The bytes in chunks of the given size until the object takes no more, as a worker of the centre
// gives them; answers how many were given.
inline size_t feedAsTheCentre(picGuiImageObject* obj, vbDnData* data, const Bytes& bytes, size_t chunk)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t n = std::min(chunk, bytes.size() - at);
        at += n;
        if (!obj->LoadingAddBuffer(data, bytes.data() + at - n, static_cast<ULONG>(n)))
            break;
    }
    return at;
}

// A JPEG file stored in CMYK, as libjpeg writes one: with Adobe's segment in place of JFIF.
inline Bytes cmykJpegFile(int width, int height)
{
    vnt::test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.components = 4;
    layout.inColorSpace = 4; // libjpeg's JCS_CMYK
    layout.fileColorSpace = 4;
    layout.sample = [](int x, int y, int k) { return uint8_t(k == 3 ? 0 : x * 8 + y * 4 + k * 60); };
    return vnt::test::jpegFile(layout);
}

// A progress strip whose rows a test reads: what the lines of a load or an assembly say. Each is
// read under the strip's lock, as workers' loads report to it.
struct ProgressRows : guiProgress {
    using guiProgress::Obj;

    int rows() const
    {
        vbSectLock lock(&m_sect);
        return m_objs.GetLength();
    }
    // The row as it is now; an empty one past the last.
    Obj row(int i = 1) const
    {
        vbSectLock lock(&m_sect);
        return i <= m_objs.GetLength() ? m_objs[i] : Obj();
    }
    // The row of that label as it is now, if there is one.
    std::optional<Obj> find(const char* label) const
    {
        vbSectLock lock(&m_sect);
        for (int i = 1; i <= m_objs.GetLength(); ++i)
            if (m_objs[i].label == label)
                return m_objs[i];
        return std::nullopt;
    }
    // The row of that label once it has that status (2 done well, 3 failed), or as it is after 30
    // s. A load that cannot open its file fails its row on the worker after its operation has
    // ended, and a row says that a load has started only once its last news has been shown for
    // 300 ms: whoever saw the operation end may still read how the load before it ended. The row
    // is read again at each end of an operation, which the centre tells once all is told.
    std::optional<Obj> awaitStatus(const char* label, int32_t status)
    {
        return awaitRow(label, status, [](const auto& has) { return awaitCentre(has); });
    }
    // The same where the test's clock stands still unless moved: it is moved as for a picture.
    std::optional<Obj> awaitStatus(const char* label, int32_t status, vnt::test::ManualClock& clock)
    {
        return awaitRow(label, status, [&clock](const auto& has) { return vnt::test::advanceUntil(clock, has); });
    }

private:
    template <class Wait>
    std::optional<Obj> awaitRow(const char* label, int32_t status, Wait wait)
    {
        std::optional<Obj> found;
        wait([&] {
            found = find(label);
            return found && found->status == status;
        });
        return found;
    }
};

// The pixels of a picture's main bitmap, row after row.
inline std::vector<uint8_t> pixelsOf(IpicImage* image, int bytesPerPixel)
{
    picBitmapPtr bmp;
    EXPECT_TRUE(image->GetBitmap(-1, &bmp, picReqThrow));
    const picSize size = bmp->GetPixelSize();
    std::vector<uint8_t> out;
    for (int y = 0; y < size.cy; ++y) {
        void* row = nullptr;
        bmp->GetBitmapRow(nullptr, y, &row, 1, size.cx * bytesPerPixel);
        out.insert(out.end(), static_cast<uint8_t*>(row), static_cast<uint8_t*>(row) + size.cx * bytesPerPixel);
    }
    return out;
}

// Within the small error of a JPEG round trip.
inline bool near(COLORREF a, COLORREF b)
{
    auto close = [](int x, int y) { return std::abs(x - y) <= 6; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) && close(GetBValue(a), GetBValue(b));
}

} // namespace pictest
