/*
 * Reads and edits INI-style profile files while keeping each file's encoding (UTF-8 or GBK, with
 * or without a BOM), its line ends and every untouched line byte for byte. A file is parsed into
 * IniLine records and cached by normalised absolute path with a stat stamp, so reads reparse only
 * after the file changes. Every write goes through modify, which edits a copy under the same
 * mutex, writes the whole file atomically and drops the cache entry. Section and key names compare
 * with ASCII case folding; the registry calls are the same profile calls on one per-user file.
 */
#include "platform/core/Profile.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

enum class LineKind { Other, Section, Key };

struct IniLine {
    std::string raw;   // the line as it stands in the file (UTF-8, no line end)
    std::string bytes; // the line's stored bytes with their line end; empty for new or changed lines
    LineKind kind = LineKind::Other;
    std::string name;  // section name or key, trimmed
    std::string value; // trimmed value of a key line
};

struct IniFile {
    std::vector<IniLine> lines;
    // Set when the body is not valid UTF-8: lines are then converted to UTF-8 when read and back
    // to GBK when written.
    bool gbk = false;
    bool bom = false;
    // Line end used for new lines and for closing an old last line that lacked one.
    std::string eol = "\r\n";
};

struct FileStamp {
    bool exists = false;
    long long mtimeNs = 0;
    long long size = 0;
    unsigned long long ino = 0;
    // Left out of equality; it only feeds modify's owner-only check.
    unsigned mode = 0;
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && mtimeNs == o.mtimeNs && size == o.size && ino == o.ino;
    }
};

struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const IniFile> file;
};

std::mutex g_profileMutex;
std::map<std::string, CacheEntry> g_profileCache;
// At this size the cache is emptied whole, not trimmed.
constexpr std::size_t kMaxCachedFiles = 128;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// ASCII letters fold; other bytes (Chinese names) must match exactly
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Blank and ';' lines are Other. A line opening with '[' is a section even without ']', and its
// name is then the rest of the line. Anything else is a key, named by the whole trimmed text with
// an empty value when it has no '='. Example: "  Port = 23 " gives key "Port" with value "23".
IniLine parseLine(std::string raw)
{
    IniLine l;
    std::string t = trim(raw);
    if (t.empty() || t[0] == ';') {
        l.raw = std::move(raw);
        return l;
    }
    if (t[0] == '[') {
        std::size_t close = t.find(']');
        l.kind = LineKind::Section;
        l.name = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        l.kind = LineKind::Key;
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) {
            l.name = t;
        } else {
            l.name = trim(std::string_view(t).substr(0, eq));
            l.value = trim(std::string_view(t).substr(eq + 1));
        }
    }
    l.raw = std::move(raw);
    return l;
}

IniFile parseFile(const std::string& bytes)
{
    IniFile f;
    std::string_view body(bytes);
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
        f.bom = true;
        body.remove_prefix(3);
    }
    // Only bytes that are not valid UTF-8 mark the file as GBK, so a pure ASCII file counts as
    // UTF-8.
    f.gbk = !IsValidUtf8(body);
    // The line end is judged from the first '\n' alone: "a\nb\r\n" gives "\n", and a file with no
    // '\n' keeps "\r\n".
    std::size_t firstNl = body.find('\n');
    if (firstNl != std::string_view::npos && (firstNl == 0 || body[firstNl - 1] != '\r'))
        f.eol = "\n";
    // line by line, keeping each line's bytes: lines that are not edited are written back exactly
    // as they were, whatever they hold ('\n' is never part of a GBK character)
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t nl = body.find('\n', pos);
        std::size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
        std::string_view stored = body.substr(pos, next - pos);
        std::string_view content = stored;
        if (!content.empty() && content.back() == '\n')
            content.remove_suffix(1);
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        // Parsing uses the decoded text, while bytes keeps the stored line with its end.
        IniLine l = parseLine(f.gbk ? GbkToUtf8(content) : std::string(content));
        l.bytes.assign(stored);
        f.lines.push_back(std::move(l));
        pos = next;
    }
    return f;
}

std::string serialise(const IniFile& f)
{
    std::string out = f.bom ? "\xEF\xBB\xBF" : "";
    for (const IniLine& l : f.lines) {
        // A stored line goes out as read; a new or edited line is its raw text, re-encoded like
        // the file, plus eol.
        if (!l.bytes.empty()) {
            out += l.bytes;
            // the old last line had no line end: it needs one when something follows
            if (l.bytes.back() != '\n' && &l != &f.lines.back())
                out += f.eol;
            continue;
        }
        out += f.gbk ? Utf8ToGbk(l.raw) : l.raw;
        out += f.eol;
    }
    return out;
}

FileStamp stampOf(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    // A failed stat, or anything but a regular file, counts as missing, so a directory never reads
    // as a profile.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.exists = true;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.size = static_cast<long long>(st.st_size);
    s.ino = static_cast<unsigned long long>(st.st_ino);
    s.mode = st.st_mode;
    return s;
}

std::string cacheKey(const std::string& file)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(MapPath(file), ec);
    // Absolute, lexically normal form of MapPath's result, so "a/../x.ini" and "x.ini" share one
    // entry; the mapped name is used unchanged if absolute() fails.
    return ec ? MapPath(file) : p.lexically_normal().string();
}

// The parsed file, from the cache while the file is unchanged; null when it does not exist.
// Caller holds g_profileMutex.
std::shared_ptr<const IniFile> loadLocked(const std::string& key, FileStamp* stampOut = nullptr)
{
    FileStamp stamp = stampOf(key);
    if (stampOut)
        *stampOut = stamp;
    // A vanished file drops its stale entry.
    if (!stamp.exists) {
        g_profileCache.erase(key);
        return nullptr;
    }
    auto it = g_profileCache.find(key);
    // Existence, mtime, size and inode must all match for the cached parse to be reused.
    if (it != g_profileCache.end() && it->second.stamp == stamp)
        return it->second.file;
    std::string bytes;
    // A read failure returns null with stamp.exists still true, which modify treats as a file to
    // leave alone.
    if (!ReadFileBytes(key, bytes))
        return nullptr;
    auto parsed = std::make_shared<const IniFile>(parseFile(bytes));
    if (g_profileCache.size() >= kMaxCachedFiles)
        g_profileCache.clear();
    g_profileCache[key] = CacheEntry{stamp, parsed};
    return parsed;
}

std::shared_ptr<const IniFile> load(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    return loadLocked(cacheKey(file));
}

// [begin, end) line range of the first section with this name; begin is the header line
bool findSection(const IniFile& f, const std::string& section, std::size_t& begin, std::size_t& end,
                 std::size_t from = 0)
{
    // A section ends at the next header of any name, so keys after a later header belong to that
    // header.
    for (std::size_t i = from; i < f.lines.size(); ++i) {
        if (f.lines[i].kind == LineKind::Section && sameName(f.lines[i].name, section)) {
            begin = i;
            end = i + 1;
            while (end < f.lines.size() && f.lines[end].kind != LineKind::Section)
                ++end;
            return true;
        }
    }
    return false;
}

const IniLine* findKey(const IniFile& f, const std::string& section, const std::string& key)
{
    std::size_t b, e;
    // Only the first section of that name is searched: a key under a repeated header further down
    // is not found by reads.
    if (!findSection(f, section, b, e))
        return nullptr;
    for (std::size_t i = b + 1; i < e; ++i)
        if (f.lines[i].kind == LineKind::Key && sameName(f.lines[i].name, key))
            return &f.lines[i];
    return nullptr;
}

// Applies an edit to a copy of the file and stores it by new file + rename.
// edit returns false when nothing is to be written.
template <class Edit>
BOOL modify(const std::string& file, bool ownerOnly, bool createIfMissing, Edit edit)
{
    // One lock held over load, edit and write keeps two threads from losing each other's edits.
    std::lock_guard<std::mutex> lock(g_profileMutex);
    std::string key = cacheKey(file);
    FileStamp stamp;
    std::shared_ptr<const IniFile> cur = loadLocked(key, &stamp);
    if (!cur && stamp.exists)
        return FALSE; // exists but unreadable: leave it alone
    if (!cur && !createIfMissing)
        return FALSE;
    // The cached parse is shared and const, so the edit works on a copy.
    IniFile f = cur ? *cur : IniFile{};
    if (!cur)
        f.eol = "\n";
    // An edit that changes nothing writes nothing, yet the call still reports success.
    if (!edit(f))
        return TRUE;
    // an owner-only file stays owner-only
    bool keepPrivate = ownerOnly || (stamp.exists && (stamp.mode & 077) == 0);
    // keepPrivate holds when the caller asks for it or the old file had no group or other bits
    // (mode & 077 == 0).
    bool ok = WriteFileAtomic(key, serialise(f), keepPrivate);
    // The entry is dropped whatever the write's outcome, so the next read stats the file afresh.
    g_profileCache.erase(key);
    return ok ? TRUE : FALSE;
}

BOOL writeString(const std::string& section, const std::string& key, const std::string& value, const std::string& file,
                 bool ownerOnly)
{
    // An empty section, or a key that trims to nothing, is refused before the file is touched.
    if (section.empty() || trim(key).empty())
        return FALSE;
    // a line break (or a key holding '=', a section holding ']') would write lines that read back
    // as other keys or sections
    auto breaksLine = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value) || key.find('=') != std::string::npos ||
        section.find(']') != std::string::npos)
        return FALSE;
    std::string k = trim(key);
    return modify(file, ownerOnly, true, [&](IniFile& f) {
        std::string line = k + "=" + value;
        std::size_t b, e;
        if (!findSection(f, section, b, e)) {
            // A missing section is appended at the end of the file, holding the one key.
            f.lines.push_back(parseLine("[" + section + "]"));
            f.lines.push_back(parseLine(line));
            return true;
        }
        // A new key goes right after the section's last key line, above any trailing blank or
        // comment lines; with no keys, it goes right after the header.
        std::size_t lastKey = b;
        for (std::size_t i = b + 1; i < e; ++i) {
            IniLine& l = f.lines[i];
            if (l.kind != LineKind::Key)
                continue;
            lastKey = i;
            if (sameName(l.name, k)) {
                // An equal value skips the write, but a bare key with no '=' is still rewritten to
                // gain one.
                if (l.value == trim(value) && l.raw.find('=') != std::string::npos)
                    return false;
                // keep the key as the file stores it, byte for byte; only the value changes
                std::size_t eq = l.bytes.find('=');
                // raw is rebuilt from the parsed name and the new value. When the old line has
                // '=', bytes keep the old text up to and including '=', then the value encoded
                // like the file, then the old line end. Example: stored "Port = 23\r\n" set to
                // "80" becomes "Port =80\r\n". Without '=', bytes stay empty and the line is
                // written from raw.
                IniLine changed = parseLine(l.name + "=" + value);
                if (eq != std::string::npos) {
                    std::size_t end = l.bytes.size();
                    while (end > eq + 1 && (l.bytes[end - 1] == '\n' || l.bytes[end - 1] == '\r'))
                        --end;
                    std::string lineEnd = l.bytes.substr(end);
                    changed.bytes = l.bytes.substr(0, eq + 1) + (f.gbk ? Utf8ToGbk(value) : value) +
                                    (lineEnd.empty() ? std::string() : lineEnd);
                }
                l = std::move(changed);
                return true;
            }
        }
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1), parseLine(line));
        return true;
    });
}

} // namespace

// def covers a missing file, section or key; a found value comes back trimmed, and empty when the
// line has no '='.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file)
{
    auto f = load(file);
    if (!f)
        return def;
    const IniLine* l = findKey(*f, section, key);
    return l ? l->value : def;
}

// Reads an optional sign and the leading digits, ignoring what follows: "42px" gives 42, "-1"
// gives 0xFFFFFFFF, and "x" or "-" gives def. Digits stop adding once n reaches 2^32, and n is
// clamped to 0xFFFFFFFF before the sign is applied, so "99999999999" gives 0xFFFFFFFF.
UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file)
{
    auto f = load(file);
    const IniLine* l = f ? findKey(*f, section, key) : nullptr;
    if (!l)
        return static_cast<UINT>(def);
    const std::string& v = l->value;
    std::size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        neg = v[i++] == '-';
    if (i >= v.size() || v[i] < '0' || v[i] > '9')
        return static_cast<UINT>(def);
    unsigned long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        if (n < 0x100000000ULL)
            n = n * 10 + static_cast<unsigned>(v[i] - '0');
    UINT u = static_cast<UINT>(n > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : n);
    return neg ? static_cast<UINT>(0u - u) : u;
}

namespace {
// the key lines of a section in file order (none when the file or the section is missing)
template <class Fn>
void eachKeyLine(const std::string& section, const std::string& file, Fn fn)
{
    auto f = load(file);
    std::size_t b, e;
    if (!f || !findSection(*f, section, b, e))
        return;
    for (std::size_t i = b + 1; i < e; ++i)
        if (f->lines[i].kind == LineKind::Key)
            fn(f->lines[i]);
}

// a name added unless the list holds it already (as the profile compares names)
void addName(std::vector<std::string>& out, const std::string& name)
{
    for (const std::string& s : out)
        if (sameName(s, name))
            return;
    out.push_back(name);
}
} // namespace

// Each key line comes back as trimmed name=value, or the name alone for a bare key. Repeated keys
// are all kept, and only the first section of that name is read.
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& file)
{
    std::vector<std::string> out;
    eachKeyLine(section, file, [&](const IniLine& l) {
        out.push_back(l.raw.find('=') == std::string::npos ? l.name : l.name + "=" + l.value);
    });
    return out;
}

// Names are deduplicated with ASCII case folding, keeping the first spelling seen.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file)
{
    std::vector<std::string> out;
    auto f = load(file);
    if (!f)
        return out;
    for (const IniLine& l : f->lines)
        if (l.kind == LineKind::Section)
            addName(out, l.name);
    return out;
}

std::vector<std::string> GetPrivateProfileKeys(const std::string& section, const std::string& file)
{
    std::vector<std::string> out;
    eachKeyLine(section, file, [&](const IniLine& l) { addName(out, l.name); });
    return out;
}

BOOL WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file)
{
    return writeString(section, key, value, file, false);
}

BOOL DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file)
{
    // Removes only the first matching key. A missing file gives FALSE, while a missing section or
    // key gives TRUE with nothing written.
    return modify(file, false, false, [&](IniFile& f) {
        std::size_t b, e;
        if (!findSection(f, section, b, e))
            return false;
        for (std::size_t i = b + 1; i < e; ++i) {
            if (f.lines[i].kind == LineKind::Key && sameName(f.lines[i].name, key)) {
                f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    });
}

BOOL DeletePrivateProfileSection(const std::string& section, const std::string& file)
{
    return modify(file, false, false, [&](IniFile& f) {
        bool changed = false;
        std::size_t b, e;
        // findSection restarts from the top after each erase, so every section of that name is
        // removed.
        while (findSection(f, section, b, e)) {
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(b),
                          f.lines.begin() + static_cast<std::ptrdiff_t>(e));
            changed = true;
        }
        return changed;
    });
}

// Every line must hold '=' and no line break. The block replaces the first section of that name in
// place and drops later ones; when there is none, it goes at the end. Example: [a][b][a] rewritten
// for a gives the new [a] block, then [b].
BOOL WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& file)
{
    if (section.empty() || section.find_first_of("]\r\n") != std::string::npos)
        return FALSE;
    for (const std::string& l : lines)
        if (l.find_first_of("\r\n") != std::string::npos || l.find('=') == std::string::npos)
            return FALSE;
    return modify(file, false, true, [&](IniFile& f) {
        std::size_t b, e;
        std::size_t at = f.lines.size();
        bool first = true;
        while (findSection(f, section, b, e)) {
            f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(b),
                          f.lines.begin() + static_cast<std::ptrdiff_t>(e));
            if (first)
                at = b;
            first = false;
        }
        std::vector<IniLine> add;
        add.push_back(parseLine("[" + section + "]"));
        for (const std::string& l : lines)
            add.push_back(parseLine(l));
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
        return true;
    });
}

std::string RegistryFilePath()
{
    // The environment override wins; otherwise the config directory comes from XDG_CONFIG_HOME,
    // then HOME/.config, then the current directory.
    if (const char* p = std::getenv("BV_REGISTRY_FILE"); p && *p)
        return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = ".";
    return base + "/bvterm/registry.ini";
}

std::string RegGetString(const std::string& keyPath, const std::string& name, const std::string& def)
{
    return GetPrivateProfileString(keyPath, name, def, RegistryFilePath());
}

BOOL RegSetString(const std::string& keyPath, const std::string& name, const std::string& value)
{
    std::string path = RegistryFilePath();
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // The parent directory is created first; if that fails, nothing is written.
    if (!dir.empty() && !MakeDirs(dir.string()))
        return FALSE;
    // it holds the per-install value: owner-only
    return writeString(keyPath, name, value, path, true);
}
