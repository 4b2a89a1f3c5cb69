// Colours and fonts of the whole program, looked up by numeric id in one table (SysControl()),
// the colour files that fill it ("InitColor.cfg" defaults, a *.clr scheme on top), and the small
// settings-file routines every part uses. No drawing code keeps a colour value of its own.
#pragma once
#include "pages/core/DisplaySettings.h"

class CPageServices;
#include "platform/ui/Gdi.h"
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

class CDC;

#pragma pack(push, 1)
struct ColorPair {
    DWORD dwId;
    COLORREF clr;
};
#pragma pack(pop)
static_assert(sizeof(ColorPair) == 8);

constexpr COLORREF CLR_NONE_FOUND = 0xFFFFFFFF;
constexpr DWORD COLOR_FALLBACK_ID = 84;      // returned for an id the table lacks
constexpr DWORD USER_FONT_ID_BASE = 0x10000; // ids above this are per-pane user fonts

class CColorTable {
public:
    int GetSize() const { return static_cast<int>(m_aPairs.size()); }
    void SetSize(int n) { m_aPairs.resize(static_cast<std::size_t>(n < 0 ? 0 : n), ColorPair{0, 0}); }
    void Add(DWORD id, COLORREF clr) { m_aPairs.push_back({id, clr}); }
    ColorPair& ElementAt(int i) { return m_aPairs[static_cast<std::size_t>(i)]; }
    // index of the first pair with the id, 0xFFFF when absent
    WORD FindIndex(DWORD id) const;
    COLORREF GetAt(short index) const;
    void RemoveAll() { m_aPairs.clear(); }

private:
    std::vector<ColorPair> m_aPairs;
};

struct FontEntry {
    DWORD dwId;
    CFont* pFont;
};

class CSysControl {
public:
    CSysControl() = default;
    ~CSysControl();
    CSysControl(const CSysControl&) = delete;
    CSysControl& operator=(const CSysControl&) = delete;

    // defaults from "InitColor.cfg" in the program directory and the fixed fonts
    void Load(const CPageServices& services);
    // query with 0xFFFFFFFF; otherwise replace, or append when absent and bAdd; returns 0xFFFFFFFF then
    int SetColor(DWORD id, COLORREF clr, bool bAdd);
    COLORREF GetColor(DWORD id) const;
    CFont* GetFont(DWORD id) const;
    // 1 an entry was replaced, 2 appended; the table owns the font afterwards
    int SetFont(DWORD id, CFont* pFont);
    void RemoveUserFonts();
    void RemoveAll();

    CFont m_fontBase;
    CColorTable m_aColors;
    std::vector<FontEntry> m_aFonts;
    // colours cached for the charts and the status bar (ids 22, 41, 80, 65, 51, 34, 21, 51, 21)
    COLORREF m_aCachedColors[9] = {};
    // the screen's logical pixels per inch, taken when the frame starts
    int m_nLogPixelsX = 96, m_nLogPixelsY = 96;
};

// the program's colours and fonts (GUI thread)
// inline: every colour and font a page paints with is looked up through it
inline CSysControl& SysControl()
{
    static CSysControl s_control;
    return s_control;
}

COLORREF SysCtrlGetColor(DWORD id);
CFont* SysCtrlGetFont(DWORD id);
// the underlined decimal font made from a font's LOGFONT (system font when lf is null or height 0)
CFont* SysCtrlSetBaseFont(const LOGFONT* lf);
// style bits 1 bold, 2 italic, 4 underline; mode 1 makes a 12-point font; null on failure
CFont* CreateFontEx(const char* face, int height, int style, int mode);

// One "InitColor.cfg" [颜色] line: "id r g b" (id hexadecimal). False when it does not parse.
bool ParseInitColorLine(const std::string& value, DWORD& id, COLORREF& clr);
// One scheme line: "id colour", both hexadecimal.
bool ParseSchemeColorLine(const std::string& value, DWORD& id, COLORREF& clr);

inline COLORREF CachedEdgeColor() { return SysControl().m_aCachedColors[5]; } // id 34

// Overrides the defaults by the scheme file and writes every pair into SysControl().
void LoadColorScheme(const std::string& schemePath, const CPageServices& services);
void CacheColors();

// Settings routines: each returns 0 without touching anything when the file does not exist,
// so settings are never written into a file that is not there yet.
int ReadIniSectionKeys(const char* section, std::vector<std::string>* pKeys, const char* file);
int ReadIniSectionValues(const char* section, std::vector<std::string>* pValues, const char* file);
int ReadIniString(const char* section, const char* key, CString* pValue, const char* file);
int ReadIniInt(const char* section, const char* key, int* pValue, const char* file, int def);
// a null key deletes the section, a null value the key
int WriteIniString(const char* section, const char* key, const char* value, const char* file);
// "%d;" lists in "duZezera.cfg"
int ReadIniIntList(const char* section, const char* key, std::vector<UINT>* pList, const std::string& file);
int WriteIniIntList(const char* section, const char* key, const std::vector<UINT>* pList, const std::string& file);
// std::string forms for code that keeps plain strings
std::vector<std::string> IniSectionKeys(const std::string& section, const std::string& file);
std::vector<std::string> IniSectionValues(const std::string& section, const std::string& file);

// text split at its last '.', the fraction in the decimal font; returns the width drawn
int DrawTextClipped(CDC* pDC, const char* text, int len, RECT* rect, UINT format, CFont* pDecimalFont);
void DrawTriangle(CDC* pDC, int x, int y, int h, bool bUp);
