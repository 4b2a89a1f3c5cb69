// The small input dialogs of the trading side: the confirmation and single-value input (a number,
// or a text such as a new price, with an optional "撤单" button), the four-value input, and the
// selection list (a title and a list of items; OK gives the chosen position).
#pragma once
#include "pages/SelectListDlg.h"
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

void RegisterInputDialogTemplates();

// Number mode (the default) reads an integer from the number box; text mode shows the text box
// instead. A number box that holds no integer keeps the dialog open with a message.
class CTradeConfirmDlg : public CDialog {
public:
    CTradeConfirmDlg(const std::string& caption, const std::string& label, long number, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    long m_nNumber;
    std::string m_strHint;
    std::string m_strText;
    bool m_bTextMode = false;
    bool m_bCancelPressed = false;
    bool m_bShowCancelOrder = false;

private:
    std::string m_strCaption, m_strLabel;
};

// Two to four numbers with their labels; an empty third or fourth label hides that row.
class CTradeInputDlg : public CDialog {
public:
    explicit CTradeInputDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    std::string m_strCaption;
    std::string m_astrLabel[4];
    long m_anValue[4] = {};
};
