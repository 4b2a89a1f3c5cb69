// The one document of the program: it holds no data of its own, only the page views; its title
// stays empty so that the frame shows its own title alone.
#pragma once
#include "platform/ui/AppView.h"

class CPageDoc : public CDocument {
public:
    void SetTitle(LPCTSTR) override { CDocument::SetTitle(""); }
    int GetViewCount() const { return static_cast<int>(GetViews().size()); }
};
