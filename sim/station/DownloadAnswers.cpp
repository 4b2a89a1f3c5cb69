/*
 * Builds and sends the after-hours transfer. BuildAfterHoursStream reads the request's selection
 * blocks and expands each 7-byte entry to stock or contract ids. It writes day bars or info texts
 * into download blocks cut by CPieces, then frames the stream as start, total, pieces, end.
 * SendTransfer frames those packets into one byte buffer per socket, and WriteNextSlice sends it
 * in timed slices. While a socket has a buffer, HoldDuringTransfer appends its other frames there,
 * so they leave only after the stream.
 */
#include "sim/station/DownloadAnswers.h"

#include "charts/core/DownloadBlock.h"
#include "comm/BvWire.h"
#include "platform/core/Codec.h"
#include "sim/station/Station.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace sim {

using namespace bvwire;

namespace {

constexpr WORD kAsk = 0xDFFF;

std::string Head(WORD sub)
{
    std::string p(8, '\0');
    PutU16(&p[0], kAsk);
    // Each packet carries type kAsk, then 0x8000 | sub at bytes 2..3, with bytes 4..7 zero.
    PutU16(&p[2], static_cast<WORD>(0x8000 | sub));
    return p;
}

int DateOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    // The date comes out as year × 10000 + month × 100 + day, so it compares directly with the
    // request's from and to numbers.
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// the securities an entry names: a whole market (series or stock category) or one security;
// stocks by table index, contracts by their index + 100000
std::vector<int> Members(CSimMarket& m, const BYTE* e)
{
    std::vector<int> out;
    bool whole = true;
    for (int i = 1; i < 7; ++i)
        whole = whole && e[i] == 0;
    // Bytes below 48 select stocks, matched on the exact market byte; higher ones select
    // contracts.
    if (e[0] < 48) {
        if (!whole) {
            if (int i = m.FindStock(e); i >= 0)
                out.push_back(i);
            return out;
        }
        for (std::size_t i = 0; i < m.Stocks().size(); ++i)
            if (m.Stocks()[i].abRec[0] == e[0])
                out.push_back(static_cast<int>(i));
        return out;
    }
    for (const SimContract& c : m.Contracts())
        if (whole ? c.abRec[0] == e[0] : std::memcmp(c.abRec, e, 7) == 0)
            out.push_back(100000 + c.nIndex);
    return out;
}

const BYTE* KeyOf(CSimMarket& m, int id)
{
    return id >= 100000 ? m.Contracts()[static_cast<std::size_t>(id - 100000)].abRec
                        : m.Stocks()[static_cast<std::size_t>(id)].abRec;
}

// the blocks of one content kind, each cut at about kTransferPieceBytes
class CPieces {
public:
    CPieces(std::vector<std::string>& out, WORD kind) : m_out(out), m_kind(kind), m_w(kind) {}
    ~CPieces() { Flush(); }
    template <class Add>
    void Item(Add add)
    {
        // An item that does not fit the current block is retried once on a fresh block, and the
        // result of that second add is ignored.
        if (!add(m_w)) {
            Flush();
            add(m_w);
        }
        if (m_w.Size() >= kTransferPieceBytes)
            Flush();
    }

private:
    void Flush()
    {
        // Only non-empty blocks are emitted; the destructor flushes the last, partly filled block.
        if (m_w.Count() > 0)
            m_out.push_back(m_w.Take());
        m_w = CDownloadBlockWriter(m_kind);
    }
    std::vector<std::string>& m_out;
    WORD m_kind;
    CDownloadBlockWriter m_w;
};

std::string InfoText(CSimMarket& m, int id)
{
    const BYTE* key = KeyOf(m, id);
    char name[9] = {};
    std::memcpy(name, key + 7, 8);
    return Utf8ToGbk("个股资料 ") + std::string(reinterpret_cast<const char*>(key + 1), 6) + " " + name +
           Utf8ToGbk("\r\n公司概况: 模拟主站的资料。\r\n");
}

} // namespace

std::vector<std::string> BuildAfterHoursStream(CSimStation& st, const std::string& p)
{
    if (p.size() < 10)
        return {};
    // The block count is signed, so a negative value reads no blocks.
    const int blocks = static_cast<SHORT>(GetU16(&p[8]));
    std::vector<std::string> content;
    std::size_t at = 10;
    for (int b = 0; b < blocks; ++b) {
        // Each block is a 12-byte head (kind, from date, to date, entry count) plus 7 bytes per
        // entry; any short block drops the whole answer.
        if (at + 12 > p.size())
            return {};
        const WORD kind = GetU16(&p[at]);
        const int from = static_cast<int>(GetU32(&p[at + 2]));
        const int to = static_cast<int>(GetU32(&p[at + 6]));
        const std::size_t n = GetU16(&p[at + 10]);
        if (at + 12 + 7 * n > p.size())
            return {};
        std::vector<int> ids;
        for (std::size_t i = 0; i < n; ++i)
            for (int id : Members(st.Market(), reinterpret_cast<const BYTE*>(&p[at + 12 + 7 * i])))
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
        at += 12 + 7 * n;
        if (kind == DLKIND_DAY) {
            CPieces pieces(content, DLKIND_DAY);
            for (int id : ids) {
                const bool futures = id >= 100000;
                std::vector<Bar> bars;
                for (const SimBar& sb : st.KLineSeries(futures, futures ? id - 100000 : id, 0x90, 0)) {
                    const int date = DateOf(sb.nTime);
                    // Once DL_MAX_RECORDS bars are held, later in-range days are left out.
                    if (date >= from && date <= to && bars.size() < DL_MAX_RECORDS) {
                        Bar b{};
                        std::memcpy(&b, &sb, sizeof b);
                        bars.push_back(b);
                    }
                }
                const BYTE* key = KeyOf(st.Market(), id);
                pieces.Item([&](CDownloadBlockWriter& w) {
                    return w.AddKLineItem(key, bars.data(), static_cast<int>(bars.size()));
                });
            }
        } else if (kind == DLKIND_STOCK_BASE) {
            CPieces pieces(content, DLKIND_STOCK_BASE);
            for (int id : ids)
                if (id < 100000) {
                    const std::string text = InfoText(st.Market(), id);
                    pieces.Item([&](CDownloadBlockWriter& w) { return w.AddInfoItem(KeyOf(st.Market(), id), text); });
                }
        }
    }
    std::vector<std::string> out{Head(0x0900)};
    std::string total = Head(0x0B00);
    DWORD sum = 0;
    for (const std::string& c : content)
        sum += static_cast<DWORD>(c.size());
    // The total counts the content pieces' bytes before framing.
    AppendU32(total, sum);
    out.push_back(total);
    out.insert(out.end(), content.begin(), content.end());
    out.push_back(Head(0x0A00));
    return out;
}

void CSimStation::SendTransfer(QTcpSocket* sock, const std::string& request)
{
    const std::vector<std::string> packets =
        m_fnTransfer ? m_fnTransfer(request) : BuildAfterHoursStream(*this, request);
    std::string bytes;
    for (const std::string& p : packets)
        bytes += Frame(p);
    auto it = m_transfers.find(sock);
    if (it != m_transfers.end()) {
        it->second.bytes += bytes; // a second request queues behind the first stream
        return;
    }
    m_transfers[sock].bytes = std::move(bytes);
    WriteNextSlice(sock);
}

bool CSimStation::HoldDuringTransfer(QTcpSocket* sock, const std::string& frame)
{
    auto it = m_transfers.find(sock);
    if (it == m_transfers.end())
        return false;
    it->second.bytes += frame;
    return true;
}

// slices a little over the library's progress step, one per pause, so that pieces arrive in parts
void CSimStation::WriteNextSlice(QTcpSocket* sock)
{
    constexpr std::size_t kSlice = 16 * 1024 + 512;
    auto it = m_transfers.find(sock);
    if (it == m_transfers.end())
        return;
    TransferFeed& f = it->second;
    // A socket that is no longer connected loses its pending buffer, held frames included.
    if (sock->state() != QAbstractSocket::ConnectedState) {
        m_transfers.erase(it);
        return;
    }
    const std::size_t n = std::min(kSlice, f.bytes.size() - f.pos);
    sock->write(f.bytes.data() + f.pos, static_cast<qint64>(n));
    f.pos += n;
    if (f.pos < f.bytes.size())
        QTimer::singleShot(m_nTransferPauseMs, sock, [this, sock] { WriteNextSlice(sock); });
    else
        m_transfers.erase(it);
}

} // namespace sim
