// What the main frame reads at its creation and writes back when it goes: the trading-time
// tables, the night-session varieties, the display and trading settings (written back only when
// changed), and the user files. Kept free of windows so that it is tested headless.
#pragma once
#include "pages/core/DisplaySettings.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int TRADE_TIME_REC_SIZE = 121;
using TradeTimeRec = std::array<BYTE, TRADE_TIME_REC_SIZE>;

#pragma pack(push, 1)
struct NightVarietyEntry {
    BYTE bMarket;
    char achCode[3];
    BYTE bZero;
    BYTE bNightRec;
};
#pragma pack(pop)
static_assert(sizeof(NightVarietyEntry) == 6);
constexpr int MAX_NIGHT_VARIETIES = 60;

// minute of the day -> bar index of a trading-time record
int MinuteToBarIndex(const TradeTimeRec& rec, int minute);
// reads [JyTime], [ImpTime], [CareTime] of the file and builds the night records
void LoadTradeTimes(const std::string& jyTimeFile);
void LoadNightVarieties(const std::string& nightFile);

inline WORD RecU16(const TradeTimeRec& r, int off) { return static_cast<WORD>(r[off] | (r[off + 1] << 8)); }

// settings of [Setup] that the frame reads at creation and writes back when changed
struct FrameSettings {
    int nRowSpace = 0;
    int nColSpace = 0;
    int nMaxRows = 33;
    BYTE bAxisWithMa = 0;
    BYTE bAlertOn = 0, bAlertOnStart = 0;
    BYTE bSoundOff = 0, bSoundOffStart = 0;
    BYTE bWtCjRefreshOff = 0, bWtCjRefreshOffStart = 0;
    BYTE bOptT = 0, bOptTStart = 0;
    BYTE bKsxdBar = 0, bKsxdBarStart = 0;
    int nHoldDays = 30;
    int nSelTradeWay = 2, nSelTradeWayStart = 2;
    int nBidAsk2WtPrice = 1, nBidAsk2WtPriceStart = 1;
    std::string strOnekeyHot = "123479", strOnekeyHotStart = "123479";
    int nShfeDots = 10;
    int nNewsFont = 3, nNewsFontStart = 3;
    int anPeriodFlex[3] = {10, 15, 30}, anPeriodFlexStart[3] = {10, 15, 30};
    int nRightQuote = 1, nRightQuoteStart = 1;
    int nOncePassword = 0, nOncePasswordStart = 0;
    int nToolDraw = 0, nToolDrawStart = 0;
    int nFenShiTuMa = 0, nFenShiTuMaStart = 0;
    BYTE bIndexBar = 0;       // [Setup] 指数条, written at once when toggled
    float fChartGap = 0;      // [Setup] 图表间隔
    BYTE bF10HardNewLine = 0; // [Setup] F10HardNewLine

    void Read(const std::string& cfgFile, const std::string& tradeIni, const std::string& profile);
    // only the values that differ from what was read; each write goes through the settings routines
    void WriteBack(const std::string& cfgFile, const std::string& tradeIni, const std::string& profile);
};

// A file of a fixed head followed by whole records ("Cvi.dat", the default indicator sets, ...),
// or of records alone (head size 0). It is written back only when its bytes changed.
struct HeadRecordFile {
    std::string strName;
    std::size_t nHead = 0;
    std::size_t nRecord = 1;
    std::string head;                 // zeroed when the file is shorter than the head
    std::vector<std::string> records; // whole records only; a partial record at the end is dropped
    std::string loaded;               // the bytes as read, to see whether anything changed

    void Load(const std::string& path);
    std::string Bytes() const;
    // true when nothing had to be written or the new file is in place
    bool Save(const std::string& path) const;
};

// "GridColInfo.dat": up to 7 saved grid column layouts
struct GridColLayout {
    std::vector<DWORD> aOrder, aWidth;
};
struct GridColInfoFile {
    static constexpr DWORD MAGIC = 0xE13AB6C4;
    static constexpr int BLOCKS = 7;
    static constexpr DWORD MAX_COLUMNS = 256;
    GridColLayout aLayouts[BLOCKS];
    std::string loaded;
    void Load(const std::string& path);
    std::string Bytes() const;
    bool Save(const std::string& path) const;
};

// "TaBaseCfg.dat": 27 bytes of trade-desk flags; every byte but byte 21 is 0 or 1
std::array<BYTE, 27> ReadTaBaseCfg(const std::string& path);

// [SvrRelate] pairs read into the partner table (both ways); invalid pairs ignored
std::vector<WORD> ReadStationPartners(const std::string& profile);

// the exchanges of "Menu.Cfg" [Stock] and [交易所] (names GBK), as the frame loaded them
#pragma pack(push, 1)
struct ExchangeEntry {
    BYTE bNumber;
    char szName[16];
};
#pragma pack(pop)
static_assert(sizeof(ExchangeEntry) == 17);

// The tables the frame reads from its user files at creation, for pages, charts and dialogs (GUI thread).
struct FrameFileTables {
    std::vector<TradeTimeRec> aTradeTime;           // trading-time records of "JyTime.cfg" plus the closing record
    std::vector<TradeTimeRec> aNightTime;           // the four night-session records of class "N"
    std::vector<NightVarietyEntry> aNightVarieties; // at most MAX_NIGHT_VARIETIES
    std::vector<ExchangeEntry> aExchange;
};
FrameFileTables& FrameTables();
// an exchange's name as shown (UTF-8)
std::string ExchangeName(const ExchangeEntry& e);
// the name of a market number in the list; market 1 without an entry is "沪深Ａ股"
std::string GetMarketName(BYTE market);

// Reads the settings the frame's creation takes for other parts of the program from the profile: the
// information directory and the futures adverts of the paths, "ZhenzhouContrYyMm" of the display settings.
void ReadFrameStartSettings(PROGRAMPATHS& paths, PageDisplaySettings& display, const std::string& profile,
                            const std::string& dataDir);

// The program's own stores by the names of their files, for the start's sweep of what killed saves left:
// everything in the program folder and its folders, and in the data and information folders (which the
// profile may point anywhere) only the market data, drawing marks, stock texts and ex-rights files.
std::vector<StoreFiles> ProgramStoreFiles(const std::string& home, const std::string& dataDir,
                                          const std::string& qhDataDir, const std::string& infoDir);

// One tab of the frame's tab bar: its text and the item it opens, a block id or a command id, with
// TAB_SUBMENU when it opens the submenu holding that command; 0 for an empty tab.
struct TabEntry {
    std::string strText;
    DWORD dwItem = 0;
    bool operator==(const TabEntry&) const = default;
};
constexpr DWORD TAB_SUBMENU = 0x40000000;
constexpr std::size_t TAB_TEXT_MAX = 45;
// the tabs of a section ("decimal item=text" lines, in order; texts cut to 45 characters)
std::vector<TabEntry> ReadTabSection(const std::string& section, const std::string& file);
// [VmTab] of "BlkAttr.cfg": one empty tab when missing or empty
std::vector<TabEntry> LoadTabs(const std::string& blkAttrFile);
// [VmTab] replaced by the tabs (a new file, then rename)
bool SaveTabs(const std::vector<TabEntry>& tabs, const std::string& blkAttrFile);
// The style choice: a preset of "Menu.Cfg" ([TabZq] for style 1, [TabQh] for 0) replaces [VmTab]
// (plus one empty tab) and [System] "Tab" takes the style. False, with nothing written, when the
// style is the stored one or the preset is empty.
bool ApplyTabStyle(int style, const std::string& menuCfg, const std::string& blkAttrFile);
// [System] "Tab" of "BlkAttr.cfg": -1 when never chosen
int StoredTabStyle(const std::string& blkAttrFile);
