/*
 * Receives finance-news titles and texts from the market link and keeps the shared news state in
 * the frame's services. Pushed and requested titles both reach OnNewsTitles, which merges them
 * into the store, tracks push ids and the latest title, and notifies listeners. Texts reach
 * OnNewsText, which shows them for the page that asked. BuildNewsMenu loads the store, categories
 * and cared category and rebuilds the news popup; SaveNews writes them back. Commands and steps
 * reach their handlers through the id tables of OnCommand and OnStep.
 */
#include "app/NewsController.h"
#include "platform/core/Clock.h"
#include "app/InfoViewDlg.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/NewsDialogs.h"
#include "comm/BvComm.h"
#include "market/Log.h"
#include "pages/PageDoc.h"
#include "pages/core/NewsStore.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

namespace {

std::string NewsFile(const std::string& home) { return home + "news.dat"; }

// the 财经信息 popup of the frame's menu: the one that starts with "全部财经信息"
CMenu* NewsPopup(CMenu& bar)
{
    for (int i = 0; i < bar.GetMenuItemCount(); ++i)
        if (CMenu* sub = bar.GetSubMenu(i); sub && sub->GetMenuItemCount() > 0 && sub->GetMenuItemID(0) == ID_NEWS_ALL)
            return sub;
    return nullptr;
}

} // namespace

// Values are written low byte first. For example, serial 0x1234 puts 0x34 at byte 8 and 0x12 at
// byte 9. Bytes 2 to 7, 12, 17 to 19, 24 and 25 stay zero.
std::array<BYTE, 26> BuildNewsCounterRequest(WORD serial, DWORD newsNum, DWORD counter)
{
    // every byte is set: nothing of an earlier request goes on the wire
    std::array<BYTE, 26> p{};
    auto put16 = [&](int off, WORD v) {
        p[off] = static_cast<BYTE>(v & 0xFF);
        p[off + 1] = static_cast<BYTE>(v >> 8);
    };
    auto put32 = [&](int off, DWORD v) {
        for (int i = 0; i < 4; ++i)
            p[off + i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
    };
    put16(0, 0x6A10);
    put16(8, serial);
    put16(10, 2);
    put32(13, newsNum);
    put32(20, counter);
    return p;
}

// The two title subscribers share one handler and are told apart by the Titles tag. Texts return
// to m_texts through the token that RequestNewsText sends.
CNewsController::CNewsController(CMainFrame& frame, CPageArea& pages)
    : CFrameController(frame, pages),
      m_pushedTitles(frame.Services().Market(), [this](const CBvEvent& ev) { OnNewsTitles(Titles::Pushed, ev); }),
      m_askedTitles(frame.Services().Market(), [this](const CBvEvent& ev) { OnNewsTitles(Titles::Asked, ev); }),
      m_texts(frame.Services().Market(), [this](const CBvEvent& ev) { OnNewsText(ev); })
{
    m_pushedTitles.Claim(NEWS_TITLES_PUSH);
    m_askedTitles.Claim(NEWS_TITLES_FILL);
}

void CNewsController::BuildNewsMenu()
{
    // what a frame knows of the pushes starts with it
    m_frame.Services().News().dwFirstPushId = m_frame.Services().News().dwLastPushId =
        m_frame.Services().News().dwLatestNewsId = 0;
    m_frame.Services().News().strLatestNews.clear();
    m_frame.Services().News().bNewsState = 0;
    m_frame.Services().News().nCaredCategory = m_frame.Services().News().nCaredRead = 0;
    m_dwNewsNum = GetPrivateProfileInt("System", "NewsNum", 0, m_frame.Services().Paths().strProfile.c_str());
    const CNewsStore::LoadReport r = m_frame.Services().News().store.Load(NewsFile(Home()));
    // A missing news file resets the newest id read from the profile to 0. Any load message is
    // both logged and shown.
    if (r.bMissing)
        m_dwNewsNum = 0;
    if (const std::string why = r.Message(); !why.empty()) {
        WriteLog(why.c_str());
        AfxMessageBox(why.c_str());
    }
    // Without the category file, the popup is not rebuilt and the cared category stays 0.
    if (!m_frame.Services().News().categories.Load(Home() + "Newsfl.cfg")) {
        AfxMessageBox("Newsfl.cfg is not found !");
        return;
    }
    if (CMenu* news = NewsPopup(m_frame.MainMenu())) {
        // the categories go between "全部财经信息" and the supplement
        news->DeleteMenu(ID_NEWS_TITLES_MORE, MF_BYCOMMAND);
        news->DeleteMenu(ID_NEWS_CATEGORIES, MF_BYCOMMAND);
        AppendNewsCategoryItems(*news, m_frame.Services().News().categories);
        news->AppendMenu(MF_SEPARATOR);
        news->AppendMenu(MF_STRING, ID_NEWS_TITLES_MORE, "财经信息标题补充");
        news->AppendMenu(MF_STRING, ID_NEWS_CATEGORIES, "选择关注信息类别");
    }
    // The cared category is taken only within 0 to Count inclusive, the same range
    // OnNewsCategoryCommand accepts. nCaredRead keeps the value read, so SaveNews writes only a
    // change.
    const int cared = static_cast<int>(
        GetPrivateProfileInt("Setup", "NewsTypeCare", 0, m_frame.Services().Paths().strCfgFile.c_str()));
    m_frame.Services().News().nCaredCategory =
        cared >= 0 && cared <= m_frame.Services().News().categories.Count() ? cared : 0;
    m_frame.Services().News().nCaredRead = m_frame.Services().News().nCaredCategory;
}

// Without pushes, the store's last id replaces the profile's only when it is newer. For example,
// 500 read and 480 held keeps 500.
void CNewsController::SaveNews()
{
    // the newest id known: the last of the latest push, else the newest held when it is newer
    if (m_frame.Services().News().dwLastPushId)
        m_dwNewsNum = m_frame.Services().News().dwLastPushId;
    else if (m_frame.Services().News().store.LastId() > m_dwNewsNum)
        m_dwNewsNum = m_frame.Services().News().store.LastId();
    WritePrivateProfileString("System", "NewsNum", std::to_string(m_dwNewsNum),
                              m_frame.Services().Paths().strProfile.c_str());
    // An empty store leaves the file as it was, and a failed save is only logged.
    if (m_frame.Services().News().store.Count() && !m_frame.Services().News().store.Save(NewsFile(Home())))
        WriteLog("保存失败: news.dat");
    // only a changed setting is written back
    if (m_frame.Services().News().nCaredCategory != m_frame.Services().News().nCaredRead)
        WritePrivateProfileString("Setup", "NewsTypeCare", std::to_string(m_frame.Services().News().nCaredCategory),
                                  m_frame.Services().Paths().strCfgFile.c_str());
}

WORD CNewsController::NewsVersionWord() const { return static_cast<WORD>(m_frame.ServerVersion() & 0xFFFF); }

void CNewsController::OnNewsTitles(Titles kind, const CBvEvent& ev)
{
    const auto* p = reinterpret_cast<const BYTE*>(ev.strPacket.data());
    std::vector<NEWSTITLE> recs;
    std::string why;
    if (!ParseNewsTitles(p, ev.strPacket.size(), NewsVersionWord(), recs, &why)) {
        WriteLog(("财经信息标题: " + why).c_str());
        return;
    }
    if (recs.empty())
        return;
    // dwFirstPushId is set once after each BuildNewsMenu reset. dwLastPushId follows the last
    // title of every pushed packet.
    if (kind == Titles::Pushed) {
        if (!m_frame.Services().News().dwFirstPushId)
            m_frame.Services().News().dwFirstPushId = recs.front().dwId;
        m_frame.Services().News().dwLastPushId = recs.back().dwId;
    }
    const CNewsStore::MergeResult r = m_frame.Services().News().store.Merge(recs);
    if (r.bError)
        AfxMessageBox("接收到的财经信息标题数据错!");
    if (kind == Titles::Pushed && m_frame.Services().News().store.Count() &&
        m_frame.Services().News().store.LastId() != m_frame.Services().News().dwLatestNewsId) {
        // A push that leaves a new last title in the store makes it the latest one. It also adds
        // one to the count that StepNewsCounter reports.
        const NEWSTITLE& t = m_frame.Services().News().store.At(m_frame.Services().News().store.Count() - 1);
        m_frame.Services().News().dwLatestNewsId = t.dwId;
        m_frame.Services().News().tmLatestNews = ClockNow();
        m_frame.Services().News().strLatestNews = NewsTitleText(t);
        m_frame.Services().News().bNewsState = 100;
        ++m_dwNewsCounter;
        // the tab bar shows it in its quiet mode while the mouse is away from the bar
        if (CSwapBar* bar = m_frame.TabBar())
            bar->m_state.Post(m_frame.Services().News().strLatestNews, m_frame.Services().News().tmLatestNews,
                              m_frame.Services().News().bNewsState);
    }
    // Listeners are called over a copy of the list, so adding or removing one during a call does
    // not disturb the loop. Listeners are told even when the merge reports an error.
    for (INewsListener* l : std::vector<INewsListener*>(m_frame.Services().News().aListeners))
        l->OnNewsTitles(recs, r);
}

void CNewsController::OnNewsText(const CBvEvent& ev)
{
    std::string text, why;
    if (!ParseNewsText(reinterpret_cast<const BYTE*>(ev.strPacket.data()), ev.strPacket.size(),
                       m_frame.Services().News().current, text, &why)) {
        WriteLog(("财经信息内容: " + why).c_str());
        return;
    }
    // the page that asked, found again by its handle: a page switch may have deleted it meanwhile
    CWnd* owner = m_hTextOwner && IsWindow(m_hTextOwner) ? CWnd::FromHandle(m_hTextOwner) : nullptr;
    // The asking page owns the viewer only while its window exists; otherwise the frame does. Only
    // flag bits 0x18 of the title are passed on.
    if (!owner)
        owner = &m_frame;
    if (FrameInfoView())
        FrameInfoView()->ShowNewsText(m_frame.Services().News().strCaption, text,
                                      static_cast<BYTE>(m_frame.Services().News().current.bFlags & 0x18), owner);
}

// A title not in the store shows a message and returns false. A null view keeps handle 0 and sends
// pane code 0.
bool CNewsController::RequestNewsText(DWORD id, CWnd* pView)
{
    const int i = m_frame.Services().News().store.Find(id);
    if (i < 0) {
        AfxMessageBox("因财经信息标题数据错而无法显示内容!");
        return false;
    }
    m_frame.Services().News().current = m_frame.Services().News().store.At(i);
    m_frame.Services().News().strCaption = NewsCaption(m_frame.Services().News().current);
    std::array<BYTE, 19> req = BuildNewsTextRequest(m_frame.Services().News().current, NewsVersionWord(),
                                                    m_frame.Services().Market().NextRequestSerial());
    // the text comes back to this controller; the page that asked owns the viewer that shows it
    m_hTextOwner = pView ? pView->GetSafeHwnd() : 0;
    return m_frame.SendRequest(req.data(), static_cast<int>(req.size()), m_texts.SubscriberToken(),
                               m_hTextOwner ? m_frame.PaneCodeOf(m_hTextOwner) : 0);
}

void CNewsController::OnNewsCategoryCommand(UINT id)
{
    // k = id - ID_NEWS_ALL, so ID_NEWS_ALL itself opens category 0. Values of k above Count are
    // ignored.
    const int k = static_cast<int>(id - ID_NEWS_ALL);
    if (k > m_frame.Services().News().categories.Count())
        return;
    PvInfo rec = FreshPvInfo();
    rec.wKind = PAGE_NEWS;
    rec.dwSubKind = static_cast<DWORD>(k);
    m_pages.SwitchPage(&rec);
}

void CNewsController::OnNewsFillCommand(UINT)
{
    CInfoTitleFillDlg dlg(&m_frame);
    if (dlg.DoModal() != IDOK || dlg.m_nCategory < 0)
        return;
    // Start and end are checked against the current hour stamp. The request then goes out with no
    // subscriber token and no pane code.
    if (!NewsFillTimesValid(NewsHourStamp(ClockNow()), dlg.m_dwStart, dlg.m_dwEnd)) {
        AfxMessageBox("时间输入有误!");
        return;
    }
    std::array<BYTE, 26> req = BuildNewsFillRequest(static_cast<WORD>(dlg.m_nCategory), dlg.m_dwStart, dlg.m_dwEnd);
    m_frame.SendRequest(req.data(), static_cast<int>(req.size()), 0, 0);
}

void CNewsController::OnNewsFollowCommand(UINT)
{
    CFollowInfoDlg dlg(&m_frame);
    // Cancelling, choosing no category, or choosing the category already cared for does nothing.
    if (dlg.DoModal() != IDOK || dlg.m_nCategory < 0 || dlg.m_nCategory == m_frame.Services().News().nCaredCategory)
        return;
    m_frame.Services().News().nCaredCategory = dlg.m_nCategory;
    for (INewsListener* l : std::vector<INewsListener*>(m_frame.Services().News().aListeners))
        l->OnNewsCareChanged();
    m_frame.RedrawAllPages();
}

void CNewsController::OnNewsLatestCommand(UINT)
{
    // Nothing happens until a push has set the latest id. With no view, the frame owns the text's
    // viewer.
    if (m_frame.Services().News().dwLatestNewsId)
        RequestNewsText(m_frame.Services().News().dwLatestNewsId, nullptr);
}

void CNewsController::OnNewsFontCommand(UINT id)
{
    if (FrameInfoView())
        FrameInfoView()->SetNewsFontSize(static_cast<int>(id - ID_NEWS_FONT_FIRST + 1));
}

void CNewsController::StepNewsCounter(UINT, LPARAM)
{
    // With no link the step is dropped. The counter is not reset here.
    if (CMarketLink* link = m_frame.Link()) {
        auto req =
            BuildNewsCounterRequest(m_frame.Services().Market().NextRequestSerial(), m_dwNewsNum, m_dwNewsCounter);
        link->SendRaw(req.data(), static_cast<int>(req.size()));
    }
}

BOOL CNewsController::OnCommand(UINT id, LPARAM)
{
    using Handler = void (CNewsController::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_NEWS_ALL, ID_NEWS_CATEGORY_LAST, &CNewsController::OnNewsCategoryCommand},
        {ID_NEWS_TITLES_MORE, &CNewsController::OnNewsFillCommand},
        {ID_NEWS_CATEGORIES, &CNewsController::OnNewsFollowCommand},
        {ID_NEWS_SHOW_LATEST, &CNewsController::OnNewsLatestCommand},
        {ID_NEWS_FONT_FIRST, ID_NEWS_FONT_LAST, &CNewsController::OnNewsFontCommand},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CNewsController::OnStep(UINT code, LPARAM lParam)
{
    using Handler = void (CNewsController::*)(UINT, LPARAM);
    static constexpr IdHandler<Handler> kSteps[] = {
        {STEP_NEWS_COUNTER, &CNewsController::StepNewsCounter},
    };
    // Steps match on the code with STEP_FLAG removed, while the handler still receives the full
    // code.
    return CallIdHandler(kSteps, this, code & ~STEP_FLAG, code, lParam) ? TRUE : FALSE;
}
