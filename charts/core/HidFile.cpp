/*
 * Keeps a stock's information items between runs. HidPath names the stock's file, and LoadHidFile
 * and SaveHidFile move a 49-byte head and 80-byte records between that file and a HidStore.
 * MergeHidAnswer checks a station answer against the key before replacing or extending the
 * records. Load and merge both finish with FindNewestHid, so nNewestDate and nNewestTime follow
 * the held records.
 */
#include "charts/core/HidFile.h"

#include "platform/core/FileIO.h"

#include <cctype>
#include <cstring>

std::string HidPath(const std::string& dataDir, const BYTE* key7)
{
    if (!key7)
        return {};
    std::string code;
    for (int i = 1; i <= 6; ++i) {
        const char c = static_cast<char>(key7[i]);
        if (c == '\0' || c == ' ')
            break;
        // Only letters and digits reach the path, so a code holding a separator or a dot gives no
        // path; a NUL or space ends the code early.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
        code += c;
    }
    if (code.empty())
        return {};
    // Only a high nibble of exactly 1 selects shase; every other market goes to sznse.
    return dataDir + ((key7[0] & 0xF0) == 0x10 ? "shase\\" : "sznse\\") + "info1\\" + code + ".HID";
}

void FindNewestHid(HidStore& s)
{
    s.nNewestDate = s.nNewestTime = 0;
    for (const HidRecord& r : s.aRecs)
        if (r.nDate > s.nNewestDate || (r.nDate == s.nNewestDate && r.nTime > s.nNewestTime)) {
            s.nNewestDate = r.nDate;
            s.nNewestTime = r.nTime;
        }
}

bool LoadHidFile(const std::string& path, HidStore& out)
{
    out.Clear();
    std::string bytes;
    if (path.empty() || !ReadFileBytes(path, bytes) || bytes.size() < HID_HEAD_SIZE + sizeof(HidRecord))
        return false;
    // A trailing partial record is ignored: 49 + 3 * 80 + 10 bytes give 3 records.
    const std::size_t n = (bytes.size() - HID_HEAD_SIZE) / sizeof(HidRecord);
    out.strHead = bytes.substr(0, HID_HEAD_SIZE);
    out.aRecs.resize(n);
    std::memcpy(out.aRecs.data(), bytes.data() + HID_HEAD_SIZE, n * sizeof(HidRecord));
    FindNewestHid(out);
    return true;
}

int MergeHidAnswer(HidStore& s, const BYTE* p, std::size_t len, const BYTE* key7, WORD serverVersion)
{
    if (!p || !key7 || len < HID_ANSWER_HEAD)
        return -1;
    const WORD ask = static_cast<WORD>(p[0] | p[1] << 8);
    // The little-endian ask type at offset 0 accepts 0x0B20 to 0x0B2F; the tag sits at 8, the
    // 7-byte key at 10 and the count at 17.
    if ((ask & 0xFFF0) != 0x0B20 || static_cast<WORD>(p[8] | p[9] << 8) != HID_ANSWER_TAG ||
        std::memcmp(p + 10, key7, 7) != 0)
        return -1;
    DWORD count = 0;
    std::memcpy(&count, p + 17, 4);
    // Compared by division, so a huge count cannot overflow count * 80.
    if (count > (len - HID_ANSWER_HEAD) / sizeof(HidRecord))
        return -1;
    std::vector<HidRecord> in(count);
    if (count)
        std::memcpy(in.data(), p + HID_ANSWER_HEAD, count * sizeof(HidRecord));
    const bool full = ask & 1;
    if (!full) {
        // an increment means something only after records we hold
        if (s.aRecs.empty())
            return 0;
        // An empty increment changes nothing, not even the head.
        if (in.empty())
            return static_cast<int>(s.aRecs.size());
        const HidRecord& first = in.front();
        std::size_t keep = 0; // the held records up to the newest one older than the increment
        // Scans back from the newest held record for the last one strictly before the increment's
        // first (date, time). With held dates 1, 2, 3 and an increment starting at 3, keep is 2,
        // and the held 3 gives way to the increment's records.
        for (std::size_t i = s.aRecs.size(); i-- > 0;) {
            const HidRecord& r = s.aRecs[i];
            if (r.nDate < first.nDate || (r.nDate == first.nDate && r.nTime < first.nTime)) {
                keep = i + 1;
                break;
            }
        }
        s.aRecs.resize(keep);
        s.aRecs.insert(s.aRecs.end(), in.begin(), in.end());
    } else {
        s.aRecs = std::move(in);
    }
    s.strHead.assign(HID_HEAD_SIZE, '\0');
    s.strHead[0] = static_cast<char>(serverVersion & 0xFF);
    s.strHead[1] = static_cast<char>(serverVersion >> 8);
    // Head bytes 2 to 48 are the answer's bytes 25 to 71, the 47 bytes just before its records at
    // 72.
    std::memcpy(s.strHead.data() + 2, p + 25, HID_HEAD_SIZE - 2);
    FindNewestHid(s);
    return static_cast<int>(s.aRecs.size());
}

bool SaveHidFile(const std::string& path, const HidStore& s)
{
    if (path.empty() || s.aRecs.empty())
        return false;
    std::string bytes = s.strHead;
    // resize pads a short head with zeros or cuts a long one, so the records start at byte 49,
    // where LoadHidFile reads them.
    bytes.resize(HID_HEAD_SIZE, '\0');
    bytes.append(reinterpret_cast<const char*>(s.aRecs.data()), s.aRecs.size() * sizeof(HidRecord));
    const std::size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos)
        MakeDirs(path.substr(0, cut));
    return WriteFileAtomic(path, bytes);
}

int FindHidRecord(const HidStore& s, int date)
{
    for (std::size_t i = 0; i < s.aRecs.size(); ++i)
        if (s.aRecs[i].nDate == date)
            return static_cast<int>(i);
    return -1;
}

std::string HidRecordText(const HidRecord& r) { return std::string(r.szText, strnlen(r.szText, sizeof r.szText)); }
