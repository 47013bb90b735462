/*
 * Tests the release log: helper programs or direct vbRelOutput calls write records, and
 * readLogFile brings the log back for checks. The local helpers split that text into lines, find
 * time stamps and strip the "process.thread; " prefix. The checks cover the layout of the dll-list
 * and start banners, per-line prefixes, writes suppressed or sent to another file, and records
 * written while file handles run out. The remaining tests check that libraries register in the
 * vbVantLib chain and that vbMfcModuleState builds its own AFX_MODULE_STATE.
 */
#include "LogFileReader.h"

#include "vbFileTools.h"
#include "vbLog.h"
#include "vbMfcModuleState.h"
#include "vbVantLib.h"
#include "vbVersion.h"

#include "plat/module.h"
#include "plat/process_ids.h"
#include "plat/thread.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Splits at each '\n' and drops the newline, so blank lines stay as "" entries but a final newline
// adds none: "a\n\nb\n" gives {"a", "", "b"}, since after "b" start equals the size.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // Text without a final newline keeps its last piece: "a\nb" gives {"a", "b"}.
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

// A time stamp "d/m/yyyy h:mm:ss.mmm" somewhere in the line.
bool hasStamp(const std::string& line)
{
    int d, mo, y, h, mi, sec, ms;
    // Only the text after the first '(' is parsed, and all seven fields must convert.
    size_t open = line.find('(');
    return open != std::string::npos
        && std::sscanf(line.c_str() + open + 1, "%d/%d/%d %d:%d:%d.%d", &d, &mo, &y, &h, &mi, &sec, &ms) == 7;
}

// The text after an "XXXXXXXX.XXXXXXXX; " prefix, or "<no prefix>".
std::string afterPrefix(const std::string& line)
{
    // The prefix is 19 characters: eight hex digits, '.', eight hex digits, "; ". Banner lines
    // carry only the eight-digit process id followed by ';' at index 8, so they give "<no
    // prefix>".
    if (line.size() < 19 || line[8] != '.' || line.compare(17, 2, "; ") != 0)
        return "<no prefix>";
    // Checks indices 0 to 7 and 9 to 16, stepping over the dot at 8.
    for (size_t i = 0; i < 17; ++i)
        if (i != 8 && !std::isxdigit(static_cast<unsigned char>(line[i])))
            return "<no prefix>";
    return line.substr(19);
}

std::string idPrefix()
{
    char buf[32];
    // %08X pads each id to eight upper-case hex digits, the form afterPrefix accepts; the 20 bytes
    // needed fit in buf.
    std::snprintf(buf, sizeof buf, "%08X.%08X; ", GetCurrentProcessId(), GetCurrentThreadId());
    return buf;
}

TEST(vbRelOutput, FirstRecordOfAProcessComesAfterTheListAndTheBanner)
{
    ASSERT_EQ(std::system("'" VNT_BIN_DIR "/vb_helper_logfirst'"), 0);
    const std::vector<std::string> l = lines(readLogFile());
    ASSERT_GE(l.size(), 16u);
    // The process id is read from the first '+' rule, whose line holds only that id before "; ".
    const std::string pid = l[2].substr(0, 8);
    size_t i = 0;
    EXPECT_EQ(l[i++], "");
    EXPECT_EQ(l[i++], "");
    // Two blank lines, then the dll-list banner framed by rules of 72 '+'.
    EXPECT_EQ(l[i++], pid + "; " + std::string(72, '+'));
    EXPECT_EQ(l[i].rfind(pid + "; ++ VantBase 5.108 dll list changed (", 0), 0u) << l[i];
    EXPECT_TRUE(hasStamp(l[i++]));
    EXPECT_EQ(l[i].rfind(pid + "; ++ -> Dll: ", 0), 0u) << l[i];
    EXPECT_NE(l[i++].find("libVnt05bas.so - "), std::string::npos);
    EXPECT_EQ(l[i++], pid + "; " + std::string(72, '+'));
    EXPECT_EQ(l[i++], "");
    EXPECT_EQ(l[i++], "");
    // After two more blank lines comes the start banner, framed by rules of 72 '*'.
    EXPECT_EQ(l[i++], pid + "; " + std::string(72, '*'));
    EXPECT_EQ(l[i].rfind(pid + "; ** VantBase 5.108 logs started (", 0), 0u) << l[i];
    EXPECT_TRUE(hasStamp(l[i]));
    EXPECT_EQ(l[i].substr(l[i].size() - 4), ")...");
    i++;
    EXPECT_EQ(l[i].rfind(pid + "; ** -> CALLER: vb_helper_logfirst (", 0), 0u) << l[i];
    i++;
    EXPECT_EQ(l[i++].rfind(pid + "; ** -> OS: ", 0), 0u);
    EXPECT_EQ(l[i++], pid + "; " + std::string(72, '*'));
    EXPECT_EQ(l[i++], "");
    // The first record has the full process.thread prefix, unlike the banners.
    EXPECT_EQ(l[i].substr(0, 8), pid);
    EXPECT_EQ(afterPrefix(l[i++]), "first record");
    EXPECT_EQ(afterPrefix(l[i++]), "line one");
    EXPECT_EQ(afterPrefix(l[i++]), "line two");
    // Nothing may follow "line two".
    EXPECT_EQ(i, l.size());
}

// A process that has run out of file handles still logs: through the log file's descriptor held
// open, or, for a file it had not written yet, through the descriptor of the file it held, or,
// holding none, once it has a handle again: at its next record, or at its end when none follows,
// the end that a termination signal asks included. Nothing is lost.
TEST(vbRelOutput, RecordsOfAShortageOfFileHandlesReachTheLog)
{
    // Every case expects these six records in this order.
    const std::vector<std::string> during = {"during 1", "during 2", "during 3", "during 4", "during 5", "during 6"};
    const struct {
        const char* mode;
        const char* end;
        const char* file;
        std::vector<std::string> before;
    } cases[] = {
        {"opened", "after", "vantdevV5108.log", {"before"}},
        {"first", "after", "first.log", {}},
        {"alone", "after", "alone.log", {}},
        {"alone", "none", "alone.log", {}},
        {"alone", "signal", "alone.log", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.end);
        // Removing the file first means only this run's records are read.
        std::remove(logFilePath(c.file).c_str());
        FILE* helper = ::popen(("'" VNT_BIN_DIR "/vb_helper_logshort' " + std::string(c.mode) + " " + c.end).c_str(), "r");
        ASSERT_NE(helper, nullptr);
        // The helper prints its process id on stdout, then waits; if fscanf reads nothing, no
        // signal is sent and pclose just waits for the helper's own end.
        if (std::string(c.end) == "signal") {
            // It tells its process id once it waits for the signal.
            int pid = 0;
            if (std::fscanf(helper, "%d", &pid) == 1)
                ::kill(pid, SIGTERM);
        }
        const int status = ::pclose(helper);
        // GTEST_SKIP returns from the test, so any cases after this one are not run.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "the process's file handles cannot be run out of here";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<std::string> records;
        // Keeping only prefixed lines drops the banners and blank lines.
        for (const std::string& line : lines(readLogFile(c.file)))
            if (afterPrefix(line) != "<no prefix>")
                records.push_back(afterPrefix(line));
        std::vector<std::string> expected = c.before;
        expected.insert(expected.end(), during.begin(), during.end());
        // Only the "after" ending writes a record after the shortage; "none" and "signal" expect
        // just the earlier ones.
        if (std::string(c.end) == "after")
            expected.push_back("after");
        EXPECT_EQ(records, expected);
    }
}

// The banners first written in a shortage of file handles name the versions of the program and of
// its libraries, as those written at any other time do.
TEST(vbRelOutput, BannersOfAShortageOfFileHandlesNameTheVersions)
{
    std::remove(logFilePath("banner.log").c_str());
    const int status = std::system("'" VNT_BIN_DIR "/vb_helper_logbanner'");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the kernel offers no filter of system calls that a process answers";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    HMODULE base = nullptr;
    // The module holding vbRelOutput is looked up by address, without changing its reference
    // count; its file path gives the library's product name.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<const char*>(&vbRelOutput), &base));
    const std::string library(vbGetProductName(vbGetFilePath(base), true).c_str());
    const std::string program(vbGetProductName(VNT_BIN_DIR "/vb_helper_logbanner", true).c_str());
    // Both names must have their expected beginnings, so the searches below look for real text.
    ASSERT_EQ(library.rfind("VantBase ", 0), 0u) << library;
    ASSERT_EQ(program.rfind("Vantrel Log Helper ", 0), 0u) << program;
    const std::string log = readLogFile("banner.log");
    EXPECT_NE(log.find("; ++ -> Dll: " + library + " ("), std::string::npos) << log;
    EXPECT_NE(log.find("; ** -> CALLER: " + program + " ("), std::string::npos) << log;
    EXPECT_NE(log.find("; during\n"), std::string::npos) << log;
}

TEST(vbRelOutput, EveryLineGetsTheIdPrefix)
{
    // Writes any banners still due before the size is taken; otherwise the substring below would
    // include them.
    vbRelOutput(vbString("warm-up"), true); // banners of this process, if still due
    const size_t before = readLogFile().size();
    vbRelOutput(vbString("one\ntwo"), true);
    // Each line of a multi-line message gets its own prefix and newline.
    EXPECT_EQ(readLogFile().substr(before), idPrefix() + "one\n" + idPrefix() + "two\n");
}

TEST(vbRelOutput, NotToFileWritesNothing)
{
    vbRelOutput(vbString("warm-up"), true);
    const std::string before = readLogFile();
    // With false as the second argument, nothing reaches the file.
    vbRelOutput(vbString("hidden"), false);
    EXPECT_EQ(readLogFile(), before);
}

TEST(vbRelOutput, FollowsTheNamedFileInTheStateFolder)
{
    const char* saved = g_pvbLogFileName;
    // The global is restored before the check, so later tests write to the usual file. The record
    // is expected in picfV5108.log where readLogFile looks, so only the file-name part of this
    // path is used.
    g_pvbLogFileName = "c:\\picfV5108.log";
    vbRelOutput(vbString("to the application's log"), true);
    g_pvbLogFileName = saved;
    EXPECT_NE(readLogFile("picfV5108.log").find("to the application's log\n"), std::string::npos);
}

TEST(vbVantLib, ARealLibraryRegistersAtLoadAndLeavesAtUnload)
{
    vbRelOutput(vbString("warm-up"), true);
    // s_cChg is expected to rise by two, once for the load and once for the unload.
    const LONG before = vbVantLib::s_cChg.load();
    HMODULE mod = LoadLibraryA(VNT_BIN_DIR "/vb_testmod_vantlib.so");
    ASSERT_NE(mod, nullptr);
    {
        vbVantLibEnum libs;
        EXPECT_EQ(libs.FindHlib(vbString("VANTTESTLIBV5"), true), mod);
    }
    size_t at = readLogFile().size();
    // The first record after the load writes a dll-list banner naming the new module and its path.
    vbRelOutput(vbString("loaded"), true);
    std::string added = readLogFile().substr(at);
    EXPECT_NE(added.find("; ++ -> Dll: vb_testmod_vantlib (" VNT_BIN_DIR "/vb_testmod_vantlib.so - "), std::string::npos)
        << added;

    ASSERT_TRUE(FreeLibrary(mod));
    EXPECT_EQ(vbVantLib::s_cChg.load(), before + 2);
    vbVantLibEnum libs;
    EXPECT_EQ(libs.Find(vbString("VantTestLib")), nullptr);
    at = readLogFile().size();
    vbRelOutput(vbString("unloaded"), true);
    added = readLogFile().substr(at);
    // After the unload, the next record writes a fresh dll-list banner that no longer names the
    // test module.
    EXPECT_NE(added.find("; ++ VantBase 5.108 dll list changed ("), std::string::npos);
    EXPECT_EQ(added.find("vb_testmod_vantlib"), std::string::npos);
}

TEST(vbVantLib, FindsTheBaseLibraryByEitherName)
{
    vbVantLibEnum a;
    vbVantLib* byShort = a.Find(vbString("vantbase"));
    ASSERT_NE(byShort, nullptr);
    a.Reset();
    vbVantLibEnum b;
    // The short name in lower case and the complete name in upper case find the same entry.
    EXPECT_EQ(b.Find(vbString("VANTBASEV5")), byShort);
    EXPECT_STREQ(byShort->GetCompleteName(), "VantBaseV5");
    EXPECT_STREQ(byShort->GetName(), "VantBase");
    b.UnlockLib();
    // The framework's chain holds the same library, as a vbVantLib.
    vbLibEnum c;
    // The same library is found through vbLibEnum's chain, with the same module handle.
    EXPECT_EQ(c.FindHlib(vbString("VantBase"), false), byShort->GetInstance());
    EXPECT_EQ(c.GetVantLib(), byShort);
    EXPECT_EQ(c.GetLib()->m_hModule, byShort->GetInstance());
    c.UnlockLib();
    vbVantLibEnum d;
    // The first NextHlib call gives the module of the chain's head.
    EXPECT_EQ(d.NextHlib(true), vbVantLib::Head()->GetInstance());
}

} // namespace

namespace {

TEST(vbMfcModuleState, OwnsAPrivateLibraryState)
{
    // The arguments show up below as m_bDLL, m_hCurrentInstanceHandle and m_dwVersion.
    vbMfcModuleState state(TRUE, nullptr, 0x0420);
    AFX_MODULE_STATE* s = state.GetModuleState();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bDLL);
    EXPECT_EQ(s->m_dwVersion, 0x0420u);
    EXPECT_EQ(s->m_hCurrentInstanceHandle, nullptr);
    EXPECT_TRUE(s->m_libraryList.IsEmpty());
    // The new state is separate from the current module state.
    EXPECT_NE(s, AfxGetModuleState());
}

} // namespace
