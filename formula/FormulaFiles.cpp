/*
 * Builds the standard indicator formulas from fixed tables and saves them through the store's
 * ordinary save path. It can save them all at once into an empty store, or save one at a time when
 * a chart needs its own formula. LoadFormulaFiles is the start-up path: it reads the category and
 * function files into the config, creates the store over the program directory and loads its
 * index. On a first start it seeds the standard set, and it keeps the profile's built-in count in
 * step with the store. SaveStandard is the one place a table entry becomes a FORMULAEDIT, so
 * seeding and the Ensure functions produce headers built the same way.
 */
#include "formula/FormulaFiles.h"

#include "platform/core/FileIO.h"

#include <cstring>
#include <vector>

#include "platform/core/Profile.h"

namespace {
// One parameter of a standard formula; its range and default are copied into a header parameter
// slot, and the default also becomes the current value.
struct StandardParam {
    const char* name;
    float fMin, fMax, fDefault;
};
// A standard formula as it is saved: the source text, the header's overlay flag and precision
// character, and its parameters, of which SaveStandard keeps at most six.
struct StandardFormula {
    const char* name;
    const char* desc;
    const char* source;
    BYTE byOverlay;
    char chPrecision;
    std::vector<StandardParam> params;
};

// The indicators every chart starts with and a user expects to find: the price averages, volume,
// MACD, KDJ and the other common oscillators. The order is the store's order.
const std::vector<StandardFormula>& StandardFormulas()
{
    // Built once on the first call and kept for the program's life, so the returned reference
    // stays valid for every caller.
    static const std::vector<StandardFormula> k = {
        {"MA",
         "均线",
         "MA_1:MA(CLOSE,M1);\nMA_2:MA(CLOSE,M2);\nMA_3:MA(CLOSE,M3);\nMA_4:MA(CLOSE,M4);",
         1,
         'P',
         {{"M1", 1, 250, 5}, {"M2", 1, 250, 10}, {"M3", 1, 250, 20}, {"M4", 1, 250, 60}}},
        {"VOL",
         "成交量",
         "VOLUME:VOL,VOLSTICK;\nMA_1:MA(VOLUME,M1);\nMA_2:MA(VOLUME,M2);",
         0,
         '0',
         {{"M1", 1, 250, 5}, {"M2", 1, 250, 10}}},
        {"MACD",
         "平滑异同平均线",
         "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*2,COLORSTICK;",
         0,
         '3',
         {{"SHORT", 2, 200, 12}, {"LONG", 2, 200, 26}, {"MID", 2, 200, 9}}},
        {"KDJ",
         "随机指标",
         "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;",
         0,
         '2',
         {{"N", 1, 100, 9}, {"M1", 2, 40, 3}, {"M2", 2, 40, 3}}},
        {"RSI",
         "相对强弱指标",
         "LC:=REF(CLOSE,1);\nRSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;\n"
         "RSI2:SMA(MAX(CLOSE-LC,0),N2,1)/SMA(ABS(CLOSE-LC),N2,1)*100;\n"
         "RSI3:SMA(MAX(CLOSE-LC,0),N3,1)/SMA(ABS(CLOSE-LC),N3,1)*100;",
         0,
         '2',
         {{"N1", 2, 120, 6}, {"N2", 2, 250, 12}, {"N3", 2, 500, 24}}},
        {"BOLL",
         "布林线",
         "BOLL:MA(CLOSE,M);\nUB:BOLL+2*STD(CLOSE,M);\nLB:BOLL-2*STD(CLOSE,M);",
         1,
         'P',
         {{"M", 5, 300, 20}}},
        {"WR",
         "威廉指标",
         "WR1:100*(HHV(HIGH,N)-CLOSE)/(HHV(HIGH,N)-LLV(LOW,N));\nWR2:100*(HHV(HIGH,N1)-CLOSE)/"
         "(HHV(HIGH,N1)-LLV(LOW,N1));",
         0,
         '2',
         {{"N", 2, 100, 10}, {"N1", 2, 100, 6}}},
        {"CCI",
         "商品路径指标",
         "TYP:=(HIGH+LOW+CLOSE)/3;\nCCI:(TYP-MA(TYP,N))/(0.015*AVEDEV(TYP,N));",
         0,
         '2',
         {{"N", 2, 100, 14}}},
        {"BIAS",
         "乖离率",
         "BIAS1:(CLOSE-MA(CLOSE,L1))/MA(CLOSE,L1)*100;\nBIAS2:(CLOSE-MA(CLOSE,L2))/MA(CLOSE,L2)*100;\n"
         "BIAS3:(CLOSE-MA(CLOSE,L3))/MA(CLOSE,L3)*100;",
         0,
         '2',
         {{"L1", 1, 300, 6}, {"L2", 1, 300, 12}, {"L3", 1, 300, 24}}},
        {"OBV", "累积能量线", "OBV:SUM(IF(CLOSE>REF(CLOSE,1),VOL,IF(CLOSE<REF(CLOSE,1),-VOL,0)),0);", 0, '0', {}},
    };
    return k;
}
} // namespace

namespace {
// The tick chart's price region: its two lines (the deal price and the day's average) are filled by the
// evaluator's tick mode from the deal records, whatever the lines say.
const StandardFormula kTickFormula{"TICK", "分笔成交", "Price:CLOSE;\nAverage:CLOSE;", 0, 'P', {}};
// The multi-day trend's price region, filled the same way; its parameter is the length of the moving
// average the average-line switch puts in place of the day's average price.
const StandardFormula kTrendFormula{"FenShiTu", "分时走势", "Price:CLOSE;\nAverage:CLOSE;",
                                    0,          'P',        {{"N", 1, 240, 10}}};

// The category of former.cfg's [技术指标] a standard indicator is filed under (the keyboard wizard
// lists the formulas of those categories); 0 for the chart's own formulas
BYTE StandardKind(const char* name)
{
    static const struct {
        const char* name;
        BYTE kind;
    } k[] = {{"MA", 14},   {"VOL", 13}, {"MACD", 10}, {"KDJ", 11},  {"RSI", 11},
             {"BOLL", 15}, {"WR", 11},  {"CCI", 11},  {"BIAS", 11}, {"OBV", 12}};
    // Exact, case-sensitive match on the name; TICK, FenShiTu and any other unlisted name fall
    // through to 0.
    for (const auto& e : k)
        if (std::strcmp(e.name, name) == 0)
            return e.kind;
    return 0;
}

// Saves each entry even when an earlier one failed, reporting every failure on the progress line
// with the formula's name. Returns how many saves returned 0, so a caller passing a single entry
// gets either 1 or 0.
int SaveStandard(CFormulaStore& store, const std::vector<StandardFormula>& list)
{
    int saved = 0;
    for (const StandardFormula& f : list) {
        FORMULAEDIT e;
        e.strName = f.name;
        e.strDesc = f.desc;
        e.strSource = f.source;
        e.byKind = StandardKind(f.name);
        InitFormulaHeader(e.header);
        e.header.byOverlay = f.byOverlay;
        e.header.chPrecision = f.chPrecision;
        // The header has six parameter slots. The name is copied with one byte less than the
        // field, so after the memset it always ends in NUL.
        for (std::size_t i = 0; i < f.params.size() && i < 6; ++i) {
            FORMULAPARAM& p = e.header.aParams[i];
            std::memset(&p, 0, sizeof p);
            std::strncpy(p.szName, f.params[i].name, sizeof p.szName - 1);
            p.fMin = f.params[i].fMin;
            p.fMax = f.params[i].fMax;
            p.fDefault = p.fCurrent = f.params[i].fDefault;
        }
        if (store.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr) == 0)
            ++saved;
        else
            FormulaShowProgress(100, kFormerStoreModule, 590, f.name);
    }
    return saved;
}
} // namespace

int SeedStandardFormulas(CFormulaStore& store) { return SaveStandard(store, StandardFormulas()); }

namespace {
// Any index other than 0xFFFF means a formula of that name is already stored, and nothing is
// saved. Otherwise the single entry goes through SaveStandard, and success means that one save
// returned 0.
bool EnsureStandard(CFormulaStore& store, const StandardFormula& f)
{
    if (store.FindFormulaByName(f.name) != 0xFFFF)
        return true;
    return SaveStandard(store, {f}) == 1;
}
} // namespace

bool EnsureTickFormula(CFormulaStore& store) { return EnsureStandard(store, kTickFormula); }

bool EnsureTrendFormula(CFormulaStore& store) { return EnsureStandard(store, kTrendFormula); }

bool LoadFormulaFiles(const std::string& home, const std::string& profile, CFormerConfig& config,
                      std::unique_ptr<CFormulaStore>& store, std::vector<std::string>& messages)
{
    // Only former.cfg's absence adds a message here; a failure in FormFun.cfg returns false with
    // whatever LoadFunctions put into messages.
    if (!config.Load(home + "former.cfg")) {
        messages.push_back(CFormerConfig::kMissingMessage);
        return false;
    }
    if (!config.LoadFunctions(home + "FormFun.cfg", &messages))
        return false;
    store = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(home));
    // The profile's built-in count is read before the index is loaded so it can be compared
    // afterwards; it is 0 when the key is absent.
    const int stored = static_cast<int>(GetPrivateProfileInt("System", "SysTechObjCnt", 0, profile));
    bool loaded = store->LoadFormulaIndex();
    // Seeding happens only when all four hold: the index failed to load, the store holds nothing,
    // no index file exists on disk, and at least one standard formula was saved. A damaged index
    // file that still exists is therefore never replaced by the standard set.
    if (!loaded && store->GetCount() == 0 && !FileExists(store->GetPaths().strIdx) &&
        SeedStandardFormulas(*store) > 0) {
        loaded = true;
        WritePrivateProfileString("System", "SysTechObjCnt", std::to_string(store->GetCount()), profile);
        store->SetBuiltinCount(store->GetCount());
    }
    // The profile's value is handed to the store. When loading succeeded and the store's resulting
    // built-in count differs from that value, the store's count is written back; after a failed
    // load the profile is left alone.
    store->SetBuiltinCount(stored);
    if (loaded && store->GetBuiltinCount() != stored)
        WritePrivateProfileString("System", "SysTechObjCnt", std::to_string(store->GetBuiltinCount()), profile);
    return true;
}
