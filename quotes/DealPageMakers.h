// The page kinds of the deal tables, the big-order list and the rankings with their makers, as the
// program registers them with the frame (tests register the same).
#pragma once
#include "pages/core/PageInfo.h"
#include "platform/core/WinTypes.h"

#include <vector>

class CView;

struct DealPageMaker {
    WORD wKind;
    CView* (*pfnMake)(const PvInfo& rec);
};
const std::vector<DealPageMaker>& DealPageMakers();
