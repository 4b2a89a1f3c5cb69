// A row's cells from any records the station may send: two shares (or indices) and two futures
// contracts (the second the first's underlying) with every byte of their code, real-time, information,
// variety, capital and session records taken from the input, and every field id read as a value and
// as a cell text under the column attributes the input picks. Nothing may overflow, and a value
// that says "double" holds a finite one.
#include "market/MarketData.h"
#include "market/Records.h"
#include "pages/core/FieldValues.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// the input read in order, zeros once it ends
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    void Fill(void* dst, std::size_t n)
    {
        const std::size_t take = n < left ? n : left;
        std::memcpy(dst, p, take);
        std::memset(static_cast<BYTE*>(dst) + take, 0, n - take);
        p += take;
        left -= take;
    }
    BYTE Byte()
    {
        BYTE b = 0;
        Fill(&b, 1);
        return b;
    }
};

struct Tables {
    STOCKCODE aStockCode[2];
    STOCKHQ aStockHq[2];
    STOCKCAPITAL aCapital[2];
    STOCKCODE aQhCode[2];
    QHINFO aQhInfo[2];
    QHHQ aQhHq[2];
    QHVARIETY aVariety[2], aVariety2[2];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    // the column attributes and the cell options first, so that short inputs reach every branch
    COLUMNKEY col{};
    col.byAttr1 = in.Byte();
    col.byAttr2 = in.Byte();
    col.byAlign = in.Byte();
    col.byFlag = in.Byte();
    const BYTE options = in.Byte();

    static Tables t;
    in.Fill(&t, sizeof t);
    SecurityTableViews views;
    in.Fill(&views.SessionTableSh, sizeof views.SessionTableSh);
    in.Fill(&views.SessionTableSz, sizeof views.SessionTableSz);
    // the tables hold what their markets say: shares below 48, contracts from 48 on
    for (int i = 0; i < 2; ++i) {
        t.aStockCode[i].abKey[0] = static_cast<BYTE>(1 + t.aStockCode[i].abKey[0] % 47);
        t.aQhCode[i].abKey[0] = static_cast<BYTE>(48 + t.aQhCode[i].abKey[0] % 208);
    }
    views.pStockCode = t.aStockCode;
    views.pStockHq = t.aStockHq;
    views.nStockCount = 2;
    views.nShCount = 1;
    views.nSzCount = 1;
    views.pSzHq = t.aStockHq + 1;
    views.aShCapital = views.aSzCapital = t.aCapital;
    views.nShCapital = views.nSzCapital = 2;
    views.pQhCode = t.aQhCode;
    views.pQhInfo = t.aQhInfo;
    views.pQhHq = t.aQhHq;
    views.nQhCount = 2;
    views.pQhVariety = t.aVariety;
    views.pQhVariety2 = t.aVariety2;
    views.nQhVariety = views.nQhVariety2 = 2;

    const STOCKCODE* rows[4] = {&t.aStockCode[0], &t.aStockCode[1], &t.aQhCode[0], &t.aQhCode[1]};
    for (int r = 0; r < 4; ++r) {
        BYTE key[10] = {};
        std::memcpy(key, rows[r]->abKey, 7);
        WriteLe<int16_t>(key + 7, static_cast<int16_t>(r % 2));
        FieldContext ctx;
        if (!BuildFieldContext(views, key, ctx))
            continue;
        for (int id = 0; id <= 0xFF; ++id) {
            col.wField = static_cast<WORD>(id);
            double d = -1;
            const int32_t v = GetFieldValue(ctx, col, d);
            Check(v == FIELD_DOUBLE ? std::isfinite(d) : d == 0.0);
            const std::string text = FormatFieldText(ctx, col, (options & 1) != 0, (options & 2) != 0);
            Check(text.size() < 256);
        }
    }
    return 0;
}
