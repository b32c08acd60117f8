// Cost of making the registry durable: one save of a registry of N projects
// (temporary file, fsync, rename, fsync of the folder).
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_SaveRegistry(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "tamblin-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    {
        tamblin::platform::UserDefaults defaults(folder + "/defaults.json");
        tamblin::storage::CoreObj store(defaults, nullptr);
        for (int i = 0; i < state.range(0); ++i) {
            store.projectList().push_back("2013_03_07_09_05_" + std::to_string(i));
            store.projectIDList().push_back("-1");
            store.projectStatusList().push_back("to_create");
        }
        for ([[maybe_unused]] auto _ : state) {
            store.SaveUserData();
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveRegistry)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
