#pragma once

// A disk that fails, or a process out of file handles, for the tests of a read that failed for a
// cause outside its file: the test program's opens of one path, or its reads of a file opened
// from it once half of its bytes have come, fail with the error given, while the file itself
// stands whole and readable. Every open of the path is counted: a test tells from it how often
// the file was read.

#include <string>

namespace pic::test {

class FailedCalls {
public:
    enum class Call { Open, Read };

    // Counts the opens of path for the life of the object; nothing fails yet.
    explicit FailedCalls(const std::string& path);
    ~FailedCalls();
    FailedCalls(const FailedCalls&) = delete;
    FailedCalls& operator=(const FailedCalls&) = delete;

    // Calls of that kind on the path fail with error (an errno value) from now on.
    void fail(Call call, int error);
    // They succeed from now on.
    void answer();
    // The opens of the path so far, failed ones included.
    int opens() const;
};

} // namespace pic::test
