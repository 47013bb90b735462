// The socket's caller side: choosing and making the plug object, asking operations of the
// thread, sending, and reading the input queue.

#include "vbSocket.h"

#include "socket/vbSocketPlugPtr.h"

#include "vbExceptionReport.h"

#include "plat/thread.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Name handed to vbTThreadBase for the socket's thread in the constructor.
constexpr const char* kThreadName = "KVX Vantrel HotPlug Socket Thread";
// A plug object that cannot serve a new port name is replaced: its thread is stopped this many times
// at most, this far apart.
constexpr int kReplaceTries = 10;
constexpr DWORD kReplacePauseMs = 200;
// HRESULT carried by the vbEsocket that Create throws once the replacement tries run out.
constexpr HRESULT kReplaceFailure = HRESULT(0x800005B4);

// Leading blanks, trailing dots and blanks off.
std::string trimmed(const std::string& text)
{
    // Example: "  net.tcp.. " gives first 2 and last at the 'p', so "net.tcp". Text of only blanks
    // and dots, such as " ..", gives an empty string.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t.");
    return last == std::string::npos || last < first ? std::string() : text.substr(first, last - first + 1);
}

// The port name, then each shorter "."-prefix.
std::vector<vbString> candidatesOf(const vbString& portName)
{
    // Example: "net.tcp.1" gives "net.tcp.1", "net.tcp", "net". Each shorter prefix is trimmed
    // again, so "a. .b" gives "a. .b" then "a". A blank name gives an empty list, and a leading
    // dot ends the list at the name itself.
    std::vector<vbString> names;
    std::string name = trimmed(portName.c_str());
    for (;;) {
        if (!name.empty())
            names.emplace_back(name.c_str());
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            break;
        name = trimmed(name.substr(0, dot));
    }
    return names;
}

[[noreturn]] void throwNotCreated(const char* call)
{
    // Thrown by pointer, like every throw in this file.
    throw new vbEsys((vbString("vbSocket::") + call + " : socket not created !").c_str());
}

} // namespace

// --- the plug pointer ---

void vbSocket::PlugPtrPart::SetPluggedObject(IvbHotPlugin* plugin, IvbObject* obj)
{
    // The plugin record is stored before onCreateSocket runs. If the socket refuses the object,
    // the link is undone and the exception goes on, so the pointer never names a record whose
    // object the socket did not take.
    vbObsPtrExtPart::operator=(plugin);
    try {
        m_socket->onCreateSocket(obj);
    } catch (...) {
        _unlink(true);
        throw;
    }
}

bool vbSocket::PlugPtrPart::ReleasePluggedObject(IvbHotPlugin*, vbRefPtr<IvbHotPluggedObject, &IID_IvbHotPluggedObject>*)
{
    // The module goes: the socket closes and lets its objects go; nothing is handed back.
    m_socket->onClose(nullptr);
    _unlink(true);
    return false;
}

// --- the socket ---

vbSocket::vbSocket() : vbTThreadBase(&m_sect, kThreadName), m_pPlug(new PlugPtr(this, &m_sect)) { }

vbSocket::~vbSocket()
{
    // Destroy can throw a CException*. It is reported here instead, since an exception leaving a
    // destructor ends the program. The plug pointer is deleted only after Destroy has returned.
    try {
        Destroy();
    } catch (CException* e) {
        vbShowException(e, true, "vbSocket", __LINE__);
    }
    delete m_pPlug;
}

bool vbSocket::GetInterface(const GUID& iid, void** ppv)
{
    // Answering sIvbThreadCb makes the thread centre run this socket as a plain callback: its Run
    // calls onRun rather than a message loop.
    if (iid == IID_sIvbThreadCb) {
        *ppv = static_cast<sIvbThreadCb*>(this);
        return true;
    }
    return vbTThreadBase::GetInterface(iid, ppv);
}

void vbSocket::Create(const vbString& port)
{
    vbSectLock lock(&m_sect);
    vbString portName = port;
    // A leading '!' marks a required port. The '!' is stripped along with the blanks after it, and
    // "default" is then never tried. Example: "!net.tcp" tries "net.tcp" then "net" and throws if
    // both fail, while "net.tcp" would go on to "default".
    const bool required = portName.c_str()[0] == '!';
    if (required) {
        portName = vbString(portName.c_str() + 1);
        portName.Trim();
    }
    const std::vector<vbString> names = candidatesOf(portName);
    std::vector<vbString> all = names;
    if (!required)
        all.emplace_back("default");
    // The plug object made already serves when its plug-in can work with one of the names (one
    // handed over without a plug-in: always) and it agrees to serve the port.
    auto serves = [&] {
        if (!m_plugObj || !m_plugObj->CanServePort(portName))
            return false;
        IvbHotPlugin* const plugin = m_pPlug->Plugin();
        return !plugin ||
            std::any_of(all.begin(), all.end(), [&](const vbString& name) { return g_vbSocketPlugType.CanWorkWith(plugin, name); });
    };
    // While a plug object exists, it is kept if serves() holds and setBusy(false) succeeds.
    // Otherwise the thread is destroyed and the check repeats after a pause. With tries at 10,
    // each of the first ten failed checks leads to a Destroy, and the eleventh throws. The loop
    // ends as soon as m_bCreated is false.
    for (int tries = kReplaceTries; m_bCreated;) {
        if (serves() && setBusy(false)) {
            m_portName = portName;
            return;
        }
        if (--tries < 0)
            throw new vbEsocket(kReplaceFailure, "Socket creation failure on port " + portName, "vbSocket::Create()");
        // m_sect is given up across Destroy and the pause, because the methods the socket's thread
        // may call, such as OnDataRead and onCreateSocket, take m_sect.
        lock.Unlock();
        Destroy();
        Sleep(kReplacePauseMs);
        lock.Lock(&m_sect);
    }

    const vbString failure = "Can't create network connection on port '" + portName + "' : socket plugin not ready";
    bool made = false;
    // Candidates are tried longest first, and the first plug object made wins. An empty list, from
    // a blank port name, goes straight to the fallback.
    for (const vbString& name : names)
        if ((made = g_vbSocketPlugType.CreatePluggedObject(m_pPlug, name)))
            break;
    if (!made) {
        if (required)
            throw new vbEhotPlug(failure, "vbSocket::Create(port required)");
        if (!g_vbSocketPlugType.CreatePluggedObject(m_pPlug, "default"))
            throw new vbEhotPlug(failure, "vbSocket::Create()");
    }
    // m_bCreated and m_portName are set only after the thread is made, so a throw anywhere above
    // leaves the socket uncreated.
    vbTThreadBase::Create(true);
    m_bCreated = true;
    m_portName = portName;
}

void vbSocket::CreateOn(IvbObject* plugObject, const vbString& portName)
{
    // The current thread is destroyed before m_sect is taken. The object handed over has no plugin
    // record, so Plugin() stays null and serves() in a later Create accepts any port name the
    // object agrees to.
    Destroy();
    vbSectLock lock(&m_sect);
    m_pPlug->SetPluggedObject(nullptr, plugObject);
    vbTThreadBase::Create(true);
    m_bCreated = true;
    m_portName = portName;
}

void vbSocket::onCreateSocket(IvbObject* obj)
{
    // The events are made before m_sect is taken, and the fields are then set together under it.
    // m_opAsked is reset, so an operation asked before this object came is not carried over to it.
    vbRefQIPtr<IvbSocketPlug, &IID_IvbSocketPlug> plug(obj, true);
    vbSocketEvPtr sockEv, wakeEv;
    plug->CreateEv(&sockEv, 0);
    plug->CreateEv(&wakeEv, 0);
    vbSectLock lock(&m_sect);
    m_opAsked = OpNone;
    m_sockEv = sockEv;
    m_wakeEv = wakeEv;
    m_plugObj = plug.Get();
}

void vbSocket::askOp(OpAsked op)
{
    vbSectLock lock(&m_sect);
    // Only the latest operation is kept: a second askOp before the thread reads m_opAsked
    // overwrites the first. With no wake event yet, OpEnd is dropped and any other op is only
    // recorded.
    if (!m_wakeEv) {
        if (op == OpEnd)
            return;
    }
    m_opAsked = op;
    if (m_wakeEv)
        m_wakeEv->Set();
}

void vbSocket::Connect(const vbString& host, const vbString& port)
{
    Create(port);
    vbSectLock lock(&m_sect);
    if (!m_bCreated)
        throwNotCreated("Connect()");
    m_remote = host;
    // Connect, Listen and Accept each set m_remote and m_listenSock for the one op they ask.
    // Accept sets m_listenSock and empties m_remote, while the other two store m_remote and
    // release m_listenSock.
    m_listenSock.Release();
    lock.Unlock();
    askOp(OpConnect);
}

void vbSocket::Listen(const vbString& port, const char* address)
{
    Create(port);
    vbSectLock lock(&m_sect);
    if (!m_bCreated)
        throwNotCreated("Listen()");
    // A null address is stored as an empty string.
    m_remote = address ? address : "";
    m_listenSock.Release();
    lock.Unlock();
    askOp(OpListen);
}

void vbSocket::Accept(vbSocket& listening)
{
    vbSocketPtr sock;
    vbString port;
    {
        // Only the listening socket's lock is held while its connection and port are copied. It is
        // released before Create takes this socket's lock, so the two locks are never held
        // together.
        vbSectLock lock(&listening.m_sect);
        if (!listening.m_bCreated || !listening.m_userSock)
            throw new vbEsocket("Invalid listening socket !", "vbSocket::Accept()");
        sock = listening.m_userSock;
        port = listening.m_port;
    }
    Create(port);
    vbSectLock lock(&m_sect);
    if (!m_bCreated)
        throwNotCreated("Accept()");
    m_listenSock = sock;
    m_remote.Empty();
    lock.Unlock();
    askOp(OpAccept);
}

void vbSocket::Close()
{
    vbSectLock lock(&m_sect);
    // Closing a socket never created does nothing. Otherwise only the op is asked, and the plug
    // object and thread stay.
    if (!m_bCreated)
        return;
    m_listenSock.Release();
    m_remote.Empty();
    lock.Unlock();
    askOp(OpClose);
}

void vbSocket::SendData(const vbData& data)
{
    // An empty buffer returns before the connection check, so it never throws, even on an
    // unconnected socket.
    if (data.IsEmpty())
        return;
    {
        vbSectLock lock(&m_sect);
        if (m_bTrace)
            vbDataTrace("OUTPUT", data);
    }
    // The socket pointer is copied out under m_sect, so the sending loop runs without the lock.
    const vbSocketPtr sock = connectedSocket("SendData()");
    const auto* bytes = static_cast<const unsigned char*>(static_cast<const void*>(data));
    const LONG length = data.GetLength();
    // Sends until every byte has gone. Example: with 10 bytes, a first Send of 4 means the next
    // Send starts at offset 4 with length 6. A negative result waits on the socket and tries the
    // same bytes again.
    for (LONG sent = 0; sent < length;) {
        const LONG n = sock->Send(bytes + sent, length - sent, 0);
        if (n >= 0)
            sent += n;
        else
            sock->Wait(nullptr, 0, 0, -1, 1);
    }
}

int vbSocket::GetData(vbData& out)
{
    vbSectLock lock(&m_sect);
    // m_input is a queue indexed from 1. OnDataRead appends and this takes index 1, so chunks come
    // out in the order they were read. An empty queue clears out and answers 0.
    if (m_input.GetSize() == 0) {
        out.Clear();
        return 0;
    }
    out.Attach(&m_input[1]);
    m_input.Delete(1);
    if (m_bTrace)
        vbDataTrace("INPUT", out);
    return out.GetLength();
}

bool vbSocket::HasData()
{
    vbSectLock lock(&m_sect);
    return m_input.GetSize() > 0;
}

vbSocketPlugPtr vbSocket::plugObject(const char* call)
{
    vbSectLock lock(&m_sect);
    // An uncreated socket is first created on its last port name, and an empty name falls to
    // "default". m_sect is dropped for this because Create locks it itself and may destroy the
    // thread.
    if (!m_bCreated) {
        lock.Unlock();
        Create(vbString(m_portName));
        lock.Lock(&m_sect);
    }
    if (!m_bCreated || !m_plugObj)
        throwNotCreated(call);
    // Returned by value, so the caller's call on the plug object runs after m_sect is released.
    return m_plugObj;
}

vbString vbSocket::GetHostName() { return plugObject("GetHostName()")->GetHostName(); }

vbString vbSocket::GetHostNameByAddr(const vbString& addr, bool bThrow)
{
    return plugObject("GetHostNameByAddr()")->GetHostNameByAddr(addr, bThrow);
}

vbString vbSocket::GetHostAddrByName(const vbString& name, bool bThrow)
{
    return plugObject("GetHostAddrByName()")->GetHostAddrByName(name, bThrow);
}

int vbSocket::GetHostNameByAddr(const vbString& addr, vbArray<vbString, 1, 1>* names, bool bThrow)
{
    return plugObject("GetHostNameByAddr(2)")->GetHostNameByAddr(addr, names, bThrow);
}

int vbSocket::GetHostAddrByName(const vbString& name, vbArray<vbString, 1, 1>* addrs, bool bThrow)
{
    return plugObject("GetHostAddrByName(2)")->GetHostAddrByName(name, addrs, bThrow);
}

vbSocketPtr vbSocket::connectedSocket(const char* call)
{
    // The connection is copied under m_sect and used outside it. With none, vbEsocketUser is
    // thrown, naming the calling method.
    vbSocketPtr sock;
    {
        vbSectLock lock(&m_sect);
        sock = m_userSock;
    }
    if (!sock)
        throw new vbEsocketUser("Socket not connected !", vbString("vbSocket::") + call);
    return sock;
}

vbString vbSocket::GetPeerIP(vbString* port) { return connectedSocket("GetPeerIP()")->GetPeerIP(port); }

vbString vbSocket::GetSockIP(vbString* port) { return connectedSocket("GetSockIP()")->GetSockIP(port); }

bool vbSocket::IsConnected()
{
    vbSectLock lock(&m_sect);
    return m_bConnected;
}

void vbSocket::SetDbgTrace(bool bTrace)
{
    vbSectLock lock(&m_sect);
    m_bTrace = bTrace;
}

void vbSocket::NotifLock()
{
    vbSectLock lock(&m_sect);
    ++m_notifLocks;
}

void vbSocket::NotifUnlock()
{
    vbSectLock lock(&m_sect);
    --m_notifLocks;
}

DWORD vbSocket::GetThreadId(bool bThrow)
{
    vbLock threadLock;
    sIvbThread* thread = GetThread(&threadLock, bThrow);
    // Answers 0 when GetThread gives no thread.
    return thread ? thread->GetThreadId() : 0;
}

void vbSocket::destroy() { Destroy(); }

bool vbSocket::AskDestroy()
{
    // The failed flag filled in by AskClose is not looked at; only its result is returned.
    bool failed = false;
    return AskClose(&failed);
}

int vbSocket::GetWaitTimeOut() { return -1; }

bool vbSocket::OnWaitTimeOut(int) { return true; }

// vbPurecall: this version must not be reached; vbWinSocket supplies one.
void vbSocket::OnStateChange(vbSocketCtx, int) { vbPurecall(); }

void vbSocket::onBeforeConnect() { }

void vbSocket::onAfterClose() { }

void vbSocket::OnDataRead(vbData& data)
{
    vbSectLock lock(&m_sect);
    // Attach moves data's contents into a new entry at the queue's end, where GetData reaches it
    // last.
    m_input[m_input.AddEmpty()].Attach(&data);
}

// --- the window's socket ---

vbWinSocket::vbWinSocket(CWnd* wnd) : m_pWnd(wnd) { }

vbWinSocket::~vbWinSocket()
{
    // Destroy runs here, before ~vbSocket. Once this part is gone, virtual calls such as
    // OnStateChange reach the vbSocket version, which calls vbPurecall.
    try {
        Destroy();
    } catch (CException* e) {
        vbShowException(e, true, "vbSocket", __LINE__);
    }
}

void vbWinSocket::OnStateChange(vbSocketCtx ctx, int code)
{
    const UINT msg = vbWMCTRL_WINSOCK_NOTIF.GetMsg();
    // A missing window, a window without a handle, or a zero message id drops the notification
    // silently.
    if (!m_pWnd || !m_pWnd->GetSafeHwnd() || !msg)
        return;
    // The code travels as a signed 32-bit value: a receiver reads it back with int32_t(lParam).
    vbPostMessage(m_pWnd, msg, WPARAM(ctx), LPARAM(int32_t(code)));
}
