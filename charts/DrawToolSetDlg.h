// "画线工具设置": which drawing tools stay chosen after a figure (the continuous-use mask, one check
// box per tool), saved to the profile when the frame closes.
#pragma once
#include "pages/PageServices.h"
#include "platform/ui/Dialog.h"

class CDrawToolSetDlg : public CDialog, private CServicesOfWindow {
public:
    explicit CDrawToolSetDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // the tool of each check box, in the boxes' order (1132..1138)
    static const UINT kTools[7];
};
