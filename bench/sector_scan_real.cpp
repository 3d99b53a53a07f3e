// Sector-scan throughput on an image of real files, against `cat` of the same
// image in the same run.
//
//   build/bench/bench_sector_scan_real [IMAGE] [--size-mib N] [--rounds N] [--workers N] [--dir D] [--cli PATH]
//
// The image: a FAT32 volume (mkfs.fat) filled through mtools with files of
// this machine (documentation with its gzip changelogs, icons, fonts, shared
// libraries) and files made for the run (ImageMagick JPEG photos, about a
// third of the bytes; zip, tar.gz, WAV and MP3), about 88% full, then formatted again with
// mkfs.fat so that every file is lost. IMAGE that exists is only read; IMAGE
// that does not exist is made there and kept for later runs; without IMAGE it
// is made in the bench's own folder below D (default /tmp) and removed at the end.
//
// Each round, with the page cache warm and everything at the lowest priority
// (the scan's own): `cat IMAGE > /dev/null`, the sector phase of an analysis
// (`Analyse` with the file-system phase off, what `vornex-cli analyze
// --scan-only` runs) with one worker and with N (2), and the command-line tool
// itself when it is found. Prints the best wall time of each over the rounds,
// the CPU time of that run, MB/s and the share of cat's speed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "bench/BenchSupport.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "settings/ProgramSettings.h"

namespace {

namespace stdfs = std::filesystem;
using vx::bench::Seconds;
using vx::bench::Shell;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

double CpuSeconds(int who) {
    struct rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Timing {
    double wall = 1e9;
    double cpu = 0;
    void Keep(double w, double c) {
        if (w < wall) wall = w, cpu = c;
    }
};

// --- The image ---------------------------------------------------------------

struct PoolFile {
    std::string path;
    uint64_t size;
};

// Regular files below `root` (no links followed), from 1 byte to 32 MiB.
void Collect(const std::string& root, std::vector<PoolFile>& out) {
    std::error_code ec;
    stdfs::recursive_directory_iterator it(root, stdfs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const uint64_t size = it->file_size(ec);
        if (ec || size == 0 || size > (32u << 20)) continue;
        if (::access(it->path().c_str(), R_OK) != 0) continue;
        out.push_back({it->path().string(), size});
    }
}

std::string ExtensionOf(const std::string& path) {
    std::string ext = stdfs::path(path).extension().string();
    if (ext.size() < 2 || ext.size() > 5) return "";
    for (char c : ext.substr(1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Files made for the run in `made`: JPEG photos, archives, audio. Appends them to `out`.
void MakeFiles(const std::string& made, const std::vector<PoolFile>& pool, uint64_t budget,
               std::vector<PoolFile>& out) {
    stdfs::create_directories(made + "/png");
    stdfs::create_directories(made + "/jpg");
    // Photos: icons blown up with grain, so that the entropy-coded data looks
    // like a camera's. About a third of the budget, 1-3 MB each.
    size_t photos = size_t(std::max<uint64_t>(4, budget / 3 / (2000 * 1000)));
    std::vector<std::string> pngs;
    for (const PoolFile& f : pool)
        if (ExtensionOf(f.path) == ".png" && f.size > 4096 && pngs.size() < photos) pngs.push_back(f.path);
    photos = pngs.size();
    for (size_t i = 0; i < pngs.size(); ++i)
        stdfs::create_symlink(pngs[i], made + "/png/p" + std::to_string(i) + ".png");
    const char* sizes[] = {"1600x1200!", "2048x1536!", "1280x960!"};
    for (int part = 0; part < 3; ++part) {
        std::string files;
        for (size_t i = size_t(part); i < pngs.size(); i += 3) files += " " + Quote(made + "/png/p" + std::to_string(i) + ".png");
        if (files.empty()) continue;
        Shell("nice -n 10 mogrify -path " + Quote(made + "/jpg") + " -format jpg -resize " + sizes[part] +
              " -attenuate 1.2 +noise Gaussian -quality 90" + files + " 2>/dev/null");
    }
    // Archives of documentation folders.
    std::vector<std::string> docs;
    for (const auto& e : stdfs::directory_iterator("/usr/share/doc")) docs.push_back(e.path().filename().string());
    std::sort(docs.begin(), docs.end());
    stdfs::create_directories(made + "/arc");
    for (size_t i = 0; i < docs.size() && i < 120; i += 3) {
        const std::string base = made + "/arc/a" + std::to_string(i);
        Shell("cd /usr/share/doc && zip -q -r " + Quote(base + ".zip") + " " + Quote(docs[i]) + " 2>/dev/null");
        Shell("tar czf " + Quote(base + ".tar.gz") + " -C /usr/share/doc " + Quote(docs[i + 1 < docs.size() ? i + 1 : i]) +
              " 2>/dev/null");
    }
    // Audio.
    stdfs::create_directories(made + "/audio");
    for (int i = 0; i < 6; ++i) {
        const std::string base = made + "/audio/s" + std::to_string(i);
        const std::string src = "-f lavfi -i sine=frequency=" + std::to_string(220 + 110 * i) + ":duration=" +
                                std::to_string(20 + 10 * i);
        Shell("ffmpeg -nostdin -loglevel error " + src + " " + Quote(base + ".wav"));
        Shell("ffmpeg -nostdin -loglevel error " + src + " -b:a 192k " + Quote(base + ".mp3"));
    }
    for (const char* sub : {"/jpg", "/arc", "/audio"}) Collect(made + sub, out);
}

// Makes the image at `image` (which must not exist): a FAT32 volume of `mib`
// MiB filled with real files, then formatted again.
bool MakeImage(const std::string& image, uint64_t mib, const std::string& work) {
    const uint64_t bytes = mib << 20;
    const uint64_t target = bytes / 100 * 88;
    std::vector<PoolFile> pool;
    for (const char* root : {"/usr/share/doc", "/usr/share/fonts", "/usr/share/icons", "/usr/lib/x86_64-linux-gnu"})
        Collect(root, pool);
    std::sort(pool.begin(), pool.end(), [](const PoolFile& a, const PoolFile& b) { return a.path < b.path; });
    std::mt19937_64 random(20261211);
    std::shuffle(pool.begin(), pool.end(), random);

    std::vector<PoolFile> chosen;
    std::fprintf(stderr, "making JPEG, zip, tar.gz, WAV and MP3 files...\n");
    MakeFiles(work + "/made", pool, target, chosen);
    uint64_t total = 0;
    for (const PoolFile& f : chosen) total += f.size;
    for (const PoolFile& f : pool) {
        if (total >= target) break;
        if (total + f.size > target) continue;
        chosen.push_back(f);
        total += f.size;
    }
    std::shuffle(chosen.begin(), chosen.end(), random);

    // Links with short names in folders of 400: one mcopy copies them all.
    const std::string stage = work + "/stage";
    std::map<std::string, uint64_t> byKind;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const std::string folder = stage + "/d" + std::to_string(i / 400);
        if (i % 400 == 0) stdfs::create_directories(folder);
        const std::string ext = ExtensionOf(chosen[i].path);
        stdfs::create_symlink(chosen[i].path, folder + "/f" + std::to_string(i) + ext);
        byKind[ext.empty() ? "(none)" : ext] += chosen[i].size;
    }
    std::fprintf(stderr, "%zu files, %.0f MB; largest kinds by bytes:", chosen.size(), double(total) / 1e6);
    std::vector<std::pair<uint64_t, std::string>> kinds;
    for (const auto& [k, v] : byKind) kinds.push_back({v, k});
    std::sort(kinds.rbegin(), kinds.rend());
    for (size_t i = 0; i < kinds.size() && i < 10; ++i)
        std::fprintf(stderr, " %s %.0f MB", kinds[i].second.c_str(), double(kinds[i].first) / 1e6);
    std::fprintf(stderr, "\n");

    FILE* f = vx::bench::CreateNewFile(image);
    if (!f) return false;
    const bool sized = ::ftruncate(::fileno(f), off_t(bytes)) == 0;
    std::fclose(f);
    if (!sized) return false;
    const std::string img = Quote(image);
    if (Shell("mkfs.fat -F 32 -n REALFILES " + img + " >/dev/null") != 0) return false;
    std::fprintf(stderr, "copying with mcopy...\n");
    if (Shell("cd " + Quote(stage) + " && mcopy -s -Q -i " + img + " d* ::/") != 0) return false;
    // Formatted again by mistake: every file is now lost.
    return Shell("mkfs.fat -F 32 -n REALFILES " + img + " >/dev/null") == 0;
}

// --- The runs ----------------------------------------------------------------

// Runs `argv` at the lowest priority with stdout to /dev/null; its wall and CPU time.
bool RunChild(std::vector<std::string> argv, double& wall, double& cpu, const std::string& configHome = {}) {
    const auto t = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);
        if (!configHome.empty()) ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ::setpriority(PRIO_PROCESS, 0, 19);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage u{};
    if (::wait4(pid, &status, 0, &u) != pid) return false;
    wall = Seconds(t);
    cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

// The sector phase of an analysis of the image, as `analyze --scan-only` runs it.
bool Scan(const std::string& image, uint32_t workers, double& wall, double& cpu, uint64_t& found) {
    vx::Settings().SetWord(vx::settings_offset::ScanWorkerCount, workers);
    auto volume = vx::Computer().OpenSource(image);
    if (!volume) return false;
    vx::AnalysisController().fileSystemPhase = false;
    vx::AnalysisController().sectorPhase = true;
    const double before = CpuSeconds(RUSAGE_SELF);
    const auto t = std::chrono::steady_clock::now();
    vx::TheAnalysisState().running = 1;
    vx::Analyse(*volume);
    wall = Seconds(t);
    cpu = CpuSeconds(RUSAGE_SELF) - before;
    found = volume->sectorFilesFound;
    return true;
}

std::string DefaultCli() {
    std::error_code ec;
    const stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const stdfs::path cli = self.parent_path().parent_path() / "cli" / "vornex-cli";
    return stdfs::exists(cli, ec) ? cli.string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string image, dir = "/tmp", cli = DefaultCli();
    uint64_t mib = 1024;
    int rounds = 3;
    uint32_t workers = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size-mib" && i + 1 < argc) mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--workers" && i + 1 < argc) workers = uint32_t(std::max(1, std::atoi(argv[++i])));
        else if (a == "--cli" && i + 1 < argc) cli = argv[++i];
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "usage: %s [IMAGE] [--size-mib N] [--rounds N] [--workers N] [--dir D] [--cli PATH]\n", argv[0]);
            return 2;
        } else image = a;
    }
    if (mib < 64) mib = 64;  // FAT32 needs room for its clusters
    const std::string work = vx::bench::MakeWorkDir(dir, "vornex-scan-real");
    if (work.empty()) return 1;
    // The settings the scan reads are kept in the bench's own folder.
    const std::string config = work + "/config";
    stdfs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto cleanup = [&] { Shell("rm -rf " + Quote(work)); };

    struct stat st{};
    if (image.empty()) {
        image = work + "/real.img";
        if (!MakeImage(image, mib, work)) return cleanup(), 1;
    } else if (::stat(image.c_str(), &st) != 0) {
        if (!MakeImage(image, mib, work)) return cleanup(), 1;
        std::fprintf(stderr, "kept %s for later runs\n", image.c_str());
    } else if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: not an image file\n", image.c_str());
        return cleanup(), 1;
    }
    Shell("rm -rf " + Quote(work + "/stage") + " " + Quote(work + "/made"));
    ::stat(image.c_str(), &st);
    const double bytes = double(st.st_size);

    vx::Settings().InitialiseSettings();
    Timing cat, one, two, tool;
    uint64_t found1 = 0, found2 = 0;
    double w = 0, c = 0;
    RunChild({"cat", image}, w, c);  // warm the page cache
    for (int r = 0; r < rounds; ++r) {
        if (RunChild({"cat", image}, w, c)) cat.Keep(w, c);
        if (Scan(image, 1, w, c, found1)) one.Keep(w, c);
        if (Scan(image, workers, w, c, found2)) two.Keep(w, c);
        if (!cli.empty()) {
            // The tool's settings: the same, one worker.
            vx::Settings().SetWord(vx::settings_offset::ScanWorkerCount, 1);
            vx::Settings().SaveSettings();
            if (RunChild({cli, "analyze", image, "--scan-only"}, w, c, config)) tool.Keep(w, c);
        }
    }

    auto row = [&](const char* what, const Timing& t) {
        const double mbs = bytes / t.wall / 1e6;
        std::printf("%-40s %8.3f %8.3f %9.1f %7.0f%%\n", what, t.wall, t.cpu, mbs, 100.0 * cat.wall / t.wall);
    };
    std::printf("image: %s, %.0f MiB, best of %d rounds, lost files found: %llu (1 worker), %llu (%u workers)\n",
                image.c_str(), bytes / 1048576.0, rounds, (unsigned long long)found1, (unsigned long long)found2, workers);
    std::printf("%-40s %8s %8s %9s %8s\n", "", "wall s", "CPU s", "MB/s", "of cat");
    row("cat IMAGE > /dev/null", cat);
    row("scan, 1 worker", one);
    row(("scan, " + std::to_string(workers) + " workers").c_str(), two);
    if (tool.wall < 1e9) row("vornex-cli analyze --scan-only, 1 worker", tool);
    if (found1 != found2) std::printf("DIFFERENT RESULTS: 1 worker and %u workers found different lost files\n", workers);
    cleanup();
    return found1 == found2 ? 0 : 1;
}
