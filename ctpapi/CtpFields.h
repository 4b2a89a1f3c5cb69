// Field types, codes and records of the futures trader API stand-in. Widths are those the trading
// side copies (ids 13, broker 11, passwords 41, contract 31, ...). Records are packed so that the
// stand-in's transport can move them as they are.
#pragma once
#include <cstdint>

// Text fields are fixed char arrays whose width counts the terminating NUL. The date type is 9
// bytes: the 8 characters of "yyyymmdd" plus NUL. By the same rule a broker id fits 10 characters,
// and a longer value has to be cut or refused before copying.
typedef char TThostFtdcBrokerIDType[11];
typedef char TThostFtdcInvestorIDType[13];
// UserID is 16 bytes while InvestorID and AccountID are 13, so a user id copied into an investor
// or account field fits only if it has at most 12 characters.
typedef char TThostFtdcUserIDType[16];
typedef char TThostFtdcAccountIDType[13];
// Passwords, one-time passwords and bank passwords all use this 41-byte type.
typedef char TThostFtdcPasswordType[41];
// OrderRef is text, not a number. The same 13-byte type also holds ExecOrderRef, ForQuoteRef,
// OptionSelfCloseRef and the login answer's MaxOrderRef.
typedef char TThostFtdcOrderRefType[13];
typedef char TThostFtdcAuthCodeType[17];
typedef char TThostFtdcAppIDType[33];
typedef char TThostFtdcProductInfoType[11];
typedef char TThostFtdcInstrumentIDType[31];
typedef char TThostFtdcExchangeIDType[9];
typedef char TThostFtdcDateType[9];
typedef char TThostFtdcTimeType[9];
// The error message and status message types are both 81 bytes, and the order action record uses
// the error type for its StatusMsg.
typedef char TThostFtdcErrorMsgType[81];
typedef char TThostFtdcOrderSysIDType[21];
typedef char TThostFtdcOrderLocalIDType[13];
typedef char TThostFtdcTradeIDType[21];
// The combined flags hold one code character per leg, up to four plus NUL. A plain
// single-instrument order sets element 0 to a THOST_FTDC_OF_ or THOST_FTDC_HF_ code.
typedef char TThostFtdcCombOffsetFlagType[5];
typedef char TThostFtdcCombHedgeFlagType[5];
// At 501 bytes this is the largest text type; the settlement, notice and trading notice records
// each carry one.
typedef char TThostFtdcContentType[501];
typedef char TThostFtdcPartyNameType[81];
typedef char TThostFtdcClientIDType[11];
// Bank ids and currency ids hold 3 characters each, and bank branch ids hold 4.
typedef char TThostFtdcBankIDType[4];
typedef char TThostFtdcBankBrchIDType[5];
typedef char TThostFtdcBankNameType[101];
typedef char TThostFtdcBankAccountType[41];
typedef char TThostFtdcCurrencyIDType[4];
typedef char TThostFtdcTradeCodeType[7];
typedef char TThostFtdcStatusMsgType[81];
typedef char TThostFtdcSystemNameType[41];
typedef char TThostFtdcParticipantIDType[11];
typedef char TThostFtdcTokenType[21];
typedef char TThostFtdcAddressType[101];
// The single-char code types below take the THOST_FTDC_ character constants, which are printable
// characters such as '0', not small integers. A zero-filled record therefore holds '\0' in these
// fields, and '\0' equals none of the defined codes.
typedef char TThostFtdcDirectionType;
typedef char TThostFtdcOffsetFlagType;
typedef char TThostFtdcHedgeFlagType;
typedef char TThostFtdcOrderPriceTypeType;
typedef char TThostFtdcTimeConditionType;
typedef char TThostFtdcVolumeConditionType;
typedef char TThostFtdcContingentConditionType;
typedef char TThostFtdcForceCloseReasonType;
typedef char TThostFtdcActionFlagType;
typedef char TThostFtdcOrderStatusType;
typedef char TThostFtdcPosiDirectionType;
typedef char TThostFtdcPositionDateType;
typedef char TThostFtdcExecResultType;
typedef char TThostFtdcActionTypeType;
typedef char TThostFtdcOrderSubmitStatusType;
typedef char TThostFtdcOptSelfCloseFlagType;
typedef char TThostFtdcInstrumentStatusType;
typedef char TThostFtdcLoginModeType;
// The integer types assume a 4-byte int, and the size check on CThostFtdcRspInfoField depends on
// that.
typedef int TThostFtdcErrorIDType;
typedef int TThostFtdcFrontIDType;
typedef int TThostFtdcSessionIDType;
typedef int TThostFtdcVolumeType;
typedef int TThostFtdcSequenceNoType;
typedef int TThostFtdcRequestIDType;
// This flag is stored as an int rather than a bool, so it takes 4 bytes in every record that
// carries it.
typedef int TThostFtdcBoolType;
// Prices, money and ratios are plain doubles, so values such as 0.1 are not exact; compare prices
// with a tolerance or in ticks.
typedef double TThostFtdcPriceType;
typedef double TThostFtdcMoneyType;
typedef double TThostFtdcRatioType;

// resume modes of the public and private streams
enum THOST_TE_RESUME_TYPE { THOST_TERT_RESTART = 0, THOST_TERT_RESUME, THOST_TERT_QUICK };

// These are the order and trade Direction codes; they differ from the position direction codes
// further down.
#define THOST_FTDC_D_Buy '0'
#define THOST_FTDC_D_Sell '1'
// Closing today's positions and closing earlier positions each have their own code beside the
// plain close. Each code is written into CombOffsetFlag[0] of an order or read from a trade's
// OffsetFlag.
#define THOST_FTDC_OF_Open '0'
#define THOST_FTDC_OF_Close '1'
#define THOST_FTDC_OF_ForceClose '2'
#define THOST_FTDC_OF_CloseToday '3'
#define THOST_FTDC_OF_CloseYesterday '4'
// The hedge codes skip '4', so the valid set is '1', '2', '3' and '5' rather than a contiguous
// range.
#define THOST_FTDC_HF_Speculation '1'
#define THOST_FTDC_HF_Arbitrage '2'
#define THOST_FTDC_HF_Hedge '3'
#define THOST_FTDC_HF_MarketMaker '5'
#define THOST_FTDC_OPT_AnyPrice '1'
#define THOST_FTDC_OPT_LimitPrice '2'
// Only two time conditions and two volume conditions are defined, and neither group has a code for
// '2'.
#define THOST_FTDC_TC_IOC '1'
#define THOST_FTDC_TC_GFD '3'
#define THOST_FTDC_VC_AV '1'
#define THOST_FTDC_VC_CV '3'
#define THOST_FTDC_CC_Immediately '1'
#define THOST_FTDC_FCC_NotForceClose '0'
#define THOST_FTDC_AF_Delete '0'
// Order status codes run from '0' to '5' and then jump to 'a' for Unknown, so a range test such as
// status <= '5' leaves Unknown out.
#define THOST_FTDC_OST_AllTraded '0'
#define THOST_FTDC_OST_PartTradedQueueing '1'
#define THOST_FTDC_OST_PartTradedNotQueueing '2'
#define THOST_FTDC_OST_NoTradeQueueing '3'
#define THOST_FTDC_OST_NoTradeNotQueueing '4'
#define THOST_FTDC_OST_Canceled '5'
#define THOST_FTDC_OST_Unknown 'a'
// Position directions are '1' to '3' while order directions are '0' and '1', so a long position is
// '2' where a buy is '0'. Map between the two sets instead of comparing the characters.
#define THOST_FTDC_PD_Net '1'
#define THOST_FTDC_PD_Long '2'
#define THOST_FTDC_PD_Short '3'
#define THOST_FTDC_PSD_Today '1'
#define THOST_FTDC_PSD_History '2'
#define THOST_FTDC_ACTP_Exec '1'
#define THOST_FTDC_ACTP_Abandon '2'
// The instrument status codes skip '4', so the defined set is '0' to '3' plus '5' and '6'.
#define THOST_FTDC_IS_BeforeTrading '0'
#define THOST_FTDC_IS_NoTrading '1'
#define THOST_FTDC_IS_Continous '2'
#define THOST_FTDC_IS_AuctionOrdering '3'
#define THOST_FTDC_IS_AuctionMatch '5'
#define THOST_FTDC_IS_Closed '6'

#pragma pack(push, 1)

struct CThostFtdcRspInfoField {
    TThostFtdcErrorIDType ErrorID;
    TThostFtdcErrorMsgType ErrorMsg;
};
// 4 bytes of ErrorID plus 81 bytes of ErrorMsg give 85 only under pack(1). With natural alignment
// the size would be padded to 88, a multiple of 4, and this check would stop the build.
static_assert(sizeof(CThostFtdcRspInfoField) == 85);

struct CThostFtdcFensUserInfoField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcLoginModeType LoginMode;
};

struct CThostFtdcReqAuthenticateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcAuthCodeType AuthCode;
    TThostFtdcAppIDType AppID;
};

// This answer repeats BrokerID, UserID and UserProductInfo in the same order as the request but
// leaves out AuthCode and AppID, so the first 38 bytes (11+16+11) of the two records match.
struct CThostFtdcRspAuthenticateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcProductInfoType UserProductInfo;
};

// TradingDay comes first here, while BrokerID comes first in most other records, so copy field by
// field rather than copying a shared prefix.
struct CThostFtdcReqUserLoginField {
    TThostFtdcDateType TradingDay;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcPasswordType Password;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcPasswordType OneTimePassword;
};

// FrontID and SessionID from this answer, together with an OrderRef, are the three fields an order
// or self-close action record uses to name its target. MaxOrderRef arrives as text in a 13-byte
// array, so continuing from it means parsing it, adding one and writing the result back as text,
// for example "12" to "13".
struct CThostFtdcRspUserLoginField {
    TThostFtdcDateType TradingDay;
    TThostFtdcTimeType LoginTime;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcSystemNameType SystemName;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcOrderRefType MaxOrderRef;
};

// The same record serves as both the request and the answer row for the user password change.
struct CThostFtdcUserPasswordUpdateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcPasswordType OldPassword;
    TThostFtdcPasswordType NewPassword;
};

// Unlike the user password record, this one carries a CurrencyID; it serves as both the request
// and the answer row.
struct CThostFtdcTradingAccountPasswordUpdateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcPasswordType OldPassword;
    TThostFtdcPasswordType NewPassword;
    TThostFtdcCurrencyIDType CurrencyID;
};

// Used both as the confirm request and as its answer row; ConfirmDate and ConfirmTime are 9-byte
// text fields.
struct CThostFtdcSettlementInfoConfirmField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcDateType ConfirmDate;
    TThostFtdcTimeType ConfirmTime;
};

struct CThostFtdcQrySettlementInfoField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcDateType TradingDay;
};

struct CThostFtdcSettlementInfoField {
    TThostFtdcDateType TradingDay;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    // Each row carries at most 500 characters of Content beside its SequenceNo, so text longer
    // than that needs more than one row.
    TThostFtdcSequenceNoType SequenceNo;
    TThostFtdcContentType Content;
};

// BrokerID and InvestorID only: investor, trading codes, funds, positions, orders, fills,
// self-close and token queries all ask with this shape.
struct CThostFtdcQryInvestorField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
};
// These typedefs all name one struct, so they are the same type. Functions overloaded on, say,
// CThostFtdcQryOrderField and CThostFtdcQryTradeField would be redefinitions. Each of these query
// records is 24 bytes.
typedef CThostFtdcQryInvestorField CThostFtdcQryTradingCodeField;
typedef CThostFtdcQryInvestorField CThostFtdcQryTradingAccountField;
typedef CThostFtdcQryInvestorField CThostFtdcQryInvestorPositionField;
typedef CThostFtdcQryInvestorField CThostFtdcQryOrderField;
typedef CThostFtdcQryInvestorField CThostFtdcQryTradeField;
typedef CThostFtdcQryInvestorField CThostFtdcQryOptionSelfCloseField;
typedef CThostFtdcQryInvestorField CThostFtdcQueryCFMMCTradingAccountTokenField;
// Trading notice queries share the same two-field shape as well.
typedef CThostFtdcQryInvestorField CThostFtdcQryTradingNoticeField;

// Here InvestorID comes before BrokerID, the reverse of the query record, and the trading code
// record below does the same. Copy fields by name rather than copying bytes between these records.
struct CThostFtdcInvestorField {
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcPartyNameType InvestorName;
};

struct CThostFtdcTradingCodeField {
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcClientIDType ClientID;
};

struct CThostFtdcTradingAccountField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcMoneyType PreBalance;
    TThostFtdcMoneyType PreDeposit;
    TThostFtdcMoneyType Deposit;
    TThostFtdcMoneyType Withdraw;
    TThostFtdcMoneyType FrozenMargin;
    TThostFtdcMoneyType CurrMargin;
    TThostFtdcMoneyType CashIn; // the funds difference: the field right after the current margin
    TThostFtdcMoneyType Commission;
    TThostFtdcMoneyType CloseProfit;
    TThostFtdcMoneyType PositionProfit;
    TThostFtdcMoneyType Balance;
    TThostFtdcMoneyType Available;
    TThostFtdcMoneyType WithdrawQuota;
    TThostFtdcMoneyType DeliveryMargin;
    // BrokerID and AccountID fill 24 bytes, and fourteen doubles follow up to offset 136. This
    // 4-byte CurrencyID then puts PreFundMortgageIn at offset 140, which is not a multiple of 8.
    // The compiler handles direct reads of packed members, but a double* taken from these members
    // points at a misaligned address.
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcMoneyType PreFundMortgageIn;
    TThostFtdcMoneyType PreFundMortgageOut;
    TThostFtdcMoneyType FundMortgageIn;
    TThostFtdcMoneyType FundMortgageOut;
    TThostFtdcMoneyType FundMortgageAvailable;
    TThostFtdcMoneyType MortgageableFund;
};

// One instrument can show up in several rows that differ in PosiDirection, HedgeFlag or
// PositionDate, so totals for an instrument must add those rows together.
struct CThostFtdcInvestorPositionField {
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcPosiDirectionType PosiDirection;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcPositionDateType PositionDate;
    TThostFtdcVolumeType YdPosition;
    TThostFtdcVolumeType Position;
    TThostFtdcVolumeType TodayPosition;
    TThostFtdcVolumeType LongFrozen;
    TThostFtdcVolumeType ShortFrozen;
    TThostFtdcMoneyType OpenCost;
    TThostFtdcMoneyType PositionCost;
    TThostFtdcMoneyType PositionProfit;
    TThostFtdcMoneyType UseMargin;
    TThostFtdcVolumeType StrikeFrozen;
    TThostFtdcVolumeType AbandonFrozen;
};

// RequestID inside the record is a separate field from the nRequestID argument of ReqOrderInsert.
// IsAutoSuspend and UserForceClose are 4-byte int flags.
struct CThostFtdcInputOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcOrderPriceTypeType OrderPriceType;
    TThostFtdcDirectionType Direction;
    TThostFtdcCombOffsetFlagType CombOffsetFlag;
    TThostFtdcCombHedgeFlagType CombHedgeFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeTotalOriginal;
    TThostFtdcTimeConditionType TimeCondition;
    TThostFtdcVolumeConditionType VolumeCondition;
    TThostFtdcVolumeType MinVolume;
    TThostFtdcContingentConditionType ContingentCondition;
    TThostFtdcForceCloseReasonType ForceCloseReason;
    TThostFtdcBoolType IsAutoSuspend;
    TThostFtdcBoolType UserForceClose;
    TThostFtdcRequestIDType RequestID;
};

// The first twelve members match CThostFtdcInputOrderField in order and width. That gives a shared
// prefix of 11+13+31+13+1+1+5+5+8+4+1+1 = 94 bytes, and the two layouts differ after it.
struct CThostFtdcOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcOrderPriceTypeType OrderPriceType;
    TThostFtdcDirectionType Direction;
    TThostFtdcCombOffsetFlagType CombOffsetFlag;
    TThostFtdcCombHedgeFlagType CombHedgeFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeTotalOriginal;
    TThostFtdcTimeConditionType TimeCondition;
    TThostFtdcVolumeConditionType VolumeCondition;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderLocalIDType OrderLocalID;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcOrderStatusType OrderStatus;
    TThostFtdcVolumeType VolumeTraded;
    TThostFtdcVolumeType VolumeTotal;
    TThostFtdcDateType InsertDate;
    TThostFtdcTimeType InsertTime;
    TThostFtdcTimeType CancelTime;
    // There are two sets of fields for naming this order: FrontID, SessionID and OrderRef here, or
    // ExchangeID and OrderSysID above. CThostFtdcInputOrderActionField carries both sets.
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcSequenceNoType SequenceNo;
    TThostFtdcStatusMsgType StatusMsg;
};

struct CThostFtdcInputOrderActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderSysIDType OrderSysID;
    // Among the action flag codes, only THOST_FTDC_AF_Delete ('0') is defined.
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcInstrumentIDType InstrumentID;
};

// an order action as the exchange reports it (error returns of cancels)
struct CThostFtdcOrderActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    // OrderActionRef and RequestID are plain ints here rather than the named int types.
    int OrderActionRef;
    TThostFtdcOrderRefType OrderRef;
    int RequestID;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeChange;
    TThostFtdcDateType ActionDate;
    TThostFtdcTimeType ActionTime;
    TThostFtdcOrderLocalIDType OrderLocalID;
    // OrderActionStatus is a plain char, and this header defines no code constants for it.
    char OrderActionStatus;
    TThostFtdcUserIDType UserID;
    TThostFtdcErrorMsgType StatusMsg;
    TThostFtdcInstrumentIDType InstrumentID;
};

// A fill carries a single OffsetFlag and HedgeFlag character, not the combined arrays of the
// order. It links back to its order through OrderRef, OrderSysID and OrderLocalID. One order can
// yield several fills, each with its own TradeID.
struct CThostFtdcTradeField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcTradeIDType TradeID;
    TThostFtdcDirectionType Direction;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcOrderLocalIDType OrderLocalID;
    TThostFtdcOffsetFlagType OffsetFlag;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcPriceType Price;
    TThostFtdcVolumeType Volume;
    TThostFtdcDateType TradeDate;
    TThostFtdcTimeType TradeTime;
    TThostFtdcSequenceNoType SequenceNo;
};

struct CThostFtdcQryInstrumentMarginRateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    // Each query asks for one hedge code; the answer row repeats it beside the long and short
    // ratios.
    TThostFtdcHedgeFlagType HedgeFlag;
};

struct CThostFtdcInstrumentMarginRateField {
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcHedgeFlagType HedgeFlag;
    // Only the ratios by money are carried, as doubles; this record has no by-volume fields.
    TThostFtdcRatioType LongMarginRatioByMoney;
    TThostFtdcRatioType ShortMarginRatioByMoney;
};

struct CThostFtdcQryNoticeField {
    TThostFtdcBrokerIDType BrokerID;
};

struct CThostFtdcNoticeField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcContentType Content;
};

// This record is used for the query answer and, through the typedef below, for the trading notice
// return as well; SendTime is a 9-byte text field.
struct CThostFtdcTradingNoticeField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcTimeType SendTime;
    TThostFtdcContentType FieldContent;
    TThostFtdcSequenceNoType SequenceNo;
};
typedef CThostFtdcTradingNoticeField CThostFtdcTradingNoticeInfoField;

struct CThostFtdcQryContractBankField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankBrchIDType BankBrchID;
};

// the trading side copies these four fields as one 121-byte block
struct CThostFtdcContractBankField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankBrchIDType BankBrchID;
    TThostFtdcBankNameType BankName;
};
// 11 + 4 + 5 + 101 = 121. All four members are char arrays, so the total depends only on their
// widths, and the build stops if one of them changes.
static_assert(sizeof(CThostFtdcContractBankField) == 121);

struct CThostFtdcQryAccountregisterField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankBrchIDType BankBranchID;
    TThostFtdcCurrencyIDType CurrencyID;
};

struct CThostFtdcAccountregisterField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcBankIDType BankID;
    // The branch member is named BankBranchID here but BankBrchID in the contract bank records,
    // although both use the same 5-byte type.
    TThostFtdcBankBrchIDType BankBranchID;
    TThostFtdcBankAccountType BankAccount;
    TThostFtdcCurrencyIDType CurrencyID;
};

struct CThostFtdcQryTransferSerialField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcBankIDType BankID;
    TThostFtdcCurrencyIDType CurrencyID;
};

struct CThostFtdcTransferSerialField {
    TThostFtdcDateType TradingDay;
    TThostFtdcTimeType TradeTime;
    TThostFtdcTradeCodeType TradeCode;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankAccountType BankAccount;
    TThostFtdcAccountIDType AccountID;
    int FutureSerial;
    TThostFtdcMoneyType TradeAmount;
    TThostFtdcCurrencyIDType CurrencyID;
    // Each row carries its own ErrorID and ErrorMsg for that transfer, separate from the RspInfo
    // passed beside the row.
    TThostFtdcErrorIDType ErrorID;
    TThostFtdcErrorMsgType ErrorMsg;
};

// the two transfers
struct CThostFtdcReqTransferField {
    TThostFtdcTradeCodeType TradeCode;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankBrchIDType BankBranchID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcBankAccountType BankAccount;
    TThostFtdcPasswordType BankPassWord;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcPasswordType Password;
    TThostFtdcCurrencyIDType CurrencyID;
    // TradeAmount sits at offset 167 (7+4+5+11+41+41+13+41+4), after CurrencyID, and FutureSerial
    // is the last member.
    TThostFtdcMoneyType TradeAmount;
    int FutureSerial;
};
// the bank balance query: a record of its own (no amount; the serial before the currency)
struct CThostFtdcReqQueryAccountField {
    TThostFtdcTradeCodeType TradeCode;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankBrchIDType BankBranchID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcBankAccountType BankAccount;
    TThostFtdcPasswordType BankPassWord;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcPasswordType Password;
    // The first eight members match CThostFtdcReqTransferField over 163 bytes
    // (7+4+5+11+41+41+13+41). At that point this record has FutureSerial where the transfer record
    // has CurrencyID, so neither record can stand in for the other.
    int FutureSerial;
    TThostFtdcCurrencyIDType CurrencyID;
};

// The transfer return leaves out the branch, the broker and both passwords, and puts FutureSerial
// after the amount. Its ErrorID and ErrorMsg describe the transfer itself.
struct CThostFtdcRspTransferField {
    TThostFtdcTradeCodeType TradeCode;
    TThostFtdcBankIDType BankID;
    TThostFtdcBankAccountType BankAccount;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcMoneyType TradeAmount;
    int FutureSerial;
    TThostFtdcErrorIDType ErrorID;
    TThostFtdcErrorMsgType ErrorMsg;
};

struct CThostFtdcNotifyQueryAccountField {
    TThostFtdcBankIDType BankID;
    TThostFtdcBankAccountType BankAccount;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
    // BankUseAmount and BankFetchAmount are the two balances returned, and the error pair sits
    // inside the row as it does in the transfer return.
    TThostFtdcMoneyType BankUseAmount;
    TThostFtdcMoneyType BankFetchAmount;
    TThostFtdcErrorIDType ErrorID;
    TThostFtdcErrorMsgType ErrorMsg;
};

struct CThostFtdcInstrumentStatusField {
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInstrumentIDType InstrumentID;
    // InstrumentStatus takes the THOST_FTDC_IS_ codes; this is the only row type on the public
    // stream.
    TThostFtdcInstrumentStatusType InstrumentStatus;
    TThostFtdcTimeType EnterTime;
};

struct CThostFtdcInputExecOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType ExecOrderRef;
    TThostFtdcVolumeType Volume;
    TThostFtdcOffsetFlagType OffsetFlag;
    TThostFtdcHedgeFlagType HedgeFlag;
    // ActionType takes THOST_FTDC_ACTP_Exec or THOST_FTDC_ACTP_Abandon. PosiDirection uses the
    // position codes, not the order direction codes.
    TThostFtdcActionTypeType ActionType;
    TThostFtdcPosiDirectionType PosiDirection;
    // ReservePositionFlag and CloseFlag are plain chars, and this header defines no code constants
    // for them.
    char ReservePositionFlag;
    char CloseFlag;
};

// Unlike the order action, this record names its target only by ExecOrderRef, FrontID and
// SessionID; it has no ExchangeID or system id field.
struct CThostFtdcInputExecOrderActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOrderRefType ExecOrderRef;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcInstrumentIDType InstrumentID;
};

struct CThostFtdcExecOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderRefType ExecOrderRef;
    TThostFtdcVolumeType Volume;
    TThostFtdcOffsetFlagType OffsetFlag;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcActionTypeType ActionType;
    // This header defines no code constants for ExecResult.
    TThostFtdcExecResultType ExecResult;
    TThostFtdcOrderLocalIDType ExecOrderLocalID;
    TThostFtdcOrderSysIDType ExecOrderSysID;
    TThostFtdcDateType InsertDate;
    TThostFtdcTimeType InsertTime;
    TThostFtdcTimeType CancelTime;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
};

struct CThostFtdcInputForQuoteField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    // ForQuoteRef reuses the 13-byte order reference type.
    TThostFtdcOrderRefType ForQuoteRef;
};

struct CThostFtdcInputOptionSelfCloseField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OptionSelfCloseRef;
    TThostFtdcVolumeType Volume;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcOptSelfCloseFlagType OptSelfCloseFlag;
};

// Like the exec order action, this record names the self-close only by its reference, FrontID and
// SessionID.
struct CThostFtdcInputOptionSelfCloseActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOrderRefType OptionSelfCloseRef;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcInstrumentIDType InstrumentID;
};

// a self-close action as the exchange reports it (error returns of its cancels)
struct CThostFtdcOptionSelfCloseActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    // OptionSelfCloseActionRef and RequestID are plain ints, and StatusMsg uses the 81-byte error
    // message type.
    int OptionSelfCloseActionRef;
    TThostFtdcOrderRefType OptionSelfCloseRef;
    int RequestID;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcDateType ActionDate;
    TThostFtdcTimeType ActionTime;
    TThostFtdcErrorMsgType StatusMsg;
    TThostFtdcInstrumentIDType InstrumentID;
};

struct CThostFtdcOptionSelfCloseField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    // The returned self-close record puts ExchangeID right after InstrumentID, so its layout
    // matches the input record only over the first 55 bytes (11+13+31).
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderRefType OptionSelfCloseRef;
    TThostFtdcVolumeType Volume;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcOptSelfCloseFlagType OptSelfCloseFlag;
    TThostFtdcOrderSubmitStatusType OrderSubmitStatus;
    TThostFtdcExecResultType ExecResult;
    TThostFtdcSequenceNoType SequenceNo;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcTimeType InsertTime;
    TThostFtdcTimeType CancelTime;
    TThostFtdcStatusMsgType StatusMsg;
};

struct CThostFtdcCFMMCTradingAccountTokenField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcParticipantIDType ParticipantID;
    TThostFtdcAccountIDType AccountID;
    // KeyID is a plain int placed between AccountID and Token, and Token holds up to 20
    // characters.
    int KeyID;
    TThostFtdcTokenType Token;
};

#pragma pack(pop)
