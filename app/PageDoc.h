// The one document of the program: it holds no data of its own, only the page views; its title
// stays empty so that the frame shows its own title alone.
#pragma once
#include "platform/ui/AppView.h"

class CPageDoc : public CDocument {
public:
    void SetTitle(LPCTSTR) override { CDocument::SetTitle(""); }
    int GetViewCount() const { return static_cast<int>(GetViews().size()); }
};

#include <string>

// A page that asks the station for data: the frame hands it the answers to its requests (by the view
// token the request carried), the quote pushes, and the period and security commands.
class IPageSink {
public:
    virtual ~IPageSink() = default;
    virtual void OnPageAnswer(const std::string& packet) = 0;
    virtual void OnPageQuotes() {}
    virtual bool SetPagePeriod(int /*period*/) { return false; }
    // period -1 keeps the page's period
    virtual bool SetPageSecurity(const BYTE* /*key7*/, int /*period*/) { return false; }
    // the page could not be set up (its security is unknown): the frame shows the blank page instead
    virtual bool PageSetupFailed() const { return false; }
};
