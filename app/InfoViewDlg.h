// The information viewer: one modeless window, made with the frame, that shows a stock's company
// information items (a list of dated titles) and the selected item's text; and the information
// key of the stock pages, which shows the local copy at once and asks the station for newer items.
#pragma once
#include "market/MarketData.h"
#include "market/StockInfoFiles.h"
#include "pages/core/NewsHtml.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WebBrowser.h"

#include <array>
#include <map>
#include <string>
#include <vector>

class QMenuBar;

class CInfoViewDlg : public CDialog {
public:
    CInfoViewDlg();
    BOOL Create(CWnd* pParent);

    // company information (mode 8): the items listed, item 0 (or the one selected before for the
    // same security) shown
    void ShowCompanyInfoList(const BYTE* key7, const StockInfo& info, CWnd* pOwner);
    void ShowItem(int i);

    // what the viewer shows: its controls and the meaning of "前条"/"后条" follow it
    enum ViewKind { VIEW_COMPANY, VIEW_NEWS, VIEW_PAGE, VIEW_LIST };
    // a news text (caption and text GBK; flags 0x08 preformatted, 0x10 the station's HTML) for the
    // page that asked; "前条"/"后条" go back to that page
    void ShowNewsText(const std::string& caption, const std::string& text, BYTE flags, CWnd* pOwner);
    // a page by its address: a local file shown, a web address offered as a link
    void ShowItemPage(const std::string& title, const std::string& url, CWnd* pOwner);
    // a stock's information items (kind 16 history, 17 and above real time), listed newest first;
    // the chosen item's text is asked of the station
    void ShowStockInfoList(const BYTE* key7, const std::vector<InfoItem>& items, int selected, CWnd* pOwner, int kind);
    // the token a stock-information request carries: its answer comes back to this viewer, which
    // shows it for the window noted as the owner of that security's request
    TOKEN32 StockInfoToken() const { return m_stockInfo.SubscriberToken(); }
    void NoteStockInfoOwner(const BYTE* key7, CWnd* pOwner);
    HWND StockInfoOwner(const BYTE* key7) const;
    TOKEN32 ItemTextToken() const { return m_itemTexts.SubscriberToken(); }
    // "1号字".."6号字"
    void SetNewsFontSize(int n);
    // the shown text as printed page by page ("BvNews", "宋体"); the number of pages
    std::string ShownText() const;
    int PrintShownTextToPdf(const std::string& path);
    // the item-text request of the chosen list line (26 bytes)
    std::array<BYTE, 26> BuildItemTextRequest(const InfoItem& it) const;

    ViewKind m_nView = VIEW_COMPANY;
    std::vector<InfoItem> m_aListItems; // list modes: the items as given
    std::string m_strHtml;              // the news page shown
    NewsHtmlLook m_look;
    CNewsAdRotation m_ads;
    CWebBrowser2 m_browser;
    CMenu m_menuBar;
    QMenuBar* m_pMenuBar = nullptr;
    int m_nItemRequests = 0; // item texts asked (tests)

    BYTE m_bMode = 0;
    int m_nSelected = -1;
    BYTE m_abKey[7] = {};
    HWND m_hOwner = 0; // the window that asked; a handle, since it may be gone before the viewer closes
    StockInfo m_info;
    std::string m_strCaption;
    std::string m_strText; // the shown text (UTF-8)

protected:
    // an item-text answer of the viewer's own request
    void OnItemTextAnswer(const BYTE* p, std::size_t len);
    // empties what was shown and shows the controls of a kind of content
    void SetView(ViewKind kind);
    void LayoutControls(int cx, int cy);
    void BuildMenuBar();
    void OnPrevNext(UINT id);
    void OnPrint(UINT id);
    void OnFontCommand(UINT id);
    void RequestListItem(int line);
    BOOL OnNewsCommand(UINT id);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    void OnSize(UINT nType, int cx, int cy) override;

private:
    // the answers of the viewer's requests: its item texts and the information key's files
    CAnswerTaker m_itemTexts, m_stockInfo;
    std::map<std::string, HWND> m_aInfoOwners; // by the 7-byte key: the window whose key asked
};

// the frame's information viewer; null without a frame or a viewer
CInfoViewDlg* FrameInfoView();

// an information item's "MM-DD HH:MM" (from yyyymmdd and hhmmss) and its title (UTF-8)
std::string InfoItemStamp(const InfoItem& it);
std::string InfoItemTitle(const InfoItem& it);

// The information key on a stock: 0 for other keys; otherwise shows the local copy (when there is
// one) and sends the request for newer items with the viewer's token as its tag, the owner noted by
// the viewer for the answer; 1.
int ShowF10Info(CWnd* pFrame, const BYTE* key7, CWnd* pOwner);
// A stock-information answer: stores it and shows the result in the viewer for the window that asked.
void SaveF10Packet(const BYTE* p, std::size_t len, CInfoViewDlg& viewer);
