// simrun from its process start to its first frame line: the time a
// headless run spends loading its libraries and starting up before it
// simulates. ORU_SIMRUN names another simrun to measure (another build's);
// it runs from its own folder, where its data set lies.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

std::string SimrunPath() {
    const char* given = getenv("ORU_SIMRUN");
    return given && *given ? given : ORU_SIMRUN_DEFAULT;
}

// Starts simrun in its folder and reads its output until the first frame
// line; 1 when one came.
int RunToFirstFrame(const std::string& path) {
    std::string folder = path.substr(0, path.rfind('/') + 1);
    int out[2];
    if (pipe(out) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char frames[] = "--frames", count[] = "2";
    char* argv[] = {const_cast<char*>(path.c_str()), frames, count, nullptr};
    pid_t child;
    int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    int found = 0;
    if (spawned) {
        std::string seen;
        char buffer[4096];
        ssize_t n;
        while (!found && (n = read(out[0], buffer, sizeof buffer)) > 0) {
            seen.append(buffer, (size_t)n);
            found = seen.compare(0, 6, "frame ") == 0 || seen.find("\nframe ") != std::string::npos;
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(out[0]);
    return found;
}

void BM_SimrunToFirstFrame(benchmark::State& state) {
    const std::string path = SimrunPath();
    for (auto _ : state) {
        if (!RunToFirstFrame(path)) {
            state.SkipWithError(("no frame line from " + path).c_str());
            break;
        }
    }
}
BENCHMARK(BM_SimrunToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
