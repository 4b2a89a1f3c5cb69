// The frame's news: the store opened and written back, the news menu from "Newsfl.cfg", the title
// and text answers, the text requests of the news pages, and the 财经信息 commands.
#include "platform/core/Clock.h"
#include "app/InfoViewDlg.h"
#include "app/MainFrame.h"
#include "app/NewsDialogs.h"
#include "comm/BvWire.h"
#include "market/Log.h"
#include "pages/PageDoc.h"
#include "pages/core/NewsStore.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

namespace {

std::string Home() { return g_paths.strHomeDir.c_str(); }
std::string NewsFile() { return Home() + "news.dat"; }

// the 财经信息 popup of the frame's menu: the one that starts with "全部财经信息"
CMenu* NewsPopup(CMenu& bar)
{
    // The news popup is found by its first item being ID_NEWS_ALL, wherever it stands in the bar;
    // with none found, BuildNewsMenu leaves the menu as it is.
    for (int i = 0; i < bar.GetMenuItemCount(); ++i)
        if (CMenu* sub = bar.GetSubMenu(i); sub && sub->GetMenuItemCount() > 0 && sub->GetMenuItemID(0) == ID_NEWS_ALL)
            return sub;
    return nullptr;
}

} // namespace

// Clears the push state, loads the store, then the categories; when Newsfl.cfg is missing it
// returns before the menu changes, leaving the cared category at the 0 set here.
void CMainFrame::BuildNewsMenu()
{
    // what a frame knows of the pushes starts with it
    g_News.dwFirstPushId = g_News.dwLastPushId = g_News.dwLatestNewsId = 0;
    g_News.strLatestNews.clear();
    g_News.bNewsState = 0;
    g_News.nCaredCategory = g_News.nCaredRead = 0;
    const CNewsStore::LoadReport r = g_News.store.Load(NewsFile());
    // With no news.dat the count starts from zero, so SaveNews takes the newest id from what
    // arrives later.
    if (r.bMissing)
        m_dwNewsNum = 0;
    // A load with a complaint still goes on: the message is logged and shown, and the titles read
    // stay in the store.
    if (const std::string why = r.Message(); !why.empty()) {
        WriteLog(why.c_str());
        AfxMessageBox(why.c_str());
    }
    if (!g_News.categories.Load(Home() + "Newsfl.cfg")) {
        AfxMessageBox("Newsfl.cfg is not found !");
        return;
    }
    if (CMenu* news = NewsPopup(m_menu)) {
        // the categories go between "全部财经信息" and the supplement
        news->DeleteMenu(ID_NEWS_TITLES_MORE, MF_BYCOMMAND);
        news->DeleteMenu(ID_NEWS_CATEGORIES, MF_BYCOMMAND);
        AppendNewsCategoryItems(*news, g_News.categories);
        news->AppendMenu(MF_SEPARATOR);
        news->AppendMenu(MF_STRING, ID_NEWS_TITLES_MORE, "财经信息标题补充");
        news->AppendMenu(MF_STRING, ID_NEWS_CATEGORIES, "选择关注信息类别");
    }
    const int cared = static_cast<int>(GetPrivateProfileInt("Setup", "NewsTypeCare", 0, g_paths.strCfgFile.c_str()));
    // A stored value outside 0..Count falls back to 0; e.g. with 5 categories a stored 7 becomes
    // 0, while 5 itself is kept.
    g_News.nCaredCategory = cared >= 0 && cared <= g_News.categories.Count() ? cared : 0;
    // The value read is kept apart so SaveNews writes the setting only when the user changed it.
    g_News.nCaredRead = g_News.nCaredCategory;
}

void CMainFrame::SaveNews()
{
    // the newest id known: the last of the latest push, else the newest held when it is newer
    if (g_News.dwLastPushId)
        m_dwNewsNum = g_News.dwLastPushId;
    else if (g_News.store.LastId() > m_dwNewsNum)
        m_dwNewsNum = g_News.store.LastId();
    WritePrivateProfileString("System", "NewsNum", std::to_string(m_dwNewsNum), g_paths.strProfile.c_str());
    // An empty store is not saved, so an existing news.dat is left untouched.
    if (g_News.store.Count() && !g_News.store.Save(NewsFile()))
        WriteLog("保存失败: news.dat");
    // only a changed setting is written back
    if (g_News.nCaredCategory != g_News.nCaredRead)
        WritePrivateProfileString("Setup", "NewsTypeCare", std::to_string(g_News.nCaredCategory),
                                  g_paths.strCfgFile.c_str());
}

// Only the low 16 bits of the server version reach the news parsers; 0 without a link.
WORD CMainFrame::NewsVersionWord() const { return m_pLink ? static_cast<WORD>(m_pLink->ServerVersion() & 0xFFFF) : 0; }

void CMainFrame::OnNewsTitles(WORD type, const BYTE* p, std::size_t len)
{
    std::vector<NEWSTITLE> recs;
    std::string why;
    if (!ParseNewsTitles(p, len, NewsVersionWord(), recs, &why)) {
        WriteLog(("财经信息标题: " + why).c_str());
        return;
    }
    if (recs.empty())
        return;
    if (type == NEWS_TITLES_PUSH) {
        // The first push id is set once per frame; the last one follows every push.
        if (!g_News.dwFirstPushId)
            g_News.dwFirstPushId = recs.front().dwId;
        g_News.dwLastPushId = recs.back().dwId;
    }
    const CNewsStore::MergeResult r = g_News.store.Merge(recs);
    if (r.bError)
        AfxMessageBox("接收到的财经信息标题数据错!");
    // Only a push whose newest stored title differs from the one already announced updates the
    // latest-news text, its time and the counter.
    if (type == NEWS_TITLES_PUSH && g_News.store.Count() && g_News.store.LastId() != g_News.dwLatestNewsId) {
        const NEWSTITLE& t = g_News.store.At(g_News.store.Count() - 1);
        g_News.dwLatestNewsId = t.dwId;
        g_News.tmLatestNews = ClockNow();
        g_News.strLatestNews = NewsTitleText(t);
        g_News.bNewsState = 100;
        ++m_dwNewsCounter;
    }
    // The listeners are iterated over a copy, so one that adds or removes itself in the callback
    // does not upset the loop.
    for (INewsListener* l : std::vector<INewsListener*>(g_News.aListeners))
        l->OnNewsTitles(recs, r);
}

void CMainFrame::OnNewsText(const BYTE* p, std::size_t len)
{
    std::string text, why;
    if (!ParseNewsText(p, len, g_News.current, text, &why)) {
        WriteLog(("财经信息内容: " + why).c_str());
        return;
    }
    // Bytes 4 to 7 of the answer name the asking view; a short answer, a zero handle or a closed
    // window makes the frame the owner.
    const HWND view = len >= 8 ? bvwire::GetU32(p + 4) : 0;
    CWnd* owner = view && IsWindow(view) ? CWnd::FromHandle(view) : nullptr;
    if (!owner)
        owner = this;
    if (g_pInfoView)
        g_pInfoView->ShowNewsText(g_News.strCaption, text, static_cast<BYTE>(g_News.current.bFlags & 0x18), owner);
}

bool CMainFrame::RequestNewsText(DWORD id, CWnd* pView)
{
    // A negative index means the title is not held, so no request goes out.
    const int i = g_News.store.Find(id);
    if (i < 0) {
        AfxMessageBox("因财经信息标题数据错而无法显示内容!");
        return false;
    }
    g_News.current = g_News.store.At(i);
    g_News.strCaption = NewsCaption(g_News.current);
    std::array<BYTE, 19> req =
        BuildNewsTextRequest(g_News.current, NewsVersionWord(), MarketData().NextRequestSerial());
    // Without a view the token and the pane code are 0, and the text then opens owned by the
    // frame.
    const TOKEN32 token = pView ? pView->GetSafeHwnd() : 0;
    return SendRequest(req.data(), static_cast<int>(req.size()), token, token ? PaneCodeOf(token) : 0);
}

void CMainFrame::OnNewsCategoryCommand(UINT id)
{
    const int k = static_cast<int>(id - ID_NEWS_ALL);
    // k is the offset from ID_NEWS_ALL; ids beyond the last category are ignored.
    if (k > g_News.categories.Count())
        return;
    m_pvCurrent = FreshPvInfo();
    m_pvCurrent.wKind = PAGE_NEWS;
    m_pvCurrent.dwSubKind = static_cast<DWORD>(k);
    SwitchPage(nullptr);
}

void CMainFrame::OnNewsFillCommand(UINT)
{
    CInfoTitleFillDlg dlg(this);
    if (dlg.DoModal() != IDOK || dlg.m_nCategory < 0)
        return;
    if (!NewsFillTimesValid(NewsHourStamp(ClockNow()), dlg.m_dwStart, dlg.m_dwEnd)) {
        AfxMessageBox("时间输入有误!");
        return;
    }
    std::array<BYTE, 26> req = BuildNewsFillRequest(static_cast<WORD>(dlg.m_nCategory), dlg.m_dwStart, dlg.m_dwEnd);
    SendRequest(req.data(), static_cast<int>(req.size()), 0, 0);
}

void CMainFrame::OnNewsFollowCommand(UINT)
{
    CFollowInfoDlg dlg(this);
    // Picking the category already cared for does nothing, not even a redraw.
    if (dlg.DoModal() != IDOK || dlg.m_nCategory < 0 || dlg.m_nCategory == g_News.nCaredCategory)
        return;
    g_News.nCaredCategory = dlg.m_nCategory;
    for (INewsListener* l : std::vector<INewsListener*>(g_News.aListeners))
        l->OnNewsCareChanged();
    RedrawAllPages();
}

void CMainFrame::OnNewsLatestCommand(UINT)
{
    // Nothing happens until a push has announced a latest title.
    if (g_News.dwLatestNewsId)
        RequestNewsText(g_News.dwLatestNewsId, nullptr);
}

void CMainFrame::OnNewsFontCommand(UINT id)
{
    // ID_NEWS_FONT_FIRST gives size 1, the next id 2, and so on.
    if (g_pInfoView)
        g_pInfoView->SetNewsFontSize(static_cast<int>(id - ID_NEWS_FONT_FIRST + 1));
}
