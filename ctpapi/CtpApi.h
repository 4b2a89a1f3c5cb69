// The futures trader API stand-in: an API object created by CreateFtdcTraderApi, a callback class
// the program derives from, and the requests and callbacks the trading side uses. Requests return
// 0 when accepted, -2 when too many queries are still unanswered, -3 when the per-second query
// rate is exceeded (the front states both limits when the link comes up), -1 when there is no link.
// Every callback arrives on the API's own thread, one at a time.
#pragma once
#include "ctpapi/CtpFields.h"

// Requests: name, field, Q = a query (flow-controlled) or O = other.
#define CTP_REQUESTS(X)                                                                                                \
    X(ReqAuthenticate, CThostFtdcReqAuthenticateField, O)                                                              \
    X(ReqUserLogin, CThostFtdcReqUserLoginField, O)                                                                    \
    X(ReqUserPasswordUpdate, CThostFtdcUserPasswordUpdateField, O)                                                     \
    X(ReqTradingAccountPasswordUpdate, CThostFtdcTradingAccountPasswordUpdateField, O)                                 \
    X(ReqSettlementInfoConfirm, CThostFtdcSettlementInfoConfirmField, O)                                               \
    X(ReqQrySettlementInfo, CThostFtdcQrySettlementInfoField, Q)                                                       \
    X(ReqQryInvestor, CThostFtdcQryInvestorField, Q)                                                                   \
    X(ReqQryTradingCode, CThostFtdcQryTradingCodeField, Q)                                                             \
    X(ReqQryTradingAccount, CThostFtdcQryTradingAccountField, Q)                                                       \
    X(ReqQryInvestorPosition, CThostFtdcQryInvestorPositionField, Q)                                                   \
    X(ReqQryOrder, CThostFtdcQryOrderField, Q)                                                                         \
    X(ReqQryTrade, CThostFtdcQryTradeField, Q)                                                                         \
    X(ReqQryInstrumentMarginRate, CThostFtdcQryInstrumentMarginRateField, Q)                                           \
    X(ReqQryNotice, CThostFtdcQryNoticeField, Q)                                                                       \
    X(ReqQryTradingNotice, CThostFtdcQryTradingNoticeField, Q)                                                         \
    X(ReqQryContractBank, CThostFtdcQryContractBankField, Q)                                                           \
    X(ReqQryAccountregister, CThostFtdcQryAccountregisterField, Q)                                                     \
    X(ReqQryTransferSerial, CThostFtdcQryTransferSerialField, Q)                                                       \
    X(ReqQryOptionSelfClose, CThostFtdcQryOptionSelfCloseField, Q)                                                     \
    X(ReqQueryCFMMCTradingAccountToken, CThostFtdcQueryCFMMCTradingAccountTokenField, Q)                               \
    X(ReqQueryBankAccountMoneyByFuture, CThostFtdcReqQueryAccountField, Q)                                             \
    X(ReqFromBankToFutureByFuture, CThostFtdcReqTransferField, O)                                                      \
    X(ReqFromFutureToBankByFuture, CThostFtdcReqTransferField, O)                                                      \
    X(ReqOrderInsert, CThostFtdcInputOrderField, O)                                                                    \
    X(ReqOrderAction, CThostFtdcInputOrderActionField, O)                                                              \
    X(ReqExecOrderInsert, CThostFtdcInputExecOrderField, O)                                                            \
    X(ReqExecOrderAction, CThostFtdcInputExecOrderActionField, O)                                                      \
    X(ReqForQuoteInsert, CThostFtdcInputForQuoteField, O)                                                              \
    X(ReqOptionSelfCloseInsert, CThostFtdcInputOptionSelfCloseField, O)                                                \
    X(ReqOptionSelfCloseAction, CThostFtdcInputOptionSelfCloseActionField, O)

// Answers: callback and row (row, RspInfo, request id, last).
#define CTP_RESPONSES(X)                                                                                               \
    X(OnRspAuthenticate, CThostFtdcRspAuthenticateField)                                                               \
    X(OnRspUserLogin, CThostFtdcRspUserLoginField)                                                                     \
    X(OnRspUserPasswordUpdate, CThostFtdcUserPasswordUpdateField)                                                      \
    X(OnRspTradingAccountPasswordUpdate, CThostFtdcTradingAccountPasswordUpdateField)                                  \
    X(OnRspSettlementInfoConfirm, CThostFtdcSettlementInfoConfirmField)                                                \
    X(OnRspQrySettlementInfo, CThostFtdcSettlementInfoField)                                                           \
    X(OnRspQryInvestor, CThostFtdcInvestorField)                                                                       \
    X(OnRspQryTradingCode, CThostFtdcTradingCodeField)                                                                 \
    X(OnRspQryTradingAccount, CThostFtdcTradingAccountField)                                                           \
    X(OnRspQryInvestorPosition, CThostFtdcInvestorPositionField)                                                       \
    X(OnRspQryOrder, CThostFtdcOrderField)                                                                             \
    X(OnRspQryTrade, CThostFtdcTradeField)                                                                             \
    X(OnRspQryInstrumentMarginRate, CThostFtdcInstrumentMarginRateField)                                               \
    X(OnRspQryNotice, CThostFtdcNoticeField)                                                                           \
    X(OnRspQryTradingNotice, CThostFtdcTradingNoticeField)                                                             \
    X(OnRspQryContractBank, CThostFtdcContractBankField)                                                               \
    X(OnRspQryAccountregister, CThostFtdcAccountregisterField)                                                         \
    X(OnRspQryTransferSerial, CThostFtdcTransferSerialField)                                                           \
    X(OnRspQryOptionSelfClose, CThostFtdcOptionSelfCloseField)                                                         \
    X(OnRspQueryCFMMCTradingAccountToken, CThostFtdcQueryCFMMCTradingAccountTokenField)                                \
    X(OnRspQueryBankAccountMoneyByFuture, CThostFtdcReqQueryAccountField)                                              \
    X(OnRspFromBankToFutureByFuture, CThostFtdcReqTransferField)                                                       \
    X(OnRspFromFutureToBankByFuture, CThostFtdcReqTransferField)                                                       \
    X(OnRspOrderInsert, CThostFtdcInputOrderField)                                                                     \
    X(OnRspOrderAction, CThostFtdcInputOrderActionField)                                                               \
    X(OnRspExecOrderInsert, CThostFtdcInputExecOrderField)                                                             \
    X(OnRspExecOrderAction, CThostFtdcInputExecOrderActionField)                                                       \
    X(OnRspForQuoteInsert, CThostFtdcInputForQuoteField)                                                               \
    X(OnRspOptionSelfCloseInsert, CThostFtdcInputOptionSelfCloseField)                                                 \
    X(OnRspOptionSelfCloseAction, CThostFtdcInputOptionSelfCloseActionField)

// Returns: callback, row, P = private stream (replayed on resume) or U = public.
#define CTP_RETURNS(X)                                                                                                 \
    X(OnRtnOrder, CThostFtdcOrderField, P)                                                                             \
    X(OnRtnTrade, CThostFtdcTradeField, P)                                                                             \
    X(OnRtnInstrumentStatus, CThostFtdcInstrumentStatusField, U)                                                       \
    X(OnRtnTradingNotice, CThostFtdcTradingNoticeInfoField, P)                                                         \
    X(OnRtnExecOrder, CThostFtdcExecOrderField, P)                                                                     \
    X(OnRtnOptionSelfClose, CThostFtdcOptionSelfCloseField, P)                                                         \
    X(OnRtnCFMMCTradingAccountToken, CThostFtdcCFMMCTradingAccountTokenField, P)                                       \
    X(OnRtnFromBankToFutureByFuture, CThostFtdcRspTransferField, P)                                                    \
    X(OnRtnFromFutureToBankByFuture, CThostFtdcRspTransferField, P)                                                    \
    X(OnRtnQueryBankBalanceByFuture, CThostFtdcNotifyQueryAccountField, P)

// Error returns: callback and row (row, RspInfo).
#define CTP_ERRRETURNS(X)                                                                                              \
    X(OnErrRtnOrderInsert, CThostFtdcInputOrderField)                                                                  \
    X(OnErrRtnOrderAction, CThostFtdcOrderActionField)                                                                 \
    X(OnErrRtnForQuoteInsert, CThostFtdcInputForQuoteField)                                                            \
    X(OnErrRtnOptionSelfCloseInsert, CThostFtdcInputOptionSelfCloseField)                                              \
    X(OnErrRtnOptionSelfCloseAction, CThostFtdcOptionSelfCloseActionField)

// The callback class declares no destructor, as the published interface does: a program deletes
// its own derived object through its own type (which declares a virtual destructor of its own).
class CThostFtdcTraderSpi {
public:
    // Every handler in this class has an empty default body, so a derived class overrides only the
    // callbacks it needs, and any callback it leaves alone is dropped without notice. Requests
    // return -1 while there is no link, so this is the earliest point at which requests such as
    // ReqAuthenticate or ReqUserLogin can be accepted.
    virtual void OnFrontConnected() {}
    // The class gives nReason no named values, so treat it as an opaque code. From here until the
    // next OnFrontConnected every request returns -1, so code that sends requests on its own
    // schedule has to check each result rather than assume the request went out.
    virtual void OnFrontDisconnected(int nReason) {}
    // The front has said nothing (not even its heartbeat) for nTimeLapse seconds; the link is given
    // up (OnFrontDisconnected) if the silence lasts to the heartbeat's time-out.
    virtual void OnHeartBeatWarning(int nTimeLapse) {}
    // Reports a failure that comes with no row: it carries only the error record, the request id
    // and the last flag. Code that matches answers to requests by id must watch this callback as
    // well as the typed OnRsp handlers.
    virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
// Each entry of CTP_RESPONSES becomes a handler taking the row, the error record, the request id
// and the last flag. A query can be answered by several calls that share one nRequestID, each with
// one row, and bIsLast marks the final call, so gather rows until it is true. The request and
// response lists pair up one to one: ReqQryTradingAccount is answered through
// OnRspQryTradingAccount with CThostFtdcTradingAccountField rows.
#define CTP_DECL_RSP(name, field)                                                                                      \
    virtual void name(field* p, CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    // Expands to one virtual handler per list entry, thirty in all, and the #undef that follows
    // frees the helper name for reuse. Adding, removing or reordering an entry in CTP_RESPONSES or
    // CTP_RETURNS changes the order of the virtual functions that follow it, which under common
    // C++ ABIs breaks any API binary built against the old lists.
    CTP_RESPONSES(CTP_DECL_RSP)
#undef CTP_DECL_RSP
#define CTP_DECL_RTN(name, field, stream)                                                                              \
    virtual void name(field* p) {}
    CTP_RETURNS(CTP_DECL_RTN)
#undef CTP_DECL_RTN
#define CTP_DECL_ERR(name, field)                                                                                      \
    virtual void name(field* p, CThostFtdcRspInfoField* pRspInfo) {}
    CTP_ERRRETURNS(CTP_DECL_ERR)
#undef CTP_DECL_ERR
};

// Instances come only from CreateFtdcTraderApi, and because the destructor is protected they are
// ended with Release, never with delete. Init makes OnFrontConnected arrive on the API thread, so
// RegisterSpi and the front or name-server registration have to be done before Init; otherwise
// that first callback has nowhere to go.
class CThostFtdcTraderApi {
public:
    // The flow directory keeps the API's own stream files; it must exist.
    static CThostFtdcTraderApi* CreateFtdcTraderApi(const char* pszFlowPath = "");

    // Stops the API thread and frees the object; no callback runs after it returns.
    virtual void Release() = 0;
    // Starts connecting; OnFrontConnected follows on the API thread.
    virtual void Init() = 0;
    virtual int Join() = 0;
    // "yyyymmdd" of the last login; empty before it.
    virtual const char* GetTradingDay() = 0;
    // "tcp://host:port", optionally followed by a blank and a proxy address.
    virtual void RegisterFront(char* pszFrontAddress) = 0;
    // Like RegisterFront, it takes char* rather than const char*, so since C++11 a string literal
    // cannot be passed directly; copy the address into a writable char array first.
    virtual void RegisterNameServer(char* pszNsAddress) = 0;
    // The record carries an 11-byte broker id, a 16-byte user id and a one-character LoginMode,
    // for which CtpFields.h defines no code constant.
    virtual void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) = 0;
    // The callback object must stay alive for as long as callbacks can run. Release promises that
    // no callback runs after it returns, so delete the derived object only after Release, and
    // through its own type, because this class has no virtual destructor.
    virtual void RegisterSpi(CThostFtdcTraderSpi* pSpi) = 0;
    // The private stream carries every CTP_RETURNS entry marked P, which includes the order, trade
    // and transfer returns. When the stream is replayed on resume, those returns can repeat rows
    // the program has already handled, so their handlers should tolerate seeing the same OrderRef
    // or TradeID again.
    virtual void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
    // OnRtnInstrumentStatus is the only CTP_RETURNS entry marked U, so the mode chosen here
    // governs only the instrument status returns.
    virtual void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;

// Every request takes a pointer to its field and a caller-chosen nRequestID, which comes back in
// the matching callback. The kind column is ignored here, so Q and O requests share one signature.
// The difference shows only in the results: -2 and -3 concern the flow-controlled Q entries.
#define CTP_DECL_REQ(name, field, kind) virtual int name(field* p, int nRequestID) = 0;
    // Declares thirty pure virtual requests, in the same order as CTP_RESPONSES. A result of -3
    // means the per-second query rate was exceeded. For example, if the front allows one query per
    // second, a second ReqQryOrder sent within the same second returns -3 and has to be sent again
    // later.
    CTP_REQUESTS(CTP_DECL_REQ)
#undef CTP_DECL_REQ

protected:
    // The destructor is protected so that code holding a CThostFtdcTraderApi pointer cannot delete
    // it. It is virtual so that a deletion through a base pointer inside the implementation runs
    // the concrete class's destructor.
    virtual ~CThostFtdcTraderApi() = default;
};
