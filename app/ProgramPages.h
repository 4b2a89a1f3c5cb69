// The pages, dialogs and hooks the executable links into the frame: the chart, quotes, formula and
// trading libraries' makers registered with the frame's page kinds. The executable and the benchmarks
// that run the whole program register them alike.
#pragma once

class CView;

// the quote report list of the quotes library: the start page after login
CView* CreateStartReportPage();
// every page maker and hook but the start page (the caller chooses how it is made)
void RegisterProgramPages();
