/*
 * Lets one running instance reach others: plain values and an import request are posted through
 * the message engine, only while the engine is started. The import request is a byte block of the
 * command name, a count and that many file names, built and parsed here. A hand-over is watched
 * through two named events: a shared mark that a window holds while it takes a request, and a
 * per-process answer event, named from the requester's process id, that the taker sets.
 */
#include "picInstanceMsg.h"

#include "vbException.h"
#include "vbLog.h"
#include "vbMemoryStream.h"
#include "vbVantMsgEngine.h"

#include "plat/errors.h"
#include "plat/handles.h"
#include "plat/process_ids.h"
#include "plat/sync.h"
#include "plat/time.h"

#include <cstring>

vbExtraMsg g_picInstanceMsg("KVX PICflorvane Message");
vbExtraDataMsg g_picInstanceDataMsg("KVX PICflorvane data message");

namespace {

using MemoryStreamPtr = vbRefPtr<vbMemoryStream, &IID_vbMemoryStream>;

constexpr const char* kImportCommand = "Import";
constexpr const char* kHandOverMarkName = "KVX.PicFlorvane.HandOver";
constexpr const char* kAnswerPrefix = "KVX.PicFlorvane.Taken.";
constexpr DWORD kAnswerLookMs = 100;

void postValue(DWORD value)
{
    vbLock engineLock;
    if (g_vbVantMsgEngine.IsNowStarted(&engineLock))
        g_vbVantMsgEngine.Post(nullptr, g_picInstanceMsg, value, 0);
}

} // namespace

void postStopToInstances() { postValue(0); }

void postShowToInstances() { postValue(1); }

void postImportToInstances(const vbArray<vbString>& files, int count, DWORD answer)
{
    vbLock engineLock;
    if (!g_vbVantMsgEngine.IsNowStarted(&engineLock))
        return;
    vbData block;
    picBuildImportBlock(files, count, &block);
    g_vbVantMsgEngine.Post(nullptr, g_picInstanceDataMsg, static_cast<const void*>(block), block.GetLength(), answer, 0);
}

void picBuildImportBlock(const vbArray<vbString>& files, int count, vbData* out)
{
    MemoryStreamPtr stream;
    vbMemoryStream::CreateObject(&stream);
    *stream << kImportCommand;
    stream->WriteLong(count);
    // File names are taken from files[1] to files[count].
    for (int i = 1; i <= count; ++i)
        *stream << files[i].c_str();
    stream->Detach(out);
}

void picParseImportBlock(const vbData& block, vbArray<vbString>* files)
{
    MemoryStreamPtr stream;
    vbMemoryStream::CreateObject(&stream);
    vbData bytes(block);
    stream->Attach(&bytes);

    vbString command;
    *stream >> &command;
    // Compared whole: a command that only begins with "Import" before a zero byte is another.
    if (command.GetLength() != int(std::strlen(kImportCommand)) || command.CompareNoCase(kImportCommand) != 0)
        throw new vbEsys(E_FAIL, ("CPicFlorvaneDlg::receiveInterDataMsg() : unknown command asked (" + command + ")").c_str());
    const LONG count = stream->ReadLong();
    // Every file takes at least its 4-byte length: a larger count is a cut block, reported as
    // the stream reports any read past its end.
    if (count > 0 && DWORD(count) > (stream->GetLength() - stream->GetPosition()) / 4) {
        stream->Seek(0, vbSeekEnd);
        stream->ReadLong();
    }
    vbArray<vbString> read;
    for (LONG i = 0; i < count; ++i) {
        vbString file;
        *stream >> &file;
        read.Add(file);
    }
    *files = read;
}

namespace {

vbString answerName(DWORD pid) { return vbStringFormat("%s%lu", kAnswerPrefix, static_cast<unsigned long>(pid)); }

} // namespace

picHandOverAnswer::picHandOverAnswer()
{
    const vbString name = answerName(GetCurrentProcessId());
    // Manual reset, so once set it stays set for every later look until it is closed.
    m_handle = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (!m_handle)
        throw new vbEsys(HRESULT_FROM_WIN32(GetLastError()),
            ("picHandOverAnswer : the answer " + name + " could not be made").c_str());
}

picHandOverAnswer::~picHandOverAnswer() { CloseHandle(m_handle); }

picHandOverAnswer::Outcome picHandOverAnswer::Wait(DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Looks every 100 ms, so a mark let go without an answer is noticed soon.
        if (WaitForSingleObject(m_handle, kAnswerLookMs) == WAIT_OBJECT_0)
            return Outcome::taken;
        // The window answers before it lets the mark go: a look after the mark has gone is final.
        if (!picHandOverMark::IsHeld())
            return WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0 ? Outcome::taken : Outcome::dropped;
        // The unsigned difference of tick counts stays right across the counter's wrap-around.
        if (GetTickCount() - start >= ms)
            return Outcome::unanswered;
    }
}

void picHandOverAnswer::Give(DWORD pid)
{
    HANDLE answer = OpenEventA(EVENT_MODIFY_STATE, FALSE, answerName(pid).c_str());
    // No requester of that process id is waiting; there is nothing to answer.
    if (!answer)
        return;
    SetEvent(answer);
    CloseHandle(answer);
}

void picHandOverMark::Hold()
{
    // A second Hold keeps the one handle it already has.
    if (m_handle)
        return;
    m_handle = CreateEventA(nullptr, TRUE, FALSE, kHandOverMarkName);
    // Failure is only logged: the hand-over then goes on without a mark.
    if (!m_handle)
        vbRelOutput(vbStringFormat("picHandOverMark::Hold() : the mark %s could not be made (error %u)",
                        kHandOverMarkName, unsigned(GetLastError())),
            true);
}

void picHandOverMark::Release()
{
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
}

bool picHandOverMark::IsHeld()
{
    // The named event exists while any process keeps a handle to it, so this tells whether some
    // instance holds the mark.
    HANDLE mark = OpenEventA(SYNCHRONIZE, FALSE, kHandOverMarkName);
    if (mark)
        CloseHandle(mark);
    return mark != nullptr;
}
