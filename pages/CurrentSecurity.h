// What the frame and the trade windows ask of whichever page is active: the security it stands on
// now (a list's current row, a chart's security). The list pages and the chart pages have different
// bases; both answer through this one question.
#pragma once
#include "platform/ui/Wnd.h"

struct STOCKCODE;

class ICurrentSecurity {
public:
    // the page's current security record; null when it names none
    virtual const STOCKCODE* GetCurrentStock() = 0;

protected:
    ~ICurrentSecurity() = default;
};

// the current security of a page window; null for a window that is no page or names none
inline const STOCKCODE* CurrentStockOf(CWnd* page)
{
    auto* p = dynamic_cast<ICurrentSecurity*>(page);
    return p ? p->GetCurrentStock() : nullptr;
}
