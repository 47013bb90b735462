/*
 * Exercises the download layer: vbDnData operation contexts, vbDnSession stop flags and plug-in
 * handling, the builtin plug-in, vbTdnObject stop, retry, signal, URL and cache rules, and vbDnPtr
 * linking. Most tests build a TestDnObject directly or through a TestPtr, drive it through calls,
 * then check return values, thrown errors and their context strings. Thrown errors arrive as
 * pointers and are freed with Delete(). The cache tests pair dnCenter_cache with dnCenter_tryDel
 * on a FakeCenter, including one run across threads.
 */
#include "vbDnObject.h"
#include "vbDnPlugin.h"

#include "testsupport/TestDnObject.h"
#include "testsupport/TimeFactor.h"
#include "vbExpectThrown.h"
#include "vbTypesTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using vbtest::expectEsys;
using vnt::test::CLSID_TestDnObject;
using vnt::test::TestDnObject;

namespace {

using TestPtr = vbDnPtr<TestDnObject, &CLSID_TestDnObject>;

// A created object held by the test's one reference.
TestDnObject* newObject(const char* url = "u")
{
    // Create() runs before the object is handed out, and each test ends with one Release() to drop
    // that reference.
    auto* o = new TestDnObject(url);
    o->Create();
    return o;
}

// A test object that counts its deletions.
struct Counted : TestDnObject {
    using TestDnObject::TestDnObject;
    // Set before the object can be destroyed, since the destructor increments through it without a
    // null check.
    std::atomic<int>* deleted = nullptr;
    ~Counted() override { ++*deleted; }
};

// canShow drives CanShowDlg, and each dlgUseLock adds to a count, so the use lock reads as held
// once any lock was taken; the display lock never reads as held.
struct FakeCenter : sIvbDnCenter {
    bool canShow = true;
    int useLocks = 0;
    void dlgUseLock() override { ++useLocks; }
    bool IsDlgUseLocked() override { return useLocks > 0; }
    bool IsDlgDispLocked() override { return false; }
    bool CanShowDlg() override { return canShow; }
};

// Each context links to a parent, so again's check finds load two levels up with the same
// operation and URL and throws.
TEST(vbDnData, RecursionGuardComparesOperationAndExactUrl)
{
    FakeCenter center;
    vbDnData root(&center, nullptr);
    EXPECT_FALSE(root.IsAlreadyInDnOp());
    vbDnData load(&root, vbDnLoad, "res:a", nullptr);
    vbDnData other(&load, vbDnLoad, "res:b", nullptr);
    vbDnData again(&other, vbDnLoad, "res:a", nullptr);
    EXPECT_EQ(again.GetCenter(), &center) << "the centre comes from the parent";
    vbtest::expectThrown<vbEdnUser>([&] { again.CheckDnOp(); }, E_FAIL,
        "Recursive work on url = 'res:a' cause infinite loop ...");
    // Called a second time only to read the context string, which expectThrown does not check.
    try {
        again.CheckDnOp();
    } catch (vbEdnUser* e) {
        EXPECT_STREQ(e->GetCtxString().c_str(), "vbDnData::checkDnOp()");
        e->Delete();
    }
    // The write operation and the upper-case URL both pass, so a match needs the same operation
    // and an exact, case-sensitive URL.
    vbDnData write(&other, vbDnWrite, "res:a", nullptr);
    vbDnData caseDiffers(&other, vbDnLoad, "RES:a", nullptr);
    write.CheckDnOp();
    caseDiffers.CheckDnOp();
}

TEST(vbDnData, DialogsGoThroughTheCentreAndAskTheObject)
{
    // With no parent and no centre, every dialog query answers false or null and dlgUseLock does
    // nothing.
    vbDnData orphan(nullptr, nullptr);
    EXPECT_FALSE(orphan.CanShowDlg());
    EXPECT_FALSE(orphan.IsDlgUseLocked());
    EXPECT_EQ(orphan.GetDlgParentHwnd(), nullptr);
    orphan.dlgUseLock();

    FakeCenter center;
    vbDnData root(&center, nullptr);
    // The lock reaches the centre's counter, which is why IsDlgUseLocked turns true.
    root.dlgUseLock();
    EXPECT_TRUE(root.IsDlgUseLocked());
    EXPECT_FALSE(root.IsDlgDispLocked());
    EXPECT_TRUE(root.CanShowDlg());
    center.canShow = false;
    EXPECT_FALSE(root.CanShowDlg());

    // Even with the centre allowing dialogs, an object that refuses them makes the child context
    // refuse.
    struct Shy : TestDnObject {
        bool CanShowDnDlg() const override { return false; }
    };
    auto* shy = new Shy;
    shy->Create();
    center.canShow = true;
    vbDnData child(&root, vbDnLoad, "x", shy);
    EXPECT_FALSE(child.CanShowDlg());
    EXPECT_EQ(child.GetUserData(), nullptr);
    shy->Release();
}

// Gives the test write access to the session's stop flags.
struct TestSession : vbDnSession {
    void set(bool stopping, bool fromPlugin, bool closeAsked)
    {
        m_bStopping = stopping;
        m_bFromPlugin = fromPlugin;
        m_bCloseAsked = closeAsked;
    }
};

TEST(vbDnSession, StopChecksAndIdentity)
{
    TestSession s;
    EXPECT_FALSE(s.ShouldStopDnOp());
    s.CheckStopDnOp("u");

    // Stopping alone throws vbEdnUser with E_ABORT.
    s.set(true, false, false);
    EXPECT_TRUE(s.ShouldStopDnOp());
    vbtest::expectThrown<vbEdnUser>([&] { s.CheckStopDnOp("u"); }, E_ABORT,
        "URL 'u' download canceled, download center stopping...");

    // A plug-in session whose close was asked also stops, but throws vbEhotPlug with a different
    // message.
    s.set(false, true, true);
    EXPECT_TRUE(s.ShouldStopDnOp());
    vbtest::expectThrown<vbEhotPlug>([&] { s.CheckStopDnOp("u"); }, E_ABORT,
        "URL 'u' download canceled, download center updating plugins...");
    s.ResetStatus();
    EXPECT_FALSE(s.ShouldStopDnOp());

    // The session answers its own and the base interface, not the object interface.
    void* face = nullptr;
    EXPECT_TRUE(s.GetInterface(IID_sIvbDnSession, &face));
    EXPECT_EQ(face, static_cast<sIvbDnSession*>(&s));
    EXPECT_TRUE(s.GetInterface(IID_sIvbBase, &face));
    EXPECT_FALSE(s.GetInterface(IID_IvbDnObject, &face));
}

TEST(vbDnBuiltinPlugin, QueryAnswers)
{
    auto* p = new vbDnBuiltinPlugin;
    p->Create();
    // A null out-pointer gives E_POINTER before the interface is looked at.
    EXPECT_EQ(p->QueryInterface(IID_IvbDnPlugProto, static_cast<void**>(nullptr)), E_POINTER);
    void* face = nullptr;
    EXPECT_EQ(p->QueryInterface(IID_IvbDnObject, &face), E_NOINTERFACE);
    EXPECT_EQ(p->QueryInterface(IID_vbDnBuiltinPlugin, &face), S_OK);
    EXPECT_EQ(face, static_cast<IvbDnPlugProto*>(p));
    p->Release();
    // Two releases: one for Create() and one for the reference the successful QueryInterface
    // added.
    p->Release();
}

// A protocol that records askStopDnOp and checks that the object's lock is free meanwhile.
class FakeProto : public vbObject, public IvbDnPlugProto {
public:
    VB_OBJECT_FACE(vbObject)
    bool GetInterface(const GUID& iid, void** ppv) override
    {
        if (iid == IID_IvbDnPlugProto) {
            *ppv = static_cast<IvbDnPlugProto*>(this);
            return true;
        }
        return vbObject::GetInterface(iid, ppv);
    }
    bool askStopDnOp(IvbDnObject* obj) override
    {
        ++stops;
        // Another thread takes the object's lock: it would wait for ever if the lock were held.
        auto other = std::async(std::launch::async, [obj] { return obj->IsDnOpStopped(); });
        // The wait is bounded so a held lock fails the test instead of hanging it; get() must also
        // be true, so the stop flag is already set when the protocol is asked.
        lockFree = other.wait_for(testsupport::scaled(std::chrono::seconds(10))) == std::future_status::ready && other.get();
        return true;
    }
    int stops = 0;
    bool lockFree = false;
};

TEST(vbTdnObject, StopAsksTheProtocolOutsideTheLock)
{
    TestDnObject* o = newObject();
    auto* proto = new FakeProto;
    proto->Create();
    o->SetDnProto(static_cast<vbObject*>(proto));
    // Before any stop, the check passes.
    o->CheckStopDnOp("u");
    o->StopDnOp();
    EXPECT_EQ(proto->stops, 1);
    EXPECT_TRUE(proto->lockFree);
    EXPECT_TRUE(o->IsDnOpStopped());
    try {
        o->CheckStopDnOp("u");
        ADD_FAILURE() << "no stop error";
    } catch (vbEdnUser* e) {
        EXPECT_EQ(static_cast<uint32_t>(e->GetRealHR()), static_cast<uint32_t>(E_ABORT));
        EXPECT_STREQ(e->GetMsg(), "URL 'u' download canceled...");
        EXPECT_STREQ(e->GetCtxString().c_str(), "vbTdnObject::CheckStopDnOp(m_bStopDnOp = true)");
        e->Delete();
    }
    // Ending the operation lets the protocol go and forgets the stop.
    o->EndDnOp(false);
    EXPECT_FALSE(o->IsDnOpStopped());
    // A count of one shows the object has given up its own reference to the protocol.
    EXPECT_EQ(proto->GetRefCount(), 1);
    proto->Release();

    std::string context;
    // After EndDnOp cleared the stop, only the destruction flag can make the check throw, and the
    // context names it.
    o->script.onBeforeDestruction = [&](bool) {
        try {
            o->CheckStopDnOp("u");
        } catch (vbEdnUser* e) {
            context = e->GetCtxString().c_str();
            e->Delete();
        }
    };
    o->Release();
    EXPECT_EQ(context, "vbTdnObject::CheckStopDnOp(m_bDestruction = true)");
}

// A plug-in object that is a protocol factory.
class FakeFactory : public vbObject, public IvbDnPlugFactory {
public:
    // Clearing isFactory hides the factory interface, so the session sees a plain object.
    VB_OBJECT_FACE(vbObject)
    bool GetInterface(const GUID& iid, void** ppv) override
    {
        if (iid == IID_IvbDnPlugFactory && isFactory) {
            *ppv = static_cast<IvbDnPlugFactory*>(this);
            return true;
        }
        return vbObject::GetInterface(iid, ppv);
    }
    bool isFactory = true;
};

struct PlugSession : TestSession {
    // Links the session's own plug pointer to the object, which is how the session learns of the
    // factory.
    void plugIn(vbObject* plugged) { plugged->AddPtr(&m_plug, true); }
    void holdProto(IvbDnPlugProto* proto)
    {
        // Setting m_bFromPlugin with the protocol makes a later close request count as a stop, as
        // in StopChecksAndIdentity.
        m_proto = proto;
        m_bFromPlugin = true;
    }
    bool hasFactory() const { return !m_factory.IsNull(); }
    bool hasProto() const { return !m_proto.IsNull(); }
    bool closeAsked() const { return m_bCloseAsked; }
    bool plugged() { return m_plug.IsAttached(); }
};

struct CountingProto : FakeProto {
    void askClose() override { ++closes; }
    int closes = 0;
};

TEST(vbDnSession, PlugInObjectBringsTheFactoryAndItsSignalLetsItGo)
{
    PlugSession s;
    auto* proto = new CountingProto;
    proto->Create();
    s.holdProto(proto);
    auto* factory = new FakeFactory;
    factory->Create();
    s.plugIn(factory);
    EXPECT_TRUE(s.plugged());
    EXPECT_TRUE(s.hasFactory());
    // The protocol is asked to close once before it is dropped.
    EXPECT_FALSE(s.hasProto()) << "the factory's arrival drops the protocol";
    EXPECT_EQ(proto->closes, 1);

    s.holdProto(proto);
    // Signal 1 from the factory drops it, asks the held protocol to close and sets the close flag.
    factory->SignalPtr(1);
    EXPECT_FALSE(s.hasFactory());
    EXPECT_TRUE(s.closeAsked());
    EXPECT_TRUE(s.ShouldStopDnOp());
    EXPECT_EQ(proto->closes, 2);
    s.ResetStatus();
    EXPECT_FALSE(s.closeAsked()) << "no protocol is held any more";

    // An object without a factory is refused and not kept.
    auto* notFactory = new FakeFactory;
    notFactory->isFactory = false;
    notFactory->Create();
    // The refusal is thrown as a CException pointer, and the session unlinks the object first.
    try {
        s.plugIn(notFactory);
        ADD_FAILURE() << "accepted";
    } catch (CException* e) {
        e->Delete();
    }
    EXPECT_FALSE(s.plugged()) << "the session let it go";
    // Each object still holds the reference from its Create().
    notFactory->Release();
    factory->Release();
    proto->Release();
}

TEST(vbTdnObject, RetryRules)
{
    TestDnObject* o = newObject();
    auto work = [&](vbDnOp op) {
        // EndDnOp(true) moves the asked operation into work and clears the request.
        o->SetDnOpAsked(op);
        o->EndDnOp(true);
    };
    work(vbDnLoad);
    EXPECT_EQ(o->GetDnOpInWork(), vbDnLoad);
    EXPECT_FALSE(o->IsDnOpAsked());

    // Later retries go back to the queue, up to 309 in a row.
    EXPECT_TRUE(o->TakeRetryLater(true));
    EXPECT_EQ(o->GetDnOpAsked(), vbDnLoad);
    int taken = 1;
    // taken starts at one for the retry above; each pass ends the operation and asks again until a
    // refusal, which comes on the 310th try.
    for (;; ++taken) {
        o->EndDnOp(true);
        if (!o->TakeRetryLater(false))
            break;
    }
    EXPECT_EQ(taken, 309);
    EXPECT_FALSE(o->IsDnOpInWork());
    // After the refusal nothing is in work and the delay is back at the count-zero value.
    EXPECT_EQ(o->GetRetryDelay(false), 200) << "the count was reset";

    // Refused while another operation is asked or a stop is asked.
    work(vbDnLoad);
    // Asking for a write while a load is in work makes the retry refuse and takes the load out of
    // work.
    o->SetDnOpAsked(vbDnWrite);
    EXPECT_FALSE(o->TakeRetryLater(true));
    EXPECT_FALSE(o->IsDnOpInWork());
    o->EndDnOp(true);
    // A stop refuses the retry as well.
    o->StopDnOp();
    EXPECT_FALSE(o->TakeRetryLater(true));
    EXPECT_EQ(o->GetRetryDelay(false), 200);

    // Immediate retries: two in a row; they reset the later count.
    work(vbDnLoad);
    EXPECT_TRUE(o->TakeRetryLater(true));
    o->EndDnOp(true);
    EXPECT_TRUE(o->TakeRetryLater(false));
    // Two later retries give a count between 1 and 20, hence 500 ms.
    EXPECT_EQ(o->GetRetryDelay(false), 500);
    o->EndDnOp(true);
    // An immediate retry resets the later count, so the delay falls back to 200 ms.
    EXPECT_TRUE(o->TakeRetryNow());
    EXPECT_EQ(o->GetRetryDelay(false), 200);
    EXPECT_TRUE(o->TakeRetryNow());
    // The third immediate retry in a row is refused until the count is cleared.
    EXPECT_FALSE(o->TakeRetryNow());
    o->ClearRetryNowCount();
    EXPECT_TRUE(o->TakeRetryNow());
    o->EndDnOp(false);
    // With the operation ended without retry, nothing is left to retry.
    EXPECT_FALSE(o->TakeRetryNow());
    o->Release();

    // The bounds give 200 ms at count 0, 500 for 1 to 20, 1000 for 21 to 140, 2000 for 141 to 260
    // and 5000 above; with the first argument true, a count of 300 gives 1000 instead of 5000.
    const std::pair<LONG, int> delays[] = {
        {0, 200}, {1, 500}, {20, 500}, {21, 1000}, {140, 1000}, {141, 2000}, {260, 2000}, {261, 5000},
    };
    for (const auto& [count, ms] : delays)
        EXPECT_EQ(vbImpl::dnRetryDelay(false, count), ms) << count;
    EXPECT_EQ(vbImpl::dnRetryDelay(true, 300), 1000);
}

// Records the signals of the object it is linked to.
struct ObjectSignals : sIvbPtrCb {
    std::vector<int> got;
    void onPtrSignal(sIvbPtr*, int signal) override { got.push_back(signal); }
    void onPtrLink(sIvbPtr*) override {}
    void onPtrUnlink(sIvbPtr*) override {}
};

TEST(vbTdnObject, SignalsAndDefaults)
{
    TestPtr p("u");
    ObjectSignals signals;
    p.SetCallback(&signals);
    TestDnObject* o = static_cast<TestDnObject*>(p.CreateObject());

    // Five state calls give four signals, so not every repeated call is signalled.
    o->SetLoaded(true, true);
    o->SetWritten(true, true);
    o->SetDnError(0x80070005u, "denied");
    o->SetLoaded(true, true);
    o->SetWritten(true, true);
    EXPECT_EQ(signals.got, (std::vector<int>{0, 5, -1, -2}));
    EXPECT_TRUE(o->IsLoaded());
    ULONG hr = 0;
    vbString text;
    // The pointer reports the error and text stored on its object.
    EXPECT_TRUE(p.GetError(hr, text));
    EXPECT_EQ(hr, 0x80070005u);
    EXPECT_STREQ(text, "denied");

    // Clearing loaded also clears the error, while the written flag stays set.
    o->SetLoaded(false, true);
    EXPECT_EQ(signals.got.back(), 0);
    EXPECT_FALSE(o->HasDnError());
    EXPECT_FALSE(o->IsLoaded());
    EXPECT_TRUE(o->IsWritten());

    // The default WriteToStream throws E_NOTIMPL with the object's URL in the message.
    expectEsys([&] { o->WriteToStream(nullptr, nullptr); }, E_NOTIMPL, "vbTdnObject(u)::WriteToStream() not implemented");

    bool absolute = true, real = true;
    EXPECT_STREQ(o->GetDnUrl(&absolute), "u");
    EXPECT_FALSE(absolute);
    // Setting an absolute URL makes it the real URL but leaves the real flag false; only
    // SetDnRealUrl sets that flag.
    o->SetDnAbsUrl("file:/a/u");
    EXPECT_STREQ(o->GetDnRealUrl(&real), "file:/a/u");
    EXPECT_FALSE(real);
    o->SetDnRealUrl("file:/b/u");
    EXPECT_STREQ(o->GetDnRealUrl(&real), "file:/b/u");
    EXPECT_TRUE(real);
    // SetUrl replaces the URL and the real URL together.
    o->SetUrl("v");
    EXPECT_STREQ(o->GetDnRealUrl(&real), "v");
    EXPECT_STREQ(o->GetDnUrl(nullptr), "v");
    EXPECT_TRUE(o->IsCacheable());
    EXPECT_FALSE(o->IsWritable());
    // signals is destroyed before p, so the callback is cleared first.
    p.SetCallback(nullptr);
}

TEST(vbTdnObject, CacheKeepsTheObjectUntilTheCentreDeletesIt)
{
    FakeCenter center, other;
    TestPtr p("u");
    TestDnObject* o = static_cast<TestDnObject*>(p.CreateObject());
    o->dnCenter_cache(&center, 5);
    EXPECT_EQ(o->dnCenter_getCacheId(&center), 5);
    // A linked pointer keeps the object, so the centre cannot delete it.
    EXPECT_FALSE(o->dnCenter_tryDel(&center, 5)) << "in use";

    // The last release leaves the object to the cache.
    p.Unlink();
    EXPECT_EQ(o->Calls(), (std::vector<std::string>{"dnCenter_cache(center,5)", "dnCenter_tryDel(center,5)",
                              "onBeforeDestruction(false)", "onDestruction(false)"}));
    EXPECT_TRUE(o->IsInDestruction());

    // A different centre or cache id is an error for every cache call.
    expectEsys([&] { o->dnCenter_cache(&other, 5); }, E_FAIL, "dnCenter_cache(): object set to another download center");
    expectEsys([&] { o->dnCenter_cache(&center, 3); }, E_FAIL, "dnCenter_cache(): bad cache id (expected=3,obj=5)");
    expectEsys([&] { o->dnCenter_tryDel(&center, 3); }, E_FAIL, "dnCenter_tryDel(): bad cache id (expected=3,obj=5)");
    expectEsys([&] { o->dnCenter_tryDel(&other, 5); }, E_FAIL, "dnCenter_tryDel(): object set to another download center");
    expectEsys([&] { o->dnCenter_getCacheId(&other); }, E_FAIL,
        "dnCenter_getCacheId(): object set to another download center");

    // Revived: a new pointer links to it.
    o->dnCenter_cache(&center, 5);
    EXPECT_FALSE(o->IsInDestruction());
    TestPtr again("u");
    EXPECT_TRUE(o->AddPtr(&again, true));
    EXPECT_EQ(again.GetDnObject(), static_cast<IvbDnObject*>(o));
    again.Unlink();

    EXPECT_TRUE(o->dnCenter_tryDel(&center, 5)); // deletes it (the sanitizers see a leak otherwise)
}

TEST(vbTdnObject, UncachingAfterTheLastReleaseDeletes)
{
    FakeCenter center;
    std::atomic<int> deleted{0};
    auto* o = new Counted("u");
    o->deleted = &deleted;
    o->Create();
    o->dnCenter_cache(&center, 1);
    o->Release();
    EXPECT_EQ(deleted.load(), 0) << "kept for the cache";
    // Uncaching with no references left deletes the object.
    o->dnCenter_cache(nullptr, 0);
    EXPECT_EQ(deleted.load(), 1);
}

TEST(vbDnPtr, CreationLinksAndCopies)
{
    struct Refusing : TestDnObject {
        using TestDnObject::TestDnObject;
        bool GetInterface(const GUID& iid, void** ppv) override
        {
            // Refuses IvbDnObject only, so creation fails on that interface.
            return iid != IID_IvbDnObject && TestDnObject::GetInterface(iid, ppv);
        }
    };
    vbDnPtr<Refusing, &CLSID_TestDnObject> refused("u");
    expectEsys([&] { refused.CreateObject(); }, E_NOINTERFACE,
        "vbDnPtr::CreateObject() : object doesn't have interface IvbDnObject");
    // The failed creation leaves the pointer unlinked.
    EXPECT_EQ(refused.GetDnObject(), nullptr);

    TestPtr none("u", 7);
    ULONG hr = 1;
    vbString text("x");
    // With no object, GetError returns false and resets both outputs, from 1 and "x" to 0 and "".
    EXPECT_FALSE(none.GetError(hr, text));
    EXPECT_EQ(hr, 0u);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_TRUE(none.IsCacheable());
    EXPECT_EQ(none.GetClsId(), CLSID_TestDnObject);
    EXPECT_FALSE(none.WaitLoad(10));

    TestPtr p("u", 7);
    IvbDnObject* o = p.CreateObject();
    EXPECT_STREQ(o->GetDnUrl(nullptr), "u");
    // Asking to load is refused because the pointer is already linked.
    EXPECT_FALSE(p.AskLoad(vbDnPriority1)) << "already linked";
    TestPtr copy(p);
    EXPECT_EQ(copy.GetDnObject(), o);
    EXPECT_STREQ(copy.GetUrl(), "u");
    EXPECT_EQ(copy.GetKey(), 7);

    // The same URL and key change nothing; a URL differing only in case counts as a change and
    // unlinks the pointer.
    EXPECT_FALSE(p.SetUrlKey("u", 7));
    EXPECT_EQ(p.GetDnObject(), o);
    EXPECT_TRUE(p.SetUrlKey("U", 7));
    EXPECT_EQ(p.GetDnObject(), nullptr);
    // Nothing is linked any more, so Unlink reports false.
    EXPECT_FALSE(p.Unlink());
    EXPECT_STREQ(p.GetUrl(), "U");

    TestPtr parked("w");
    // The parked link is read once: the second read gives null.
    parked.SetParkedNext(&copy);
    EXPECT_EQ(parked.GetParkedNext(), static_cast<sIvbDnPtr*>(&copy));
    EXPECT_EQ(parked.GetParkedNext(), nullptr);
}

TEST(vbTdnObject, ReferencesAndCacheCallsAcrossThreads)
{
    FakeCenter center;
    std::atomic<int> deleted{0};
    vbDnPtr<Counted, &CLSID_TestDnObject> held("u");
    auto* o = static_cast<Counted*>(held.CreateObject());
    o->deleted = &deleted;
    o->dnCenter_cache(&center, 1);

    std::atomic<bool> stop{false};
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t)
        users.emplace_back([&] {
            // Each pass links, references, copies, releases and unlinks, while the cache thread
            // keeps re-caching the same object.
            for (int i = 0; i < 300; ++i) {
                TestPtr p("u");
                EXPECT_TRUE(o->AddPtr(&p, true));
                o->AddRef();
                TestPtr copy(p);
                o->Release();
                p.Unlink();
            }
        });
    std::thread cache([&] {
        while (!stop) {
            o->dnCenter_cache(&center, 1);
            // held keeps its reference throughout, so no delete may succeed.
            EXPECT_FALSE(o->dnCenter_tryDel(&center, 1)) << "still referenced";
        }
    });
    for (auto& t : users)
        t.join();
    stop = true;
    cache.join();
    // Dropping the last pointer leaves the object to the cache, and only the final dnCenter_tryDel
    // deletes it.
    held.Unlink();
    EXPECT_EQ(deleted.load(), 0) << "kept for the cache";
    EXPECT_TRUE(o->dnCenter_tryDel(&center, 1));
    EXPECT_EQ(deleted.load(), 1);
}

} // namespace
