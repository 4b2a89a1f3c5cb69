// The colour settings of the current scheme: one row per line of "InitColor.cfg" with the
// colour as the file gives it, as opened and as edited, and the four display options. The
// dialog shows and edits these rows; OK applies them to the colour table and the scheme file.
#pragma once
#include "pages/GridCtrl.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

struct ColorSetRow {
    std::string strName;
    DWORD dwId;
    COLORREF clrFile;   // as in "InitColor.cfg"
    COLORREF clrOpened; // as the dialog opened
    COLORREF clrEdit;   // as edited (row 39 shown as its XOR with colour 1)
};

void RegisterColorSetDlgTemplate();

class CColorSetDlg : public CDialog {
public:
    explicit CColorSetDlg(std::string schemePath, CWnd* pParent = nullptr);
    // title, rows from "InitColor.cfg" with the current colours, options from the globals
    void Open();
    std::string Title() const { return "颜色设置, 当前颜色文件:" + m_strScheme; }
    // OK: changed colours into the table and the scheme's [颜色] (only those that differ from
    // "InitColor.cfg"), changed options into the scheme's [Setup]; with a window, the controls
    // are read first and the dialog closes
    void OnOK() override;
    // the row of an id, -1 when absent
    int RowOf(DWORD id) const;
    // the colour chooser for a row; a different accepted colour replaces the row's colour
    void EditRow(int nRow);

    std::vector<ColorSetRow> m_aRows;
    int m_nRow1 = -1, m_nRow39 = -1;
    CGridCtrl m_grid; // the colour rows: number and name, the colour as the row's key
    BYTE m_bPlain = 0, m_bOddEven = 0, m_nRefreshWay = 0, m_nGrid = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Apply();
    void ShowRow(int nRow);
    std::string m_strScheme;
};
