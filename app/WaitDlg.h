// The please-wait box (a text, a progress bar and a "隐藏" button that only hides it), shown
// modeless while the station speed test or the upgrade download runs.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

// a blue bar filled to a fraction of its width
class CProgressStrip : public CWnd {
public:
    void SetFraction(double f);
    double Fraction() const { return m_dFraction; }

protected:
    void OnPaint() override;

private:
    double m_dFraction = 0;
};

class CWaitDlg : public CDialog {
public:
    CWaitDlg() : CDialog(IDD_WAIT_DLG) {}
    ~CWaitDlg() override;
    // modeless, with its text
    BOOL Create(const char* text, CWnd* pParent = nullptr);
    void SetProgress(double f);
    double Progress() const { return m_bar.Fraction(); }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); } // "隐藏"

private:
    CString m_strText;
    CProgressStrip m_bar;
};

// The box shown while the link connects or the init data comes in. Its Cancel asks the owner to
// disconnect (ID_DISCONNECT_SERVER) and becomes "关闭"; pressed again it only hides the box, which the
// owner then treats as gone.
class CConnectDlg : public CDialog {
public:
    CConnectDlg() : CDialog(IDD_CONNECT_DLG) {}
    ~CConnectDlg() override;
    // modeless; bProgress shows the bar (a transfer with known size)
    // hOwner gets the disconnect command; the box has no parent window, so it never outlives one
    BOOL Create(const char* text, bool bProgress, HWND hOwner);
    void SetText(const char* text);
    void SetProgress(double f);
    double Progress() const { return m_bar.Fraction(); }
    bool IsClosedByUser() const { return m_bClosed; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

private:
    CString m_strText;
    bool m_bProgress = false;
    bool m_bCancelled = false;
    bool m_bClosed = false;
    HWND m_hOwner = 0;
    CProgressStrip m_bar;
};

void RegisterWaitDlgTemplate();
