// The proxy settings dialog: kind (none, SOCKS4, SOCKS5, HTTP/1.0, HTTP/1.1), address, port,
// account id and password, written to [ProxySet] of the profile on OK (changed keys only).
#pragma once
#include "market/MarketLink.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

class CProxyDlg : public CDialog {
public:
    explicit CProxyDlg(std::string profile, CWnd* pParent = nullptr);
    ~CProxyDlg() override;

    // what the dialog started with, and what OK took
    const ProxySet& Before() const { return m_before; }
    const ProxySet& Settings() const { return m_after; }

    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::string m_strProfile;
    ProxySet m_before, m_after;
    int m_nKind = 0;
    CString m_strAddress, m_strId, m_strPwd;
    int m_nPort = 0;
};

void RegisterProxyDlgTemplate();
