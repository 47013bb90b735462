// The URL side of an operation record: nested operations, stop checks over the chain of enclosing
// operations, follow-up tasks, and the URL stream opened through the session's protocol, with the
// buffering that frees the protocol for a nested operation.

#include "vbDnItf.h"
#include "download/vbDnSourceWait.h"
#include "engines/vbKernelError.h"

#include "vbBaseItf.h"
#include "vbException.h"
#include "vbExceptionReport.h"
#include "vbMemoryStream.h"


#include <cinttypes>
#include <cstdio>

namespace {

// Size of each read when a live source is drained into the memory buffer, and of the stack buffer
// that read uses.
constexpr DWORD kChunk = 8192;

using InStream = vbRefPtr<IvbInputStream, &IID_IvbInputStream>;
using OutStream = vbRefPtr<IvbOutputStream, &IID_IvbOutputStream>;

// Detaches a protocol stream from its record and closes it, then lets it go.
template <class Stream>
void dropStream(Stream& stm)
{
    // A null stream has nothing to detach or close.
    if (stm.IsNull())
        return;
    // The query is taken before the record's own reference is released. The stream is then
    // detached from the record and closed through it. A stream without IvbDnProtoStream is only
    // released.
    vbRefQIPtr<IvbDnProtoStream, &IID_IvbDnProtoStream> proto(stm.Get(), false);
    stm.Release();
    if (!proto.IsNull()) {
        proto->AttachDnData(nullptr);
        proto->CloseStream();
    }
}

// Prefix for error texts: call "UrlRead" with url "a.txt" gives "vbDnData::UrlRead(a.txt)".
vbString callText(const char* call, const vbString& url) { return vbString("vbDnData::") + call + "(" + url + ")"; }

} // namespace

// A nested operation runs through the session with this record as its parent, so its own stop
// checks also reach this record. Nothing runs once a stop is already asked.
bool vbDnData::SubDnOp(vbDnOp op, const vbString& url, IvbDnObject* obj)
{
    if (ShouldStop())
        return false;
    return m_pSession->DoDnOp(this, op, url, obj);
}

bool vbDnData::ShouldStop() const
{
    // Walks from this record up through every enclosing record: a stop asked by any session or
    // object in the chain stops this one too.
    for (const vbDnData* d = this; d; d = d->m_pParent) {
        if (d->m_pSession && d->m_pSession->ShouldStopDnOp())
            return true;
        if (d->m_pObj && d->m_pObj->IsDnOpStopped())
            return true;
    }
    return false;
}

void vbDnData::CheckStop() const
{
    // Throws instead of returning. Each session and object is given the URL of its own record, so
    // the message names the operation that asked to stop. The first one that throws ends the walk.
    for (const vbDnData* d = this; d; d = d->m_pParent) {
        if (d->m_pSession)
            d->m_pSession->CheckStopDnOp(d->m_url);
        if (d->m_pObj)
            d->m_pObj->CheckStopDnOp(d->m_url);
    }
}

// Follow-up tasks queue in arrival order; DoDnOp runs them after this record's operation.
void vbDnData::AddDnTask(vbDnOp op, const vbString& url, IvbDnObject* obj) { m_tasks.push_back(Task{op, url, obj}); }

// Hands out the oldest task. On an empty queue it returns false and leaves the outputs untouched.
bool vbDnData::GetDnTask(vbDnOp* op, vbString* url, vbRefPtr<IvbDnObject, &IID_IvbDnObject>* obj)
{
    if (m_tasks.empty())
        return false;
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    *op = task.op;
    *url = task.url;
    *obj = task.obj;
    return true;
}

bool vbDnData::HasDnTask() const { return !m_tasks.empty(); }

bool vbDnData::UrlOpen()
{
    // Any earlier stream is closed first, so a record never holds two open streams.
    UrlClose();
    // A nested record: before the protocol is asked for this URL, the enclosing readers are
    // drained into their buffers so the protocol is free for this operation.
    if (m_pParent)
        plugStartRead();
    bool done = false;
    {
        vbDnSourceWait wait;
        // True means the protocol did the whole operation itself, so no stream is kept.
        done = m_op == vbDnLoad ? m_pSession->ReadUrl(this, m_pObj, &m_readStm)
                                : m_pSession->WriteUrl(this, m_pObj, &m_writeStm);
    }
    // The operation is finished: the object's protocol is cleared, both streams go, and the record
    // stays not opened.
    if (done) {
        if (m_pObj)
            m_pObj->SetDnProto(nullptr);
        m_readStm.Release();
        m_writeStm.Release();
        return true;
    }
    // Otherwise the stream is bound to this record, and the false result tells doDnOp to do the
    // transfer itself.
    IUnknown* stm = m_op == vbDnLoad ? static_cast<IUnknown*>(m_readStm.Get()) : m_writeStm.Get();
    vbRefQIPtr<IvbDnProtoStream, &IID_IvbDnProtoStream> proto(stm, false);
    if (!proto.IsNull())
        proto->AttachDnData(this);
    m_bOpened = true;
    return false;
}

void vbDnData::UrlClose()
{
    if (m_pObj)
        m_pObj->SetDnProto(nullptr);
    dropStream(m_readStm);
    dropStream(m_writeStm);
    m_bOpened = false;
    m_bFailed = false;
    // The buffer is emptied as well, so a reopened record never reads a previous source's bytes.
    m_buffer->SetLength(0);
    m_buffer->Seek(0, vbSeekStart);
}

void vbDnData::plugStartRead()
{
    for (vbDnData* d = this; d; d = d->m_pParent) {
        // Skipped are records not opened for loading and those already drained, whose stream is
        // null.
        if (!d->m_bOpened || d->m_op != vbDnLoad || d->m_readStm.IsNull())
            continue;
        vbRefQIPtr<IvbDnProtoRead, &IID_IvbDnProtoRead> check(d->m_readStm.Get(), false);
        // A reader that refuses buffering ends the walk: neither it nor any further enclosing
        // record is drained.
        if (!check.IsNull() && !check->CanBuffer(d, d->m_pObj))
            return;
        try {
            d->drainToBuffer();
        } catch (CException* e) {
            vbTraceException(e, false, "vbDnItf", 874);
            // The record is marked failed before the exception goes on to the nested UrlOpen and
            // its caller.
            d->markFailed();
            throw;
        } catch (...) {
            d->markFailed();
            throw;
        }
    }
}

// Kept from throwing because it runs inside catch handlers; a failing close is only reported.
void vbDnData::markFailed() noexcept
{
    // What the stream still holds is unknown: the record's reads now fail instead.
    try {
        dropStream(m_readStm);
    } catch (...) {
        vbImpl::reportCurrent(false, "vbDnItf", __LINE__);
    }
    // The record stays opened so that checkRead passes and its reads reach checkBuffer, which
    // throws the failure.
    m_bOpened = true;
    m_bFailed = true;
}

void vbDnData::drainToBuffer()
{
    m_buffer->SetLength(0);
    m_buffer->Seek(0, vbSeekStart);
    unsigned char chunk[kChunk];
    for (;;) {
        const DWORD n = readSource(chunk, kChunk, false);
        // The stop is checked after each read, so a chunk read once a stop is asked is not kept.
        if (ShouldStop() || n == 0)
            break;
        m_buffer->Write(chunk, n, true);
    }
    // Rewound so later reads start at the first buffered byte.
    m_buffer->Seek(0, vbSeekStart);
    // With the source null, UrlRead, UrlGetSize and UrlGetReadStm take the buffer path.
    dropStream(m_readStm);
    if (m_pObj)
        m_pObj->SetDnProto(nullptr);
}

void vbDnData::checkRead(const char* call) const
{
    if (!m_bOpened)
        throw new vbEdn(callText(call, m_url) + " : url not opened");
    if (m_op != vbDnLoad)
        throw new vbEdn(callText(call, m_url) + " : url opened for write operations");
}

void vbDnData::checkWrite(const char* call) const
{
    if (!m_bOpened)
        throw new vbEdn(callText(call, m_url) + " : url not opened");
    // Unlike checkRead, a write record also needs its stream.
    if (m_op == vbDnLoad || m_writeStm.IsNull())
        throw new vbEdn(callText(call, m_url) + " : url opened for read operations");
}

void vbDnData::checkBuffer(const char* call) const
{
    if (!m_bFailed)
        return;
    // Thrown only after a failed drain. The error code comes from GetLastError at the time of this
    // call.
    throw new vbEdnUser(vbImpl::hrOfFailure(GetLastError()), "Can't download url '" + m_url + "' (error during download) !",
        vbString("vbDnData::") + call + "(), plugStartRead previous failure");
}

DWORD vbDnData::UrlRead(void* buffer, DWORD size, bool all)
{
    checkRead("UrlRead");
    if (!m_readStm.IsNull())
        return readSource(buffer, size, all);
    checkBuffer("UrlRead");
    return m_buffer->Read(buffer, size, all);
}

// The wait scope covers just the Read call.
DWORD vbDnData::readSource(void* buffer, DWORD size, bool all)
{
    vbDnSourceWait wait;
    return m_readStm->Read(buffer, size, all);
}

DWORD vbDnData::UrlWrite(const void* buffer, DWORD size, bool all)
{
    checkWrite("UrlWrite");
    return m_writeStm->Write(buffer, size, all);
}

// After a drain this is the buffered length. Otherwise the 64-bit length is used, or else the
// 32-bit one widened through uint64_t so 0xFFFFFFFF gives 4294967295. The result is -1 when the
// stream tells no length.
int64_t vbDnData::UrlGetSize()
{
    checkRead("UrlGetSize");
    if (m_readStm.IsNull()) {
        checkBuffer("UrlGetSize");
        return m_buffer->GetLength();
    }
    vbRefQIPtr<IvbLongSeekStream, &IID_IvbLongSeekStream> longSeek(m_readStm.Get(), false);
    if (!longSeek.IsNull())
        return static_cast<int64_t>(longSeek->GetLongLength());
    vbRefQIPtr<IvbSeekStream, &IID_IvbSeekStream> seek(m_readStm.Get(), false);
    if (!seek.IsNull())
        return static_cast<int64_t>(static_cast<uint64_t>(seek->GetLength()));
    return -1;
}

bool vbDnData::UrlSetSize(int64_t size)
{
    checkWrite("UrlSetSize");
    vbRefQIPtr<IvbLongSeekStream, &IID_IvbLongSeekStream> longSeek(m_writeStm.Get(), false);
    if (!longSeek.IsNull()) {
        longSeek->SetLongLength(static_cast<uint64_t>(size));
        return true;
    }
    vbRefQIPtr<IvbSeekStream, &IID_IvbSeekStream> seek(m_writeStm.Get(), false);
    if (seek.IsNull())
        return false;
    // Only sizes with the upper 32 bits clear take this path: 4294967295 passes, 4294967296
    // throws. A negative size, cast to uint64_t, also throws.
    if (static_cast<uint64_t>(size) >> 32) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, size);
        throw new vbEdn(callText("UrlSetSize", m_url) + " : sz too big (sz=" + text + ")");
    }
    seek->SetLength(static_cast<DWORD>(size));
    return true;
}

void vbDnData::UrlGetReadStm(vbRefPtr<IvbInputStream, &IID_IvbInputStream>* out)
{
    checkRead("UrlGetReadStm");
    if (!m_readStm.IsNull()) {
        *out = m_readStm;
        return;
    }
    checkBuffer("UrlGetReadStm");
    *out = static_cast<IvbInputStream*>(m_buffer.Get());
}

void vbDnData::UrlGetWriteStm(vbRefPtr<IvbOutputStream, &IID_IvbOutputStream>* out)
{
    checkWrite("UrlGetWriteStm");
    *out = m_writeStm;
}

void vbDnData::UrlWritingEnd(bool ok)
{
    checkWrite("UrlWritingEnd");
    vbRefQIPtr<IvbDnProtoWrite, &IID_IvbDnProtoWrite> end(m_writeStm.Get(), false);
    // Only a stream that takes IvbDnProtoWrite is told the write has ended.
    if (!end.IsNull())
        end->WritingEnd(this, ok);
}
