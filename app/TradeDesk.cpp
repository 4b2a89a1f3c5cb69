/*
 * Implements the frame's own trading host and the desk that wires it to the engine. Each host call
 * goes to the forwarding host once SetForward has given one; otherwise the frame handles it:
 * messages and trigger lines go to the log, questions become a Yes/No message box, texts are
 * posted to the frame window as WM_TRADE_NOTICE, and the order serial is written to the trade ini.
 * The desk seeds the engine's serial from the same "TaIndex" key that WriteTaIndex writes.
 */
#include "app/TradeDesk.h"
#include "platform/core/Clock.h"

#include "app/MainFrame.h"
#include "market/Log.h"

#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "trading/TradeQuestions.h"

#include <cstring>
#include <ctime>
#include <vector>

DWORD CFrameTradeHost::Now() { return m_pForward ? m_pForward->Now() : static_cast<DWORD>(ClockNow()); }

bool CFrameTradeHost::PostNotice(const TRADENOTICE& notice)
{
    if (m_pForward)
        return m_pForward->PostNotice(notice);
    // table changes matter to the trade bar's lists only; without the bar nothing shows them
    return false;
}

void CFrameTradeHost::ShowTradeMessage(const std::string& text)
{
    if (m_pForward)
        return m_pForward->ShowTradeMessage(text);
    WriteLog(("trade: " + text).c_str());
}

void CFrameTradeHost::PostTextMessage(const std::string& text)
{
    if (m_pForward)
        return m_pForward->PostTextMessage(text);
    // The first 4 bytes stay zero and the text follows, ended by the last zero byte: "ok" gives a
    // 7-byte block. OnTradeNotice reads the text from offset 4.
    auto block = std::make_unique<std::vector<char>>(4 + text.size() + 1, '\0');
    std::memcpy(block->data() + 4, text.data(), text.size());
    ::PostMessageWithPayload(m_hFrame, WM_TRADE_NOTICE, TRADE_NOTICE_TEXT, std::move(block));
}

int CFrameTradeHost::Ask(const TRADEQUESTION& question)
{
    if (m_pForward)
        return m_pForward->Ask(question);
    const QUESTIONWORDS w = WordQuestion(question);
    // Yes gives 1; any other answer gives 0.
    return ::MessageBox(m_hFrame, w.text.c_str(), w.title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

void CFrameTradeHost::AppendTriggerLog(const std::string& line)
{
    if (m_pForward)
        return m_pForward->AppendTriggerLog(line);
    WriteLog(("trigger: " + line).c_str());
}

bool CFrameTradeHost::WriteTaIndex(WORD serial)
{
    if (m_pForward)
        return m_pForward->WriteTaIndex(serial);
    // Returns true only when the ini write succeeds.
    return WritePrivateProfileString("System", "TaIndex", std::to_string(serial), m_strTradeIni) != FALSE;
}

// m_core is built from m_market and m_host, so those two members must stay declared before m_core
// for them to be constructed first.
CTradeDesk::CTradeDesk(CMarketData& market, HWND hFrame, const std::string& strTradeIni, const std::string& strTradeDir)
    : m_market(market), m_host(hFrame, strTradeIni, strTradeDir), m_core(m_market, m_host)
{
    m_core.m_set.strTradeDir = strTradeDir;
    // orders, cancels and queries continue the serial of the last run ("TaIndex")
    m_core.SetTradeSerial(static_cast<WORD>(GetPrivateProfileInt("System", "TaIndex", 0, strTradeIni)));
}
