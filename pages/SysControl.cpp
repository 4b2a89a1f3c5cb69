/*
 * Keeps the program-wide colour and font table and fills it from the settings files. Load shares
 * the frame settings with the page style, empties the table, reads the default colours and creates
 * the fixed fonts. LoadColorScheme then lays a scheme file over those defaults, writes the result
 * back through SetColor and refreshes the cached colours. The table owns every font in it:
 * SetFont, RemoveUserFonts and RemoveAll delete what they replace or drop. The remaining routines
 * wrap the profile calls and draw prices with a decimal font.
 */
#include "pages/SysControl.h"

#include "platform/core/Codec.h"

#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/core/ProgramPaths.h"
#include "pages/GridCtrl.h"
#include "pages/PageServices.h"
#include "pages/PageStyle.h"
#include "platform/ui/DC.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The home directory is joined with no separator added, so it must already end in one.
std::string InitColorFile(const PROGRAMPATHS& paths) { return std::string(paths.strHomeDir.c_str()) + "InitColor.cfg"; }

// cuts a UTF-8 text to at most n bytes without splitting a character
// byte limits of the settings routines count GBK bytes, as the settings files were written
std::string CutUtf8(std::string s, std::size_t n) { return CutUtf8AtGbkBytes(s, n); }

// One font Load creates; style and mode are passed straight to CreateFontEx.
struct FixedFont {
    DWORD id;
    const char* face; // nullptr: created without a face name
    int height;
    int style;
    int mode;
};

// A row with a null face gets CreateFontEx's 15-pixel 宋体 whatever its height; a style of 1 makes
// the font bold.
const FixedFont kFixedFonts[] = {
    {1, "楷体_GB2312", 28, 1, 0}, {2, "楷体_GB2312", 24, 1, 0}, {3, nullptr, 15, 0, 0},  {4, nullptr, 15, 0, 0},
    {5, "楷体_GB2312", 22, 1, 0}, {6, "宋体", 12, 0, 1},        {7, "宋体", 20, 1, 0},   {8, "楷体_GB321", 20, 0, 0},
    {9, nullptr, 15, 0, 0},       {16, nullptr, 15, 0, 0},      {17, nullptr, 15, 0, 0}, {18, nullptr, 15, 0, 0},
    {19, nullptr, 15, 0, 0},      {20, "宋体", 13, 0, 0},       {21, "宋体", 12, 0, 0},  {22, "GB321", 12, 0, 0},
    {23, "宋体", 13, 0, 0},       {24, "宋体", 14, 0, 0},       {25, "宋体", 14, 0, 0},  {26, "楷体_GB321", 14, 0, 0},
};

} // namespace

WORD CColorTable::FindIndex(DWORD id) const
{
    // The search is linear and the first match wins; it stops at 0xFFFF so every index fits a WORD
    // and 0xFFFF stays free to mean absent.
    for (std::size_t i = 0; i < m_aPairs.size() && i < 0xFFFF; ++i)
        if (m_aPairs[i].dwId == id)
            return static_cast<WORD>(i);
    return 0xFFFF;
}

COLORREF CColorTable::GetAt(short index) const
{
    // A negative or past-the-end index gives CLR_NONE_FOUND rather than reading outside the table.
    if (index < 0 || index >= GetSize())
        return CLR_NONE_FOUND;
    return m_aPairs[static_cast<std::size_t>(index)].clr;
}

// Deletes every font the table still owns.
CSysControl::~CSysControl() { RemoveAll(); }

bool ParseInitColorLine(const std::string& value, DWORD& id, COLORREF& clr)
{
    unsigned int i = 0, r = 0, g = 0, b = 0;
    // For example "1A 255 0 0" gives id 0x1A and colour 0x0000FF, with red in the low byte; each
    // component is masked to 8 bits, so 300 becomes 44.
    if (std::sscanf(value.c_str(), "%x%u%u%u", &i, &r, &g, &b) != 4)
        return false;
    id = i;
    clr = (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
    return true;
}

bool ParseSchemeColorLine(const std::string& value, DWORD& id, COLORREF& clr)
{
    unsigned int i = 0, c = 0;
    // For example "1A FF0000" gives id 0x1A and colour 0xFF0000, taken whole in COLORREF byte
    // order, so blue sits in the high byte.
    if (std::sscanf(value.c_str(), "%x%x", &i, &c) != 2)
        return false;
    id = i;
    clr = c;
    return true;
}

namespace {

// the bundle the program's colours were last loaded for: the page style and the grids read its frame
std::optional<CPageServices>& SharedServices()
{
    // Stays empty until ShareWithPages first assigns it; the lambdas below dereference it only
    // after that.
    static std::optional<CPageServices> s_shared;
    return s_shared;
}

// the pages draw with this table and a few frame settings
void ShareWithPages(const CPageServices& services)
{
    // The font lambdas call the table at each use, so fonts replaced later are seen without
    // sharing again.
    PageStyleSource s;
    s.pfnFont = [](DWORD id) { return SysCtrlGetFont(id); };
    s.pfnSetFont = [](DWORD id, CFont* f) { return SysControl().SetFont(id, f); };
    // the page style is the program's one: it keeps the bundle it was shared from
    SharedServices() = services;
    s.pfnCaption = [] { return SharedServices()->Paths().strAppTitle.c_str(); };
    // The page style keeps pointers to these fields and the DPI members rather than their values,
    // so it reads the current settings at each use.
    PageDisplaySettings& display = services.Display();
    s.pbLinkWindows = &display.bLinkWindows;
    s.pbGridStyle = &display.nGridStyle;
    s.pbRefreshWay = &display.nRefreshWay;
    s.pbOddEvenRows = &display.bOddEvenBackDiff;
    s.pbPlainStyle = &display.bPlainStyle;
    s.pnDpiX = &SysControl().m_nLogPixelsX;
    s.pnDpiY = &SysControl().m_nLogPixelsY;
    s.pfnPrintPreview = [](bool bStart) {
        // With no frame in the shared bundle, the print-preview state is not passed on.
        if (IFrameServices* f = SharedServices()->Frame())
            f->SetInPrintPreview(bStart);
    };
    SetPageStyleSource(s);
}

} // namespace

void CSysControl::Load(const CPageServices& services)
{
    // Sharing comes first, and RemoveAll then deletes the earlier fonts and colours, so a second
    // Load replaces the table instead of adding to it.
    ShareWithPages(services);
    RemoveAll();
    // a line that does not parse is left out rather than kept with undefined fields
    for (const std::string& v : IniSectionValues("颜色", InitColorFile(services.Paths()))) {
        DWORD id = 0;
        COLORREF clr = 0;
        // The id is kept as read, so two lines with the same id both go in, and only the first is
        // ever found.
        if (ParseInitColorLine(v, id, clr))
            m_aColors.Add(id, clr);
    }
    for (const FixedFont& f : kFixedFonts)
        m_aFonts.push_back({f.id, CreateFontEx(f.face, f.height, f.style, f.mode)});
}

int CSysControl::SetColor(DWORD id, COLORREF clr, bool bAdd)
{
    // Only the first pair with the id is read or changed; the query form returns -1 when the id is
    // absent, because CLR_NONE_FOUND converts to int as -1.
    WORD i = m_aColors.FindIndex(id);
    if (clr == CLR_NONE_FOUND)
        return static_cast<int>(i == 0xFFFF ? CLR_NONE_FOUND : m_aColors.GetAt(static_cast<short>(i)));
    if (i != 0xFFFF)
        m_aColors.ElementAt(i).clr = clr;
    else if (bAdd)
        m_aColors.Add(id, clr);
    return static_cast<int>(CLR_NONE_FOUND);
}

COLORREF CSysControl::GetColor(DWORD id) const
{
    WORD i = m_aColors.FindIndex(id);
    // The result is CLR_NONE_FOUND only when both the id and the fallback id are missing.
    if (i == 0xFFFF)
        i = m_aColors.FindIndex(COLOR_FALLBACK_ID);
    if (i == 0xFFFF)
        return CLR_NONE_FOUND;
    return m_aColors.GetAt(static_cast<short>(i));
}

CFont* CSysControl::GetFont(DWORD id) const
{
    for (const FontEntry& e : m_aFonts)
        if (e.dwId == id)
            return e.pFont;
    return nullptr;
}

int CSysControl::SetFont(DWORD id, CFont* pFont)
{
    for (FontEntry& e : m_aFonts)
        if (e.dwId == id) {
            // Passing the font already stored is not treated as a replacement, so it is not
            // deleted.
            if (e.pFont != pFont)
                delete e.pFont;
            e.pFont = pFont;
            return 1;
        }
    m_aFonts.push_back({id, pFont});
    return 2;
}

void CSysControl::RemoveUserFonts()
{
    // The loop walks backwards so that erase never shifts an entry that has not been visited yet;
    // an id equal to the base is kept.
    for (std::size_t i = m_aFonts.size(); i-- > 0;)
        if (m_aFonts[i].dwId > USER_FONT_ID_BASE) {
            delete m_aFonts[i].pFont;
            m_aFonts.erase(m_aFonts.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

void CSysControl::RemoveAll()
{
    // m_fontBase is a member rather than a table entry, so it survives.
    for (FontEntry& e : m_aFonts)
        delete e.pFont;
    m_aFonts.clear();
    m_aColors.RemoveAll();
}

COLORREF SysCtrlGetColor(DWORD id) { return SysControl().GetColor(id); }
CFont* SysCtrlGetFont(DWORD id) { return SysControl().GetFont(id); }

CFont* CreateFontEx(const char* face, int height, int style, int mode)
{
    auto* f = new CFont;
    BOOL ok;
    // With no face the height, style and mode are ignored: the font is always a 15-pixel,
    // normal-weight 宋体.
    if (!face || !*face) {
        ok = f->CreateFont(-15, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, 0, 0, 0, "宋体");
    } else if (mode == 1) {
        // CreatePointFont takes tenths of a point, so 120 is 12 points; height and style are
        // ignored.
        ok = f->CreatePointFont(120, face);
    } else {
        // A negative height asks GDI for that character height in pixels.
        ok = f->CreateFont(-height, 0, 0, 0, (style & 1) ? FW_BOLD : 400, (style & 2) ? 1 : 0, (style & 4) ? 1 : 0, 0,
                           DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, 0, 0, 0, face);
    }
    // The caller owns the returned font; on failure it is deleted, so nothing leaks.
    if (!ok) {
        delete f;
        return nullptr;
    }
    return f;
}

CFont* SysCtrlSetBaseFont(const LOGFONT* plf)
{
    LOGFONT lf{};
    if (plf && plf->lfHeight != 0)
        lf = *plf;
    else
        lf.lfHeight = 16; // the system font's cell height
    // For the system font (or no face), 宋体 is used and the height is made negative, so it is taken
    // as a character height.
    if (lf.lfFaceName[0] == 0 || strcasecmp(lf.lfFaceName, "System") == 0) {
        std::strncpy(lf.lfFaceName, "宋体", LF_FACESIZE - 1);
        lf.lfWidth = 0;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfHeight = -(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
    }
    // The magnitude shrinks by 2 whatever the sign: -16 becomes -14 and 20 becomes 18.
    lf.lfHeight += lf.lfHeight < 0 ? 2 : -2;
    lf.lfUnderline = 1;
    // The returned pointer is the shared member, so it stays valid only until the next call
    // recreates it.
    SysControl().m_fontBase.DeleteObject();
    if (!SysControl().m_fontBase.CreateFontIndirect(&lf))
        return nullptr;
    return &SysControl().m_fontBase;
}

void LoadColorScheme(const std::string& schemePath, const CPageServices& services)
{
    std::vector<std::string> names = IniSectionKeys("颜色", InitColorFile(services.Paths()));
    std::vector<std::string> values = IniSectionValues("颜色", InitColorFile(services.Paths()));
    std::vector<ColorPair> pairs;
    std::vector<bool> ok;
    for (const std::string& v : values) {
        ColorPair p{0, 0};
        // The parse flag is kept per line, so pairs and flags stay aligned by index; a line that
        // fails is never matched or written.
        ok.push_back(ParseInitColorLine(v, p.dwId, p.clr));
        pairs.push_back(p);
    }
    // scheme lines only override ids the defaults know
    for (const std::string& v : IniSectionValues("颜色", schemePath)) {
        DWORD id = 0;
        COLORREF clr = 0;
        if (!ParseSchemeColorLine(v, id, clr))
            continue;
        // Only the first default with the id takes the scheme colour, and an id missing from the
        // defaults is dropped.
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (ok[i] && pairs[i].dwId == id) {
                pairs[i].clr = clr;
                break;
            }
    }
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (ok[i])
            SysControl().SetColor(pairs[i].dwId, pairs[i].clr, true);

    int v = 0;
    auto opt = [&](const char* key) {
        // v is reset before each read, because ReadIniInt leaves it untouched when the scheme file
        // is missing, so a missing file gives 0 rather than the previous option's value.
        v = 0;
        ReadIniInt("Setup", key, &v, schemePath.c_str(), 0);
        return v;
    };
    PageDisplaySettings& display = services.Display();
    display.bPlainStyle = opt("简洁风格") != 0;
    display.bOddEvenBackDiff = opt("OddEvenBackDiff") != 0;
    int rw = opt("RefreshWay");
    // An out-of-range value falls back to 0: RefreshWay must be 0 to 2 and Grid 0 to 3, so a Grid
    // of 5 gives 0.
    display.nRefreshWay = static_cast<BYTE>(rw >= 0 && rw <= 2 ? rw : 0);
    int gs = opt("Grid");
    display.nGridStyle = static_cast<BYTE>(gs >= 0 && gs <= 3 ? gs : 0);
    // This runs after the scheme colours are written, so the cache holds them.
    CacheColors();
}

void CacheColors()
{
    static const DWORD ids[9] = {22, 41, 80, 65, 51, 34, 21, 51, 21};
    // Each value is read through GetColor, so an id missing from the table caches the fallback
    // colour.
    for (int i = 0; i < 9; ++i)
        SysControl().m_aCachedColors[i] = SysCtrlGetColor(ids[i]);
}

// ---- settings routines ----

std::vector<std::string> IniSectionKeys(const std::string& section, const std::string& file)
{
    if (!FileExists(file))
        return {};
    return GetPrivateProfileKeys(section, file);
}

std::vector<std::string> IniSectionValues(const std::string& section, const std::string& file)
{
    std::vector<std::string> out;
    if (!FileExists(file))
        return out;
    // a repeated key keeps its first value, as the key list keeps its first occurrence: the two
    // lists stay paired index by index
    std::vector<std::string> seen;
    for (const std::string& line : GetPrivateProfileSection(section, file)) {
        std::size_t eq = line.find('=');
        // A line without '=' uses the whole line as its key and gets an empty value; keys are
        // compared after ASCII lower-casing, so "Color1=1" and "COLOR1=2" keep only "1".
        std::string key = line.substr(0, eq);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        out.push_back(eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
    return out;
}

int ReadIniSectionKeys(const char* section, std::vector<std::string>* pKeys, const char* file)
{
    if (!file || !FileExists(file) || !pKeys)
        return 0;
    std::vector<std::string> keys = GetPrivateProfileKeys(section, file);
    for (const std::string& k : keys)
        pKeys->push_back(k);
    return static_cast<int>(keys.size());
}

int ReadIniSectionValues(const char* section, std::vector<std::string>* pValues, const char* file)
{
    if (!file || !FileExists(file) || !pValues)
        return 0;
    std::vector<std::string> vals = IniSectionValues(section, file);
    // Each value is cut to 255 GBK bytes, and the return value counts only the values added by
    // this call.
    for (const std::string& v : vals)
        pValues->push_back(CutUtf8(v, 255));
    return static_cast<int>(vals.size());
}

int ReadIniString(const char* section, const char* key, CString* pValue, const char* file)
{
    if (!file || !FileExists(file) || !pValue)
        return 0;
    // The result is 0 for an empty value even when the file exists, and *pValue is set either way.
    std::string v = CutUtf8(GetPrivateProfileString(section, key, "", file), 127);
    *pValue = v.c_str();
    return v.empty() ? 0 : 1;
}

int ReadIniInt(const char* section, const char* key, int* pValue, const char* file, int def)
{
    if (!file || !FileExists(file) || !pValue)
        return 0;
    *pValue = static_cast<int>(GetPrivateProfileInt(section, key, def, file));
    return 1;
}

int WriteIniString(const char* section, const char* key, const char* value, const char* file)
{
    if (!file || !FileExists(file))
        return 0;
    // A null key wins over a null value, so both null deletes the whole section.
    if (!key)
        return DeletePrivateProfileSection(section, file) ? 1 : 0;
    if (!value)
        return DeletePrivateProfileKey(section, key, file) ? 1 : 0;
    return WritePrivateProfileString(section, key, value, file) ? 1 : 0;
}

int ReadIniIntList(const char* section, const char* key, std::vector<UINT>* pList, const std::string& file)
{
    CString text;
    // A missing or empty value leaves the list untouched; the return value then counts any entries
    // the caller already had.
    if (!pList || !ReadIniString(section, key, &text, file.c_str()))
        return 0;
    // the list may be longer than the 127 characters of ReadIniString
    std::string s = GetPrivateProfileString(section, key, "", file);
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t semi = s.find(';', pos);
        std::string item = s.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        // Empty items such as those in "3;;15;" are skipped, giving 3 and 15; a non-numeric item
        // is added as 0.
        if (!item.empty())
            pList->push_back(static_cast<UINT>(std::atoi(item.c_str())));
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    return static_cast<int>(pList->size());
}

int WriteIniIntList(const char* section, const char* key, const std::vector<UINT>* pList, const std::string& file)
{
    if (!pList)
        return 0;
    std::string s;
    char buf[24];
    for (UINT v : *pList) {
        // Each number carries its own ';', so {3, 15} is written as "3;15;", and an empty list
        // writes an empty value rather than deleting the key.
        std::snprintf(buf, sizeof buf, "%d;", static_cast<int>(v));
        s += buf;
    }
    return WriteIniString(section, key, s.c_str(), file.c_str());
}

// ---- drawing helpers ----

int DrawTextClipped(CDC* pDC, const char* text, int len, RECT* rect, UINT format, CFont* pDecimalFont)
{
    // A negative length means the text ends at its NUL; a null text then counts as empty.
    if (len < 0)
        len = text ? static_cast<int>(std::strlen(text)) : 0;
    const char* dot = nullptr;
    for (int i = len - 1; i >= 0; --i)
        if (text[i] == '.') {
            dot = text + i;
            break;
        }
    // Without a point, a decimal font or DT_SINGLELINE, the text is drawn in one call and
    // DrawText's own result is returned.
    if (!dot || !pDecimalFont || !(format & DT_SINGLELINE))
        return pDC->DrawText(text, len, rect, format);
    // the point goes with the decimals in their small underlined font: without it 33.81 read as 3381
    int nInt = static_cast<int>(dot - text);
    // For "33.81" nInt is 2 and the fraction is ".81" with nFrac 3, so the point is drawn in the
    // decimal font.
    const char* frac = dot;
    int nFrac = len - nInt;
    CSize szInt = pDC->GetTextExtent(text, nInt);
    CFont* pOld = pDC->SelectObject(pDecimalFont);
    CSize szFrac = pDC->GetTextExtent(frac, nFrac);
    pDC->SelectObject(pOld);
    int top = rect->top;
    if (format & DT_BOTTOM)
        top = rect->bottom - szInt.cy;
    else if (format & DT_VCENTER)
        top = (rect->top + rect->bottom - szInt.cy) / 2;
    // Both parts use the integer part's height, and the start is clamped so that text too large
    // for the rect overflows right or down rather than up or left.
    if (top < rect->top)
        top = rect->top;
    int total = szInt.cx + szFrac.cx;
    int left = rect->left;
    if (format & DT_RIGHT)
        left = rect->right - total;
    else if (format & DT_CENTER)
        left = (rect->left + rect->right - total) / 2;
    if (left < rect->left)
        left = rect->left;
    // The alignment bits are removed because each part is placed explicitly; DT_NOCLIP keeps
    // glyphs from being cut at those tight rectangles.
    UINT rest = format & ~(DT_RIGHT | DT_CENTER | DT_BOTTOM | DT_VCENTER);
    RECT r1{left, top, left + szInt.cx, top + szInt.cy};
    pDC->DrawText(text, nInt, &r1, rest | DT_NOCLIP);
    pOld = pDC->SelectObject(pDecimalFont);
    RECT r2{left + szInt.cx, top, left + total, top + szInt.cy};
    pDC->DrawText(frac, nFrac, &r2, rest | DT_NOCLIP);
    pDC->SelectObject(pOld);
    return total;
}

void DrawTriangle(CDC* pDC, int x, int y, int h, bool bUp)
{
    POINT pts[3];
    if (bUp) {
        // For x 10, y 10, h 6 pointing up, the points are (10,4), (16,11) and (4,11).
        pts[0] = {x, y - h};
        pts[1] = {x + h, y + h / 2 - 2};
        pts[2] = {x - h, y + h / 2 - 2};
    } else {
        pts[0] = {x, y + h};
        pts[1] = {x + h, y - h / 2 + 2};
        pts[2] = {x - h, y - h / 2 + 2};
    }
    pDC->Polygon(pts, 3);
}

// every grid of the program draws with this table's colours and font 25, rows spaced by the setting
GridLook ProgramGridLook()
{
    GridLook look;
    // The callbacks read the table at draw time, so colours reloaded later show on the next paint.
    look.pfnColor = SysCtrlGetColor;
    look.pfnFont = SysCtrlGetFont;
    look.pfnRowSpace = [] {
        // the program's look: the row spacing of the frame of the bundle the colours were loaded for
        IFrameServices* f = SharedServices() ? SharedServices()->Frame() : nullptr;
        return f ? f->Settings().nRowSpace : 0;
    };
    return look;
}
