// The tree view on a large tree: 10 x 100 x n nodes (n = 1, 10 and 100, so 1,000, 10,000 and
// 100,000 leaves), expanded to the leaves, with every other second-level node sorted and every seventh
// leaf of an item class. The first layout, a relayout after one node's text changed, and painting
// a 1024 x 768 tree rectangle at the top and at the end; beside them, std::sort of the same texts
// per level with a prefix sum of row heights, and a FillRect with the same visible texts drawn by
// the platform's text call.

#include "GuiBenchWindow.h"
#include "TreeBenchHost.h"
#include "TreeBenchNodes.h"
#include "guiTreeViewDraw.h"

#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/headless.h"
#include "plat/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// One size serves the headless screen, the host window and the tree rectangle, so the whole tree
// view fits on the screen.
constexpr int kWidth = 1024, kHeight = 768;

// levels holds each level's texts in creation order for the sort baseline; changing is the leaf
// whose text the relayout case rewrites.
struct Tree {
    guiTreeNodePtr root;
    std::vector<std::vector<std::string>> levels;
    guiTreeNodePtr changing;
};

// Node texts come out of order on purpose: the a-level counts down from 9, and (j * 37) % 100
// visits every number from 0 to 99 once in scrambled order (j = 0, 1, 2 gives 0, 37, 74), so
// sorted b-nodes have real work.
Tree build(int leaves)
{
    Tree t;
    t.root = shown("root");
    t.levels.resize(3);
    for (int i = 0; i < 10; ++i) {
        guiTreeNodePtr a = shown(numbered("a", 9 - i));
        t.levels[0].push_back(std::string(a->GetText()));
        for (int j = 0; j < 100; ++j) {
            guiTreeNodePtr b = shown(numbered("b", (j * 37) % 100));
            b->SetSorted(j % 2 == 0);
            t.levels[1].push_back(std::string(b->GetText()));
            for (int k = 0; k < leaves; ++k) {
                guiTreeNodePtr c = shown(numbered("leaf ", i) + "." + std::to_string(j) + "." + std::to_string(k));
                // With n = 10, leaves k = 0 and 7 of each b-node get the class; with n = 1, every
                // leaf does.
                if (k % 7 == 0)
                    c->SetClass("doc");
                t.levels[2].push_back(std::string(c->GetText()));
                b->AddChild(benchFace(c), 0);
                // Only the first leaf made, "leaf 0.0.0", is kept, because the test fails once
                // changing is set.
                if (!t.changing)
                    t.changing = c;
            }
            a->AddChild(benchFace(b), 0);
        }
        t.root->AddChild(benchFace(a), 0);
    }
    return t;
}

struct Bed {
    // Members are built in declaration order, so the tree exists before the host, and both exist
    // before the body starts the engines and creates the window.
    explicit Bed(int leaves) : tree(build(leaves))
    {
        guibench::engines();
        plat::headless::setScreenSize(kWidth, kHeight);
        host.CreateEx(0, nullptr, "tree", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    }
    ~Bed()
    {
        // Messages still queued are handled while the host window exists, before it is destroyed.
        plat::headless::pumpUntilIdle();
        host.DestroyWindow();
    }
    // The caller owns the returned view and ends it with Destroy; expanded level 3 opens every
    // level down to the leaves.
    guiTreeViewDraw* makeDraw()
    {
        auto* draw = new guiTreeViewDraw(&host, &host, nullptr, false);
        draw->SetExpandedLevel(3);
        draw->SetTreeRect(CRect(0, 0, kWidth, kHeight), false);
        return draw;
    }
    Tree tree;
    TreeBenchHost host{kWidth, kHeight};
};

// Creating and destroying the view are paused; the timed part is SetRoot plus the first posted
// update. Items are leaves: n = 10 gives 10,000 per round.
void BM_FirstLayout(benchmark::State& state)
{
    Bed bed(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        guiTreeViewDraw* draw = bed.makeDraw();
        state.ResumeTiming();
        draw->SetRoot(benchFace(bed.tree.root));
        draw->OnPostedUpdate();
        state.PauseTiming();
        draw->Destroy();
        // Pumping while paused keeps the teardown's queued messages out of the next timed round.
        plat::headless::pumpUntilIdle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000 * state.range(0));
}
BENCHMARK(BM_FirstLayout)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterOneChange(benchmark::State& state)
{
    Bed bed(int(state.range(0)));
    guiTreeViewDraw* draw = bed.makeDraw();
    draw->SetRoot(benchFace(bed.tree.root));
    draw->OnPostedUpdate();
    int round = 0;
    for (auto _ : state) {
        // Each round writes a new text ("changed 1", "changed 2", ...), so every update sees a
        // real change.
        bed.tree.changing->SetText(numbered("changed ", ++round).c_str());
        draw->OnPostedUpdate();
    }
    draw->Destroy();
}
BENCHMARK(BM_RelayoutAfterOneChange)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void paint(benchmark::State& state, bool atEnd)
{
    Bed bed(int(state.range(0)));
    guiTreeViewDraw* draw = bed.makeDraw();
    draw->SetRoot(benchFace(bed.tree.root));
    draw->OnPostedUpdate();
    if (atEnd)
        draw->SetOffset(CPoint(0, draw->GetSize().cy), false);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    // The previous object is put back before the bitmap is deleted, because a bitmap must not be
    // deleted while a DC still has it selected.
    HGDIOBJ previous = SelectObject(memory, bitmap);
    CDC* dc = CDC::FromHandle(memory);
    for (auto _ : state)
        draw->Draw(CRect(0, 0, kWidth, kHeight), *dc, nullptr);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    draw->Destroy();
}

void BM_PaintTop(benchmark::State& state) { paint(state, false); }
BENCHMARK(BM_PaintTop)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_PaintEnd(benchmark::State& state) { paint(state, true); }
BENCHMARK(BM_PaintEnd)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_SortTextsAndSumHeights(benchmark::State& state)
{
    const Tree tree = build(int(state.range(0)));
    for (auto _ : state) {
        std::vector<int> heights;
        // The level is taken by value, so each round sorts a fresh unsorted copy.
        for (std::vector<std::string> level : tree.levels) {
            std::sort(level.begin(), level.end());
            // Every row is 17 high; the prefix sum turns heights into row bottoms (17, 34, 51,
            // ...) over 10 + 1,000 + 1,000 × n rows.
            heights.resize(heights.size() + level.size(), 17);
        }
        std::partial_sum(heights.begin(), heights.end(), heights.begin());
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_SortTextsAndSumHeights)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_FillAndDrawVisibleTexts(benchmark::State& state)
{
    guibench::engines();
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        FillRect(memory, &all, brush);
        // 768 / 19 gives 40 rows, 19 apart, filling 760 pixels of the rectangle.
        for (int row = 0; row < kHeight / 19; ++row) {
            const std::string text = numbered("leaf 0.0.", row);
            TextOutA(memory, 40, row * 19, text.c_str(), int(text.size()));
        }
    }
    DeleteObject(brush);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_FillAndDrawVisibleTexts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
