/*
 * Registers the signature-file type with a freedesktop desktop for the current user.
 * RegisterSignatureFileAssociation finds the data folder through DataHomeFolder and makes its
 * mime/packages and applications folders. It then writes a shared-mime-info package and a desktop
 * entry with WriteText, and runs the two database refresh tools through RunTool. The refresh
 * results are ignored, so the returned value reflects only the two writes.
 */
#include "platform/DesktopAssociation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/Paths.h"

extern char** environ;

namespace vx {

namespace {

// Truncates or creates the file, and gives true only when the stream is still good after the
// flush, so a failed open or a failed write both give false.
bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// Runs a tool found on PATH with its arguments and waits; false when it is
// not installed or fails.
bool RunTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null, so nothing the tool prints reaches this program's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]; a nonzero result means the spawn itself failed and
    // there is no child to wait for.
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Success needs a normal exit with status 0; a child ended by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Desktop entry values: a path with blanks or quotes goes in double quotes.
std::string QuoteExec(const std::string& path) {
    // Every path is wrapped in double quotes, and the four characters still special inside them
    // (double quote, backtick, dollar, backslash) each get a backslash before them.
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string DataHomeFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; an unset, empty or relative value falls back to
    // ~/.local/share below the home folder.
    if (xdg && *xdg == '/') return xdg;
    return JoinPath(HomeFolder(), ".local/share");
}

int RegisterSignatureFileAssociation(const std::string& programPath) {
    const std::string data = DataHomeFolder();
    const std::string mime = JoinPath(data, "mime"), packages = JoinPath(mime, "packages");
    const std::string applications = JoinPath(data, "applications");
    // Nothing is written unless both folders exist or can be made, and the result is then 0.
    if (!MakeFolders(packages) || !MakeFolders(applications)) return 0;
    const bool mimeWritten = WriteText(JoinPath(packages, "vornex-filesignature.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + std::string(kSignatureMimeType) + "\">\n"
        "    <comment>Vornex File Signature</comment>\n"
        "    <glob pattern=\"*.filesig\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    // %f is replaced by the desktop with the one file being opened, and NoDisplay keeps the entry
    // out of menus while it still serves as the handler for the type.
    const bool entryWritten = WriteText(JoinPath(applications, "vornex-filesignature.desktop"),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Vornex signature import\n"
        "Comment=Adds a file signature to Vornex's file types\n"
        "Exec=" + QuoteExec(programPath) + " /addsig %f\n"
        "MimeType=" + std::string(kSignatureMimeType) + ";\n"
        "NoDisplay=true\n"
        "Terminal=false\n");
    // Run after both writes so the databases see the new package and entry; a tool that is missing
    // or fails changes nothing in the result.
    RunTool({"update-mime-database", mime});
    RunTool({"update-desktop-database", applications});
    return mimeWritten && entryWritten ? 1 : 0;
}

}  // namespace vx
