/*
 * Maps the game's backslash, case-blind path names onto the file system and answers simple
 * questions about files and folders through that mapping. Each public helper first passes its
 * argument through Resolve. Resolve returns the path unchanged when it exists as written;
 * otherwise it rebuilds the path component by component, taking a folder entry whose name matches
 * without regard to case. Once one component cannot be matched, it and the rest are appended as
 * written. The program folder comes from the override set by SetProgramFolder or, failing that,
 * from the link /proc/self/exe.
 */
#include "core/Paths.h"

#include "core/StrUtils.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// A function-local static, so the override exists before any caller reaches it; empty means no
// override is set.
std::string& ProgramFolderOverride()
{
    static std::string folder;
    return folder;
}

std::string Slashes(const std::string& path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Matches the components one by one; 'lastMustExist' is false for a file about to be made.
std::string Resolve(const std::string& path, bool forWrite)
{
    const std::string p = Slashes(path);
    if (p.empty())
        return p;
    std::error_code ec;
    // Fast path: a path that exists as written needs no case matching and is returned with only
    // its separators changed.
    if (fs::exists(fs::path(p), ec))
        return p;

    std::string result;
    size_t start = 0;
    // An absolute path keeps its leading "/" so that its first component is looked up in the root
    // rather than in the current folder.
    if (p[0] == '/')
    {
        result = "/";
        start = 1;
    }
    bool missing = false;
    // The loop runs once more when start equals the size, so a trailing "/" yields a final empty
    // part: "a/b" gives parts "a" and "b", while "a/" gives "a" and "".
    while (start <= p.size())
    {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        const std::string part = p.substr(start, end - start);
        // Whether a "/" follows this part. Doubled slashes give empty parts that add only their
        // separator, so "a//b" is rebuilt as written.
        const bool trailing = end < p.size();
        if (!part.empty())
        {
            std::string chosen = part;
            const std::string folder = result.empty() ? "." : result;
            // "." and ".." are never looked up. After the first unmatched component nothing below
            // it can exist, so no further folders are scanned.
            if (!missing && part != "." && part != "..")
            {
                if (!fs::exists(fs::path(folder) / part, ec))
                {
                    bool found = false;
                    // The error-code form of the iterator makes an unreadable folder end the scan
                    // instead of throwing; the part then counts as missing.
                    for (fs::directory_iterator it(folder, ec), last; !ec && it != last;
                         it.increment(ec))
                    {
                        const std::string name = it->path().filename().string();
                        // When several entries differ only in case, the first one met in directory
                        // order wins.
                        if (SameText(name, part))
                        {
                            chosen = name;
                            found = true;
                            break;
                        }
                    }
                    if (!found)
                        missing = true;
                }
            }
            result += chosen;
        }
        if (trailing)
            result += "/";
        start = end + 1;
    }
    (void)forWrite;
    return result;
}
} // namespace

std::string ResolvePath(const std::string& path)
{
    return Resolve(path, false);
}
std::string ResolvePathForWrite(const std::string& path)
{
    return Resolve(path, true);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(ResolvePath(path)), ec);
}

bool DirectoryExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::path(ResolvePath(path)), ec);
}

bool ForceDirectories(const std::string& path)
{
    std::error_code ec;
    const fs::path p(ResolvePathForWrite(path));
    fs::create_directories(p, ec);
    // create_directories reports false for a folder that already exists, so the result comes from
    // is_directory instead.
    return fs::is_directory(p, ec);
}

bool DeleteFileAt(const std::string& path)
{
    std::error_code ec;
    return fs::remove(fs::path(ResolvePath(path)), ec);
}

std::string ProgramFolder()
{
    if (!ProgramFolderOverride().empty())
        return ProgramFolderOverride();
    std::error_code ec;
    // The link names the running executable on Linux; if it cannot be read, the current folder is
    // used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return IncludeTrailingSlash(exe.parent_path().string());
}

void SetProgramFolder(const std::string& folder)
{
    ProgramFolderOverride() = folder.empty() ? std::string() : IncludeTrailingSlash(folder);
}

bool InProgramFolder(const std::string& path)
{
    std::error_code ec;
    // weakly_canonical on both sides resolves ".", ".." and symlinks in the existing prefix, so
    // the textual prefix test below compares like with like.
    const fs::path folder = fs::weakly_canonical(fs::path(ProgramFolder()), ec);
    if (ec)
        return false;
    const fs::path file = fs::weakly_canonical(fs::absolute(fs::path(ResolvePath(path)), ec), ec);
    if (ec)
        return false;
    // Whole components: "/opt/bin2/x" is not inside "/opt/bin".
    const std::string inside = IncludeTrailingSlash(folder.string());
    const std::string name = file.string();
    // The second test accepts the program folder itself, given with or without a trailing slash.
    return name.compare(0, inside.size(), inside) == 0 || IncludeTrailingSlash(name) == inside;
}

std::string UserDataFolder()
{
    // XDG: a relative path in the variable is invalid and is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return IncludeTrailingSlash(xdg) + "BrakkenTiv/";
    const char* home = std::getenv("HOME");
    // Without HOME the path falls back to ./.local/share/BrakkenTiv/ under the current folder.
    return IncludeTrailingSlash(home && *home ? home : ".") + ".local/share/BrakkenTiv/";
}
