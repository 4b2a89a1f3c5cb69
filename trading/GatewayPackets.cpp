/*
 * Builds the requests sent to the gateway and parses its replies. Each built request starts with
 * Header's 12 bytes (type, total length, serial and two words) over a zero-filled buffer, so any
 * field left unwritten stays zero. ParseReply first checks a reply's stated length against the
 * delivered bytes and against the per-type minimum from MinReplyLength. It then copies the fields
 * of the reply's family into a GwReply; error variants yield only their text. CarriesSecret and
 * DumpForLog let logging recognise the login list and enciphered envelopes and mask their secret
 * bytes.
 */
#include "trading/GatewayPackets.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace gw {

namespace {

// Type at 0, total length at 2 and serial at 6, then two words at 8 and 10 whose meaning depends
// on the packet; callers write the body from offset 12.
std::vector<uint8_t> Header(WORD type, size_t len, WORD serial, WORD w8, WORD w10)
{
    std::vector<uint8_t> v(len, 0);
    Put<WORD>(v, 0, type);
    Put<DWORD>(v, 2, DWORD(len));
    Put<WORD>(v, 6, serial);
    Put<WORD>(v, 8, w8);
    Put<WORD>(v, 10, w10);
    return v;
}

// families whose variant bit 0 tells success from error, with an error text at 18
bool HasErrorVariant(BYTE fam)
{
    switch (fam) {
    case kFamLogin:
    case kFamNotice:
    case kFamFunds:
    case kFamOrderConfirm:
    case kFamCancelConfirm:
    case kFamOrderReturn:
    case kFamCancelReturn:
    case kFamOrderPage:
    case kFamFillReturn:
    case kFamFillPage:
    case kFamPosPage:
        return true;
    default:
        return false;
    }
}

template <size_t N>
void TerminateField(char (&s)[N])
{
    // Forces the last byte of a fixed text field to zero, so a code copied raw from the wire
    // always ends within its array.
    s[N - 1] = 0;
}

} // namespace

std::vector<uint8_t> BuildLoginList(WORD serial, const std::vector<GWLOGINENTRY>& entries)
{
    // No entries yields an empty packet rather than a header with a zero count.
    if (entries.empty())
        return {};
    // Word 10 holds the entry count; two entries, for example, give 12 + 2 × sizeof(GWLOGINENTRY)
    // bytes, with the entries copied straight after the header.
    auto v = Header(0x0100, 12 + sizeof(GWLOGINENTRY) * entries.size(), serial, 0, WORD(entries.size()));
    std::memcpy(&v[12], entries.data(), sizeof(GWLOGINENTRY) * entries.size());
    return v;
}

std::vector<uint8_t> BuildRequest16(WORD type, WORD serial, WORD hint, WORD accountId)
{
    // Fixed 16 bytes: a header with count 1, then the hint and the account id.
    auto v = Header(type, 16, serial, 0, 1);
    Put<WORD>(v, 12, hint);
    Put<WORD>(v, 14, accountId);
    return v;
}

std::vector<uint8_t> BuildOrderInsert(WORD serial, WORD decimalsCode, const GWORDERBODY& body)
{
    // The body struct is copied at 12, and word 8 carries the decimals code.
    auto v = Header(0x0800, 61, serial, decimalsCode, 1);
    Put(v, 12, body);
    return v;
}

std::vector<uint8_t> BuildCancel(WORD serial, WORD decimalsCode, const GWORDERBODY& body, int32_t openVolume,
                                 DWORD orderNo, DWORD exchOrderNo)
{
    auto v = Header(0x0900, 73, serial, decimalsCode, 1);
    Put(v, 12, body);
    // The cancel repeats the order body and appends the open volume at 61 and the two order
    // numbers at 65 and 69, filling all 73 bytes.
    Put<int32_t>(v, 61, openVolume);
    Put<DWORD>(v, 65, orderNo);
    Put<DWORD>(v, 69, exchOrderNo);
    return v;
}

std::vector<uint8_t> BuildMarginQuery(WORD serial, WORD slot, WORD hint, WORD accountId, BYTE exchange,
                                      const char* code, BYTE hedge, double price, WORD contractIndex)
{
    auto v = Header(0x0D00, 59, serial, slot, 1);
    Put<WORD>(v, 12, hint);
    Put<WORD>(v, 14, accountId);
    v[16] = exchange;
    if (code)
        std::memcpy(&v[17], code, strnlen(code, 30));
    v[48] = hedge;
    Put<double>(v, 49, price);
    Put<WORD>(v, 57, contractIndex);
    return v;
}

std::string HelloAddressText(uint32_t ipv4HostOrder, const std::string& macHex)
{
    // Without a MAC the address text is two spaces.
    if (macHex.empty())
        return "  ";
    char ip[16];
    // The IPv4 address becomes eight upper-case hex digits, e.g. 0x0A000001 gives 0A000001,
    // followed by a space and the upper-cased MAC.
    std::snprintf(ip, sizeof ip, "%08X", unsigned(ipv4HostOrder));
    std::string mac = macHex;
    std::transform(mac.begin(), mac.end(), mac.begin(), [](char c) { return char(std::toupper((unsigned char)c)); });
    return std::string(ip) + " " + mac;
}

std::vector<uint8_t> BuildHello(const std::string& text1, const std::string& text2, const std::string& addrText)
{
    // the station texts are short fixed fields; a longer one would not fit its u16 length
    size_t a = std::min<size_t>(text1.size(), 0xFFFF), b = std::min<size_t>(text2.size(), 0xFFFF);
    // Layout: byte 0, then text1 and text2 each behind a u16 length, a u32 and two single bytes,
    // then the address text and a closing zero byte. With a = 3 and b = 4 the address text starts
    // at 18, and the packet is 19 bytes plus its length.
    std::vector<uint8_t> v(11 + a + b + addrText.size() + 1, 0);
    v[0] = 10;
    Put<WORD>(v, 1, WORD(a));
    std::memcpy(&v[3], text1.data(), a);
    Put<WORD>(v, 3 + a, WORD(b));
    std::memcpy(&v[5 + a], text2.data(), b);
    Put<DWORD>(v, 5 + a + b, 27);
    v[9 + a + b] = 1;
    v[10 + a + b] = 0;
    std::memcpy(&v[11 + a + b], addrText.data(), addrText.size());
    return v;
}

size_t MinReplyLength(WORD type)
{
    // The type's high byte is the family and its low byte the variant.
    BYTE fam = BYTE(type >> 8), var = BYTE(type);
    if (fam == kFamLink)
        return type == kLinkReport ? 31 : type == kLinkExchangeStatus ? 8 : 6;
    // An error reply needs only its header; the text length is read from word 12.
    if (HasErrorVariant(fam) && !(var & 1))
        return 18;
    switch (fam) {
    case kFamLogin:
        return 43;
    case kFamFunds:
        return 18 + sizeof(GWFUNDS);
    case kFamOrderConfirm:
        return 27;
    case kFamOrderReturn:
    case kFamCancelReturn:
    case kFamOrderPage:
        return 18 + sizeof(GWORDERREC);
    case kFamFillReturn:
    case kFamFillPage:
        return 18 + sizeof(GWFILLREC);
    case kFamBroadcast:
        return 31;
    case kFamFigures:
        return 33;
    default:
        return 18;
    }
}

// Fills out from the packet in p; n may exceed the packet's own length when zero padding follows
// it.
ParseError ParseReply(const uint8_t* p, size_t n, GwReply& out)
{
    // Clearing first means any field the family does not set stays at its default, also after an
    // error return.
    out = GwReply{};
    if (!p || n < 6)
        return ParseError::Short;
    // Only the type and length are needed to start; a short link packet copies fewer header bytes.
    std::memcpy(&out.hdr, p, std::min<size_t>(n, sizeof out.hdr));
    const WORD type = out.hdr.wType;
    out.bFamily = BYTE(type >> 8);
    out.bVariant = BYTE(type);
    // the length inside the packet counts; the delivered bytes may only add zero padding behind it
    const size_t len = out.hdr.dwLength;
    if (len > n)
        return ParseError::BadLength;
    if (out.bFamily != kFamLink && len < sizeof(GWHEADER))
        return ParseError::Short;
    if (len < 6)
        return ParseError::Short;
    if (len < sizeof out.hdr) // short link reports: nothing behind their length counts
        std::memset(reinterpret_cast<uint8_t*>(&out.hdr) + len, 0, sizeof out.hdr - len);
    const BYTE fam = out.bFamily;
    out.bOk = HasErrorVariant(fam) ? (out.bVariant & 1) != 0 : true;
    // A reply whose page word is 0xFFFE or 0xFFFF and whose count word has its high bit set
    // reports an empty result.
    out.bNoRecords = (out.hdr.w8 == 0xFFFE || out.hdr.w8 == 0xFFFF) && out.hdr.w10 >= 0x8000;
    // Widened to DWORD, so w8 0xFFFF becomes 0x10000 and never matches a WORD; for example, w8 2
    // with w10 3 marks the last page.
    out.bLastPage = DWORD(out.hdr.w8) + 1 == out.hdr.w10;

    if (HasErrorVariant(fam) && !out.bOk) {
        // The stated text length is clipped to the bytes the packet holds.
        size_t tl = std::min<size_t>(out.hdr.w12, len - 18);
        out.error.assign(reinterpret_cast<const char*>(p + 18), tl);
        return ParseError::None;
    }
    const bool page = fam == kFamOrderPage || fam == kFamFillPage;
    // Empty pages return before the minimum-length check, as they carry no record.
    if (page && out.bNoRecords)
        return ParseError::None;
    if (len < MinReplyLength(type))
        return ParseError::Short;

    switch (fam) {
    case kFamLink:
        if (type == kLinkReport) {
            for (int i = 0; i < 5; i++) {
                out.abExchState[i] = p[6 + i];
                out.adwExchTime[i] = Get<DWORD>(p, 11 + 4 * i);
            }
        } else if (type == kLinkExchangeStatus) {
            out.bExchIndex = p[6];
            out.bExchState = p[7];
        }
        break;
    case kFamLogin:
        std::memcpy(out.szName, p + 18, 8);
        out.szName[8] = 0;
        out.dwTradingDay = Get<DWORD>(p, 39);
        break;
    case kFamTradingCode:
        out.bMarket = p[8];
        out.bExchangeIdx = p[9];
        // Exchange indices select from tables of five entries, as in the link report, so a larger
        // index is refused.
        if (out.bExchangeIdx >= 5)
            return ParseError::BadField;
        break;
    case kFamNotice:
        // Everything after the 18-byte header is the notice text.
        out.text.assign(reinterpret_cast<const char*>(p + 18), len - 18);
        break;
    case kFamFunds:
        std::memcpy(&out.funds, p + 18, sizeof out.funds);
        out.bHasRecord = true;
        break;
    case kFamOrderConfirm:
        out.dwOrderNo = Get<DWORD>(p, 18);
        out.bStatus = p[22];
        out.dwTime = Get<DWORD>(p, 23);
        break;
    case kFamCancelConfirm:
        break;
    case kFamOrderReturn:
    case kFamCancelReturn:
    case kFamOrderPage:
        std::memcpy(&out.order, p + 18, sizeof out.order);
        TerminateField(out.order.szCode);
        out.bHasRecord = true;
        // A cancel return may append a text after its record; its length is in word 12 and is
        // clipped to the packet.
        if (fam == kFamCancelReturn && out.hdr.w12 != 0) {
            size_t off = 18 + sizeof(GWORDERREC);
            size_t tl = std::min<size_t>(out.hdr.w12, len - off);
            out.text.assign(reinterpret_cast<const char*>(p + off), tl);
        }
        break;
    case kFamFillReturn:
    case kFamFillPage:
        std::memcpy(&out.fill, p + 18, sizeof out.fill);
        TerminateField(out.fill.szCode);
        out.bHasRecord = true;
        break;
    case kFamPosPage:
        // Only variants with the 4 bit set and a real page index hold a position record; its size
        // is checked here because MinReplyLength asks only 18 bytes of this family.
        if ((out.bVariant & 4) && out.hdr.w8 != 0xFFFE && out.hdr.w8 != 0xFFFF) {
            if (len < 18 + sizeof(GWPOSREC))
                return ParseError::Short;
            std::memcpy(&out.pos, p + 18, sizeof out.pos);
            TerminateField(out.pos.szCode);
            out.bHasRecord = true;
        }
        break;
    case kFamBroadcast: {
        // Two signed 16-bit lengths at 27 and 29 give two texts starting at 31; negative or
        // overrunning lengths are refused, so lengths of 5 and 10 need a packet of at least 46
        // bytes.
        int16_t l1 = Get<int16_t>(p, 27), l2 = Get<int16_t>(p, 29);
        if (l1 < 0 || l2 < 0 || 31 + size_t(l1) + size_t(l2) > len)
            return ParseError::BadField;
        out.text1.assign(reinterpret_cast<const char*>(p + 31), size_t(l1));
        out.text.assign(reinterpret_cast<const char*>(p + 31 + l1), size_t(l2));
        break;
    }
    case kFamFigures:
        out.bSlot = p[8];
        out.bMarket = p[18];
        out.nContract = Get<int16_t>(p, 19);
        out.dAmount = Get<double>(p, 21);
        out.dwCount = Get<DWORD>(p, 29);
        // the account keeps two slots; anything else from the wire would index past them
        if (out.bSlot > 1 || out.bMarket < 48 || out.bMarket > 63 || out.nContract < 0)
            return ParseError::BadField;
        break;
    default:
        break;
    }
    return ParseError::None;
}

bool CarriesSecret(const uint8_t* p, size_t n)
{
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFF)
        return true; // its key travels with it
    // The login list (type 0x0100) carries passwords in its entries.
    return n >= 2 && Get<WORD>(p, 0) == 0x0100;
}

// Hex dump for the log with secret bytes shown as **: an envelope from byte 10 on (key and
// ciphertext), and in a login list each entry from its password field to the entry's end.
std::string DumpForLog(const uint8_t* p, size_t n)
{
    std::string s;
    const bool list = n >= 12 && Get<WORD>(p, 0) == 0x0100;
    const bool env = n >= 2 && p[0] == 0xFF && p[1] == 0xFF;
    char hex[4];
    for (size_t i = 0; i < n; i++) {
        bool mask = env ? i >= 10 : false;
        if (list && i >= 12) {
            // Position inside the current entry after the 12-byte header, found as (i - 12) modulo
            // the entry size.
            size_t inEntry = (i - 12) % sizeof(GWLOGINENTRY);
            mask = inEntry >= offsetof(GWLOGINENTRY, szPassword);
        }
        if (mask) {
            s += "**";
        } else {
            std::snprintf(hex, sizeof hex, "%02X", p[i]);
            s += hex;
        }
    }
    return s;
}

} // namespace gw
