#include "app/ColorSetDlg.h"

#include "app/App.h"
#include "app/SysControl.h"

#include <cstdio>

void CColorSetDlg::Open()
{
    m_aRows.clear();
    m_nRow1 = m_nRow39 = -1;
    const std::string init = std::string(g_strHomeDir.c_str()) + "InitColor.cfg";
    std::vector<std::string> names = IniSectionKeys("颜色", init), values = IniSectionValues("颜色", init);
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        ColorSetRow r{names[i], 0, 0, 0, 0};
        if (!ParseInitColorLine(values[i], r.dwId, r.clrFile))
            continue;
        r.clrOpened = r.clrEdit = SysCtrlGetColor(r.dwId);
        const int row = static_cast<int>(m_aRows.size());
        if (r.dwId == 1)
            m_nRow1 = row;
        if (r.dwId == 39) {
            m_nRow39 = row;
            // the cross-hair is drawn by XOR: show the colour it gives on the background
            if (m_nRow1 >= 0)
                r.clrOpened = r.clrEdit = (m_aRows[static_cast<std::size_t>(m_nRow1)].clrEdit ^ r.clrEdit) & 0xFFFFFF;
        }
        m_aRows.push_back(r);
    }
    m_bPlain = g_bPlainStyle;
    m_bOddEven = g_bOddEvenBackDiff;
    m_nRefreshWay = g_nRefreshWay;
    m_nGrid = g_nGridStyle;
}

int CColorSetDlg::RowOf(DWORD id) const
{
    for (std::size_t i = 0; i < m_aRows.size(); ++i)
        if (m_aRows[i].dwId == id)
            return static_cast<int>(i);
    return -1;
}

void CColorSetDlg::OnOK()
{
    bool changed = false;
    for (const ColorSetRow& r : m_aRows)
        changed = changed || r.clrEdit != r.clrOpened;
    if (changed) {
        if (m_nRow39 >= 0 && m_nRow1 >= 0) {
            ColorSetRow& x = m_aRows[static_cast<std::size_t>(m_nRow39)];
            const COLORREF back = m_aRows[static_cast<std::size_t>(m_nRow1)].clrEdit;
            x.clrEdit = (back ^ x.clrEdit) & 0xFFFFFF;
            x.clrOpened = (back ^ x.clrOpened) & 0xFFFFFF;
        }
        WriteIniString("颜色", nullptr, nullptr, m_strScheme.c_str());
        for (const ColorSetRow& r : m_aRows) {
            if (r.clrEdit != r.clrOpened)
                g_SysControl.SetColor(r.dwId, r.clrEdit, false);
            if (r.clrEdit != r.clrFile) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%x %x", static_cast<unsigned>(r.dwId), static_cast<unsigned>(r.clrEdit));
                WriteIniString("颜色", r.strName.c_str(), buf, m_strScheme.c_str());
            }
        }
    }
    auto opt = [&](const char* key, BYTE now, BYTE& global) {
        if (now == global)
            return;
        global = now;
        WriteIniString("Setup", key, std::to_string(now).c_str(), m_strScheme.c_str());
    };
    opt("简洁风格", m_bPlain, g_bPlainStyle);
    opt("OddEvenBackDiff", m_bOddEven, g_bOddEvenBackDiff);
    opt("RefreshWay", m_nRefreshWay, g_nRefreshWay);
    opt("Grid", m_nGrid, g_nGridStyle);
    CacheColors();
}
