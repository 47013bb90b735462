// Opens a file through the base library's file stream while its opens fail with a system error,
// as a failing disk, a share or the system would make them fail, then once more with the cause
// gone, and reads it:
//   openfault <file> <error>...
// For each error prints one line: the failed open's message with its cause, a tab, and the count
// of bytes the next open read. Ends with 77 where the kernel cannot filter the process's calls.

#include "testsupport/SyscallFaults.h"

#include "vbExceptionReport.h"
#include "vbFileStream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    SyscallFaults faults;
    if (!faults.start())
        return 77;
    for (int i = 2; i < argc; ++i) {
        vbRefPtr<vbFileStream, &IID_vbFileStream> file;
        vbFileStream::CreateObject(&file);
        std::string failure = "opened";
        faults.fail(argv[1], SyscallFaults::Open, std::atoi(argv[i]));
        try {
            file->Open(argv[1], vbOpenExisting, vbAccessRead, vbShareReadWrite);
        } catch (CException* e) {
            failure = vbGetMsgWithCause(e).c_str();
            e->Delete();
        }
        faults.fail("", 0, 0);
        file->Open(argv[1], vbOpenExisting, vbAccessRead, vbShareReadWrite);
        char bytes[4096];
        std::printf("%s\t%u\n", failure.c_str(), unsigned(file->Read(bytes, sizeof bytes, false)));
    }
    std::fflush(stdout);
    // At once: the leak check's stopping of every thread would stop the one answering its calls.
    _exit(0);
}
