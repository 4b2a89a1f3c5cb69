// The download settings (" 数 据 下 载 设 置"): the list of every security, ordered by abbreviation or
// by code with a search edit, the five large buttons that switch between the K-line page and the
// security-information page, and "自动断开连接". OK combines the pages into the transfer request.
#pragma once
#include "app/DownloadSelDlg.h"

#include <memory>
#include <string>

class CFont;

class CDownloadSetDlg : public CDialog {
public:
    explicit CDownloadSetDlg(CWnd* pParent = nullptr);
    ~CDownloadSetDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // wrong dates keep the dialog open; otherwise the request (empty when nothing was chosen)
    void OnOK() override;

    // 0 the K-line page, 1 the security-information page
    void ShowPage(int i);
    int CurrentPage() const { return m_nPage; }
    CDownloadSelDlg* Page(int i) const { return m_pages[i & 1].get(); }
    // the transfer request OK built
    std::string m_strRequest;
    // when the request's dates are judged (yyyymmdd; 0: today)
    DWORD m_dwToday = 0;

private:
    void FillAllList(bool byCode);
    void OnSearchChanged();
    void OnAllListDoubleClick();
    std::unique_ptr<CDownloadSelDlg> m_pages[2];
    std::unique_ptr<CFont> m_pBigFont;
    int m_nPage = 0;
};
