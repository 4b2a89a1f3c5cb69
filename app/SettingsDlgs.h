// The frame's small settings and information dialogs: the first-run style choice, the table row and
// column spacing, the report's maximum rows, the custom chart periods and the about box.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

// "证券或期货风格": tab style 0 futures first / 1 securities first, window style 0 single / 1 split
class CStyleDlg : public CDialog {
public:
    explicit CStyleDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    int m_nTabStyle = 0;
    int m_nWindowStyle = 0;
};

// "报价表/信息列表行列间隔设置": row spacing 0..20, column spacing 0..80
class CRowColSpaceDlg : public CDialog {
public:
    CRowColSpaceDlg(int rowSpace, int colSpace, CWnd* pParent = nullptr);
    int m_nRowSpace;
    int m_nColSpace;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// "报价表最大行数设置": one number; the caller takes 25..99 and ignores the rest
class CMaxRowsDlg : public CDialog {
public:
    CMaxRowsDlg(int rows, CWnd* pParent = nullptr);
    int m_nRows;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// "自定义周期设置": minutes 2..1439, days 2..366, seconds 2..120
class CCustomPeriodDlg : public CDialog {
public:
    CCustomPeriodDlg(int minutes, int days, int seconds, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    int m_nMinutes, m_nDays, m_nSeconds;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// the client version and the station's minimum version with the number of futures contracts
class CAboutDlg : public CDialog {
public:
    CAboutDlg(DWORD minVersion, int futuresCount, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    // the two lines the box shows
    static std::string VersionText();
    static std::string MinimumText(DWORD minVersion, int futuresCount);

private:
    DWORD m_dwMinVersion;
    int m_nFutures;
};
