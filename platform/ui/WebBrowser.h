// The browser control of the information pages: the program's own HTML in a text browser that runs
// no script and loads nothing from the network. Local files are read only from the folders it is
// given; a link to the web opens in the user's browser.
#pragma once
#include "platform/ui/Wnd.h"

#include <string>
#include <vector>

class CWebBrowser2 : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // the page's HTML (UTF-8)
    void SetHtml(const std::string& html);
    const std::string& Html() const { return m_strHtml; }
    // a local file is shown as a page; a web address as a link that opens in the user's browser
    void Navigate(const std::string& url);
    // folders whose files a page may show (images, frames); everything else is refused
    void SetAllowedFolders(std::vector<std::string> folders) { m_aFolders = std::move(folders); }
    bool IsAllowedLocal(const std::string& path) const;
    // what the page reads as text, and how many resources it was refused
    std::string PlainText() const;
    int RefusedLoads() const { return m_nRefused; }
    void SetFontPoints(int points);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }

private:
    friend class CSafeTextBrowser;
    std::string m_strHtml;
    std::vector<std::string> m_aFolders;
    int m_nRefused = 0;
};
