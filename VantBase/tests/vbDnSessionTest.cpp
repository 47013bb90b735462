/*
 * Drives vbDnSession through DoDnOp on a fresh root vbDnData, then reads the recording
 * TestDnObject to check which loading calls it got, with what sizes, and what error text and code
 * the session left on it. The built-in readers for file paths, data: URLs and res: resources are
 * covered, and so are protocols an object serves itself (ScriptProto behind OwnProtoObject) and
 * protocol modules registered at run time. Retries, nested operations, stream size and direction
 * checks, and the FIFO task queue of vbDnData are tested too. The helpers at the top build the
 * root record, filter the call log and write fixture files under the test home.
 */
#include "vbDnObject.h"
#include "vbEngine.h"
#include "vbDnPlugin.h"
#include "vbMemoryStream.h"

#include "testsupport/TestDnObject.h"
#include "testsupport/TestHome.h"
#include "vbDnTestProto.h"
#include "vbExpectThrown.h"

#include "plat/errors.h"
#include "plat/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vbdntest;

namespace {

// The sessions ask the "DnCenter" plug type about protocol names: the engines are in use.
class vbDnSessions : public ::testing::Test {
protected:
    // Keeps g_vbEngineCenter in use for the whole life of each test, so the protocol lookups
    // described above can run.
    vbUseEngineCenter m_use{&g_vbEngineCenter, true};
};

// Runs one operation the way a caller of the session would: a root vbDnData with no parent, bound
// to s, then DoDnOp on the object. The result is DoDnOp's success flag; on false the tests read
// the stored failure back with sessionErrorOf.
bool run(vbDnSession& s, IvbDnObject* o, const vbString& url, vbDnOp op = vbDnLoad)
{
    vbDnData root(nullptr, &s);
    return s.DoDnOp(&root, op, url, o);
}

// Reads back the error the session stored on the object. The code is copied out only when hr is
// given, so tests that compare only the text pass nothing.
std::string sessionErrorOf(const TestDnObject* o, ULONG* hr = nullptr)
{
    ULONG code = 0;
    vbString text;
    o->GetError(code, text);
    if (hr)
        *hr = code;
    return text.c_str();
}

// The content calls only, in order.
std::vector<std::string> loading(const TestDnObject* o)
{
    std::vector<std::string> out;
    // rfind at position 0 is a prefix test, so DnReserved, WritingEnd and other entries are
    // dropped and only the content calls stay.
    for (const std::string& c : o->Calls())
        if (c.rfind("Loading", 0) == 0 || c.rfind("LoadFrom", 0) == 0)
            out.push_back(c);
    return out;
}

// Matches a whole log entry, arguments included, so callers must give the exact text, e.g.
// "WritingEnd(true)".
bool called(const TestDnObject* o, const std::string& call)
{
    const std::vector<std::string> calls = o->Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Overwrites name under the test home with size bytes of 'z', so Received() can be compared with
// std::string(size, 'z'). The temporary ofstream flushes and closes at the end of the statement,
// before the path is returned.
std::string writeFile(const char* name, size_t size)
{
    const std::string path = (vnt::test::testHome() / name).string();
    std::ofstream(path, std::ios::binary) << std::string(size, 'z');
    return path;
}

TEST_F(vbDnSessions, FilesArriveInChunksAndTheObjectHearsTheEnd)
{
    struct Row {
        size_t size;
        std::vector<std::string> calls;
    };
    // 16385 bytes is two full 8192-byte chunks plus one, so the buffers run 8192, 8192, 1. An
    // empty file still gets LoadingStart(0) and LoadingEnd(true), but no buffer.
    const Row rows[] = {
        {16385, {"LoadFromFile", "LoadingStart(16385)", "LoadingAddBuffer(8192)", "LoadingAddBuffer(8192)",
                    "LoadingAddBuffer(1)", "LoadingEnd(true)"}},
        {0, {"LoadFromFile", "LoadingStart(0)", "LoadingEnd(true)"}},
    };
    for (const Row& row : rows) {
        const std::string path = writeFile("f.bin", row.size);
        vbDnSession s;
        auto* o = created(new TestDnObject);
        EXPECT_TRUE(run(s, o, path.c_str()));
        std::vector<std::string> calls = loading(o);
        // The first entry carries the file path in parentheses; cutting it back to "LoadFromFile"
        // keeps the expected rows independent of where the test home is.
        calls[0] = calls[0].substr(0, calls[0].find('('));
        EXPECT_EQ(calls, row.calls) << row.size;
        EXPECT_EQ(o->Received(), std::string(row.size, 'z'));
        // The built-in file reader names itself to the object through DnReserved.
        EXPECT_TRUE(called(o, "DnReserved(0,KVX VantBase Builtin file downloader)"));
        o->Release();
    }
}

TEST_F(vbDnSessions, TheObjectMayEndTheLoadOrReadTheFileItself)
{
    const std::string path = writeFile("f.bin", 20000);
    vbDnSession s;
    auto* stops = created(new TestDnObject);
    // A false return from LoadingAddBuffer stops the copy after the first chunk: only 8192 of the
    // 20000 bytes arrive, yet the load still ends with true.
    stops->script.loadingAddBuffer = [](vbDnData*, const unsigned char*, ULONG) { return false; };
    EXPECT_TRUE(run(s, stops, path.c_str()));
    EXPECT_EQ(loading(stops).back(), "LoadingEnd(true)");
    EXPECT_EQ(stops->Received().size(), 8192u);

    auto* reads = created(new TestDnObject);
    // A LoadFromFile that returns true takes the file over, so no chunked loading follows.
    reads->script.loadFromFile = [](vbDnData*, const vbString&) { return true; };
    // A "file:" prefix reaches the same reader, and LoadFromFile receives the bare path with the
    // scheme removed.
    EXPECT_TRUE(run(s, reads, ("file:" + path).c_str()));
    EXPECT_EQ(loading(reads), std::vector<std::string>{"LoadFromFile(" + path + ")"});
    stops->Release();
    reads->Release();
}

TEST_F(vbDnSessions, InlineDataAndObjectCommands)
{
    const struct {
        const char* url;
        const char* content;
    } rows[] = {{"data:a b", "a b"}, {"data://x", "x"}, {"data:", ""}};
    vbDnSession s;
    for (const auto& row : rows) {
        auto* o = created(new TestDnObject);
        EXPECT_TRUE(run(s, o, row.url));
        const std::string n = std::to_string(std::strlen(row.content));
        EXPECT_EQ(loading(o), (std::vector<std::string>{"LoadingStart(" + n + ")", "LoadingAddBuffer(" + n + ")",
                                  "LoadingEnd(true)"}))
            << row.url;
        EXPECT_EQ(o->Received(), row.content);
        EXPECT_TRUE(called(o, "DnReserved(0,KVX VantBase Builtin data downloader)"));
        o->Release();
    }

    auto* cmd = created(new TestDnObject);
    std::vector<HINSTANCE> candidates;
    // Records each module the resource reader offers and accepts only the null module with the
    // name loadcfg.
    cmd->script.loadFromRes = [&](vbDnData*, const char* name, const char*, HINSTANCE module) {
        candidates.push_back(module);
        return module == nullptr && std::string(name) == "loadcfg";
    };
    EXPECT_TRUE(run(s, cmd, "res:loadcfg")) << sessionErrorOf(cmd);
    ASSERT_FALSE(candidates.empty());
    // The last module tried is the null one, which is the one accepted.
    EXPECT_EQ(candidates.back(), nullptr);
    EXPECT_EQ(loading(cmd).back(), "LoadFromRes(loadcfg,null)");
    // Nothing is buffered, because the object took the content through LoadFromRes.
    EXPECT_EQ(cmd->Received(), "");
    cmd->Release();
}

TEST_F(vbDnSessions, ResourcesOfLibrariesAndModules)
{
    // The test library stays loaded for the whole test and is freed at its end; the URL then
    // reaches its resource through the name VantTestLib5.
    HMODULE lib = LoadLibraryA(VNT_BIN_DIR "/vb_testmod_vantlib.so");
    ASSERT_NE(lib, nullptr);
    vbDnSession s;
    auto* o = created(new TestDnObject);
    EXPECT_TRUE(run(s, o, "res://VantTestLib5/-2!DATA"));
    EXPECT_EQ(o->Received(), "second resource");
    EXPECT_TRUE(called(o, "DnReserved(0,KVX VantBase Builtin resource downloader)"));
    o->Release();

    // A module that is not a library of the system is only read for its resources.
    auto* missing = created(new TestDnObject);
    // The last error is cleared so the nonzero code checked below can only come from this failed
    // load.
    SetLastError(0);
    EXPECT_FALSE(run(s, missing, "res://libc.so.6/x!data"));
    ULONG hr = 0;
    // The failure as it is shown, with the system's words for its cause.
    EXPECT_EQ(sessionErrorOf(missing, &hr),
        "Can't load resource file 'res://libc.so.6/x!data' (The specified resource type cannot be found in the image "
        "file.)");
    EXPECT_NE(hr, 0u);
    missing->Release();
    FreeLibrary(lib);
}

TEST_F(vbDnSessions, ProtocolChoiceFailures)
{
    auto* builtin = created(new vbDnBuiltinPlugin);
    // Names need the ".r" suffix and match case-sensitively. "res.w" is refused because the
    // built-in plug-in reads only, which its WriteUrl below confirms.
    for (const char* name : {"file", "res.w", "xyz.r", "FILE.R"})
        EXPECT_FALSE(builtin->CanWorkWithProto(nullptr, nullptr, name)) << name;
    for (const char* name : {"file.r", "res.r", "data.r"})
        EXPECT_TRUE(builtin->CanWorkWithProto(nullptr, nullptr, name)) << name;
    vbtest::expectThrown<vbEsys>([&] { builtin->WriteUrl(nullptr, nullptr, nullptr); }, E_NOTIMPL,
        "vbDnBuiltinPlugin::WriteUrl() : not implemented");
    builtin->Release();

    vbDnSession s;
    auto* o = created(new TestDnObject);
    // No protocol at all is a plug-in failure, which the worker decides about.
    vbtest::expectThrown<vbEhotPlug>([&] { run(s, o, "qqq://h/a", vbDnWrite); }, E_FAIL,
        "Can't write to URL 'qqq://h/a', using protocol 'qqq' !\nReason : protocol plugin not ready or bad protocol");

    // After Destroy the session still accepts calls but refuses them: the operation returns false
    // and stores a cancel message on the object.
    s.Destroy();
    EXPECT_FALSE(run(s, o, "data:x"));
    EXPECT_EQ(sessionErrorOf(o), "URL 'data:x' download canceled, download center stopping... (Operation aborted)");
    o->Release();
}

TEST_F(vbDnSessions, ImmediateRetriesEndInTooManyTries)
{
    vbDnSession s;
    auto* proto = created(new ScriptProto);
    // Every open throws vbEdnRetryNow, so the session keeps reopening the protocol until its retry
    // limit.
    proto->reader = [](vbDnData*, InStream*) { throw new vbEdnRetryNow(vbString("busy")); };
    auto* o = created(new OwnProtoObject);
    o->proto = proto;
    o->SetDnOpAsked(vbDnLoad);
    o->EndDnOp(true);
    // The limit is reached after the third open. The session then throws vbEdn with the URL in its
    // text, rather than storing the error on the object.
    vbtest::expectThrown<vbEdn>([&] { run(s, o, "mem:a"); }, static_cast<HRESULT>(0x800005B4u),
        "Too many tries for url 'mem:a'");
    EXPECT_EQ(proto->opens, 3);
    o->Release();
    proto->Release();
}

TEST_F(vbDnSessions, AFailedLoadStillEndsTheObjectsLoading)
{
    vbDnSession s;
    auto* proto = created(new ScriptProto);
    // PlainReader has no seek faces, so the session cannot learn the size in advance.
    proto->reader = [](vbDnData*, InStream* stream) { giveReader(stream, std::string(20000, 'q')); };
    auto* throwing = created(new OwnProtoObject);
    throwing->proto = proto;
    throwing->script.loadingAddBuffer = [](vbDnData*, const unsigned char*, ULONG) -> bool {
        // The thrown vbEdn is caught by the session, which ends the loading with false and stores
        // "no room" as the object's error.
        throw new vbEdn(vbString("no room"));
    };
    EXPECT_FALSE(run(s, throwing, "mem:a"));
    EXPECT_EQ(loading(throwing).back(), "LoadingEnd(false)");
    EXPECT_EQ(sessionErrorOf(throwing), "no room");

    auto* stopped = created(new OwnProtoObject);
    stopped->proto = proto;
    stopped->script.loadingAddBuffer = [&](vbDnData*, const unsigned char*, ULONG) {
        // StopDnOp called from inside the buffer callback lets the first chunk through, and the
        // load then ends as failed.
        stopped->StopDnOp();
        return true;
    };
    EXPECT_FALSE(run(s, stopped, "mem:b"));
    // LoadingStart(-1) is the unknown size of the unseekable reader, followed by one 8192-byte
    // chunk before the stop takes effect.
    EXPECT_EQ(loading(stopped), (std::vector<std::string>{"LoadingStart(-1)", "LoadingAddBuffer(8192)", "LoadingEnd(false)"}));
    throwing->Release();
    stopped->Release();
    proto->Release();
}

// The built-in readers hand inline data and resources over in one buffer; a failure there ends
// the load as failed too, so that an object loading through a temporary file lets it go.
TEST_F(vbDnSessions, AFailedBufferOfTheBuiltInReadersEndsTheLoadAsFailed)
{
    HMODULE lib = LoadLibraryA(VNT_BIN_DIR "/vb_testmod_vantlib.so");
    ASSERT_NE(lib, nullptr);
    vbDnSession s;
    for (const char* url : {"data:abc", "res://VantTestLib5/-2!DATA"}) {
        auto* o = created(new TestDnObject);
        // A throw on the only buffer these readers deliver must still reach LoadingEnd(false) and
        // leave the text on the object.
        o->script.loadingAddBuffer = [](vbDnData*, const unsigned char*, ULONG) -> bool {
            throw new vbEdn(vbString("no room"));
        };
        EXPECT_FALSE(run(s, o, url)) << url;
        EXPECT_EQ(loading(o).back(), "LoadingEnd(false)") << url;
        EXPECT_EQ(sessionErrorOf(o), "no room") << url;
        o->Release();
    }
    FreeLibrary(lib);
}

TEST_F(vbDnSessions, NestedOperationDrainsTheEnclosingStream)
{
    std::string content;
    // A repeating alphabet makes any reordered or lost chunk show up in the comparison below.
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>('a' + i % 26);
    vbDnSession s;
    auto* proto = created(new ScriptProto);
    proto->reader = [&](vbDnData*, InStream* stream) {
        vbRefPtr<vbMemoryStream, &IID_vbMemoryStream> m;
        vbMemoryStream::CreateObject(&m);
        m->Write(content.data(), static_cast<DWORD>(content.size()), true);
        // The stream is rewound after writing, so the session reads from the first byte.
        m->Seek(0, vbSeekStart);
        *stream = static_cast<IvbInputStream*>(m.Get());
    };
    auto* inner = created(new TestDnObject);
    auto* outer = created(new OwnProtoObject);
    outer->proto = proto;
    int64_t sizeAfter = 0;
    outer->script.loadingAddBuffer = [&](vbDnData* data, const unsigned char*, ULONG) {
        // Starts the nested operation only once, on the first buffer, while inner has recorded
        // nothing yet.
        if (inner->Calls().empty()) {
            EXPECT_TRUE(data->SubDnOp(vbDnLoad, "data:inner", inner));
            // After the first 8192-byte chunk, UrlGetSize reports what remains of the enclosing
            // stream: 20000 - 8192 = 11808.
            sizeAfter = data->UrlGetSize();
        }
        return true;
    };
    EXPECT_TRUE(run(s, outer, "mem:a"));
    EXPECT_EQ(outer->Received(), content);
    EXPECT_EQ(inner->Received(), "inner");
    EXPECT_EQ(sizeAfter, 20000 - 8192);
    // The whole content still reaches outer from a single open of the protocol.
    EXPECT_EQ(proto->opens, 1);

    // A drain that fails leaves the enclosing operation a failure with a real HRESULT.
    proto->reader = [](vbDnData*, InStream* stream) { giveReader(stream, std::string(20000, 'q'), 2); };
    auto* failing = created(new OwnProtoObject);
    failing->proto = proto;
    auto* nested = created(new TestDnObject);
    failing->script.loadingAddBuffer = [&](vbDnData* data, const unsigned char*, ULONG) {
        EXPECT_FALSE(data->SubDnOp(vbDnLoad, "data:n", nested));
        // Clearing the last error means the enclosing failure cannot pick up a system code; it
        // must report E_FAIL.
        SetLastError(0);
        return true;
    };
    EXPECT_FALSE(run(s, failing, "mem:b"));
    ULONG hr = 0;
    EXPECT_EQ(sessionErrorOf(failing, &hr), "Can't download url 'mem:b' (error during download) !");
    EXPECT_EQ(hr, static_cast<ULONG>(E_FAIL));
    // The read failure is recorded on the nested object, and the enclosing object gets its own
    // generic download message.
    EXPECT_EQ(sessionErrorOf(nested), "read failure");
    EXPECT_EQ(loading(failing).back(), "LoadingEnd(false)");
    for (TestDnObject* o : {static_cast<TestDnObject*>(outer), inner, static_cast<TestDnObject*>(failing), nested})
        o->Release();
    proto->Release();
}

TEST_F(vbDnSessions, StreamChecksAndSizes)
{
    vbDnSession s;
    auto* proto = created(new ScriptProto);
    auto* o = created(new OwnProtoObject);
    o->proto = proto;

    // 4294967296 is 2^32, which UrlSetSize rejects. The rejection arrives as the object's stored
    // error, not as a throw out of run.
    o->script.writeToStream = [](vbDnData* data, IvbOutputStream*) { data->UrlSetSize(4294967296LL); };
    EXPECT_FALSE(run(s, o, "mem:w", vbDnWrite));
    EXPECT_EQ(sessionErrorOf(o), "vbDnData::UrlSetSize(mem:w) : sz too big (sz=4294967296)");

    o->script.writeToStream = [](vbDnData* data, IvbOutputStream*) {
        // A size of 3 is accepted, and the three bytes written reach the protocol's memory stream.
        EXPECT_TRUE(data->UrlSetSize(3));
        data->UrlWrite("abc", 3, true);
    };
    EXPECT_TRUE(run(s, o, "mem:w", vbDnWrite));
    EXPECT_EQ(proto->written->GetLength(), 3u);
    EXPECT_TRUE(called(o, "WritingEnd(true)"));

    proto->reader = [](vbDnData*, InStream* stream) { giveReader(stream, "xy"); };
    // A write on a URL opened for reading fails, and that failure ends the load.
    o->script.loadingStart = [](vbDnData* data, int64_t) { data->UrlWrite("a", 1, true); };
    EXPECT_FALSE(run(s, o, "mem:r"));
    EXPECT_EQ(sessionErrorOf(o), "vbDnData::UrlWrite(mem:r) : url opened for read operations");
    o->Release();
    proto->Release();

    // Outside an open URL every stream call fails.
    vbDnData root(nullptr, &s);
    // A child record that was never opened. Here UrlRead throws straight to the caller, because no
    // session operation is around it to catch the error.
    vbDnData rec(&root, vbDnLoad, "u", nullptr);
    char b[4];
    vbtest::expectThrown<vbEdn>([&] { rec.UrlRead(b, 4, false); }, E_FAIL, "vbDnData::UrlRead(u) : url not opened");
}

TEST(vbDnData, TasksComeOutInTheOrderAdded)
{
    // Neither a parent nor a session is needed for the task queue alone.
    vbDnData root(nullptr, nullptr);
    auto* o = created(new TestDnObject);
    root.AddDnTask(vbDnLoad, "a", o);
    root.AddDnTask(vbDnWrite, "b", nullptr);
    EXPECT_TRUE(root.HasDnTask());
    vbDnOp op = vbDnNoOp;
    vbString url;
    vbRefPtr<IvbDnObject, &IID_IvbDnObject> obj;
    ASSERT_TRUE(root.GetDnTask(&op, &url, &obj));
    EXPECT_EQ(op, vbDnLoad);
    EXPECT_EQ(std::string(url.c_str()), "a");
    EXPECT_EQ(obj.Get(), static_cast<IvbDnObject*>(o));
    ASSERT_TRUE(root.GetDnTask(&op, &url, &obj));
    EXPECT_EQ(std::string(url.c_str()), "b");
    // Once the queue is empty, GetDnTask returns false and HasDnTask turns false.
    EXPECT_FALSE(root.GetDnTask(&op, &url, &obj));
    EXPECT_FALSE(root.HasDnTask());
    // obj holds its own reference to o, so it is released before the test drops o's reference.
    obj.Release();
    o->Release();
}

// The protocol plug-in test module: variant 1 serves "xyz" and "xyz.w", variant 2 "file.r".
std::string dnProtoModule(int variant)
{
    // The variant number selects the module file, e.g. 1 gives ".../vb_testmod_dnproto1.so".
    return std::string(VNT_BIN_DIR "/vb_testmod_dnproto") + std::to_string(variant) + ".so";
}

// Registers the module as an installer does; the plug type then reads its configuration again.
void registerDnProto(int variant, const char* name)
{
    HMODULE module = LoadLibraryA(dnProtoModule(variant).c_str());
    ASSERT_NE(module, nullptr);
    // The module's own registration entry point is called, as an installer would, and then the
    // module is freed at once.
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg(), S_OK);
    FreeLibrary(module);
    // The plug type takes up the new configuration in the background, so the test polls until it
    // can serve the name.
    EXPECT_TRUE(eventually([name] { return g_vbDnPlugType.CanWorkWith(nullptr, name); }));
}

TEST_F(vbDnSessions, PlugInProtocolsAreChosenKeptAndLetGo)
{
    registerDnProto(1, "xyz");
    vbDnSession s;
    auto* o = created(new TestDnObject);
    EXPECT_TRUE(run(s, o, "xyz://h/a"));
    EXPECT_TRUE(run(s, o, "xyz://h/b"));
    // Both loads append to one log, which shows that the same plugged object and protocol served
    // each URL.
    EXPECT_EQ(o->Received(), "xyz://h/a f1 p1xyz://h/b f1 p1") << "one plugged object, one protocol";
    o->script.writeToStream = [](vbDnData*, IvbOutputStream* out) { out->Write("w", 1, true); };
    EXPECT_TRUE(run(s, o, "xyz://h/w", vbDnWrite));

    // The module goes while the session holds its protocol; the next load makes a new object.
    vbHotPluginPtr record;
    // Fetches the plug-in record for "xyz" so its module can be unloaded while the session still
    // holds the protocol.
    ASSERT_TRUE(g_vbDnPlugType.CreatePluggedObject("xyz", nullptr, &record));
    static_cast<vbHotPlugType::Plugin*>(record.Get())->unloadPlugin(false);
    record.Release();
    // The module handle is gone after the unload, and the next load maps the module again.
    EXPECT_EQ(GetModuleHandleA(dnProtoModule(1).c_str()), nullptr);
    EXPECT_TRUE(run(s, o, "xyz://h/c"));
    EXPECT_NE(GetModuleHandleA(dnProtoModule(1).c_str()), nullptr);
    EXPECT_EQ(o->Received(), "xyz://h/a f1 p1xyz://h/b f1 p1xyz://h/c f1 p1");
    o->Release();
}

TEST_F(vbDnSessions, APlugInDeclaringFileReadsTakesFileUrlsFromTheBuiltInReader)
{
    vbDnSession s;
    auto* o = created(new TestDnObject);
    o->script.loadFromFile = [](vbDnData*, const vbString&) { return true; };
    // Before registration the built-in reader takes the path, even though the file does not exist,
    // because LoadFromFile accepts it.
    EXPECT_TRUE(run(s, o, "/no/such/file"));
    EXPECT_EQ(loading(o), std::vector<std::string>{"LoadFromFile(/no/such/file)"}) << "built in";
    // Once variant 2 serves "file.r", the plug-in, not the built-in reader, answers the same path.
    registerDnProto(2, "file.r");
    EXPECT_TRUE(run(s, o, "/no/such/file"));
    EXPECT_EQ(o->Received(), "/no/such/file f1 p1");
    o->Release();
}

} // namespace
