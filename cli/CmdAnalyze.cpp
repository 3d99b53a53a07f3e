// vornex-cli analyze SOURCE [--fs-only | --scan-only] [--free-space-only] [--json]
//     [--partition N | --all-partitions]
// Analyses a volume (or the partitions of a disk) and prints what it found:
// an indented tree, or one JSON object per line.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <set>
#include <vector>

#include "analysis/Analysis.h"
#include "analysis/ObjectTypes.h"
#include "cli/Cli.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "fs/FatTime.h"
#include "objects/ObjectPath.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"

namespace vx::cli {

namespace {

// Output mode for all lines of one target: json chooses PrintJson over the indented tree, and
// prefix, which CmdAnalyze sets anew for each target, goes before every JSON path.
struct Printer {
    bool json = false;
    std::string prefix;  // "p2:" with --all-partitions
};

// An unknown size prints as the bare JSON literal null, so a reader can tell it from a size of 0.
std::string Size(const FoundObject& r) {
    return r.SizeKnown() ? Format("%llu", (unsigned long long)r.size) : "null";
}

// A time that FileTimeToIso8601 turns into empty text prints as null; any other time is quoted as
// a JSON string.
std::string Time(uint64_t fileTime) {
    std::string text = FileTimeToIso8601(fileTime);
    return text.empty() ? "null" : JsonString(text);
}

// What the scan read from a lost file's structure.
std::string Extra(const FoundObject& r) {
    // Each field brings its own leading comma, so the result is appended straight after the
    // accessed field, and an empty result leaves the object as it was.
    std::string out;
    if (r.IsFoundByContent())
        out += Format(", \"size_from_structure\": %s", r.Is(object_flag::SizeFromStructure) ? "true" : "false");
    if (r.width && r.height) out += Format(", \"width\": %u, \"height\": %u", r.width, r.height);
    if (r.Is(object_flag::Damaged)) out += ", \"damaged\": true";
    return out;
}

void PrintJson(const CVolume& volume, const FoundObject& r, const std::string& prefix) {
    const std::string typeName = ObjectTypeName(r);
    // One object per line. Name, path and type_name go through JsonString, and the path is the
    // prefix followed by ObjectPath, so with --all-partitions the paths of partition 2 start with
    // p2:.
    std::printf("{\"id\": %d, \"parent\": %d, \"name\": %s, \"path\": %s, \"folder\": %s, \"deleted\": %s, "
                "\"lost\": %s, \"found_by_content\": %s, \"start\": %llu, \"size\": %s, \"type\": %d, "
                "\"type_name\": %s, \"created\": %s, \"modified\": %s, \"accessed\": %s%s}\n",
                r.id, r.parent, JsonString(r.name ? r.name : "").c_str(),
                JsonString(prefix + ObjectPath(volume.collection, r)).c_str(), r.IsFolder() ? "true" : "false",
                r.IsDeleted() ? "true" : "false", IsLostObject(volume.collection, r) ? "true" : "false",
                r.IsFoundByContent() ? "true" : "false", (unsigned long long)r.start, Size(r).c_str(), int(r.type),
                typeName.empty() ? "null" : JsonString(typeName).c_str(), Time(r.created).c_str(),
                Time(r.modified).c_str(), Time(r.accessed).c_str(), Extra(r).c_str());
}

void PrintTreeLine(const FoundObject& r, int depth) {
    // Two spaces per level, so depth 1 lines up with the lost-root headings that PrintVolume
    // prints with two spaces. A folder ends in a slash; a file shows its size, or ? when the size
    // is unknown.
    std::string line(size_t(depth) * 2, ' ');
    line += r.name ? r.name : "";
    if (r.IsFolder()) line += "/";
    else line += "  " + (r.SizeKnown() ? Format("%llu", (unsigned long long)r.size) : std::string("?"));
    if (r.IsDeleted()) line += "  deleted";
    if (r.Is(object_flag::Damaged)) line += "  damaged";
    std::printf("%s\n", line.c_str());
}

// Depth first below `parent`: folders first, then by name. Each folder id is
// expanded once, so folders that name each other as parents end the walk.
void PrintChildren(const CVolume& volume, int32_t parent, int depth, const Printer& out, std::set<int32_t>& expanded) {
    // insert reports false for an id already in the set. If folder 5 names 7 as its parent and 7
    // names 5, the second visit returns here instead of recursing forever.
    if (!expanded.insert(parent).second) return;
    std::vector<FoundObject> children = volume.collection.CopyChildren(parent);
    // Volume nodes are dropped. So is the root folder when it appears as a child whose parent is
    // the volume's id, so the root is never listed as an entry of its own tree.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&](const FoundObject& r) {
                                      return r.IsVolumeNode() || (r.id == volume.collection.rootId && r.IsFolder() &&
                                                                  r.parent == volume.Id());
                                  }),
                   children.end());
    // Folders sort before files, and within each group names compare as byte strings with a null
    // name taken as empty: folder "Z" comes before file "a", and "B" comes before "a".
    std::sort(children.begin(), children.end(), [](const FoundObject& a, const FoundObject& b) {
        if (a.IsFolder() != b.IsFolder()) return a.IsFolder();
        return std::string(a.name ? a.name : "") < std::string(b.name ? b.name : "");
    });
    auto print = [&](const FoundObject& r, int at) {
        if (out.json) PrintJson(volume, r, out.prefix);
        else PrintTreeLine(r, at);
    };
    for (const FoundObject& r : children) {
        print(r, depth);
        if (r.IsFolder()) {
            // The shared expanded set is passed down. A folder reached twice, here or under a lost
            // root, is printed again, but its contents are printed only once.
            PrintChildren(volume, r.id, depth + 1, out, expanded);
            continue;
        }
        // A file's named streams, below it, in the order the file holds them.
        std::vector<FoundObject> streams = volume.collection.CopyChildren(r.id);
        // Stream children are printed one level deeper than their file and are not expanded
        // further; a file that is itself a stream prints none.
        for (auto it = streams.rbegin(); it != streams.rend(); ++it)
            if (it->Is(object_flag::Stream) && !r.Is(object_flag::Stream)) print(*it, depth + 1);
    }
}

void PrintVolume(const CVolume& volume, const Printer& out, const std::string& title) {
    // Text mode prints the title first, then the file-system tree from the root at depth 1, then
    // each non-empty lost root under its heading at depth 2. One expanded set covers all of these,
    // so a folder expanded under the root is not expanded again under a lost root.
    std::set<int32_t> expanded;
    if (!out.json) std::printf("%s\n", title.c_str());
    // Without an analyser no file-system tree is printed, and only the lost roots can follow.
    if (volume.analyser) PrintChildren(volume, volume.collection.rootId, 1, out, expanded);
    for (int32_t root : {int32_t(object_id::LostFolders), int32_t(object_id::LostFiles)}) {
        if (volume.collection.CopyChildren(root).empty()) continue;
        if (!out.json) std::printf("  %s/\n", LoadString(root == object_id::LostFolders ? str::LostFolders : str::LostFiles));
        PrintChildren(volume, root, 2, out, expanded);
    }
}

// A scan of the whole volume that read nothing scanned nothing: its size was
// not known. A scan of free space alone may find none.
bool ScannedAnything(const CVolume& volume) {
    // With the free-space-only setting on, this check always passes, because reading nothing there
    // is a valid result.
    return volume.scanBytesRead.load() != 0 || Settings().Flag(settings_offset::ScanFreeSpaceOnly);
}

}  // namespace

int CmdAnalyze(const Args& args) {
    std::vector<std::string> sources = Positionals(args);
    if (sources.size() != 1) return UsageError("analyze needs one SOURCE");
    std::vector<AnalysisTarget> targets;
    bool allPartitions = false;
    if (int status = ChooseTargets(sources[0], args, targets, allPartitions)) return status;

    const bool fsOnly = HasFlag(args, "--fs-only"), scanOnly = HasFlag(args, "--scan-only");
    if (fsOnly && scanOnly) return UsageError("--fs-only and --scan-only exclude each other");
    // The phases are set on the shared analysis controller, and the free-space flag in the program
    // settings, before the loop, so every target runs with the same choice.
    AnalysisController().sectorPhase = !fsOnly;
    AnalysisController().fileSystemPhase = !scanOnly;
    Settings().SetFlag(settings_offset::ScanFreeSpaceOnly, HasFlag(args, "--free-space-only"));
    // The flag is cleared before the handler is installed so that an earlier interruption cannot
    // stop this run; the previous handler is put back once the loop ends.
    Interrupted() = false;
    auto previous = std::signal(SIGINT, HandleInterrupt);
    ProgressLine progress;
    Printer printer;
    printer.json = HasFlag(args, "--json");
    bool complete = true, unreadable = false, noFileSystem = false, emptyScan = false;
    for (const AnalysisTarget& t : targets) {
        if (allPartitions)
            std::fprintf(stderr, "Analysing partition %d: %s\n", t.partition, TargetText(*t.volume).c_str());
        // A type code of 0 is reported as no file system. With --fs-only nothing is left to run,
        // so the target is skipped; otherwise its sector scan still runs and its results are
        // printed.
        if (t.volume->typeCode == 0 && !scanOnly) {
            ReportNoFileSystem(*t.volume, sources[0], t.partition);
            noFileSystem = true;
            if (fsOnly) continue;
        }
        // RunAnalysis comes first in the && so that it is never skipped because complete is
        // already false.
        complete = RunAnalysis(*t.volume, progress) && complete;
        std::fprintf(stderr, "%s\n", AnalysisController().LastSummary().c_str());
        // An empty scan is judged only after a complete run that included the sector phase.
        if (complete && !fsOnly && !ScannedAnything(*t.volume)) {
            std::fprintf(stderr, "vornex-cli: %s: the sector scan covered no sector (the volume's size is not known)\n",
                         t.volume->DisplayName().c_str());
            emptyScan = true;
        }
        if (t.volume->unreadableSectors) {
            std::fprintf(stderr, "vornex-cli: %s: %llu unreadable sector(s) were scanned as zeros\n",
                         t.volume->DisplayName().c_str(), (unsigned long long)t.volume->unreadableSectors.load());
            unreadable = true;
        }
        // The prefix is reset for each target, so a single-volume run has none and partition 3
        // gets p3: on its title and paths.
        printer.prefix = allPartitions ? Format("p%d:", t.partition) : std::string();
        std::string title = TargetText(*t.volume);
        if (allPartitions) title = printer.prefix + " " + title;
        PrintVolume(*t.volume, printer, title);
        // A target whose analysis stopped early is still printed; the targets after it are left
        // out.
        if (!complete) break;
    }
    std::signal(SIGINT, previous);
    std::fflush(stdout);
    // An incomplete analysis, any unreadable sector, a missing file system or an empty scan each
    // give kExitIncomplete, even though the found objects were printed.
    return complete && !unreadable && !noFileSystem && !emptyScan ? kExitOk : kExitIncomplete;
}

}  // namespace vx::cli
