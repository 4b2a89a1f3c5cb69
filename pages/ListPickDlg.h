// The modeless single-list window the trading side opens (template 348): a title, columns and rows
// the caller gives; it stays until the program ends and is filled anew on each use. A double click
// on a row posts WM_TRADE_NOTIFY with TN_LIST_PICKED and the row's item data to the owner.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

void RegisterListPickTemplate();

class CListPickDlg : public CDialog {
public:
    struct Column {
        const char* name;
        int width;
        int format; // LVCFMT_LEFT / LVCFMT_RIGHT
    };
    explicit CListPickDlg(CWnd* parent = nullptr);
    void OnOK() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Columns once, then the rows anew (one text per column), under the title.
    void Fill(const std::string& title, const std::vector<Column>& columns,
              const std::vector<std::vector<std::string>>& rows);
    CListCtrl& List() { return *static_cast<CListCtrl*>(GetDlgItem(IDC_LISTPICK_LIST)); }
    void SetOwnerWindow(HWND hOwner) { m_hOwner = hOwner; }

private:
    HWND m_hOwner = 0; // none at construction: a double click then reports nowhere
};
