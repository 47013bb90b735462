#include "jpegPlug.h"

#include "jpegCompressor.h"
#include "jpegDecompressor.h"

#include "vbExceptionReport.h"
#include "vbString.h"

#include <cstring>

namespace {

// The bytes the content test needs: SOI, the first marker, its length and four bytes of its name.
constexpr int kTestedBytes = 10;

bool isJpegType(const char* fileType)
{
    return fileType && (vbString(fileType).CompareNoCase("jpg") == 0 || vbString(fileType).CompareNoCase("jpeg") == 0);
}

// JPEG data opens with SOI and the marker of its first segment, which is not the same for every
// writer: JFIF's APP0, but also Exif, XMP, ICC profiles, Photoshop's captions, Ducky, Adobe's APP14,
// a comment, or the tables and the frame header with no application segment at all. Every marker
// that may come before the frame is taken, and libjpeg judges what follows as it reads. APP0 is
// JFIF's own marker: one that does not carry JFIF's exact name is not JFIF data.
bool opensJpeg(const unsigned char* data)
{
    if (data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return false;
    const unsigned char marker = data[3];
    if (marker == 0xE0)
        return std::memcmp(data + 6, "JFIF", 4) == 0;
    // SOF0 to SOF15 with DHT and DAC among them (0xC8 is reserved), DQT, DRI, APP1 to APP15, COM.
    const bool frameOrTables = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) || marker == 0xDB || marker == 0xDD;
    return frameOrTables || (marker > 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Made, counted and created as every object of the plug-in is; out then holds the only reference.
template <class Object, class Ptr>
void makeInto(vbHotPlugFactory* factory, Ptr* out)
{
    auto* object = new Object(factory);
    object->Create();
    *out = object;
    object->Release();
}

} // namespace

jpegPlug::jpegPlug(vbHotPlugFactory* factory) : m_factory(factory) { m_factory->IncObjCnt(); }

jpegPlug::~jpegPlug()
{
    try {
        m_factory->DecObjCnt();
    } catch (CException* e) {
        vbTraceException(e, true, __FILE__, __LINE__);
    }
}

void jpegPlug::CreateObject(vbHotPlugFactory* factory, IvbHotPlugin*, const char*, LONG, vbHotPlugObjectPtr* out)
{
    auto* plug = new jpegPlug(factory);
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
        if (!opensJpeg(data))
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
