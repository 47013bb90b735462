#include "jpegPlug.h"

#include "jpegCompressor.h"
#include "jpegDecompressor.h"

#include "picJpegStart.h"

#include "vbString.h"

namespace {

// The bytes the content test needs: SOI, the first marker, its length and four bytes of its name.
constexpr int kTestedBytes = 10;

bool isJpegType(const char* fileType)
{
    return fileType && (vbString(fileType).CompareNoCase("jpg") == 0 || vbString(fileType).CompareNoCase("jpeg") == 0);
}

// Made from the factory's heap, counted until its block is freed, and created as every object of
// the plug-in is; out then holds the only reference.
template <class Object, class Ptr>
void makeInto(vbHotPlugFactory* factory, Ptr* out)
{
    auto* object = new (factory->ObjectHeap()) Object();
    object->Create();
    *out = object;
    object->Release();
}

} // namespace

jpegPlug::jpegPlug(vbHotPlugFactory* factory) : m_factory(factory) { }

void jpegPlug::CreateObject(vbHotPlugFactory* factory, IvbHotPlugin*, const char*, LONG, vbHotPlugObjectPtr* out)
{
    auto* plug = new (factory->ObjectHeap()) jpegPlug(factory);
    plug->Create();
    *out = static_cast<IpicCompressPlug*>(plug);
    plug->Release();
}

bool jpegPlug::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_IpicCompressPlug) {
        *ppv = static_cast<IpicCompressPlug*>(this);
        return true;
    }
    return vbObject::GetInterface(iid, ppv);
}

bool jpegPlug::CanWorkWithType(const char* fileType, const unsigned char* data, int length, int* needed,
    picDecompressorPtr* out, IpicImage* image)
{
    // Bytes that are not there are no bytes.
    if (!data || length < 0)
        length = 0;
    if (fileType && length == 0) {
        if (!isJpegType(fileType)) {
            if (needed)
                *needed = kTestedBytes;
            return false;
        }
    } else {
        if (length < kTestedBytes) {
            if (needed)
                *needed = kTestedBytes;
            return false;
        }
        // Fill bytes before the first marker put its segment further on: more bytes are needed.
        const picJpegStart start(data, length);
        if (start.Needed() > 0) {
            if (needed)
                *needed = start.Needed();
            return false;
        }
        if (!start.IsRead())
            return false;
    }
    attach(out, image);
    return true;
}

bool jpegPlug::CanWorkWithType(const char* fileType, IvbInputStream*, picDecompressorPtr* out, IpicImage* image)
{
    if (!isJpegType(fileType))
        return false;
    attach(out, image);
    return true;
}

void jpegPlug::attach(picDecompressorPtr* out, IpicImage* image)
{
    if (!out && !image)
        return;
    picDecompressorPtr own;
    picDecompressorPtr* target = out ? out : &own;
    CreateDecompressor(0, target, picReqThrow);
    (*target)->SetOutputImage(image);
}

bool jpegPlug::CreateDecompressor(int, picDecompressorPtr* out, picReqMode)
{
    makeInto<jpegDecompressor>(m_factory, out);
    return true;
}

bool jpegPlug::CreateCompressor(int, picCompressorPtr* out, picReqMode)
{
    makeInto<jpegCompressor>(m_factory, out);
    return true;
}

bool jpegPlug::CanCompressType(const char*, int) { return false; }

vbString jpegPlug::GetDescription(int, int) { return "VantPicture JPEG-6b Plugin"; }

bool jpegPlug::HasSettings(int) { return false; }

bool jpegPlug::GetSettingInfo(int, picSettingInfo*) { return false; }

int jpegPlug::GetPlugLevel() { return 3; }
