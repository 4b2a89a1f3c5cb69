/*
 * Stores group-account lines as a DES-ECB enciphered file, reads them back and parses the plain
 * import text. WriteGroupFile formats each GROUPLINE with FormatGroupLine, enciphers the joined
 * text behind a 100-byte head and swaps it in through a temporary file. ReadGroupFile checks that
 * head, deciphers, verifies the CRC and feeds each line to ParseGroupLine, so the two line
 * functions must stay inverse of each other. Plain-text copies of passwords are zeroed with
 * WipeString or Wipe once used.
 */
#include "trading/GroupAccounts.h"

#include "market/Crc32.h"
#include "platform/core/Codec.h"
#include "trading/Des.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns every backslash into a forward slash, so paths written with Windows separators open
// through the POSIX calls below.
std::string Native(const std::string& p)
{
    std::string s = p;
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

void Wipe(std::vector<uint8_t>& v)
{
    // Writes through a volatile pointer so the zeroing is not dropped as a dead store before the
    // buffer is released.
    volatile uint8_t* p = v.data();
    for (std::size_t i = 0; i < v.size(); ++i)
        p[i] = 0;
}

// Little-endian whatever the host order: 0x11223344 is stored as 44 33 22 11, the order GetU32
// reads back.
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void WipeString(std::string& s)
{
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

void GROUPIMPORT::Wipe()
{
    for (auto& l : lines)
        WipeString(l.strPassword);
    lines.clear();
}

std::string FormatGroupLine(const GROUPLINE& l)
{
    char head[64];
    // Fields are tab-separated and the line ends in CRLF: broker 3, markets 0x1F, station 2,
    // account 7 and ratio bits 0x10 give "3\t<investor>\t<password>\t<name>\t1f\t2\t7\t10\r\n".
    // Markets and ratio are hex, matching the base-16 reads in ParseGroupLine.
    std::snprintf(head, sizeof head, "%d\t", l.nBroker);
    char tail[96];
    std::snprintf(tail, sizeof tail, "\t%" PRIx64 "\t%d\t%d\t%x\r\n", l.qwMarkets, l.nStation, l.nAccountNo,
                  l.dwRatioBits);
    return head + l.strInvestor + "\t" + l.strPassword + "\t" + l.strName + tail;
}

bool ParseGroupLine(const std::string& line, GROUPLINE& out)
{
    std::istringstream in(line);
    std::string f[8];
    for (auto& s : f)
        if (!(in >> s))
            return false;
    auto num = [](const std::string& s, int base, uint64_t& v) {
        char* end = nullptr;
        v = std::strtoull(s.c_str(), &end, base);
        // A field counts only when strtoull consumed all of it, so "12x" fails the whole line.
        return end == s.c_str() + s.size();
    };
    uint64_t broker, markets, station, no, ratio;
    if (!num(f[0], 10, broker) || !num(f[4], 16, markets) || !num(f[5], 10, station) || !num(f[6], 10, no) ||
        !num(f[7], 16, ratio))
        return false;
    // the display name fills a 16-byte GBK field: measured there, whichever encoding the line has
    std::string name = IsValidUtf8(f[3]) ? f[3] : GbkToUtf8(f[3]);
    // Bounds of the record fields and of the narrowing casts below; a line over any bound is
    // refused as a whole.
    if (f[1].size() > 17 || f[2].size() > 16 || Utf8ToGbk(name).size() > 16 || broker > 255 || station > 0xFFFF ||
        no > 0xFFFF || ratio > 0xFFFFFFFFull)
        return false;
    out.nBroker = static_cast<int>(broker);
    out.strInvestor = f[1];
    out.strPassword = f[2];
    // The parser's own copy of the password is zeroed once out holds it.
    WipeString(f[2]);
    out.strName = std::move(name);
    out.qwMarkets = markets;
    out.nStation = static_cast<int>(station);
    out.nAccountNo = static_cast<int>(no);
    out.dwRatioBits = static_cast<uint32_t>(ratio);
    return true;
}

bool MakeOwnerOnlyDir(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(Native(dir), ec);
    // Errors of create_directories are ignored and only chmod decides the result, so an existing
    // folder is also set to 0700 and a folder that could not be made yields false.
    return ::chmod(Native(dir).c_str(), 0700) == 0;
}

bool MakeOwnerOnlyFile(const std::string& path) { return ::chmod(Native(path).c_str(), 0600) == 0; }

bool WriteGroupFile(const std::string& path, const std::vector<GROUPLINE>& lines, const BYTE key[8])
{
    std::string text;
    for (const auto& l : lines)
        text += FormatGroupLine(l);
    std::vector<uint8_t> plain(text.begin(), text.end());
    WipeString(text);
    const int p = static_cast<int>(plain.size());
    // The head takes 100 bytes and the cipher text the plain length rounded up to whole 8-byte
    // blocks: 21 plain bytes take 24, a file of 124 bytes. Head bytes 16..99 stay zero.
    std::vector<uint8_t> file(100 + ((plain.size() + 7) / 8) * 8, 0);
    const int n = DesEncryptEcb(plain.data(), p, key, file.data() + 100);
    // Head words in order: CRC of the plain text, line count, enciphered length n, plain length p.
    // ReadGroupFile checks all of them except the count.
    PutU32(file.data(), Crc32(plain.data(), p));
    PutU32(file.data() + 4, static_cast<uint32_t>(lines.size()));
    PutU32(file.data() + 8, static_cast<uint32_t>(n));
    PutU32(file.data() + 12, static_cast<uint32_t>(p));
    Wipe(plain);
    if (n <= 0)
        return false;

    const std::string dest = Native(path);
    const std::string tmp = dest + ".new";
    // The old file stays whole until the rename; a failed write, fsync or rename removes the
    // temporary file and leaves the old one in place.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    // Data reaches the disk before the rename, so the name never points to a partly written file.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || std::rename(tmp.c_str(), dest.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool ReadGroupFile(const std::string& path, const BYTE key[8], std::vector<GROUPLINE>& out)
{
    out.clear();
    std::ifstream f(Native(path), std::ios::binary);
    if (!f)
        return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A usable file holds more than 108 bytes: the head plus more than one block.
    if (bytes.size() < 100 || bytes.size() - 100 <= 8)
        return false;
    const uint32_t crc = GetU32(bytes.data()), n = GetU32(bytes.data() + 8), p = GetU32(bytes.data() + 12);
    // n must fit in the bytes behind the head and p must lie from 2 up to n, so the decipher and
    // the CRC stay inside their buffers.
    if (n <= 8 || n > bytes.size() - 100 || p <= 1 || p > n)
        return false;
    // One spare zero byte stays behind the deciphered text.
    std::vector<uint8_t> plain(n + 1, 0);
    DesDecryptEcb(bytes.data() + 100, static_cast<int>(n), key, plain.data());
    bool ok = Crc32(plain.data(), static_cast<int>(p)) == crc;
    if (ok) {
        std::string text(reinterpret_cast<const char*>(plain.data()), p);
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t e = text.find('\n', pos);
            // Lines are split at LF; the CR left at each end is whitespace to the stream reads in
            // ParseGroupLine.
            std::string line = text.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
            pos = e == std::string::npos ? text.size() : e + 1;
            GROUPLINE l;
            bool parsed = ParseGroupLine(line, l);
            WipeString(line);
            // A line that does not parse ends the list, yet the result stays true when the CRC
            // matched, so the lines before it are kept.
            if (!parsed)
                break;
            out.push_back(std::move(l));
        }
        WipeString(text);
    }
    Wipe(plain);
    return ok;
}

GROUPIMPORT ParseGroupImport(const std::string& text)
{
    GROUPIMPORT r;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t e = text.find('\n', pos);
        std::string line = text.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? text.size() : e + 1;
        // Longer lines are cut to 198 characters, not skipped.
        if (line.size() > 198)
            line.resize(198);
        if (line.empty() || line[0] == ';')
            continue;
        std::istringstream in(line);
        // "#word g" sets the group number; a later such line overrides it, and one without a
        // number leaves it as it was.
        if (line[0] == '#') {
            std::string word;
            int g = 0;
            if (in >> word >> g)
                r.nGroup = g;
            continue;
        }
        GROUPIMPORT::Line l;
        if (!(in >> l.strInvestor >> l.strPassword >> l.nStation))
            continue;
        // A missing or unreadable ratio gives 0 and the line is still kept.
        if (!(in >> l.fRatio))
            l.fRatio = 0;
        r.lines.push_back(std::move(l));
        WipeString(line);
    }
    return r;
}
