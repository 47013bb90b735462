// Loads a module twice, first while the calls on one file fail, then with that cause gone, as the
// user given (a file's permissions bind another user as they do not bind root):
//   load_fault <module> <file> <calls> <error> <user id>
// calls: the letters o (opens), s (status calls), m (mappings), or "handles": no file handle is
// left (the file and error unused). Prints the two loads' errors ("0" for a load that succeeded)
// on one line, and ends at once; ends with 77 where the kernel cannot filter the process's calls.
#include "testsupport/SyscallFaults.h"

#include "plat/errors.h"
#include "plat/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    const uid_t user = uid_t(std::strtoul(argv[5], nullptr, 10));
    if (user != geteuid()) {
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            return 3;
        // Its own records in /proc stay its own to read, as the sanitizers read them.
        prctl(PR_SET_DUMPABLE, 1);
    }
    SyscallFaults faults;
    if (!faults.start())
        return 77;
    const std::string calls = argv[3];
    std::vector<int> fillers;
    if (calls == "handles") {
        const rlimit few{64, 64};
        setrlimit(RLIMIT_NOFILE, &few);
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;)
            fillers.push_back(fd);
    } else {
        unsigned kinds = 0;
        for (char c : calls)
            kinds |= c == 'o' ? SyscallFaults::Open
                : c == 's'    ? SyscallFaults::Status
                : c == 'm'    ? SyscallFaults::Map
                              : 0;
        faults.fail(argv[2], kinds, std::atoi(argv[4]));
    }
    DWORD codes[2];
    for (DWORD& code : codes) {
        SetLastError(0);
        code = LoadLibraryA(argv[1]) ? ERROR_SUCCESS : GetLastError();
        faults.fail("", 0, 0);
        for (int fd : fillers)
            close(fd);
        fillers.clear();
    }
    std::printf("%u %u\n", unsigned(codes[0]), unsigned(codes[1]));
    std::fflush(stdout);
    // At once: the leak check's stopping of every thread would stop the one answering its calls.
    _exit(0);
}
