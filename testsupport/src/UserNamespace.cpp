#include "testsupport/UserNamespace.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace vnt::test {
namespace {

// Set for the run inside the namespace, where a test that still cannot have what it needs skips.
constexpr const char* kInside = "VNT_IN_USER_NAMESPACE";
constexpr const char* kUnshare = "unshare --user --map-root-user --mount --propagation private";

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \n");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// The output of a shell command, its standard error with it, and its exit status (128 and the
// signal's number for one a signal ended, -1 for one that did not start).
std::string run(const std::string& command, int& status)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return std::strerror(errno);
    }
    std::string output;
    std::array<char, 4096> buffer;
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    const int ended = pclose(pipe);
    status = ended == -1 ? -1 : WIFEXITED(ended) ? WEXITSTATUS(ended) : 128 + WTERMSIG(ended);
    return output;
}

// What the run's own GTEST_SKIP said: the lines between gtest's "file:line: Skipped" and its
// "[  SKIPPED ]".
std::string skipReason(const std::string& output)
{
    const std::string mark = ": Skipped\n";
    const size_t from = output.find(mark);
    if (from == std::string::npos)
        return {};
    const size_t start = from + mark.size();
    return trimmed(output.substr(start, output.find("[  SKIPPED ]", start) - start));
}

std::string thisProgram()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? size_t(length) : 0);
}

} // namespace

bool ranInUserNamespace(std::string& whyNot)
{
    if (std::getenv(kInside)) {
        whyNot = "not even in a user namespace of its own, where it runs";
        return false;
    }
    int status = 0;
    const std::string refusal = run(std::string(kUnshare) + " true", status);
    if (status != 0) {
        whyNot = "nor may this user have a user namespace of its own: " + trimmed(refusal);
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Alone: the shard that this process runs would leave the one test out of the second run.
    const std::string output = run("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_FILTER -u GTEST_OUTPUT "
            + std::string(kInside) + "=1 " + kUnshare + " -- " + quoted(thisProgram()) + " "
            + quoted("--gtest_filter=" + name),
        status);
    if (status == 0 && output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        whyNot = "in a user namespace of its own: " + skipReason(output);
        return false;
    }
    EXPECT_TRUE(status == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos)
        << "run again alone in a user namespace of its own, as its root, it ended with status " << status << ":\n"
        << output;
    std::printf("ran again alone in a user namespace of its own, as its root\n");
    return true;
}

} // namespace vnt::test
