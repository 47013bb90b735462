#pragma once

// The messages between running instances of the program: a stop or show request (first value 0
// or 1), and a data block that hands files over to the running instance.
//
// The data block is in the binary stream form: the command string "Import", a 32-bit count, then
// that many strings, each a full path. The message's first value is the process id of a start
// that waits for the running window's answer (see picHandOverAnswer), 0 from one that waits for
// none.

#include "vbArray.h"
#include "vbData.h"
#include "vbMsg.h"
#include "vbString.h"

#include "plat/types.h"

extern vbExtraMsg g_picInstanceMsg;
extern vbExtraDataMsg g_picInstanceDataMsg;

// Each post reaches every other process, and only while the message engine runs; otherwise
// nothing is sent and nothing is said.
void postStopToInstances();
void postShowToInstances();
// The first count files of the list; answer: the sender's process id, or 0.
void postImportToInstances(const vbArray<vbString>& files, int count, DWORD answer);

// The data block that hands the first count files over.
void picBuildImportBlock(const vbArray<vbString>& files, int count, vbData* out);
// The files of a data block, read whole before anything is given out. Another command raises
// "CPicFlorvaneDlg::receiveInterDataMsg() : unknown command asked (<command>)"; a count that the
// bytes cannot hold, or a cut block, raises the stream's read error.
void picParseImportBlock(const vbData& block, vbArray<vbString>* files);

// What a later start that handed files over waits on: the running window answers once its
// thread has them, in its loop. A window that ends its loop first never answers, and lets its
// mark go only after: a start that finds the mark gone without the answer knows that its files
// were dropped, and may run in that program's place.
class picHandOverAnswer {
public:
    enum class Outcome { taken, dropped, unanswered };

    // Made under a name of this process's own.
    picHandOverAnswer();
    ~picHandOverAnswer();
    picHandOverAnswer(const picHandOverAnswer&) = delete;
    picHandOverAnswer& operator=(const picHandOverAnswer&) = delete;

    // Up to ms for the answer: taken; the mark let go without it: dropped; else unanswered.
    Outcome Wait(DWORD ms);
    // The window's side: the start of that process id learns that its files are taken.
    static void Give(DWORD pid);

private:
    HANDLE m_handle = nullptr;
};

// What a running instance holds while its window takes what later starts hand over: from the
// moment its window listens to the messages above until it stops listening. A start that finds the
// program running without it finds one that is starting or ending, which would drop what it is
// handed.
class picHandOverMark {
public:
    picHandOverMark() = default;
    ~picHandOverMark() { Release(); }
    picHandOverMark(const picHandOverMark&) = delete;
    picHandOverMark& operator=(const picHandOverMark&) = delete;

    // A mark that cannot be made is written to the log: later starts then wait for this one to end.
    void Hold();
    void Release();
    // Whether a running instance holds it; looking does not make it.
    static bool IsHeld();
    // Whether this one holds it.
    bool Holds() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};
