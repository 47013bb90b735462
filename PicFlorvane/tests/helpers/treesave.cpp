// Saves of the project tree, each in a process of its own, driven line by line through stdin:
//
//   <n>    a new process loads the tree the registry of VANTREL_HOME holds, edits it and saves it
//          again, and, for n > 0, kills itself with SIGKILL right after the n-th change the
//          registry makes in it                      -> its wait status (exit 0: saved, 2: the save
//                                                       threw, 3: the tree could not be loaded)
//   quit   ends normally
//
// Each save's process is forked from this one before it has started a thread or opened anything,
// so that it starts as a new program does without paying for the sanitizers' start each time.

#include "picFolder.h"
#include "picLightFilter.h"
#include "picTreeRegistry.h"

#include "vbApp.h"
#include "vbDnItf.h"
#include "vbEngine.h"
#include "vbExceptionEngine.h"
#include "guiTreeNode.h"

#include "plat/registry.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int g_changesLeft = 0;
void killAtTheChangeCounted()
{
    if (--g_changesLeft == 0)
        raise(SIGKILL);
}

picNodePtr childOf(guiTreeNode* parent, int pos)
{
    guiTreeNodePtr child;
    return parent->GetChild(pos, &child) ? picNodeOf(static_cast<IguiTreeNode*>(child.Get())) : picNodePtr();
}

void attach(picNode* parent, picNode* child)
{
    parent->AddChild(child, 0);
    child->MarkLoaded();
}

// Folders, a filter with a curve and a rename: changes of every kind of value a save writes.
void edit(picNode* root)
{
    for (int i = 0; i < 3; ++i) {
        picNodePtr folder = picFolder::Make();
        folder->SetText("later");
        attach(root, folder);
    }
    picNodePtr filter;
    picLightFilter::New(&filter);
    static_cast<picLightFilter*>(filter.Get())->GetCurveEditor().GetCurve().Edit([](picCurveData& d) {
        d.hasSizeRef = true;
        d.sizeRefX = 400;
        d.sizeRefY = 300;
        d.points = {{10, 20}, {55.5, 80.25}};
    });
    attach(root, filter);
    childOf(root, 1)->SetText("renamed");
}

int loadEditAndSave(int killAt)
{
    guiTreeNodePtr treeRoot(new guiTreeNode(vbString()));
    treeRoot->Release();
    treeRoot->Create();
    if (!loadTreeFromRegistry(treeRoot.Get()))
        return 3;
    picNodePtr projects = childOf(treeRoot.Get(), 1);
    if (projects.IsNull() || !vbDnWait(static_cast<IvbDnObject*>(projects.Get()), vbDnLoad, 60000, true)
        || !projects->IsLoaded())
        return 3;
    edit(projects.Get());
    g_changesLeft = killAt;
    if (killAt > 0)
        plat::registrySetWriteHook(killAtTheChangeCounted);
    try {
        saveTreeToRegistry(treeRoot.Get());
    } catch (...) {
        return 2;
    }
    treeRoot->ClearChildren();
    return 0;
}

// A forked copy of a process holds only the thread that forked; one of the others could have held a
// lock the copy then waits for forever.
bool singleThreaded()
{
    const std::filesystem::directory_iterator threads("/proc/self/task");
    return std::distance(threads, std::filesystem::directory_iterator()) == 1;
}

int saveInNewProcess(int killAt)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The standard output carries the answers to the test: nothing of the save goes there.
        const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (none < 0 || ::dup2(none, STDOUT_FILENO) < 0)
            std::_Exit(3);
        ::close(none);
        int status;
        {
            vbUseEngineCenter use(&g_vbEngineCenter, true);
            vbApp app("PICflorvane", "");
            g_vbExceptionEngine.SetContext(&app);
            status = loadEditAndSave(killAt);
            g_vbExceptionEngine.SetContext(nullptr);
        }
        std::exit(status);
    }
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return status;
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        char* end = nullptr;
        const long killAt = std::strtol(line.c_str(), &end, 10);
        if (line.empty() || *end || killAt < 0 || killAt > 1000000)
            std::cout << "err bad count" << std::endl;
        else if (!singleThreaded())
            std::cout << "err threads before the fork" << std::endl;
        else
            std::cout << saveInNewProcess(static_cast<int>(killAt)) << std::endl;
    }
    return 0;
}
