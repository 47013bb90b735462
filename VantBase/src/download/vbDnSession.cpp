// A download session: its flags and stop checks, the protocol plug-in it observes, and how it runs
// an operation through the protocol it chose (vbDnSessionProto.cpp).

#include "vbDnPlugin.h"
#include "download/vbDnLoading.h"

#include "vbBaseItf.h"
#include "vbException.h"
#include "vbExceptionReport.h"

namespace {

// Size of each read doDnLoad passes on to the object.
constexpr DWORD kChunk = 8192;
// Error code of the failure thrown once the object refuses a further immediate retry.
constexpr HRESULT kTooManyTries = static_cast<HRESULT>(0x800005B4u);

} // namespace

// The watch is registered here so the plug-in pointer's link, signal and unlink reach this
// session.
vbDnSession::vbDnSession() { m_plug.SetCallback(&m_watch); }

vbDnSession::~vbDnSession()
{
    try {
        // The callback is removed first so no watch call reaches the session while it is torn
        // down. Failures are shown, never thrown out of the destructor.
        m_plug.SetCallback(nullptr);
        forgetPlugin();
        m_factory.Release();
        m_proto.Release();
    } catch (CException* e) {
        vbShowException(e, true, "vbDnPlugin", 57);
    } catch (...) {
        vbImpl::reportCurrent(true, "vbDnPlugin", 57);
    }
}

bool vbDnSession::GetInterface(const GUID& iid, const void** ppv) const
{
    return const_cast<vbDnSession*>(this)->GetInterface(iid, const_cast<void**>(ppv));
}

bool vbDnSession::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_sIvbDnSession) {
        *ppv = static_cast<sIvbDnSession*>(this);
        return true;
    }
    if (iid == IID_sIvbBase) {
        *ppv = static_cast<vbBase*>(this);
        return true;
    }
    return false;
}

bool vbDnSession::ShouldStopDnOp() const
{
    vbSectLock lock(&m_sect);
    // Stops while the centre stops, or while a close was asked of a protocol made by a plug-in.
    return m_bStopping || (m_bFromPlugin && m_bCloseAsked);
}

void vbDnSession::CheckStopDnOp(const vbString& url) const
{
    // Both flags are copied under the lock; the exceptions are made only after it is released.
    bool stopping = false;
    bool updating = false;
    {
        vbSectLock lock(&m_sect);
        stopping = m_bStopping;
        updating = m_bFromPlugin && m_bCloseAsked;
    }
    // Thrown outside the session's lock: making an exception asks the exception engine, under
    // the engine centre's lock, which the centre's stop holds while it waits for this lock.
    const vbString ctx("vbDnSession::checkStopDnOp()");
    // Stopping wins over updating when both hold.
    if (stopping)
        throw new vbEdnUser(E_ABORT, "URL '" + url + "' download canceled, download center stopping...", ctx);
    if (updating)
        throw new vbEhotPlug(E_ABORT, "URL '" + url + "' download canceled, download center updating plugins...", ctx);
}

void vbDnSession::ResetStatus()
{
    vbSectLock lock(&m_sect);
    // The flags are reset only while no protocol is held, so a pending plug-in close still stops
    // operations.
    if (m_proto.IsNull()) {
        m_bFromPlugin = false;
        m_bCloseAsked = false;
    }
}

void vbDnSession::onCreateDnPlug(IvbObject* plugged)
{
    // A failure to get the factory here is caught in onPtrLink, which drops the plug-in object.
    vbRefQIPtr<IvbDnPlugFactory, &IID_IvbDnPlugFactory> factory(plugged, true);
    vbRefPtr<IvbDnPlugProto, &IID_IvbDnPlugProto> dropped;
    {
        vbSectLock lock(&m_sect);
        m_factory = factory.Get();
        // The old protocol is taken out under the lock and asked to close outside it.
        dropped = m_proto;
        m_proto.Release();
        m_bCloseAsked = false;
    }
    if (!dropped.IsNull())
        dropped->askClose();
}

void vbDnSession::askCloseDnPlug()
{
    vbRefPtr<IvbDnPlugProto, &IID_IvbDnPlugProto> proto;
    vbRefPtr<IvbDnPlugFactory, &IID_IvbDnPlugFactory> factory;
    try {
        {
            // Both pointers are taken out under the lock and the close call is made after it.
            // Exception-object failures are only traced, since the watch's signal, Close and
            // Destroy all call here.
            vbSectLock lock(&m_sect);
            proto = m_proto;
            factory = m_factory;
            m_proto.Release();
            m_factory.Release();
            // Together with m_bFromPlugin, this flag makes ShouldStopDnOp stop the running
            // operations.
            m_bCloseAsked = true;
        }
        if (!proto.IsNull())
            proto->askClose();
    } catch (CException* e) {
        vbTraceException(e, true, "vbDnPlugin", __LINE__);
    }
}

void vbDnSession::PlugWatch::onPtrSignal(sIvbPtr*, int) { m_session->askCloseDnPlug(); }

void vbDnSession::PlugWatch::onPtrUnlink(sIvbPtr*) {}

void vbDnSession::PlugWatch::onPtrLink(sIvbPtr*)
{
    vbRefPtr<IvbObject, &IID_IvbObject> plugged;
    if (!m_session->m_plug.GetRefPtr(&plugged))
        return;
    try {
        m_session->onCreateDnPlug(plugged);
    } catch (...) {
        // A plug-in object without a protocol factory is not kept.
        m_session->m_plug._unlink(true);
        throw;
    }
}

bool vbDnSession::DoDnOp(vbDnData* parent, vbDnOp op, const vbString& url, IvbDnObject* obj)
{
    for (;;) {
        try {
            ResetStatus();
            // Each try builds a fresh record, so a retry starts with no stream and no queued
            // tasks.
            vbDnData data(parent, op, url, obj);
            data.CheckDnOp();
            doDnOp(&data);
            vbDnOp taskOp = vbDnNoOp;
            vbString taskUrl;
            vbRefPtr<IvbDnObject, &IID_IvbDnObject> taskObj;
            // Follow-up tasks run as nested operations with this record as parent. Their results
            // are ignored, since errors land on their own objects, but retry and plug-in
            // exceptions from them leave this call.
            while (data.GetDnTask(&taskOp, &taskUrl, &taskObj))
                DoDnOp(&data, taskOp, taskUrl, taskObj);
            return true;
        } catch (vbEdnRetryNow* e) {
            // An immediate retry repeats the whole operation while the object still allows one.
            // After that, a too-many-tries error carrying the retry's message is thrown.
            if (obj->TakeRetryNow()) {
                vbTraceException(e, true, "vbDnPlugin", __LINE__);
                continue;
            }
            auto* tooMany = new vbEdn(kTooManyTries, "Too many tries for url '" + url + "'", vbGetMsg(e, true));
            vbTraceException(e, true, "vbDnPlugin", __LINE__);
            vbTraceException(tooMany, false, "vbDnPlugin", __LINE__);
            throw tooMany;
        } catch (vbEhotPlug* e) {
            vbTraceException(e, false, "vbDnPlugin", __LINE__);
            throw;
        } catch (vbEdnRetryLater* e) {
            vbTraceException(e, false, "vbDnPlugin", __LINE__);
            throw;
        } catch (vbEdnRetrySession* e) {
            vbTraceException(e, false, "vbDnPlugin", __LINE__);
            throw;
        } catch (CException* e) {
            // Any other failure is kept on the object and ends the operation with false instead of
            // an exception.
            obj->SetDnError(e);
            vbTraceException(e, true, "vbDnPlugin", __LINE__);
            return false;
        } catch (...) {
            vbImpl::reportCurrent(false, "vbDnPlugin", __LINE__);
            obj->SetDnError(E_FAIL, "vbDownloadCenter::directDownload() : Unknown exception");
            return false;
        }
    }
}

void vbDnSession::doDnOp(vbDnData* data)
{
    // An object that does the operation itself needs no URL opened.
    if (data->GetObject()->DoDnOp(data, data->GetOp(), data->GetUrl()))
        return;
    if (data->UrlOpen())
        return;
    try {
        if (data->GetOp() == vbDnLoad)
            doDnLoad(data);
        else
            doDnWrite(data);
    } catch (...) {
        // A failing close is only reported, so the transfer's own exception is the one that goes
        // on.
        try {
            data->UrlClose();
        } catch (...) {
            vbImpl::reportCurrent(false, "vbDnPlugin", __LINE__);
        }
        throw;
    }
    data->UrlClose();
}

void vbDnSession::doDnLoad(vbDnData* data)
{
    IvbDnObject* obj = data->GetObject();
    // The size given is -1 when the stream cannot tell it. The loop stops on a zero-byte read or
    // when the object takes no more, and CheckStop throws before each read once a stop is asked.
    vbDnFeedLoad(data, obj, data->UrlGetSize(), [&] {
        unsigned char chunk[kChunk];
        for (;;) {
            data->CheckStop();
            const DWORD n = data->UrlRead(chunk, kChunk, false);
            if (n == 0 || !obj->LoadingAddBuffer(data, chunk, n))
                break;
        }
    });
}

void vbDnSession::doDnWrite(vbDnData* data)
{
    vbRefPtr<IvbOutputStream, &IID_IvbOutputStream> out;
    data->UrlGetWriteStm(&out);
    // The protocol is told of the end before the object. If writing throws, neither end call is
    // made and doDnOp closes the URL.
    data->GetObject()->WriteToStream(data, out);
    data->UrlWritingEnd(true);
    data->GetObject()->WritingEnd(data, true);
}

void vbDnSession::Close()
{
    // m_bCloseAsked stays set, but with m_bFromPlugin cleared ShouldStopDnOp no longer stops on
    // it.
    forgetPlugin();
    askCloseDnPlug();
    vbSectLock lock(&m_sect);
    m_bFromPlugin = false;
}

void vbDnSession::Destroy()
{
    {
        vbSectLock lock(&m_sect);
        // Set before the plug-in is dropped, so every later check under the lock sees it.
        // ResetStatus leaves it as it is.
        m_bStopping = true;
    }
    forgetPlugin();
    askCloseDnPlug();
}
