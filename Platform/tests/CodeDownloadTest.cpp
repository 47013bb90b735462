/*
 * Tests code download through CreateAsyncBindCtx and CoGetClassObjectFromURL. The bind context
 * takes a reference on its status callback and gives it back when released, and without a test
 * service any URL but a local file is refused with E_NOTIMPL and a cleared result. A service set
 * with vntTestSetCodeDownload answers both calls until it is removed. A file URL goes on in the
 * background: it reports progress to a NotingCallback, copies the server into the data folder's
 * plugins directory, registers that copy and hands over a class factory, while later requests for
 * an installed version are served at once.
 */
#include "plat/com.h"
#include "plat/folders.h"
#include "plat/registry.h"
#include "plat/testhooks.h"
#include "plat/urlmon.h"
#include "testsupport/TimeFactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its references; every report is refused, none is expected.
class CountedCallback final : public IBindStatusCallback {
public:
    // Clears *ppv and refuses every interface, so the framework can use the callback only through
    // the pointer it was given.
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Counts start at 1 for the test's own stack object, and Release never deletes it; the tests
    // read refs to see how many references the framework still holds.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT OnStartBinding(DWORD, IBinding*) override { return E_FAIL; }
    HRESULT GetPriority(LONG*) override { return E_FAIL; }
    HRESULT OnLowResource(DWORD) override { return E_FAIL; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return E_FAIL; }
    HRESULT OnStopBinding(HRESULT, LPCWSTR) override { return E_FAIL; }
    HRESULT GetBindInfo(DWORD*, BINDINFO*) override { return E_FAIL; }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_FAIL; }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_FAIL; }

    ULONG refs = 1;
};

constexpr CLSID kClass = VNT_GUID(0x1A2B3C4D, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

HRESULT fetch(const char16_t* url, IBindCtx* ctx, void** ppv)
{
    // Passes 0x00010000 in the version slot that download fills with major << 16, that is 1 << 16,
    // and asks for the class factory.
    return CoGetClassObjectFromURL(kClass, url, 0x00010000, 0, nullptr, ctx, 7, nullptr, IID_IClassFactory, ppv);
}

TEST(CodeDownload, BindContextHoldsItsCallbackUntilReleased)
{
    CountedCallback callback;
    IBindCtx* ctx = nullptr;
    // A nonzero first argument is refused with E_INVALIDARG and leaves ctx null.
    EXPECT_EQ(CreateAsyncBindCtx(1, &callback, nullptr, &ctx), E_INVALIDARG);
    EXPECT_EQ(ctx, nullptr);
    ASSERT_EQ(CreateAsyncBindCtx(0, &callback, nullptr, &ctx), S_OK);
    ASSERT_NE(ctx, nullptr);
    // Count 2 shows the new context took a reference on the callback.
    EXPECT_EQ(callback.refs, 2u);
    IUnknown* unknown = nullptr;
    // This reference is released first, so that ctx->Release below drops the context's last one
    // and with it the callback's.
    ASSERT_EQ(ctx->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    ctx->Release();
    EXPECT_EQ(callback.refs, 1u);
}

TEST(CodeDownload, EveryUrlButALocalFileIsRefusedAtOnce)
{
    CountedCallback callback;
    IBindCtx* ctx = nullptr;
    ASSERT_EQ(CreateAsyncBindCtx(0, &callback, nullptr, &ctx), S_OK);
    for (const char16_t* url : {u"http://example.org/plug.cab", u"https://example.org/plug.cab",
             u"ftp://example.org/plug.cab", u"file://elsewhere/tmp/plug.so", u""}) {
        // Preset to a non-null value so the check below shows the refused call clears it.
        void* object = &callback;
        EXPECT_EQ(fetch(url, ctx, &object), E_NOTIMPL);
        EXPECT_EQ(object, nullptr);
    }
    // A null result pointer is refused with E_INVALIDARG rather than E_NOTIMPL.
    EXPECT_EQ(fetch(u"http://example.org/plug.cab", ctx, nullptr), E_INVALIDARG);
    ctx->Release();
    EXPECT_EQ(callback.refs, 1u) << "a refused download keeps no reference";
}

// Answers every call with a fixed result and counts them.
struct ScriptedDownload final : vntCodeDownloadService {
    // Clears *ppBC and answers E_OUTOFMEMORY, a result the built-in path does not give here, so
    // the test can see which one answered.
    HRESULT CreateAsyncBindCtx(DWORD, IBindStatusCallback*, IEnumFORMATETC*, IBindCtx** ppBC) override
    {
        ++bindCalls;
        *ppBC = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT CoGetClassObjectFromURL(REFCLSID, LPCWSTR, DWORD, DWORD, LPCWSTR, IBindCtx*, DWORD, LPVOID, REFIID,
        LPVOID*) override
    {
        ++fetchCalls;
        return MK_S_ASYNCHRONOUS;
    }
    int bindCalls = 0;
    int fetchCalls = 0;
};

TEST(CodeDownload, TestServiceTakesBothCallsUntilRemoved)
{
    ScriptedDownload scripted;
    // Set for the whole process; it must be removed again before the test ends so later tests
    // reach the built-in path.
    vntTestSetCodeDownload(&scripted);
    IBindCtx* ctx = nullptr;
    void* object = nullptr;
    EXPECT_EQ(CreateAsyncBindCtx(0, nullptr, nullptr, &ctx), E_OUTOFMEMORY);
    EXPECT_EQ(fetch(u"http://example.org/plug.cab", nullptr, &object), MK_S_ASYNCHRONOUS);
    vntTestSetCodeDownload(nullptr);
    // Once removed, the same call gets the built-in refusal and the counters stay at 1.
    EXPECT_EQ(fetch(u"http://example.org/plug.cab", nullptr, &object), E_NOTIMPL);
    EXPECT_EQ(scripted.bindCalls, 1);
    EXPECT_EQ(scripted.fetchCalls, 1);
}

// Notes what a download reports, until OnStopBinding.
class NotingCallback final : public IBindStatusCallback {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT OnStartBinding(DWORD, IBinding* pib) override
    {
        // Aborts from inside the first report; the download is then expected to end with E_ABORT.
        if (abortAtStart)
            pib->Abort();
        return S_OK;
    }
    HRESULT GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT OnLowResource(DWORD) override { return E_NOTIMPL; }
    // Called on the download's thread, hence the lock; repeated statuses such as 4, 4, 5 are kept
    // as 4, 5.
    HRESULT OnProgress(ULONG, ULONG, ULONG status, LPCWSTR) override
    {
        std::lock_guard lock(m_mutex);
        if (statuses.empty() || statuses.back() != status) // the byte counts of one step as one
            statuses.push_back(status);
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex before notify_all, so the predicate in waitForStop cannot miss it.
        stopped = true;
        result = hr;
        m_done.notify_all();
        return S_OK;
    }
    HRESULT GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT OnObjectAvailable(REFIID riid, IUnknown* punk) override
    {
        IClassFactory* factory = nullptr;
        // True only when the object came as IClassFactory, is non-null and really answers that
        // interface; the factory is released at once.
        gotFactory = riid == IID_IClassFactory && punk &&
            SUCCEEDED(punk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        if (factory)
            factory->Release();
        return S_OK;
    }

    bool waitForStop()
    {
        std::unique_lock lock(m_mutex);
        // False when OnStopBinding has not come within 20 seconds scaled by the time factor.
        return m_done.wait_for(lock, testsupport::scaled(std::chrono::seconds(20)), [&] { return stopped; });
    }

    // Atomic because the download's thread adds and releases references while the test thread
    // polls the count.
    std::atomic<ULONG> refs{1};
    bool abortAtStart = false;
    std::vector<ULONG> statuses;
    bool stopped = false;
    HRESULT result = S_FALSE;
    bool gotFactory = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
};

// The COM test server's class, and its copy with version 2.0.0.0.
constexpr CLSID kServerClass = VNT_GUID(0x6A0E2C54, 0x3B1D, 0x4F7A, 0x9C, 0x21, 0x5D, 0x8E, 0x0F, 0x4B, 0x7A, 0x13);
const std::string kVersion2 = std::string(VNT_BIN_DIR) + "/plat_testmod_inproc_v2.so";

class FileCodeDownload : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }

    // The download of url for version major.0, run to its end when it goes on in the background.
    HRESULT download(const std::string& url, DWORD major, NotingCallback& callback, void** ppv)
    {
        IBindCtx* ctx = nullptr;
        EXPECT_EQ(CreateAsyncBindCtx(0, &callback, nullptr, &ctx), S_OK);
        const std::u16string wide(url.begin(), url.end());
        // The major version goes in the high 16 bits: 2 becomes 0x00020000, version 2.0.
        const HRESULT hr = CoGetClassObjectFromURL(kServerClass, reinterpret_cast<LPCWSTR>(wide.c_str()), major << 16, 0,
            nullptr, ctx, 7, nullptr, IID_IClassFactory, ppv);
        // Only a background download reports and ends in OnStopBinding; an immediate result comes
        // without any reports.
        if (hr == MK_S_ASYNCHRONOUS) {
            EXPECT_TRUE(callback.waitForStop()) << url;
        }
        // Releasing the context drops its reference; the loop below then allows up to 2000 × 5 ms,
        // 10 seconds scaled, for the download thread's reference to go, until refs is back to 1.
        ctx->Release();
        // The download's thread lets the callback go right after its last report.
        for (int i = 0; i < 2000 * testsupport::timeFactor() && callback.refs != 1u; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return hr;
    }

    static std::string registeredServer()
    {
        HKEY key = nullptr;
        // A missing key gives an empty string, which the tests read as nothing registered.
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{6A0E2C54-3B1D-4F7A-9C21-5D8E0F4B7A13}\\InprocServer32", 0, KEY_READ,
                &key) != ERROR_SUCCESS)
            return {};
        char path[1024] = {};
        // One byte less than the zero-filled buffer, so the last byte stays a terminator even when
        // the value fills the rest.
        DWORD size = sizeof path - 1;
        RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
        RegCloseKey(key);
        return path;
    }
};

TEST_F(FileCodeDownload, ACopyIsRegisteredAndHandedOverThenTheInstalledOneServesAtOnce)
{
    NotingCallback first;
    void* object = nullptr;
    ASSERT_EQ(download("file://" + kVersion2, 2, first, &object), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(first.result, S_OK);
    EXPECT_EQ(first.statuses, (std::vector<ULONG>{1, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(first.gotFactory);
    // The registered server is the copy in the data folder, not the file the URL named.
    const std::string copy = plat::vantrelFolder(plat::Folder::Data) + "/plugins/plat_testmod_inproc_v2.so";
    EXPECT_EQ(registeredServer(), copy);
    EXPECT_TRUE(std::filesystem::exists(copy));

    NotingCallback again;
    // With version 2 installed the request is served at once with S_OK: no reports, no
    // OnStopBinding, and no reference kept on the callback.
    ASSERT_EQ(download(kVersion2, 2, again, &object), S_OK) << "a plain path; version 2 is installed";
    ASSERT_NE(object, nullptr);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_TRUE(again.statuses.empty());
    EXPECT_FALSE(again.stopped);
    EXPECT_EQ(again.refs, 1u);
    EXPECT_EQ(first.refs, 1u) << "the finished download let its callback go";
}

TEST_F(FileCodeDownload, FailuresEndTheDownloadWithTheirError)
{
    const struct {
        std::string url;
        DWORD major;
        bool abort;
        HRESULT result;
    } cases[] = {
        {"file:///nowhere/plat_testmod_inproc_v2.so", 2, false, HRESULT(0x80070002)},
        {"file://" + kVersion2, 3, false, E_FAIL}, // the copy is older than asked
        {"file://localhost" + kVersion2, 2, true, E_ABORT},
    };
    for (const auto& c : cases) {
        NotingCallback callback;
        // The localhost host counts as a local file, unlike another host, so this case gets as far
        // as starting and can be aborted there.
        callback.abortAtStart = c.abort;
        void* object = nullptr;
        // Each failure still starts in the background; its error comes only through OnStopBinding.
        ASSERT_EQ(download(c.url, c.major, callback, &object), MK_S_ASYNCHRONOUS) << c.url;
        EXPECT_EQ(callback.result, c.result) << c.url;
        EXPECT_FALSE(callback.gotFactory) << c.url;
        EXPECT_EQ(registeredServer(), "") << "nothing was registered";
    }
    // No failed case left a copy in the plugins directory.
    EXPECT_FALSE(std::filesystem::exists(plat::vantrelFolder(plat::Folder::Data) + "/plugins/plat_testmod_inproc_v2.so"));
}

} // namespace
