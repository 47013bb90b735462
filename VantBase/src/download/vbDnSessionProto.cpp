// How a download session chooses the protocol of a URL: the object's own, the current one while
// it still serves the URL's protocol name, one made by a "DnCenter" plug-in's factory, or the
// built-in readers. Protocol calls are made outside the session's lock.

#include "vbDnPlugin.h"

#include "vbException.h"
#include "vbHeap.h"

namespace {

using FactoryPtr = vbRefPtr<IvbDnPlugFactory, &IID_IvbDnPlugFactory>;
using PluginPtr = vbRefPtr<IvbHotPlugin, &IID_IvbHotPlugin>;

// The names a plug-in may serve a URL's protocol under, the most specific first.
struct ProtoNames {
    // For "http" and a load this gives "http.r", then "http".
    ProtoNames(const vbString& protocol, vbDnOp op) : names{protocol + (op == vbDnLoad ? ".r" : ".w"), protocol} {}
    vbString names[2];
};

} // namespace

// The caller holds m_sect; every caller here does.
void vbDnSession::checkStopping(const vbString& url, const char* ctx) const
{
    if (m_bStopping)
        throw new vbEdnUser(E_ABORT, "Url '" + url + "' download canceled, download center stopping...", vbString(ctx));
}

bool vbDnSession::ReadUrl(vbDnData* data, IvbDnObject* obj, vbRefPtr<IvbInputStream, &IID_IvbInputStream>* stream)
{
    vbDnProtoPtr proto;
    // The protocol is chosen and recorded on the object, then called outside the session's lock.
    updateProto(data, obj, &proto);
    obj->SetDnProto(proto);
    return proto->ReadUrl(data, obj, stream);
}

bool vbDnSession::WriteUrl(vbDnData* data, IvbDnObject* obj, vbRefPtr<IvbOutputStream, &IID_IvbOutputStream>* stream)
{
    vbDnProtoPtr proto;
    updateProto(data, obj, &proto);
    obj->SetDnProto(proto);
    return proto->WriteUrl(data, obj, stream);
}

void vbDnSession::updateProto(vbDnData* data, IvbDnObject* obj, vbDnProtoPtr* out)
{
    const vbString& url = data->GetUrl();
    const vbDnOp op = data->GetOp();

    vbRefQIPtr<IvbDnObjectProto, &IID_IvbDnObjectProto> own(obj, false);
    vbDnProtoPtr ownProto;
    // The object's own protocol is taken first and recorded as not coming from a plug-in.
    if (!own.IsNull() && own->GetDnProto(op, url, &ownProto)) {
        setCurrent(url, "vbDnSession::updateProto()", ownProto, false, out);
        return;
    }

    vbDnProtoPtr proto;
    FactoryPtr factory;
    PluginPtr plugin;
    bool fromPlugin = false;
    {
        // A snapshot taken under the lock; the checks that follow run on it outside the lock.
        vbSectLock lock(&m_sect);
        checkStopping(url, "vbDnSession::updateProto(2)");
        proto = m_proto;
        factory = m_factory;
        fromPlugin = m_bFromPlugin;
        m_plugPtr.GetRefPtr(&plugin);
    }

    vbString protocol = vbGetProtocol(url);
    // A URL with no protocol is treated as a file.
    if (protocol.IsEmpty())
        protocol = "file";
    const ProtoNames names(protocol, op);

    // A built-in or object protocol serves while no plug-in claims the name; a plug-in's while
    // its plug-in still declares it.
    if (!proto.IsNull() && (!fromPlugin || !plugin.IsNull())) {
        for (const vbString& name : names.names) {
            if (plugDeclares(fromPlugin ? plugin.Get() : nullptr, name) == fromPlugin &&
                proto->CanWorkWithProto(data, obj, name)) {
                *out = proto;
                return;
            }
        }
    }

    // The current protocol cannot serve: a plug-in's factory that takes the name, a new plug-in
    // object, or the built-in readers.
    bool factoryTakes = false;
    if (!plugin.IsNull() && !factory.IsNull()) {
        // The current factory is asked only for names its plug-in declares, the specific name
        // first.
        for (const vbString& name : names.names)
            if (plugDeclares(plugin, name) && factory->CanWorkWith(data, obj, name)) {
                factoryTakes = true;
                break;
            }
    }
    {
        vbSectLock lock(&m_sect);
        checkStopping(url, factoryTakes ? "vbDnSession::updateProto(4)" : "vbDnSession::updateProto(5)");
        // The current protocol goes in every case. Unless the factory takes the name, the factory
        // and the plug-in flag go too.
        m_proto.Release();
        if (!factoryTakes) {
            m_factory.Release();
            m_bFromPlugin = false;
        }
    }
    if (!factoryTakes) {
        forgetPlugin();
        factory.Release();
        // A plug-in object is tried for each name in turn. A successful plugCreate brings its
        // factory through onCreateDnPlug, so m_factory is read again.
        for (const vbString& name : names.names)
            if (plugCreate(name)) {
                vbSectLock lock(&m_sect);
                factory = m_factory;
                break;
            }
    }

    if (factory.IsNull()) {
        vbDnProtoPtr builtin;
        // With no factory, built-in readers exist only for loading "file", "res" and "data";
        // anything else throws.
        if (!getBuiltinProto(protocol, op, &builtin))
            throw new vbEhotPlug(vbString(op == vbDnLoad ? "Can't load URL '" : "Can't write to URL '") + url +
                "', using protocol '" + protocol + "' !\nReason : protocol plugin not ready or bad protocol");
        setCurrent(url, "vbDnSession::updateProto(3)", builtin, false, out);
        return;
    }

    vbDnProtoPtr made;
    // A factory's protocol is recorded as coming from a plug-in, which ties it to its plug-in's
    // declarations on the next choice.
    factory->CreateProto(obj, protocol, true, &made);
    setCurrent(url, "vbDnSession::updateProto(4)", made, true, out);
}

void vbDnSession::setCurrent(const vbString& url, const char* ctx, const vbDnProtoPtr& proto, bool fromPlugin,
    vbDnProtoPtr* out)
{
    // Stopping is checked again because the protocol was chosen outside the lock.
    vbSectLock lock(&m_sect);
    checkStopping(url, ctx);
    m_proto = proto;
    m_bFromPlugin = fromPlugin;
    *out = proto;
}

bool vbDnSession::getBuiltinProto(const vbString& protocol, vbDnOp op, vbDnProtoPtr* out)
{
    if (op != vbDnLoad || (protocol != "file" && protocol != "res" && protocol != "data"))
        return false;
    auto* builtin = new (&vbGetMainHeap()) vbDnBuiltinPlugin();
    try {
        builtin->Create();
        *out = static_cast<IvbDnPlugProto*>(builtin);
    } catch (...) {
        builtin->Release();
        throw;
    }
    // Released on both paths once *out has taken the object; after a failed Create nothing else
    // refers to it.
    builtin->Release();
    return true;
}

bool vbDnSession::plugDeclares(IvbHotPlugin* plugin, const vbString& name)
{
    return g_vbDnPlugType.CanWorkWith(plugin, name);
}

bool vbDnSession::plugCreate(const vbString& name) { return g_vbDnPlugType.CreatePluggedObject(&m_plugPtr, name); }

void vbDnSession::forgetPlugin()
{
    // Both the plug-in pointer and the plugged object's link are dropped.
    m_plugPtr._unlink(true);
    m_plug._unlink(true);
}

bool vbDnSession::PlugPtrPart::GetInterface(const GUID& iid, const void** ppv) const
{
    return const_cast<PlugPtrPart*>(this)->GetInterface(iid, const_cast<void**>(ppv));
}

bool vbDnSession::PlugPtrPart::GetInterface(const GUID& iid, void** ppv)
{
    if (iid == IID_sIvbPlugPtr) {
        *ppv = static_cast<sIvbPlugPtr*>(this);
        return true;
    }
    // Only the plug-pointer interface is answered here; everything else goes to the owned observer
    // pointer.
    return vbObsPtrOwned::GetInterface(iid, ppv);
}

void vbDnSession::PlugPtrPart::SetPluggedObject(IvbHotPlugin* plugin, IvbObject* obj)
{
    // The plug-in is attached before the object is linked, so onCreateDnPlug finds it already
    // there.
    attach(plugin, true);
    // The object's arrival brings its factory (onCreateDnPlug), or is refused.
    obj->AddPtr(&m_session->m_plug, true);
}

bool vbDnSession::PlugPtrPart::ReleasePluggedObject(IvbHotPlugin*, vbRefPtr<IvbHotPluggedObject, &IID_IvbHotPluggedObject>*)
{
    // The session drops the plug-in and asks its protocol to close. The false result hands out no
    // object.
    m_session->forgetPlugin();
    m_session->askCloseDnPlug();
    return false;
}
