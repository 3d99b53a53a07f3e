// The file-system analysis of a FAT image against The Sleuth Kit's
// `fls -r -p` on the same image: wall time and peak memory of each, best of
// several rounds, each round in a process of its own; and the bytes a found
// object costs in the collection.
//
//   bench/make-fat-bench-image /tmp/fatbench.img
//   build/bench/bench_fat_analysis /tmp/fatbench.img [rounds]
//
// On the 2-core machine (50 527 objects, best of 5): 0.030 s and 11 MiB peak
// against fls's 0.300 s and 17 MiB (ratio 0.10); 129 bytes per object by the
// collection's own count, 118 heap bytes per object for a million records,
// names excluded.
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "common/JobState.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "objects/FoundObjectList.h"

extern char** environ;

namespace {

struct Figures {
    double seconds = 0;
    long peakKiB = 0;
    uint64_t objects = 0;
    double bytesPerObject = 0;  // the collection's own accounting, names excluded
};

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// The analysis in a child process; the figures come back through a pipe.
Figures RunOurs(const std::string& image) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const double t0 = Now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::unique_ptr<vx::CVolume> volume = vx::Computer().OpenSource(image);
        Figures f;
        if (volume) {
            (void)volume->ParseBootSector();
            vx::JobState job;
            job.running = 1;
            vx::AnalyseFileSystem(*volume, job);
            f.objects = volume->collection.Count();
            f.bytesPerObject = double(volume->collection.MemoryBytes() - volume->collection.NameBytes()) /
                               double(f.objects ? f.objects : 1);
        }
        if (write(fds[1], &f, sizeof f) != ssize_t(sizeof f)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != ssize_t(sizeof f)) f = {};
    close(fds[0]);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    f.seconds = Now() - t0;
    f.peakKiB = usage.ru_maxrss;
    return f;
}

Figures RunFls(const std::string& image) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"fls", "-r", "-p", image};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Figures f;
    const double t0 = Now();
    pid_t pid;
    if (posix_spawnp(&pid, "fls", &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "fls not found: install the sleuthkit package\n");
        return f;
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    f.seconds = Now() - t0;
    f.peakKiB = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

// Heap bytes per record of a collection filled with a million records that
// carry a 24-character name, names excluded.
double HeapBytesPerObject() {
    constexpr int kRecords = 1000000;
    constexpr size_t kName = 24;
    const size_t before = HeapInUse();
    auto list = std::make_unique<vx::CFoundObjectList>();
    char name[kName + 1];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(name, sizeof name, "document number %07d", i);
        vx::FoundObject r;
        r.id = 100 + i;
        r.parent = 100 + i / 100 * 100;  // folders of a hundred
        r.flags = vx::object_flag::NameAssigned | (i % 100 == 0 ? vx::object_flag::Folder : 0);
        r.name = name;
        list->AddFromFileSystem(r, false);
    }
    const size_t after = HeapInUse();
    return double(after - before) / kRecords - double(kName + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [rounds]   (build IMAGE with bench/make-fat-bench-image)\n", argv[0]);
        return 2;
    }
    const std::string image = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Warm the page cache so that both sides read from memory.
    std::system(("cat '" + image + "' >/dev/null").c_str());

    Figures ours, fls;
    for (int i = 0; i < rounds; ++i) {
        Figures o = RunOurs(image), t = RunFls(image);
        if (i == 0 || o.seconds < ours.seconds) ours = o;
        if (i == 0 || t.seconds < fls.seconds) fls = t;
    }
    std::printf("image: %s, %llu objects, best of %d rounds\n", image.c_str(), (unsigned long long)ours.objects, rounds);
    std::printf("%-24s %10s %12s\n", "", "seconds", "peak KiB");
    std::printf("%-24s %10.3f %12ld\n", "vornex file-system phase", ours.seconds, ours.peakKiB);
    std::printf("%-24s %10.3f %12ld\n", "fls -r -p", fls.seconds, fls.peakKiB);
    if (fls.seconds > 0) std::printf("time ratio vornex/fls: %.2f\n", ours.seconds / fls.seconds);
    std::printf("collection bytes per object (names excluded): %.1f\n", ours.bytesPerObject);
    std::printf("heap bytes per object, 1 000 000 records (names excluded): %.1f\n", HeapBytesPerObject());
    return 0;
}
