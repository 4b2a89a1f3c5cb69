/*
 * Keeps a stock's company information as two files: an index (a fixed head plus 80-byte items) and
 * one text that the items point into by offset and length. ReadStockInfo and RemoveStockInfo first
 * let SettleFilesTogether finish any interrupted paired write, so the index and text belong to the
 * same version. SaveStockInfoAnswer checks every length of a server answer and writes both files
 * through WriteFilesTogether. A whole answer replaces the items and text. An update splices single
 * item texts into the local copy and shifts every later offset, which is why StockInfoIsWhole
 * demands items that do not overlap. SafeCode checks the code before any path is built from it.
 */
#include "market/StockInfoFiles.h"

#include "comm/BvWire.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

using bvwire::GetU16;
using bvwire::GetU32;

namespace {

// the code names the files: only letters and digits may reach a path
bool SafeCode(const BYTE* key7)
{
    // Bytes 1 to 6 must be letters or digits up to the first zero, with zeros after it and at
    // least one character; a zero followed by more characters fails.
    int n = 0;
    while (n < 6 && key7[1 + n] != 0) {
        if (!std::isalnum(key7[1 + n]))
            return false;
        ++n;
    }
    for (int i = n; i < 6; ++i)
        if (key7[1 + i] != 0)
            return false;
    return n > 0;
}

bool ItemInText(const InfoItem& it, std::size_t textLen)
{
    // An item passes when it stands for the whole text or when offset + length ends at or before
    // the text's end; the sum is taken in 64 bits so a huge offset cannot wrap around.
    return it.dwOffset == INFO_WHOLE_TEXT ||
           static_cast<std::uint64_t>(it.dwOffset) + it.dwLength <= static_cast<std::uint64_t>(textLen);
}

std::string IndexBytes(const StockInfo& info)
{
    // The head is padded or cut to exactly 49 bytes so that the items start at F10_HEAD_SIZE,
    // where ReadStockInfo looks for them.
    std::string s = info.strHead;
    s.resize(F10_HEAD_SIZE, '\0');
    s.append(reinterpret_cast<const char*>(info.aItems.data()), info.aItems.size() * sizeof(InfoItem));
    return s;
}

std::string Folder(const std::string& stem)
{
    // The folder part of the stem, including its last separator; empty when the stem has no
    // separator.
    const std::size_t cut = stem.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : stem.substr(0, cut + 1);
}

} // namespace

std::string StockInfoStem(const std::string& infoDir, const BYTE* key7)
{
    // The code is bytes 1 to 6 cut at the first zero; a market high nibble of 1 chooses "shase",
    // and anything else chooses "sznse".
    std::string code(reinterpret_cast<const char*>(key7 + 1), 6);
    code.resize(std::strlen(code.c_str()));
    return infoDir + ((key7[0] >> 4) == 1 ? "shase\\" : "sznse\\") + "Base\\" + code;
}

bool ReadStockInfo(const std::string& infoDir, const BYTE* key7, StockInfo& out, bool* textRead)
{
    out = StockInfo();
    if (textRead)
        *textRead = false;
    if (!SafeCode(key7))
        return false;
    const std::string stem = StockInfoStem(infoDir, key7);
    SettleFilesTogether({stem + ".F10", stem + ".TXT"});
    std::string idx;
    if (!ReadFileBytes(stem + ".F10", idx))
        return false;
    // A short index is padded to a full head. The bytes after the head form whole items and a
    // trailing partial item is dropped, so 49 + 170 bytes give 2 items.
    out.strHead = idx.substr(0, std::min(idx.size(), F10_HEAD_SIZE));
    out.strHead.resize(F10_HEAD_SIZE, '\0');
    if (idx.size() > F10_HEAD_SIZE) {
        const std::size_t n = (idx.size() - F10_HEAD_SIZE) / sizeof(InfoItem);
        out.aItems.resize(n);
        if (n)
            std::memcpy(out.aItems.data(), idx.data() + F10_HEAD_SIZE, n * sizeof(InfoItem));
    }
    // A text that cannot be read does not fail the read; textRead reports which case happened.
    const bool text = ReadFileBytes(stem + ".TXT", out.strText);
    if (textRead)
        *textRead = text;
    return true;
}

void RemoveStockInfo(const std::string& infoDir, const BYTE* key7)
{
    if (!SafeCode(key7))
        return;
    const std::string stem = StockInfoStem(infoDir, key7);
    SettleFilesTogether({stem + ".F10", stem + ".TXT"});
    RemoveFile(stem + ".F10");
    RemoveFile(stem + ".TXT");
}

bool StockInfoIsWhole(const StockInfo& info)
{
    if (!std::all_of(info.aItems.begin(), info.aItems.end(),
                     [&](const InfoItem& it) { return ItemInText(it, info.strText.size()); }))
        return false;
    // an update moves the texts behind the changed one: two items sharing bytes (or an empty one
    // inside another's text) would be left pointing past the text
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const InfoItem& it : info.aItems)
        if (it.dwOffset != INFO_WHOLE_TEXT)
            spans.emplace_back(it.dwOffset, static_cast<std::uint64_t>(it.dwOffset) + it.dwLength);
    // Spans are sorted by start, and each must begin at or after the end of the one before. [0,10)
    // then [10,25) pass; [0,10) then [9,12) fail, and so does an empty [5,5) behind [0,10).
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return false;
    return true;
}

std::string ItemText(const StockInfo& info, const InfoItem& item)
{
    if (item.dwOffset == INFO_WHOLE_TEXT)
        return info.strText;
    // An offset at or past the end gives an empty text, and a length running past the end is cut
    // to what the text holds.
    if (item.dwOffset >= info.strText.size())
        return std::string();
    return info.strText.substr(item.dwOffset,
                               std::min<std::size_t>(item.dwLength, info.strText.size() - item.dwOffset));
}

void NewestItem(const StockInfo& info, DWORD& date, DWORD& time)
{
    date = 0;
    time = 0;
    // Dates are compared first; time only breaks ties within the newest date.
    for (const InfoItem& it : info.aItems)
        if (it.dwDate > date || (it.dwDate == date && it.dwTime > time)) {
            date = it.dwDate;
            time = it.dwTime;
        }
}

std::array<BYTE, 26> BuildStockInfoRequest(const BYTE* key7, DWORD date, DWORD time)
{
    // Layout: the ask word at 0, the tag at 8, a count of 1 at 10, the key at 12, the date at 19
    // (copied in host byte order), and time / 100 at 23, so a time of 143000 goes as 1430; every
    // other byte stays zero.
    std::array<BYTE, 26> p{};
    bvwire::PutU16(&p[0], F10_ASK);
    bvwire::PutU16(&p[8], F10_TAG);
    bvwire::PutU16(&p[10], 1);
    std::memcpy(&p[12], key7, 7);
    std::memcpy(&p[19], &date, 4);
    bvwire::PutU16(&p[23], static_cast<WORD>(time / 100));
    return p;
}

StockInfoAnswer SaveStockInfoAnswer(const std::string& infoDir, const BYTE* p, std::size_t len, WORD version)
{
    StockInfoAnswer a;
    // A packet whose first word (ignoring its low four bits) or tag does not match returns IGNORED
    // with nothing set.
    if (len < 10 || (GetU16(p) & 0xFFF0) != F10_ASK || GetU16(p + 8) != F10_TAG)
        return a;
    // Each drop returns a copy of a with the result and the reason for the log filled in.
    auto drop = [&](StockInfoAnswer::Result r, const char* why) {
        a.result = r;
        a.strWhy = why;
        return a;
    };
    if (len < F10_ANSWER_HEAD)
        return drop(StockInfoAnswer::MALFORMED, "stock information answer shorter than its head");
    std::memcpy(a.abKey, p + 10, 7);
    a.dwOwner = GetU32(p + 4);
    // Market bytes from 48 up are futures keys, which get no information files.
    if (a.abKey[0] >= 48)
        return drop(StockInfoAnswer::MALFORMED, "stock information answer for a non-stock key");
    if (!SafeCode(a.abKey))
        return drop(StockInfoAnswer::MALFORMED, "stock information answer with an unusable code");
    const std::uint64_t n = GetU32(p + 17);
    // The low bit of the first word tells a whole answer (1) from an update (0).
    const bool whole = (GetU16(p) & 1) != 0;
    const std::uint64_t body = len - F10_ANSWER_HEAD;
    // The stored head is the caller's version word followed by answer bytes 25 to 71: 2 + 47 = 49
    // bytes, the index file's head size.
    std::string head(2, '\0');
    bvwire::PutU16(&head[0], version);
    head.append(reinterpret_cast<const char*>(p + 25), F10_ANSWER_HEAD - 25);
    StockInfo& info = a.info;
    info.strHead = head;

    if (whole) {
        const std::uint64_t textLen = GetU32(p + 21);
        // Checked in 64 bits, with n against the body first so that n * 80 cannot overflow. For
        // example, a 200-byte body with n 2 leaves 40 bytes of text, so a textLen of 41 is
        // refused.
        if (n > body / sizeof(InfoItem) || n * sizeof(InfoItem) + textLen > body)
            return drop(StockInfoAnswer::MALFORMED, "stock information answer longer than received");
        info.aItems.resize(static_cast<std::size_t>(n));
        if (n)
            std::memcpy(info.aItems.data(), p + F10_ANSWER_HEAD, info.aItems.size() * sizeof(InfoItem));
        info.strText.assign(reinterpret_cast<const char*>(p + F10_ANSWER_HEAD + n * sizeof(InfoItem)),
                            static_cast<std::size_t>(textLen));
        if (!StockInfoIsWhole(info))
            return drop(StockInfoAnswer::MALFORMED, "stock information items outside their text or overlapping");
    } else {
        // Each update item costs 80 bytes plus a 2-byte target index; all the items come first,
        // then all the targets, then the texts in item order.
        constexpr std::uint64_t per = sizeof(InfoItem) + 2;
        if (n > body / per)
            return drop(StockInfoAnswer::MALFORMED, "stock information update longer than received");
        const BYTE* items = p + F10_ANSWER_HEAD;
        const BYTE* targets = items + n * sizeof(InfoItem);
        const BYTE* texts = targets + 2 * n;
        std::uint64_t textTotal = 0;
        // All text lengths are summed before anything is copied, so the text reads below stay
        // inside the packet.
        for (std::uint64_t k = 0; k < n; ++k) {
            InfoItem it;
            std::memcpy(&it, items + k * sizeof(InfoItem), sizeof it);
            textTotal += it.dwLength;
        }
        if (textTotal > body - n * per)
            return drop(StockInfoAnswer::MALFORMED, "stock information update texts longer than received");
        for (std::uint64_t k = 0; k < n; ++k) {
            // Targets are read as signed, and only 0 to 50 is accepted; the check runs before the
            // local copy is touched.
            const SHORT t = static_cast<SHORT>(GetU16(targets + 2 * k));
            if (t < 0 || t > F10_LAST_INDEX)
                return drop(StockInfoAnswer::BAD_INDEX, "Error in F10 CommIdxData!");
        }
        StockInfo local;
        bool textRead = false;
        // An update needs a local index with at least one item, plus its text file.
        if (!ReadStockInfo(infoDir, a.abKey, local, &textRead) || !textRead || local.aItems.empty())
            return drop(StockInfoAnswer::NO_LOCAL, "stock information update without a local copy");
        if (!StockInfoIsWhole(local)) {
            // the copy can never be updated: dropped, so the next request asks for everything
            RemoveStockInfo(infoDir, a.abKey);
            return drop(StockInfoAnswer::NO_LOCAL, "stock information update over a damaged local copy");
        }
        info.aItems = std::move(local.aItems);
        info.strText = std::move(local.strText);
        for (std::uint64_t k = 0; k < n; ++k) {
            InfoItem in;
            std::memcpy(&in, items + k * sizeof(InfoItem), sizeof in);
            const auto t = static_cast<std::size_t>(GetU16(targets + 2 * k));
            // A target past the end grows the list, and every added slot starts empty at the
            // current end of the text, so filling it becomes an append.
            if (t >= info.aItems.size()) {
                // new slots start empty at the end of the text
                InfoItem blank{};
                blank.dwOffset = static_cast<DWORD>(info.strText.size());
                info.aItems.resize(t + 1, blank);
            }
            InfoItem& slot = info.aItems[t];
            // A slot standing for the whole text becomes an empty span at the end of the text
            // before its new text is put in.
            if (slot.dwOffset == INFO_WHOLE_TEXT) {
                slot.dwOffset = static_cast<DWORD>(info.strText.size());
                slot.dwLength = 0;
            }
            const std::size_t oldOff = slot.dwOffset, oldEnd = oldOff + slot.dwLength;
            const std::string fresh(reinterpret_cast<const char*>(texts), in.dwLength);
            texts += in.dwLength;
            info.strText.replace(oldOff, slot.dwLength, fresh);
            // d is how much the replaced text grew. For example, a 10-byte text at offset 20
            // replaced by 25 bytes moves an item at offset 30 to 45.
            const std::int64_t d = static_cast<std::int64_t>(in.dwLength) - static_cast<std::int64_t>(slot.dwLength);
            // every text behind the replaced one moved by d
            for (std::size_t j = 0; j < info.aItems.size(); ++j)
                if (j != t && info.aItems[j].dwOffset != INFO_WHOLE_TEXT && info.aItems[j].dwOffset >= oldEnd)
                    info.aItems[j].dwOffset = static_cast<DWORD>(info.aItems[j].dwOffset + d);
            // Date, time, title and the new length come from the answer; the offset computed above
            // is kept.
            std::memcpy(&slot, &in, offsetof(InfoItem, dwOffset)); // its place in the text stays
        }
    }

    const std::string stem = StockInfoStem(infoDir, a.abKey);
    // The folder is created before the paired write, which would otherwise fail for a stock seen
    // for the first time.
    MakeDirs(Folder(stem));
    // the index and its text as one: items of one version never point into the other's text
    if (!WriteFilesTogether({{stem + ".F10", IndexBytes(info)}, {stem + ".TXT", info.strText}}))
        return drop(StockInfoAnswer::WRITE_FAILED, "stock information files could not be written");
    // info now holds what both files hold.
    a.result = StockInfoAnswer::STORED;
    return a;
}
