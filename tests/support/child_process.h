// Runs a program, or a function of this program in a forked copy of it, as a
// child process: its standard output and error are kept in memory files that
// can be read while it runs, its exit status is taken when it ends, and a
// wait that runs out of time kills it. A child outlives neither its record
// nor this process (it gets SIGTERM when the parent dies). No gtest here:
// benchmarks use it too.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// How many times what stands in text (overlapping finds counted).
inline size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

struct ChildOptions {
    std::string folder;                                       // its current folder; empty: this one's
    std::vector<std::pair<std::string, std::string>> setEnv;  // variables set in the child
    std::vector<std::string> unsetEnv;                        // variables removed in the child
    bool mergeErrors = false;                                 // standard error into standard output, in order
    long fileSizeLimit = -1;  // the most bytes a file may grow to, as on a full disk; -1 no limit
};

struct ChildResult {
    int exitCode = -1;      // the code it exited with; -1 when it did not exit
    int signal = 0;         // the signal that ended it, 0 when none did
    bool timedOut = false;  // killed when the wait ran out of time
    std::string out;        // standard output (with standard error when merged)
    std::string err;        // standard error
};

// The build tree the running program was built in (a test, benchmark or
// fuzz program lies one folder below it).
inline std::filesystem::path BuildFolder() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    return std::filesystem::path(self).parent_path().parent_path();
}

class Child {
public:
    Child() = default;
    ~Child() {
        if (Running()) {
            kill(pid_, SIGKILL);
            Reap(0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts a program (found on PATH when the name has no slash) with these
    // arguments after its name. False when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& args = {},
               const ChildOptions& options = {}) {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return false;
        bool started = Launch(options, [&] {
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            close(report[0]);
            execvp(program.c_str(), argv.data());
            int error = errno;
            if (write(report[1], &error, sizeof error) < 0) {}
            return 127;
        });
        close(report[1]);
        // The report pipe closes on a successful exec; an errno arrives otherwise.
        int error = 0;
        ssize_t got;
        do got = read(report[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        close(report[0]);
        if (started && got > 0) {
            Reap(0);
            return false;
        }
        return started;
    }

    // Runs body in a forked copy of this process; its answer is the exit code.
    bool Fork(const std::function<int()>& body, const ChildOptions& options = {}) {
        return Launch(options, [&] { return body(); });
    }

    pid_t Pid() const { return pid_; }
    // Whether it still runs; one that has ended is reaped.
    bool Running() { return pid_ > 0 && !ended_ && !Reap(WNOHANG); }
    std::string Output() const { return ReadAll(out_); }
    std::string Errors() const { return ReadAll(err_); }
    void Signal(int signal) {
        if (Running()) kill(pid_, signal);
    }

    // Waits until its standard output (or error) holds the text. False when
    // it ended or the time ran out first.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        return WaitForText(out_, text, timeout);
    }
    bool WaitForErrors(const std::string& text, std::chrono::milliseconds timeout) {
        return WaitForText(err_, text, timeout);
    }
    // Waits until its standard error holds the text count times; false when
    // it ended with fewer or the time ran out first.
    bool WaitForErrorsCount(const std::string& text, size_t count, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Occurrences(Errors(), text) >= count) return true;
            if (!Running()) return Occurrences(Errors(), text) >= count;
            usleep(20 * 1000);
        }
        return false;
    }

    // Waits for the end, killing it when the time runs out, and gives its
    // status and everything it wrote.
    ChildResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < deadline) usleep(5 * 1000);
        if (Running()) {
            kill(pid_, SIGKILL);
            Reap(0);
            result_.timedOut = true;
        }
        result_.out = Output();
        result_.err = Errors();
        return result_;
    }

private:
    template <typename Body>
    bool Launch(const ChildOptions& options, Body body) {
        if (pid_ > 0) return false;  // one child per record
        out_ = memfd_create("child-stdout", MFD_CLOEXEC);
        err_ = options.mergeErrors ? -1 : memfd_create("child-stderr", MFD_CLOEXEC);
        if (out_ < 0 || (!options.mergeErrors && err_ < 0)) return false;
        fflush(nullptr);  // nothing buffered here is written twice
        pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ > 0) return true;
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(126);
        if (dup2(out_, 1) < 0 || dup2(options.mergeErrors ? out_ : err_, 2) < 0) _exit(126);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : options.setEnv) setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : options.unsetEnv) unsetenv(name.c_str());
        if (options.fileSizeLimit >= 0) {
            // A write beyond the limit then fails with EFBIG instead of ending the child.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{(rlim_t)options.fileSizeLimit, (rlim_t)options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        int code = body();
        fflush(nullptr);
        _exit(code);
    }

    // Takes the status when the child has ended; true then.
    bool Reap(int flags) {
        int status = 0;
        pid_t got;
        do got = waitpid(pid_, &status, flags);
        while (got < 0 && errno == EINTR);
        if (got != pid_) return false;
        ended_ = true;
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
    }

    bool WaitForText(int fd, const std::string& text, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            bool alive = Running();  // taken first, so that what it wrote before it ended is seen
            if (ReadAll(fd).find(text) != std::string::npos) return true;
            if (!alive || std::chrono::steady_clock::now() >= deadline) return false;
            usleep(5 * 1000);
        }
    }

    static std::string ReadAll(int fd) {
        std::string text;
        if (fd < 0) return text;
        char buffer[65536];
        for (off_t at = 0;;) {
            ssize_t n = pread(fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return text;
            text.append(buffer, (size_t)n);
            at += n;
        }
    }

    pid_t pid_ = 0;
    bool ended_ = false;
    int out_ = -1;
    int err_ = -1;
    ChildResult result_;
};

// Runs a program to its end (or kills it when the time runs out).
inline ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args = {},
                              const ChildOptions& options = {},
                              std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    Child child;
    if (!child.Start(program, args, options)) {
        ChildResult none;
        none.exitCode = 127;
        none.err = "could not start " + program;
        return none;
    }
    return child.Wait(timeout);
}

// Runs body in a forked copy of this process to its end; its answer is the exit code.
inline ChildResult RunForked(const std::function<int()>& body, const ChildOptions& options = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    Child child;
    if (!child.Fork(body, options)) return ChildResult{};
    return child.Wait(timeout);
}

}  // namespace testsupport
