// A trade bar for the information panel's actions: records what it is asked and answers from queues.
#pragma once
#include "TradeFakes.h"
#include "trading/StopSettings.h"
#include "trading/TradeInfoActions.h"

#include <deque>
#include <string>
#include <vector>

namespace tfake {

// Logs each action in calls as its name and arguments, so tests can check order and count; dialog
// and quick-close orders and message texts are kept as given.
class PanelBar : public ITradeInfoBar {
public:
    std::vector<std::string> calls;
    std::vector<TRADEORDER> dialogs, quickCloses;
    std::deque<int> confirmAnswers; // Confirm3; 0 when empty
    std::deque<long> numbers;       // AskNumber; cancelled when empty
    // SelectFromList returns listPick as the chosen index; it stays -1 unless a test sets it.
    int listPick = -1;
    std::vector<std::string> listShown;
    // ProductContracts returns this list whatever market it is asked for.
    std::vector<ROLLCANDIDATE> products;
    std::vector<std::string> boxes;
    // the stop dialog: what the user does to the model; cancelled when not set
    std::function<bool(CStopSettingsModel&)> stopDialog;
    // Counts every call to RunStopDialog, whether or not stopDialog is set.
    int stopDialogs = 0;

    void CancelOrdersBy(int group, DWORD batch) override
    {
        calls.push_back("CancelOrdersBy " + std::to_string(group) + " " + std::to_string(batch));
    }
    void RepriceFailedOrders(DWORD batch, const TRADEORDER& o, std::size_t index) override
    {
        calls.push_back("Reprice " + std::to_string(batch) + " " + std::to_string(index));
    }
    void OpenOrderDialog(const TRADEORDER& o) override { dialogs.push_back(o); }
    void QuickClose(const TRADEORDER& o) override { quickCloses.push_back(o); }
    void ExecuteTrigger(std::size_t i, int market) override
    {
        calls.push_back("ExecuteTrigger " + std::to_string(i) + " " + std::to_string(market));
    }
    void OpenTriggerModifyDialog(std::size_t i) override { calls.push_back("ModifyTrigger " + std::to_string(i)); }
    void OpenArbModifyDialog(std::size_t i) override { calls.push_back("ModifyArb " + std::to_string(i)); }
    void SendExecOrder(const TRADEPOSITION&, int code) override { calls.push_back("Exec " + std::to_string(code)); }
    void OptionSelfCloseDialog(WORD a) override { calls.push_back("SelfCloseDialog " + std::to_string(a)); }
    void QueryOptionSelfClose(WORD a) override { calls.push_back("SelfCloseQuery " + std::to_string(a)); }
    void SendOptionSelfClose(const TRADEPOSITION&, bool sell, WORD a, LONG v) override
    {
        calls.push_back("SelfClose " + std::to_string(sell) + " " + std::to_string(a) + " " + std::to_string(v));
    }
    std::vector<ROLLCANDIDATE> ProductContracts(int) override { return products; }
    bool RunStopDialog(CStopSettingsModel& m) override
    {
        ++stopDialogs;
        return stopDialog ? stopDialog(m) : false;
    }
    int Confirm3(const std::string& title, const std::string& text, const std::string& b1, const std::string& b3,
                 const std::string& b4) override
    {
        // The title and text are logged with a bar between them; the button labels are not
        // recorded.
        calls.push_back("Confirm3 " + title + "|" + text);
        if (confirmAnswers.empty())
            return 0;
        int a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    bool AskNumber(const std::string& caption, const std::string&, const std::string& text, long& v) override
    {
        // The caption and text are logged; a queued number is written to v and used up, one per
        // call.
        calls.push_back("AskNumber " + caption + "|" + text);
        if (numbers.empty())
            return false;
        v = numbers.front();
        numbers.pop_front();
        return true;
    }
    int SelectFromList(const std::string&, const std::vector<std::string>& items) override
    {
        // Keeps the items shown so a test can check them.
        listShown = items;
        return listPick;
    }
    void MessageBox(const std::string& t) override { boxes.push_back(t); }
    void PostFrame(UINT msg, WPARAM w, LPARAM l) override
    {
        // The message and both parameters are logged as decimal numbers.
        calls.push_back("PostFrame " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
    }
};

// Counts the entries that begin with prefix: rfind from position 0 matches only at the start.
inline std::size_t Count(const std::vector<std::string>& v, const std::string& prefix)
{
    std::size_t n = 0;
    for (const std::string& s : v)
        n += s.rfind(prefix, 0) == 0;
    return n;
}

} // namespace tfake
