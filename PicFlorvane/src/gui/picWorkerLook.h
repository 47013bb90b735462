#pragma once

// A download object whose load reads no source: it runs a look at a file (its metadata) on a
// download worker. A share whose server stopped answering holds whoever looks at its files; on a
// worker the centre finds such a look as it finds a read that does not answer, and lets further
// workers start beside it, so that it holds only itself and never the window's thread.

#include "vbDnObject.h"

class picWorkerLook : public vbTdnObject<vbObject> {
public:
    explicit picWorkerLook(const vbString& url) : vbTdnObject(url, 0) {}

    bool IsCacheable() const override { return false; }
    DWORD GetMemSizeForCache() const override { return 0; }
    bool LoadFromRes(vbDnData*, const char*, const char*, HINSTANCE) override { return false; }
    bool LoadFromFile(vbDnData*, const vbString&) override { return false; }
    void LoadingStart(vbDnData*, int64_t) override {}
    bool LoadingAddBuffer(vbDnData*, const unsigned char*, ULONG) override { return false; }
    void LoadingEnd(vbDnData*, bool) override {}
};
