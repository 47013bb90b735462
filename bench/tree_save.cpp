// What storing the project tree costs: the save that runs on the GUI thread a second after each
// change (each round changes one light filter's curve first, as a person's edit does), and the
// load's reading of the saved key, for a tree of 150 light filters (each with a
// curve of four points) and 150 RGB projects, some 7,000 registry values. Beside them the same
// keys and values saved plainly through SQLite, which both are held to: after the run, a line for
// each gives ours / plain and its goal.

#include "picFolder.h"
#include "picLightFilter.h"
#include "picProject.h"
#include "picTreeRegistry.h"

#include "PlainTreeSave.h"
#include "TreeBenchNodes.h"

#include "vbRegKey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFilters = 150;
constexpr int kProjects = 150;

void add(picNode* parent, const picNodePtr& child, const std::string& text)
{
    child->SetText(text.c_str());
    parent->AddChild(child, 0);
    child->MarkLoaded();
}

// The light filters of the tree, in the order they were made.
std::vector<picNodePtr> g_filters;

void shapeCurve(picNode* node, int n)
{
    static_cast<picLightFilter*>(node)->GetCurveEditor().GetCurve().Edit([n](picCurveData& d) {
        d.hasSizeRef = true;
        d.sizeRefX = 400;
        d.sizeRefY = 300;
        d.points = {{0, 0}, {25, 10.0 + n % 50}, {60, 90}, {100, 5}};
    });
}

picNodePtr filter(int n)
{
    picNodePtr node;
    picLightFilter::New(&node);
    shapeCurve(node.Get(), n);
    g_filters.push_back(node);
    return node;
}

// A person's edit between two saves: one filter's curve takes another shape.
void editOneFilter()
{
    static int round = 0;
    ++round;
    shapeCurve(g_filters[size_t(round) % g_filters.size()].Get(), round);
}

picNodePtr project(int n)
{
    picNodePtr node = picProject::Make();
    auto* holder = static_cast<picImageHolder*>(node.Get());
    holder->SetFilterType(picImageHolder::kRgb);
    holder->SetPath(numbered("/data/result-", n).c_str());
    for (int channel = 1; channel <= 3; ++channel) {
        picChannelFilter f;
        f.SetKey(numbered("flt-", channel + n % kFilters).c_str());
        f.SetFactor(100.0 + channel);
        holder->SetChannel(channel, f);
    }
    return node;
}

// The tree control's root with its projects list, built once.
guiTreeNode* tree()
{
    static guiTreeNodePtr root = [] {
        treeEngines();
        guiTreeNodePtr r = benchNode("tree");
        picCreateDefaultTree(r.Get());
        guiTreeNodePtr first;
        r->GetChild(1, &first);
        picNodePtr projects = picNodeQIPtr(static_cast<IguiTreeNode*>(first.Get()), true);
        for (int i = 0; i < kFilters; ++i)
            add(projects.Get(), filter(i), numbered("Filter ", i));
        for (int i = 0; i < kProjects; ++i)
            add(projects.Get(), project(i), numbered("Project ", i));
        return r;
    }();
    return root.Get();
}

void BM_SaveTree(benchmark::State& state)
{
    guiTreeNode* root = tree();
    for (auto _ : state) {
        state.PauseTiming();
        editOneFilter();
        state.ResumeTiming();
        saveTreeToRegistry(root);
    }
}
BENCHMARK(BM_SaveTree)->Unit(benchmark::kMillisecond);

// The worker's part of a load, done here at once: a new projects list reads the saved tree.
void BM_LoadTree(benchmark::State& state)
{
    saveTreeToRegistry(tree());
    for (auto _ : state) {
        picNodePtr projects = picRoot::Make();
        projects->LoadFromRes(nullptr, "loadcfg", nullptr, nullptr);
        if (projects->GetChildCount() != kFilters + kProjects) {
            state.SkipWithError("the load lost nodes");
            break;
        }
        state.PauseTiming();
        projects->ClearChildren();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

// The keys and values our save stores, saved plainly into a file of their own beside the registry's.
PlainTreeSave& plain()
{
    static std::unique_ptr<PlainTreeSave> save = [] {
        saveTreeToRegistry(tree());
        std::vector<PlainKey> keys;
        // Read as one moment, as the load reads it.
        plat::RegistryReadTransaction reading(HKEY_CURRENT_USER);
        for (const char* name : {"Root-1", "Root-2"}) {
            vbRegKey saved(vbRegVantUser, vbString("PicFlorvane\\") + name);
            if (HKEY key = saved.getHKey(false))
                readSubtree(key, name, -1, keys);
        }
        const char* folder = std::getenv("TMPDIR");
        return std::make_unique<PlainTreeSave>(std::string(folder ? folder : "/tmp") + "/plain-tree.db", std::move(keys));
    }();
    return *save;
}

void BM_PlainSave(benchmark::State& state)
{
    PlainTreeSave& save = plain();
    for (auto _ : state)
        save.save();
    state.counters["keys"] = double(save.keyCount());
    state.counters["values"] = double(save.valueCount());
}
BENCHMARK(BM_PlainSave)->Unit(benchmark::kMillisecond);

// Medians of the rounds of ours and the plain save side by side, which the goals are held to.
struct Beside {
    int rounds = 0;
    double save = 0;
    double plainSave = 0;
    double load = 0;
};
Beside g_beside;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class Work>
double millisecondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ours and the plain save in turn, round after round, so that a load that comes and goes on the
// machine weighs on both alike.
void BM_BesidePlain(benchmark::State& state)
{
    PlainTreeSave& other = plain();
    guiTreeNode* root = tree();
    std::vector<double> save, plainSave, load;
    for (auto _ : state) {
        for (int64_t round = 0; round < state.range(0); ++round) {
            editOneFilter();
            save.push_back(millisecondsOf([&] { saveTreeToRegistry(root); }));
            plainSave.push_back(millisecondsOf([&] { other.save(); }));
            picNodePtr projects = picRoot::Make();
            load.push_back(millisecondsOf([&] { projects->LoadFromRes(nullptr, "loadcfg", nullptr, nullptr); }));
            const bool whole = projects->GetChildCount() == kFilters + kProjects;
            projects->ClearChildren();
            if (!whole) {
                state.SkipWithError("the load lost nodes");
                return;
            }
        }
    }
    g_beside = {int(state.range(0)), median(save), median(plainSave), median(load)};
    state.counters["save_ms"] = g_beside.save;
    state.counters["plain_save_ms"] = g_beside.plainSave;
    state.counters["load_ms"] = g_beside.load;
}
BENCHMARK(BM_BesidePlain)->Arg(1)->Arg(15)->Iterations(1)->Unit(benchmark::kMillisecond);

// "save  ours 12.30 ms, plain 14.10 ms; ours / plain 0.87 (goal: at most 1.0, met)"; the verdict
// ends the line, where a reader looks for it.
void verdict(const char* what, double ours, const char* against, double theirs)
{
    const double ratio = ours / theirs;
    std::printf("%-12s ours %8.2f ms, %s %8.2f ms; ours / %s %.2f (goal: at most 1.0, %s)\n", what, ours, against,
        theirs, against, ratio, ratio <= 1.0 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_beside.rounds) {
        std::printf("medians of %d rounds of each, in turn\n", g_beside.rounds);
        verdict("save", g_beside.save, "plain save", g_beside.plainSave);
        verdict("load", g_beside.load, "plain save", g_beside.plainSave);
    }
    return 0;
}
