/*
 * Builds a news corpus from a seed and serves it as wire packets. The constructor draws each
 * item's desk, subject, event and body with a small linear congruential generator, spaces the
 * items half an hour apart up to now, and gives each one the first ascending id under which its
 * scrambled title and text can travel. Requests only ever see the first m_nPublished items, and
 * PublishNext widens that prefix and pushes the titles it adds. Answer picks the reply by request
 * type: titles the client lacks, titles of a period, one item's text, or the viewer's item text.
 */
#include "sim/station/News.h"

#include "comm/BvWire.h"
#include "comm/NewsScrambler.h"
#include "platform/core/Codec.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace bvwire;

namespace {

// A title record holds 82 bytes of blank-padded title, then time, id, flags, type, the 32-bit
// locator and the 16-bit locator; that ends at byte 99, so the last two bytes stay zero.
constexpr std::size_t NEWS_WIRE_BYTES = 101;

struct Desk {
    const char* tag; // six characters, twelve GBK bytes: the viewer leaves them out of its heading
    WORD type;
};
const Desk kDesks[] = {{"【宏观经济】", 1}, {"【证券市场】", 2}, {"【期货市场】", 3},
                       {"【公司新闻】", 4}, {"【外汇市场】", 5}, {"【行业动态】", 6}};

const char* const kSubjects[] = {"央行", "证监会", "上交所", "深交所", "大商所", "郑商所", "上期所", "统计局"};
const char* const kEvents[] = {"开展逆回购操作", "发布市场运行报告", "调整交易保证金比例", "公布月度数据",
                               "召开新闻发布会", "优化交易结算安排", "推出新的期权品种",   "加强风险监测"};
const char* const kPhrases[] = {
    "市场人士认为，此举有助于保持流动性合理充裕。",
    "分析师指出，短期内市场情绪有望逐步企稳。",
    "数据显示，当日主要品种成交量较上一交易日有所放大。",
    "业内专家表示，相关措施将进一步提升市场运行效率。",
    "从盘面看，资金流向呈现明显的结构性特征。",
    "有关负责人强调，将继续坚持稳中求进的工作总基调。",
    "多家机构预计，后市仍将以震荡整理为主。",
    "相关公告显示，调整自下一交易日结算时起执行。",
};

// Returns bits 16 to 30 of the new state, so 0 to 32767; one state runs through the whole
// constructor, so the order of draws fixes the corpus for a seed.
unsigned Next(unsigned& s)
{
    s = s * 1103515245u + 12345u;
    return (s >> 16) & 0x7FFF;
}

// the wire record of a title: text scrambled with the title's key, blank-padded
std::string WireTitle(const CSimNews::Item& it)
{
    std::string r(NEWS_WIRE_BYTES, '\0');
    std::string text = it.strTitle;
    ScrambleNewsText(text.data(), static_cast<long>(it.dwId), static_cast<long>(it.wType), 0,
                     static_cast<int>(text.size()));
    // Blanks first, so a title shorter than 82 bytes ends in blanks; TitleTravels keeps titles
    // over 82 bytes out of the corpus.
    std::memset(&r[0], ' ', 82);
    std::memcpy(&r[0], text.data(), std::min<std::size_t>(text.size(), 82));
    PutU32(&r[82], it.dwTime);
    PutU32(&r[86], it.dwId);
    r[90] = static_cast<char>(it.bFlags);
    PutU16(&r[91], it.wType);
    PutU32(&r[93], it.dwLocator);
    PutU16(&r[97], it.wLocator);
    return r;
}

// True only when the title fits the 82-byte field, scrambles under the item's id and type, and
// holds no NUL after scrambling.
bool TitleTravels(const CSimNews::Item& it)
{
    std::string t = it.strTitle;
    if (t.size() > 82 || !ScrambleNewsText(t.data(), static_cast<long>(it.dwId), static_cast<long>(it.wType), 0,
                                           static_cast<int>(t.size())))
        return false;
    // the far end trims blanks and NULs at the end: a scrambled NUL would cut the title
    return t.find('\0') == std::string::npos;
}

bool TextTravels(const CSimNews::Item& it)
{
    std::string t = it.strText;
    return ScrambleNewsPieces(t.data(), t.size(), static_cast<long>(it.dwId), static_cast<long>(it.wType));
}

} // namespace

CSimNews::CSimNews(unsigned seed, std::time_t now, int count, int live)
{
    unsigned s = seed ? seed : 1;
    // The newest item's time is now rounded down to a multiple of 1800 seconds; item k is
    // (count-1-k) half hours earlier, so times ascend with the index.
    const std::time_t newest = now - now % 1800;
    DWORD id = 100000;
    for (int k = 0; k < count; ++k) {
        Item it;
        const Desk& d = kDesks[Next(s) % std::size(kDesks)];
        it.wType = d.type;
        it.dwTime = static_cast<DWORD>(newest - static_cast<std::time_t>(count - 1 - k) * 1800);
        const std::string subject = kSubjects[Next(s) % std::size(kSubjects)];
        const std::string event = kEvents[Next(s) % std::size(kEvents)];
        const std::string title = std::string(d.tag) + subject + event;
        it.strTitle = Utf8ToGbk(title);
        const int form = k % 12;
        // k % 12 gives 3→0x02, 7→0x04, 9→0x08, 11→0x10 and 0 otherwise; only 0x10 and 0x08 choose
        // a different body below.
        it.bFlags = form == 3 ? 0x02 : form == 7 ? 0x04 : form == 9 ? 0x08 : form == 11 ? 0x10 : 0;
        std::string body;
        if (it.bFlags & 0x10) {
            // the station's own markup: the viewer shows it without running or loading anything
            body = "<p><b>" + subject + "</b>" + event +
                   "。</p><script>document.title='x'</script>"
                   "<p><img src=\"http://example.invalid/a.png\">" +
                   kPhrases[Next(s) % std::size(kPhrases)] + "</p>";
        } else if (it.bFlags & 0x08) {
            body = "品种    结算价    涨跌\r\n铜      68500     +120\r\n铝      19020     -35\r\n" +
                   std::string(kPhrases[Next(s) % std::size(kPhrases)]) + "\r\n";
        } else {
            // every other text repeats its heading first, as agencies write them; the viewer shows it once
            body = "\r\n" + (k % 2 ? subject + event + "\r\n" : std::string()) + "  本报讯 " + subject + "今日" +
                   event + "。";
            // Two to five paragraphs, each made of two independently drawn phrases.
            const int paras = 2 + static_cast<int>(Next(s) % 4);
            for (int i = 0; i < paras; ++i)
                body += std::string("\r\n  ") + kPhrases[Next(s) % std::size(kPhrases)] +
                        kPhrases[Next(s) % std::size(kPhrases)];
            body += "\r\n  (记者  模拟  " + std::to_string(k) + ")\r\n";
        }
        it.strText = Utf8ToGbk(body);
        // ids ascend; an id under whose key a byte cannot travel is skipped
        do {
            // id carries across items and is bumped before each try, so the first candidate is
            // 100001 and rejected ids leave gaps.
            it.dwId = ++id;
        } while (!TitleTravels(it) || !TextTravels(it));
        // This pair is what a 0x0A04 request matches; wLocator is the item's index.
        it.dwLocator = it.dwId * 10 + 7;
        it.wLocator = static_cast<WORD>(k);
        m_aItems.push_back(std::move(it));
    }
    // With the defaults 240 and 20, items 0 to 219 are visible at once; live at or above count
    // publishes none.
    m_nPublished = std::max(0, count - live);
}

bool CSimNews::Handles(WORD t)
{
    return t == 0x6A10 || t == 0x6A02 || t == 0x0A04 || t == 0x6A08 || t == 0x0B40 || t == 0x0B50;
}

const CSimNews::Item* CSimNews::FindId(DWORD id) const
{
    for (const Item& it : m_aItems)
        if (it.dwId == id)
            return &it;
    return nullptr;
}

std::string CSimNews::TitlesPacket(WORD askType, std::size_t first, std::size_t last) const
{
    // A first at or past last sends a zero count and no records; bytes other than the type and
    // count stay zero.
    last = std::min(last, m_aItems.size());
    std::string a(14, '\0');
    PutU16(&a[0], askType);
    PutU32(&a[10], static_cast<DWORD>(last > first ? last - first : 0));
    for (std::size_t i = first; i < last; ++i)
        a += WireTitle(m_aItems[i]);
    return a;
}

std::string CSimNews::PublishNext(int n)
{
    const int first = m_nPublished;
    // A negative n counts as zero; an empty return means no item was added.
    m_nPublished = std::min(static_cast<int>(m_aItems.size()), m_nPublished + std::max(0, n));
    if (m_nPublished == first)
        return {};
    return TitlesPacket(0x0A01, static_cast<std::size_t>(first), static_cast<std::size_t>(m_nPublished));
}

std::string CSimNews::TextAnswer(const std::string& req, const Item* it) const
{
    std::string a(12, '\0');
    // The request must hold at least 10 bytes; Answer checks for 19 before calling.
    std::memcpy(&a[0], req.data(), 10); // type, page, requester and serial as asked
    if (!it) {
        PutU16(&a[10], 0);
        return a;
    }
    std::string text = it->strText;
    ScrambleNewsPieces(text.data(), text.size(), static_cast<long>(it->dwId), static_cast<long>(it->wType));
    // The length field counts this NUL.
    text.push_back('\0'); // the far end ends the text at its last byte
    PutU16(&a[10], static_cast<WORD>(text.size()));
    return a + text;
}

std::string CSimNews::ItemText(const BYTE* key7, DWORD offset, WORD length, bool history)
{
    // Byte 0 of the key is skipped; the code is at most six bytes, stopping at a NUL.
    const std::string code(reinterpret_cast<const char*>(key7 + 1),
                           strnlen(reinterpret_cast<const char*>(key7 + 1), 6));
    std::string t = std::string(history ? "【个股历史资讯】" : "【个股实时资讯】") + code + "\r\n资讯编号：" +
                    std::to_string(offset) + "，长度：" + std::to_string(length) +
                    "\r\n该公司今日公告：董事会审议通过年度经营计划。\r\n";
    return Utf8ToGbk(t);
}

std::string CSimNews::Answer(const std::string& p)
{
    if (p.size() < 12)
        return {};
    const WORD t = GetU16(p.data());
    switch (t) {
    case 0x6A10: {
        // the titles the client lacks: newer than the newest it knows, at most the last 40
        if (p.size() < 17)
            return {};
        const DWORD known = GetU32(&p[13]);
        std::size_t first = 0;
        // Ids ascend with the index, so this stops at the first published item newer than known.
        // With 220 published and known the id of item 199, first is 200; 220-40=180 is lower, so
        // 20 titles go. A known of 0 gives first 0, raised to 180: the last 40.
        while (first < static_cast<std::size_t>(m_nPublished) && m_aItems[first].dwId <= known)
            ++first;
        first = std::max<std::size_t>(first, static_cast<std::size_t>(std::max(0, m_nPublished - 40)));
        return TitlesPacket(0x0A01, first, static_cast<std::size_t>(m_nPublished));
    }
    case 0x6A02: {
        if (p.size() < 26)
            return {};
        const DWORD from = GetU32(&p[15]), to = GetU32(&p[22]);
        std::size_t first = m_aItems.size(), last = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(m_nPublished); ++i) {
            const std::time_t tt = m_aItems[i].dwTime;
            std::tm tmv{};
            localtime_r(&tt, &tmv);
            // The same decimal packing as from and to: two-digit year, then month, day and hour,
            // each two digits; month 3, day 5, hour 14 adds 30000+500+14.
            const DWORD h = static_cast<DWORD>((tmv.tm_year % 100) * 1000000 + (tmv.tm_mon + 1) * 10000 +
                                               tmv.tm_mday * 100 + tmv.tm_hour);
            // Times ascend, so the span from the first to the last match holds only matches; with
            // none, first stays past last and the list is empty.
            if (h >= from && h <= to) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        return TitlesPacket(0x0A02, first, last);
    }
    case 0x0A04:
    case 0x6A08: {
        if (p.size() < 19)
            return {};
        const DWORD v32 = GetU32(&p[13]);
        const WORD v16 = GetU16(&p[17]);
        const Item* found = nullptr;
        for (int i = 0; i < m_nPublished && !found; ++i) {
            const Item& it = m_aItems[static_cast<std::size_t>(i)];
            // 0x0A04 matches the locator pair, 0x6A08 the id and type; an unpublished item is
            // never found and gets a zero-length answer.
            if (t == 0x0A04 ? (it.dwLocator == v32 && it.wLocator == v16) : (it.dwId == v32 && it.wType == v16))
                found = &it;
        }
        return TextAnswer(p, found);
    }
    case 0x0B40:
    case 0x0B50: {
        // Any other value at byte 8 gets no answer. The reply copies the first 8 bytes, sets that
        // field, echoes the 7-byte key, then gives the text length and text; 0x0B40 takes the
        // history heading.
        if (p.size() < 26 || GetU16(&p[8]) != 0x76F6)
            return {};
        const std::string text =
            ItemText(reinterpret_cast<const BYTE*>(&p[12]), GetU32(&p[19]), GetU16(&p[23]), t == 0x0B40);
        std::string a(21, '\0');
        std::memcpy(&a[0], p.data(), 8);
        PutU16(&a[8], 0x76F6);
        std::memcpy(&a[10], &p[12], 7);
        PutU32(&a[17], static_cast<DWORD>(text.size()));
        return a + text;
    }
    default:
        return {};
    }
}

} // namespace sim
