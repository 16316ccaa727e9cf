// A fresh folder under the system's temporary folder for one test (or one
// benchmark program), removed with everything in it when the record goes.
// Enter makes it the current folder until then, for code that reads and
// writes its files by relative names. No gtest here: benchmarks use it too.
#pragma once
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "oru") {
        static std::atomic<unsigned> serial{0};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        // The process id, a serial and the clock make a name no other run
        // uses; create_directory refuses one that exists, so a clash retries.
        for (int attempt = 0; attempt < 100; attempt++) {
            auto ticks = (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
            std::string name = prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + "_" +
                               std::to_string(ticks % 1000000007ull);
            std::error_code ec;
            if (std::filesystem::create_directory(base / name, ec) && !ec) {
                path_ = base / name;
                return;
            }
        }
        fprintf(stderr, "TempFolder: no folder could be made under %s\n", base.c_str());
        abort();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }
    // A name inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Makes the folder the current one; the current one of before comes back
    // when the record goes. False when the folder could not be entered.
    bool Enter() {
        std::error_code ec;
        if (previous_.empty()) previous_ = std::filesystem::current_path(ec);
        if (ec) return false;
        std::filesystem::current_path(path_, ec);
        return !ec;
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
