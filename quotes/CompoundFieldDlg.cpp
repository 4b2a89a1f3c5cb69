#include "quotes/CompoundFieldDlg.h"

#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/ui/Controls.h"
#include "quotes/core/CompoundFields.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void RegisterTemplate()
{
    if (FindDialogTemplate(IDD_COMPOUND_FIELD))
        return;
    RegisterDialogTemplate(IDD_COMPOUND_FIELD,
                           DialogTemplate{"行情表复合字段关联设置(常用于套利)",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          330,
                                          220,
                                          {{0xFFFF, "static", "合约A:", 0, 10, 10, 30, 12},
                                           {IDC_CF_CODE_A, "static", "", 0, 42, 10, 60, 12},
                                           {IDC_CF_NAME_A, "static", "", 0, 104, 10, 110, 12},
                                           {IDC_CF_STATE, "static", "", 0, 220, 10, 100, 12},
                                           {0xFFFF, "static", "公式ID  字段名  小数位", 0, 10, 28, 150, 12},
                                           {IDC_CF_FIELDS, "list", "", WS_TABSTOP | WS_VSCROLL, 10, 42, 150, 150},
                                           {0xFFFF, "static", "记录号  合约A  代码  相对合约", 0, 170, 28, 150, 12},
                                           {IDC_CF_ASSOCS, "list", "", WS_TABSTOP | WS_VSCROLL, 170, 42, 150, 150},
                                           {IDOK, "defbutton", "确 认", WS_TABSTOP | WS_GROUP, 100, 198, 50, 14},
                                           {IDCANCEL, "button", "取 消", WS_TABSTOP, 180, 198, 50, 14}}});
}

// name and code of a key as the tables know them
void Describe(const ReportRowKey& k, std::string& code, std::string& name)
{
    code.assign(reinterpret_cast<const char*>(k.abKey + 1), strnlen(reinterpret_cast<const char*>(k.abKey + 1), 6));
    name.clear();
    if (const STOCKCODE* rec = FindSecurityByCode(k.abKey))
        name = GetStockDisplayName(rec);
}

} // namespace

CCompoundFieldDlg::CCompoundFieldDlg() { RegisterTemplate(); }

BOOL CCompoundFieldDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const ReportRowKey a = g_CompoundFieldKey;
    std::string code, name;
    if (a.abKey[0])
        Describe(a, code, name);
    SetDlgItemText(IDC_CF_CODE_A, code.c_str());
    SetDlgItemText(IDC_CF_NAME_A, name.c_str());
    m_nCurrent = -1;
    auto* assocs = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_ASSOCS));
    for (std::size_t i = 0; i < g_aFmFld.size(); ++i) {
        const ReportRowKey& k = g_aFmFld[i].aKeys[0];
        std::string c, n;
        Describe(k, c, n);
        char relative[16] = "";
        if (k.bMark == MARK_ALL)
            std::snprintf(relative, sizeof relative, "全部合约");
        else if (k.bMark)
            std::snprintf(relative, sizeof relative, "C%d", int(k.bMark));
        if (assocs)
            assocs->AddString((std::to_string(i + 1) + "  " + n + "  " + c + "  " + relative).c_str());
        if (m_nCurrent < 0 && a.abKey[0] && CompareAssocKey(k, a.abKey))
            m_nCurrent = static_cast<int>(i);
    }
    SetDlgItemText(IDC_CF_STATE, m_nCurrent >= 0 ? "修改关联" : "新产生关联");
    if (m_nCurrent >= 0) {
        if (assocs)
            assocs->SetCurSel(m_nCurrent);
        if (auto* fields = dynamic_cast<CListBox*>(GetDlgItem(IDC_CF_FIELDS)))
            for (const CompoundField& f : g_aFmFld[static_cast<std::size_t>(m_nCurrent)].aFields) {
                if (!f.szFormula[0])
                    break;
                const std::string decimals = f.bDecimals == 255 ? "" : std::to_string(f.bDecimals);
                fields->AddString((FieldToUtf8(f.szFormula, sizeof f.szFormula) + "  " +
                                   FieldToUtf8(f.szField, sizeof f.szField) + "  " + decimals)
                                      .c_str());
            }
    }
    return TRUE;
}

CWnd* CreateCompoundFieldDialog()
{
    auto dlg = std::make_unique<CCompoundFieldDlg>();
    if (!dlg->Create(IDD_COMPOUND_FIELD, nullptr))
        return nullptr;
    dlg->ShowWindow(SW_SHOW);
    return dlg.release();
}
