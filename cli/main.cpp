// vornex-cli: the recovery tool's command-line front end.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "common/Notifier.h"
#include "settings/ProgramSettings.h"

namespace {

// A command is picked by exact comparison of name with argv[1]. run receives only the arguments
// after the command name. usage is printed both in the help text and after an option error.
struct Command {
    const char* name;
    int (*run)(const vx::cli::Args&);
    const char* usage;
    vx::cli::OptionTable options;  // every option the command accepts
};

// The order here is the order of the help text. The second member of each option pair is true for
// the options the usage text writes with a value, such as --to FILE and --offset BYTES.
const std::vector<Command> kCommands = {
    {"info", vx::cli::CmdInfo,
     "info SOURCE [--json] [--offset BYTES] [--verify]  describe an image file, an image container or a block\n"
     "                                device; --verify checks the acquisition hash a container stores",
     {{"--json", false}, {"--offset", true}, {"--verify", false}}},
    {"drives", vx::cli::CmdDrives, "drives [--json]               list the disks and partitions of this machine",
     {{"--json", false}}},
    {"image", vx::cli::CmdImage, "image SOURCE --to FILE [--overwrite]  copy a source sector by sector into an image file",
     {{"--to", true}, {"--overwrite", false}, {"--unreadable-sectors", true}}},
    {"types", vx::cli::CmdTypes, "types [--json]                list the file formats of the database",
     {{"--json", false}}},
    {"analyze", vx::cli::CmdAnalyze,
     "analyze SOURCE [--fs-only | --scan-only] [--free-space-only] [--json]\n"
     "          [--partition N | --all-partitions | --offset BYTES | --lost-partitions]\n"
     "                                analyse a volume or a disk's partitions and list what was found",
     {{"--fs-only", false}, {"--scan-only", false}, {"--json", false}, {"--partition", true},
      {"--all-partitions", false}, {"--offset", true}, {"--lost-partitions", false},
      {"--free-space-only", false}}},
    {"recover", vx::cli::CmdRecover,
     "recover SOURCE --to DIR [--partition N | --all-partitions | --offset BYTES | --lost-partitions]\n"
     "          [--fs-only | --scan-only] [--free-space-only] [--min-size BYTES] [--min-pixels WxH]\n"
     "          [--deleted-only] [--live-only] [--lost] [--match GLOB] [--id ID ...] [--flat] [--overwrite]\n"
     "          [--size-rule typical|next-any|next-same|BYTES] [--skip-damaged]\n"
     "                                recover the files found below DIR",
     {{"--to", true}, {"--partition", true}, {"--all-partitions", false}, {"--offset", true},
      {"--lost-partitions", false}, {"--fs-only", false},
      {"--scan-only", false}, {"--deleted-only", false}, {"--live-only", false}, {"--lost", false},
      {"--match", true}, {"--id", true}, {"--flat", false}, {"--overwrite", false}, {"--size-rule", true},
      {"--free-space-only", false}, {"--min-size", true}, {"--min-pixels", true}, {"--skip-damaged", false}}},
    {"addsig", vx::cli::CmdAddsig, "addsig FILE                   add a signature file to the database", {}},
    {"search-lost", vx::cli::CmdSearchLost, "search-lost SOURCE [--json]   find partitions that no table lists any more",
     {{"--json", false}}},
};

// A usage entry may hold its own newlines and indentation, so each entry is printed as given after
// a two-space indent.
void PrintHelp() {
    std::puts("Usage: vornex-cli COMMAND [OPTIONS]\n"
              "Recovers files from FAT, exFAT and NTFS volumes, disks and drive images. Sources are\n"
              "only ever opened read-only.\n\nCommands:");
    for (const Command& c : kCommands) std::printf("  %s\n", c.usage);
    std::puts("\n  --help      show this text\n  --version   show the version");
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment, so the C library's locale-dependent output follows
    // the user's settings.
    std::setlocale(LC_ALL, "");
    // With no command there is nothing to run: help is shown and the exit code reports an error.
    if (argc < 2) {
        PrintHelp();
        return vx::cli::kExitError;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp();
        return vx::cli::kExitOk;
    }
    // Answered before settings are loaded, so --version and help work without reading any
    // settings.
    if (name == "--version") {
        std::puts("vornex-cli " VORNEX_VERSION);
        return vx::cli::kExitOk;
    }
    // The notifier lives on main's stack. It stays valid because every command runs inside this
    // function.
    vx::cli::CliNotifier notifier;
    vx::SetNotifier(&notifier);
    vx::Settings().LoadSettings();
    vx::Settings().ApplyLogging();
    // The arguments after the command name, argv[2] onwards.
    vx::cli::Args args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        std::string error;
        // Options are checked against the command's table before UseOptions and run. A rejected
        // option prints the error together with that command's usage line.
        if (!vx::cli::CheckOptions(args, c.options, error)) {
            std::fprintf(stderr, "vornex-cli: %s\nUsage: vornex-cli %s\n", error.c_str(), c.usage);
            return vx::cli::kExitError;
        }
        vx::cli::UseOptions(c.options);
        return c.run(args);
    }
    // Reached only when no entry's name matched.
    return vx::cli::UsageError("unknown command '" + name + "'");
}
