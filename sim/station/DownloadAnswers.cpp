#include "sim/station/DownloadAnswers.h"

#include "comm/BvWire.h"
#include "platform/core/Codec.h"
#include "sim/station/Station.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace sim {

using namespace bvwire;

namespace {

constexpr WORD kAsk = 0xDFFF;

std::string Head(WORD sub)
{
    std::string p(8, '\0');
    PutU16(&p[0], kAsk);
    PutU16(&p[2], static_cast<WORD>(0x8000 | sub));
    return p;
}

int DateOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void PutI32(std::string& s, std::int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// the securities an entry names: a whole market (series or stock category) or one security;
// stocks by table index, contracts by their index + 100000
std::vector<int> Members(CSimMarket& m, const BYTE* e)
{
    std::vector<int> out;
    bool whole = true;
    for (int i = 1; i < 7; ++i)
        whole = whole && e[i] == 0;
    if (!whole) {
        if (e[0] < 48) {
            if (int i = m.FindStock(e); i >= 0)
                out.push_back(i);
        } else {
            for (const SimContract& c : m.Contracts())
                if (std::memcmp(c.abRec, e, 7) == 0)
                    out.push_back(100000 + c.nIndex);
        }
        return out;
    }
    if (e[0] < 48) {
        for (std::size_t i = 0; i < m.Stocks().size(); ++i)
            if (m.Stocks()[i].abRec[0] == e[0])
                out.push_back(static_cast<int>(i));
    } else {
        for (const SimContract& c : m.Contracts())
            if (c.abRec[0] == e[0])
                out.push_back(100000 + c.nIndex);
    }
    return out;
}

const BYTE* KeyOf(CSimMarket& m, int id)
{
    return id >= 100000 ? m.Contracts()[static_cast<std::size_t>(id - 100000)].abRec
                        : m.Stocks()[static_cast<std::size_t>(id)].abRec;
}

// one security's item of a K-line block: key, count, records (stocks 40-byte day records, others bars)
std::string KLineItem(CSimStation& st, int id, int code, int from, int to)
{
    const bool futures = id >= 100000;
    const BYTE* key = KeyOf(st.Market(), id);
    std::vector<SimBar> bars = st.KLineSeries(futures, futures ? id - 100000 : id, code, 0);
    std::string recs;
    WORD n = 0;
    for (const SimBar& b : bars) {
        const int date = DateOf(b.nTime);
        if (date < from || date > to || n == 0xFFFF)
            continue;
        if (key[0] < 0x30) {
            PutI32(recs, date);
            PutI32(recs, b.nOpen);
            PutI32(recs, b.nHigh);
            PutI32(recs, b.nLow);
            PutI32(recs, b.nClose);
            PutI32(recs, b.nExtra); // amount
            PutI32(recs, b.nVolume);
            recs.append(12, '\0');
        } else {
            recs.append(reinterpret_cast<const char*>(&b), sizeof b);
        }
        ++n;
    }
    std::string item(reinterpret_cast<const char*>(key), 7);
    AppendU16(item, n);
    return item + recs;
}

std::string InfoItem(CSimMarket& m, int id)
{
    const BYTE* key = KeyOf(m, id);
    char name[9] = {};
    std::memcpy(name, key + 7, 8);
    std::string text = Utf8ToGbk("个股资料 ") + std::string(reinterpret_cast<const char*>(key + 1), 6) + " " + name +
                       Utf8ToGbk("\r\n公司概况: 模拟主站的资料。\r\n");
    std::string item(reinterpret_cast<const char*>(key), 7);
    item.append(6, '\0');
    AppendU32(item, static_cast<DWORD>(text.size()));
    return item + text;
}

// items gathered into pieces of one kind, each piece a whole block
void AddPieces(std::vector<std::string>& out, WORD kind, const std::vector<std::string>& items)
{
    std::string piece;
    WORD count = 0;
    auto flush = [&] {
        if (count == 0)
            return;
        std::string p = Head(kind);
        AppendU16(p, count);
        out.push_back(p + piece);
        piece.clear();
        count = 0;
    };
    for (const std::string& i : items) {
        piece += i;
        ++count;
        if (piece.size() >= kTransferPieceBytes || count == 0x7FFF)
            flush();
    }
    flush();
}

} // namespace

std::vector<std::string> BuildAfterHoursStream(CSimStation& st, const std::string& p)
{
    if (p.size() < 10)
        return {};
    const int blocks = static_cast<SHORT>(GetU16(&p[8]));
    std::vector<std::string> content;
    std::size_t at = 10;
    for (int b = 0; b < blocks; ++b) {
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
        std::vector<std::string> items;
        if (kind == 0x0110) {
            for (int id : ids)
                items.push_back(KLineItem(st, id, 0x90, from, to));
            AddPieces(content, 0x0110, items);
        } else if (kind == 0x0305) {
            for (int id : ids)
                if (id < 100000)
                    items.push_back(InfoItem(st.Market(), id));
            AddPieces(content, 0x0305, items);
        }
    }
    std::vector<std::string> out{Head(0x0900)};
    std::string total = Head(0x0B00);
    DWORD sum = 0;
    for (const std::string& c : content)
        sum += static_cast<DWORD>(c.size());
    AppendU32(total, sum);
    out.push_back(total);
    out.insert(out.end(), content.begin(), content.end());
    out.push_back(Head(0x0A00));
    return out;
}

namespace {

struct TransferFeed {
    QPointer<QTcpSocket> sock;
    std::string bytes;
    std::size_t pos = 0;
    int pause = 0;
};

// slices a little over the library's progress step, one per pause, so that pieces arrive in parts
void WriteNextSlice(const std::shared_ptr<TransferFeed>& f)
{
    constexpr std::size_t kSlice = 16 * 1024 + 512;
    if (!f->sock || f->sock->state() != QAbstractSocket::ConnectedState)
        return;
    const std::size_t n = std::min(kSlice, f->bytes.size() - f->pos);
    f->sock->write(f->bytes.data() + f->pos, static_cast<qint64>(n));
    f->pos += n;
    if (f->pos < f->bytes.size())
        QTimer::singleShot(f->pause, f->sock.data(), [f] { WriteNextSlice(f); });
}

} // namespace

void CSimStation::SendTransfer(QTcpSocket* sock, const std::string& request)
{
    const std::vector<std::string> packets =
        m_fnTransfer ? m_fnTransfer(request) : BuildAfterHoursStream(*this, request);
    auto f = std::make_shared<TransferFeed>();
    f->sock = sock;
    f->pause = m_nTransferPauseMs;
    for (const std::string& p : packets)
        f->bytes += Frame(p);
    WriteNextSlice(f);
}

} // namespace sim
