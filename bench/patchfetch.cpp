// A 50 MB file fetched from a loopback server through the patch library
// (transfer thread, temporary file, rename) beside a plain libcurl fetch of
// the same file into a file, in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "patcher/patcher.h"
#include "tests/support/httpserver.h"
#include "tests/support/temp_folder.h"

namespace {

// 50 shifted left by 20 is 52,428,800 bytes, the figure used for the served body, the sizes handed
// to the patch library and the throughput.
constexpr size_t fileSize = 50u << 20;

struct Served {
    Served() {
        std::string body(fileSize, '\0');
        // Keeps bits 24 to 31 of the product, so neighbouring bytes differ: byte 1 is 0x9E and
        // byte 2 is 0x3C.
        for (size_t i = 0; i < body.size(); i++) body[i] = (char)(i * 2654435761u >> 24);
        server.Serve("/big.bin", body);
    }
    testsupport::HttpServer server;
    testsupport::TempFolder folder{"oru_bench_patch"};
};

Served& Shared() {
    // Built on the first call, before either timed loop starts, then shared by both benchmarks, so
    // filling the body is not measured.
    static Served served;
    return served;
}

void BM_FetchThroughPatchLibrary(benchmark::State& state) {
    Served& s = Shared();
    std::string path = (s.folder.Path() / "library.bin").string();
    Patcher patcher;
    for (auto _ : state) {
        int r = patcher.DownloadFile("127.0.0.1", s.server.Port(), "/big.bin", path.c_str(), false, (int64_t)fileSize,
                                     (int64_t)fileSize, true, false);
        if (r != 0) state.SkipWithError("the library's fetch failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fileSize);
}
// Wall-clock time is needed because the transfer runs on a thread of its own, whose work this
// thread's CPU time would miss.
BENCHMARK(BM_FetchThroughPatchLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// curl passes a size of 1, so fwrite's item count is also the byte count. A short write returns
// less than curl offered, which makes it abort the transfer.
size_t WriteFile(char* data, size_t size, size_t count, void* file) { return fwrite(data, size, count, (FILE*)file); }

void BM_FetchWithPlainCurl(benchmark::State& state) {
    Served& s = Shared();
    std::string path = (s.folder.Path() / "curl.bin").string();
    std::string url = s.server.Url("/big.bin");
    for (auto _ : state) {
        FILE* out = fopen(path.c_str(), "wb");
        // A new handle for each pass means that no connection is carried over from the last one.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl's fetch failed");
        curl_easy_cleanup(curl);
        // Closing inside the loop puts the flush of stdio's last buffered bytes into the measured
        // time.
        fclose(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)fileSize);
}
BENCHMARK(BM_FetchWithPlainCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
