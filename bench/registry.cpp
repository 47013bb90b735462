// Cost of the registry calls the program makes most: open a key, read one value, close it.

#include "plat/registry.h"

#include <benchmark/benchmark.h>

namespace {

// The key the benchmarks read, in the run's own configuration folder.
void home()
{
    // The lambda runs once per process, on the first call, so every benchmark that calls home()
    // finds the key and its Number value of 42 already written before any timing starts.
    static const bool made = [] {
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Bench\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
            nullptr);
        DWORD value = 42;
        // The size of 4 is the byte size of the DWORD being written.
        RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
        return true;
    }();
    (void)made;
}

void BM_OpenQueryClose(benchmark::State& state)
{
    home();
    for (auto _ : state) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Bench\\Settings", 0, KEY_READ, &key) != ERROR_SUCCESS) {
            // Breaking out right after SkipWithError ends the timed loop, so no later round
            // queries or closes a key that was never opened.
            state.SkipWithError("open failed");
            break;
        }
        // RegQueryValueExA reads size as the buffer length and writes back the bytes it stored, so
        // size is set again to 4 on every round.
        DWORD type, value, size = sizeof value;
        RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_OpenQueryClose);

// The key is opened once, before the loop, so each round times only the value read on an already
// open handle.
void BM_QueryOpenKey(benchmark::State& state)
{
    home();
    HKEY key;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Bench\\Settings", 0, KEY_READ, &key);
    for (auto _ : state) {
        DWORD type, value, size = sizeof value;
        RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        benchmark::DoNotOptimize(value);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_QueryOpenKey);

// Writes go to a separate value, Counter, so Number keeps 42 for the read benchmarks; value counts
// up from 1, so each round stores a different number.
void BM_SetValue(benchmark::State& state)
{
    home();
    HKEY key;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Bench\\Settings", 0, KEY_ALL_ACCESS, &key);
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_SetValue);

} // namespace

BENCHMARK_MAIN();
