// The one document of the program: it holds no data of its own, only the page views; its title
// stays empty so that the frame shows its own title alone.
#pragma once
#include "platform/ui/AppView.h"

class CPageDoc : public CDocument {
public:
    void SetTitle(LPCTSTR) override { CDocument::SetTitle(""); }
    int GetViewCount() const { return static_cast<int>(GetViews().size()); }
};

#include <array>
#include <string>
#include <vector>

struct PvInfo;

// A page that asks the station for data and follows the frame's period and security commands; the
// answers to its requests and the quote pushes reach it from the market-data service
// (IQuoteSubscriber, market/MarketData.h).
class IPageSink {
public:
    virtual ~IPageSink() = default;
    virtual void OnPageAnswer(const std::string& packet) = 0;
    virtual bool SetPagePeriod(int /*period*/) { return false; }
    // period -1 keeps the page's period
    virtual bool SetPageSecurity(const BYTE* /*key7*/, int /*period*/) { return false; }
    // the page could not be set up (its security is unknown): the frame shows the blank page instead
    virtual bool PageSetupFailed() const { return false; }
    // puts the page's title by its kind into the frame's caption; false: the page names none
    virtual bool SetTitleByViewKind() { return false; }
    // the frame asks every page for its data again (the tables came, the link is back); lost: the page's
    // last request went out while the link was down and never reached the station, so it is not
    // waited for any longer
    virtual void AskForDataAgain(bool /*lost*/) {}
    // A page whose record lives in its pane (no page view of the panel kind) writes the choices it keeps
    // there as it shows them now (its security, period, custom N, relative contract) into rec: the
    // screen file saves the record and a linked window reopens the page from it.
    virtual void KeepInPageRecord(PvInfo& /*rec*/) const {}
};

// A page whose settings a screen file carries byte for byte (the multi-contract chart page's block).
class ISettingsBlockPage {
public:
    virtual ~ISettingsBlockPage() = default;
    // the block as it stands now (empty: none)
    virtual std::string SaveSettingsBlock() const = 0;
    // before the page's initial update: the page starts from the block, not from the current setting
    virtual void RestoreSettingsBlock(const std::string& block) = 0;
};

// A quote list or ranking page as page switching sees it: its state word and current row are kept
// in the pane's history, and a quote list hands its rows to the stock pages opened from it (PgUp and
// PgDn step through them) and gets them back with Esc.
class IListPage {
public:
    virtual ~IListPage() = default;
    virtual DWORD GetListState() const = 0;
    virtual void SetListState(DWORD state) = 0;
    virtual int GetListRow() const = 0;
    virtual int GetListRowCount() const = 0;
    virtual void SetListRow(int row) = 0;
    // quote lists only: the rows leave the list (it keeps none) with its state byte and second list
    virtual bool TakeCarriedRows(std::vector<std::array<BYTE, 10>>& rows, BYTE& state, std::string& second)
    {
        return false;
    }
    virtual void GiveCarriedRows(std::vector<std::array<BYTE, 10>>&& rows, std::string&& second) {}
    virtual void SetCarriedState(BYTE state) {}
    // block file <number> changed on disk: a list showing that block reads it again
    virtual void OnBlockChanged(int number) {}
};
