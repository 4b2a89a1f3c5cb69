// Screen-layout files ("*.scr"): the page area's tree of panes with their sizes, every pane's page
// record, a pane's own font and the multi-contract chart page's settings block. A file is read
// whole into a model and checked before anything on screen changes, so a damaged file leaves the
// current screen as it is.
#pragma once
#include "market/PageRecords.h"
#include "platform/core/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr char kScreenMagic[13] = "DiviDuVerEda"; // written with its NUL
constexpr int kScreenHeadSize = 25;
constexpr DWORD kScreenLeaf = 1024;
constexpr DWORD kScreenLeafBlock = 1; // the multi-contract chart page's settings follow
constexpr DWORD kScreenLeafFont = 2;  // the pane's own font follows
constexpr DWORD kScreenRows = 513;
constexpr DWORD kScreenColumns = 514;
constexpr int kScreenBlockSize = 1317;
constexpr int kScreenFontSize = 60; // a Windows LOGFONT
constexpr int kScreenMaxSplit = 15; // rows or columns of one split
constexpr int kScreenMaxDepth = 32;

struct ScreenNode {
    bool bLeaf = true;
    // leaf
    WORD wPaneCode = 0;
    PvInfo pv{};
    std::string strBlock; // empty or kScreenBlockSize bytes
    bool bFont = false;
    std::array<BYTE, kScreenFontSize> abFont{};
    // split
    bool bRows = false;          // rows stacked in one column, else columns in one row
    std::vector<int32_t> aSizes; // height of each row or width of each column
    std::vector<ScreenNode> aChildren;
};

struct ScreenLayout {
    int32_t nWidth = 0; // page area when saved
    int32_t nHeight = 0;
    ScreenNode root;
};

// False, with the reason, for a file that is not a screen or is damaged anywhere; out is then
// untouched. Bytes after the tree are ignored.
bool ParseScreenFile(std::string_view bytes, ScreenLayout& out, std::string& why);
// The file's bytes; a split of one child writes only the child.
std::string BuildScreenFile(const ScreenLayout& layout);
// A saved row height or column width in a page area of another size: at least 1.
int ScaleScreenSize(int32_t saved, double scale);
