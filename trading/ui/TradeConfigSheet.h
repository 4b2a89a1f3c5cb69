// The trade settings sheet: the base page (the switches of "TaBaseCfg.dat", the [System] numbers
// of the trade INI, the one-key hot keys, sounds off) and the page of futures varieties with their
// order defaults. The frame opens it as "Velmar交易师设置", the trade bar as "下单设置".
#pragma once
#include "pages/PageServices.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"
#include "trading/TradeSettings.h"

#include <array>
#include <string>

// What the sheet edits, handed in by its opener and read back after OK.
struct TRADESETTINGSEDIT {
    TABASEBLOCK block{};
    bool bBlockChanged = false;
    std::string strBlockFile; // "TaBaseCfg.dat" of the program directory
    std::string strTradeIni;
    TRADESYSTEMVALUES values;
    std::string strHotKeys = "123479"; // changed as typed, also when the sheet is cancelled
    bool bSoundOff = false;
    std::string strVarietyFile; // "FutVarityCli.dat" of the program directory
};

class CTradeCfgBasePage : public CPropertyPage, public CGivenServices {
public:
    explicit CTradeCfgBasePage(TRADESETTINGSEDIT& edit);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    TRADESETTINGSEDIT& m_e;
    std::array<int, 27> m_page{};
    int m_nMaskDigits = 2, m_nAutoDel = 9, m_nPriceDots = 0, m_nGuajiaDots = 0, m_nFont = 0, m_nWtFocus = 0;
    bool m_bFilling = false;
};

class CTradePzCfgPage : public CPropertyPage, public CGivenServices {
public:
    explicit CTradePzCfgPage(TRADESETTINGSEDIT& edit);
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The four defaults of the variety of a row asked and kept (0-4999 each); the file is
    // written when any changed.
    void EditRow(int row);
    CListCtrl& List() { return *static_cast<CListCtrl*>(GetDlgItem(IDC_TCFG_VARIETIES)); }

private:
    void FillRow(int row);
    TRADESETTINGSEDIT& m_e;
};

class CTradeConfigSheet : public CPropertySheet {
public:
    CTradeConfigSheet(const std::string& caption, TRADESETTINGSEDIT& edit, CWnd* parent = nullptr, int first = 0);
    CTradeCfgBasePage m_base;
    CTradePzCfgPage m_pz;
};

void RegisterTradeConfigTemplates();
