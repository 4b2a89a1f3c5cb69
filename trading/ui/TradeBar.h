// The trade bar: the docked trading window under the main frame's view. Eight pages of trade
// lists, the message line, the page buttons and the one-key strip; thin over CTradeBarModel.
#pragma once
#include "platform/ui/Controls.h"
#include "trading/TradeBarModel.h"
#include "trading/TradeBarPages.h"
#include "trading/ui/SizingDialogBar.h"

#include <atomic>
#include <memory>

class CTradeLoginWaitDlg;
class CTradeTextDlg;

constexpr UINT IDD_TRADEBAR = 326;
constexpr UINT WM_TRADE_NOTIFY = 0x4C8;
constexpr UINT WM_QUICK_KEY = 0x4C9;
constexpr UINT WM_MARGIN_QUERY = 0x4CB;
constexpr UINT WM_ORDER_DIALOG = 0x478;
constexpr UINT WM_TRADE_SHOWBAR = 0x4E0; // a message from a CTP thread asks for the bar
constexpr UINT IDC_TB_TABS = 1381, IDC_TB_MESSAGE = 1316, IDC_TB_ACCOUNT = 1403, IDC_TB_ONEKEY = 1398,
               IDC_TB_VOLUME = 1402, IDC_TB_ALL = 1404, IDC_TB_CANCELLABLE = 1405, IDC_TB_DONE = 1406;

// A list window of the bar. The platform's list control stands in for the trade grid; the bar
// only fills rows through this, so the grid can take its place.
class ITradeList {
public:
    virtual ~ITradeList() = default;
    virtual void Fill(const TRADEPAGE& page) = 0;
    virtual void Place(const CRect& rc, bool show) = 0;
    virtual CWnd* Window() = 0;
    virtual int RowCount() const = 0;
    virtual std::string Cell(int row, int col) const = 0;
};

class CTradeBar : public CSizingDialogBar, public ITradeBarView {
public:
    explicit CTradeBar(ITradeMarket& market);
    // Over the program's engine (its host must hand its calls to Model().Host()).
    explicit CTradeBar(CTradeCore& core);
    ~CTradeBar() override;

    // Creates the bar docked at the bottom of the frame, hidden.
    BOOL Create(CFrameWnd* pFrame);
    CTradeBarModel& Model() { return *m_pModel; }

    void SetPage(int page);
    int Page() const { return m_pModel->m_nTradePage; }
    void LayoutControls();
    void FillPage(int page);
    // The trade login: the dialog, then the account's link.
    void GroupLogin();
    // The group import: a text file chosen by the user becomes a group file.
    void ImportGroupAccounts();
    // The order dialog's OK (message 0x478 with its values).
    bool OnOrderDialogOk(const ORDERDLGVALUES& d);
    // The message digest of a double click on the message area.
    void ShowMessageDigest();
    // Hit test of the splitter (1) and of the top edge (10).
    int HitTestSplitter(int x, int y) const;
    int SplitterPos() const { return m_nSplitter; }
    ITradeList* List() { return m_pList.get(); }
    ITradeList* OrderList() { return m_pOrderList.get(); }
    CTradeTextDlg* TextWindow() { return m_pText.get(); }
    CTradeLoginWaitDlg* LoginWait() { return m_pWait.get(); }
    std::string MessageLine() const;
    bool m_bOwnTimer = true; // tests drive the timer themselves

    // ITradeBarView
    void PostToBar(WPARAM code, LPARAM arg) override;
    void PostGatewayToBar(UINT msg, DWORD key) override;
    void ShowMessageLine(const std::string& text, COLORREF color) override;
    void Beep() override;
    void RefillPage(int page) override;
    bool IsBarVisible() override;
    void ShowBar() override;
    void ShowFrameText(const std::string& text) override;
    void ShowSystemMessage(const std::string& text, const std::string& title, int style) override;
    int AskSettlement(const std::string& statement) override;
    void PostFrameStep(int step, int arg) override;
    void OpenLoginWait(const std::string& caption, const std::string& text) override;
    void CloseLoginWait() override;
    bool LoginWaitOpen() override;
    void SetLoginWaitText(const std::string& text) override;
    void ShowCurrentAccount(const std::string& name) override;
    void FocusVisiblePage() override;
    void Relayout() override { LayoutControls(); }
    void RepaintFrame() override { Invalidate(); }
    void CloseMainFrame() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

private:
    void Relabel(int page);
    bool Shown(int id) const;
    CRect ListArea() const;

    std::unique_ptr<CTradeBarModel> m_pModel;
    std::unique_ptr<ITradeList> m_pList, m_pOrderList;
    std::unique_ptr<CTradeLoginWaitDlg> m_pWait;
    std::unique_ptr<CTradeTextDlg> m_pText;
    double m_dListRatio = 0.5;
    int m_nSplitter = 0;
    int m_nTracking = 0;
    int m_nOrderFilter = 0;
    std::atomic<bool> m_bVisible{false};
};

// The dialog templates of the trading windows.
void RegisterTradeTemplates();

class ITradeBarWindow;
// The bar of a window made by CreateTradeBarWindow (nullptr otherwise).
CTradeBar* TradeBarOf(ITradeBarWindow* w);
