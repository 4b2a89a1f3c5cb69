// The registry of page views without a window of their own. A view registers and gets the 32-bit token
// that its requests carry at +4 of AskHeader; the station echoes it, and the market-data service hands an
// answer whose token no subscriber holds to the view of that token (CMarketData::DeliverAnswer). A page
// with a window needs none: its window handle is its token as the service's subscriber. A view closed
// meanwhile has released its token: its answer finds nothing and is dropped. GUI thread only (answers
// arrive there).
#pragma once
#include "platform/core/WinTypes.h"

#include <vector>

class CBvEvent;

// what a page view offers the registry
class IPageAnswerSink {
public:
    virtual ~IPageAnswerSink() = default;
    // an answer to one of the view's requests ("BV Message" with wParam 0)
    virtual void OnPageAnswer(const CBvEvent& ev) = 0;
};

// a new token for a view (never 0, never reused within the run)
TOKEN32 RegisterPageView(IPageAnswerSink* view);
// the view goes: its token finds nothing from now on
void UnregisterPageView(TOKEN32 token);
bool IsPageViewAlive(TOKEN32 token);
// hands the answer to the view of the token; false when no such view lives
bool DeliverToPageView(TOKEN32 token, const CBvEvent& ev);
// the live views' tokens in the order they registered
std::vector<TOKEN32> LivePageViews();
