// The program's command, control and message ids in one place. The numbers are fixed: menu files
// (resources/Menu.Cfg), stored page records and the trading side's notices carry them, so a name may
// change here but its number never does.
#pragma once
#include "platform/core/WinTypes.h"

// ---------------------------------------------------------------- private window messages
constexpr UINT WM_STARTUP_STEP = WM_USER + 0x78;      // to the frame; wParam: a STEP_ code below
constexpr UINT WM_ORDER_DIALOG = WM_USER + 0x78;      // to the trade bar (its own receiver)
constexpr UINT WM_SPEEDTEST_END = WM_USER + 0x7B;     // wParam 1 after the passes, 0 when the test failed
constexpr UINT WM_GRID_RETURN = WM_USER + 0x7C;       // Enter in a grid, to its owner
constexpr UINT WM_CODE_INPUT_EMPTY = WM_USER + 0x7D;  // the code-input dialog emptied its text
constexpr UINT WM_BIG_ORDER_RESEND = WM_USER + 0x7E;  // the big-order level changed: pages ask again
constexpr UINT WM_SPEEDTEST_RESULTS = WM_USER + 0x7F; // the result records changed
constexpr UINT WM_QUOTE_UPDATE = WM_USER + 0x80;      // a page shows its data again
constexpr UINT WM_PERIOD_SWITCH = WM_USER + 0x82;     // a page asks for a period's chart (lParam: the period command)
constexpr UINT WM_COLLAPSE_CHILD = WM_USER + 0x88;    // split panes
constexpr UINT WM_DROP_OLD_VIEW = WM_USER + 0x89;
constexpr UINT WM_DROP_PANE = WM_USER + 0x8A;
// to the frame: wParam frequency (Hz), lParam duration (ms); silent with "SoundOff"
constexpr UINT WM_BEEP_REQUEST = WM_USER + 0x8D;
constexpr UINT WM_TRADE_NOTICE = WM_USER + 0x8E; // from the trading side only
// its one kind: a heap block with the text 4 bytes in, freed by the frame after showing it
constexpr WPARAM TRADE_NOTICE_TEXT = 2;
constexpr UINT WM_GW_PACKET = WM_USER + 0x96; // trading gateway link
constexpr UINT WM_GW_FLUSH = WM_USER + 0x97;
constexpr UINT WM_GW_CONNECTED = WM_USER + 0x98;
constexpr UINT WM_GW_CLOSED = WM_USER + 0x99;
constexpr UINT WM_CODE_INPUT_NOTICE = WM_USER + 0x9E;
constexpr UINT WM_TRADE_NOTIFY = WM_USER + 0xC8; // trade bar
constexpr UINT WM_QUICK_KEY = WM_USER + 0xC9;
constexpr UINT WM_OD_POSITIONS = WM_USER + 0xCA; // the bar to an open order dialog
constexpr UINT WM_MARGIN_QUERY = WM_USER + 0xCB;
constexpr UINT WM_OD_OPENABLE = WM_USER + 0xCC;
constexpr UINT WM_OD_FUNDS = WM_USER + 0xCD;
constexpr UINT WM_KEYPAD_KEY = WM_USER + 0xCE;
constexpr UINT WM_TRADE_SHOWBAR = WM_USER + 0xE0; // a CTP thread asks for the bar
constexpr UINT WM_GRID_CLEANUP = WM_APP + 0x2E0;
constexpr UINT WM_FRAME_DESTROY = WM_APP + 0x2E1;
constexpr UINT WM_CODE_FOCUS_CHECK = WM_APP + 0x2E2;
// the market-data library's events come as this registered message
constexpr char BV_MESSAGE_NAME[] = "BV Message";

// ---------------------------------------------------------------- steps of WM_STARTUP_STEP (wParam & 0xFFF)
constexpr UINT STEP_FRAME_READY = 0;           // the frame is up: connect when asked to
constexpr UINT STEP_START_SCREEN = 1;          // the start screen and the status-bar quotes
constexpr UINT STEP_TABLES_RENEWED = 2;        // the security tables are new
constexpr UINT STEP_NEWS_COUNTER = 110;        // ask for the news counter
constexpr UINT STEP_STATUS_LINK = 200;         // lParam: a status-bar quote pane whose security becomes the linked one
constexpr UINT STEP_STATUS_MENU = 201;         // lParam: a status-bar quote pane whose menu opens
constexpr UINT STEP_VERSION_A_NEWER = 250;     // the station has newer data of version A
constexpr UINT STEP_VERSION_B_NEWER = 251;     // ... of version B
constexpr UINT STEP_UPGRADE_FAILED = 261;      // the upgrade file did not come
constexpr UINT STEP_EXTRA_QUOTES = 265;        // the extra watched securities changed
constexpr UINT STEP_RESUBSCRIBE = 266;         // renew the quote subscription
constexpr UINT STEP_COMPOUND_ASSOC = 270;      // the compound-field association dialog
constexpr UINT STEP_BLOCK_CHANGED = 273;       // lParam: the block number whose file changed
constexpr UINT STEP_GRID_SORT_CANCELLED = 300; // a grid's third header click took its sort away
constexpr UINT KIND_BLOCK_SETTINGS = 2053;     // the block settings window closed
constexpr UINT STEP_FLAG = 0x1000;             // or'd in by a contract-entry dialog closed with OK

// ---------------------------------------------------------------- timers
constexpr UINT ID_LOGIN_WAIT_TIMER = 1;
constexpr UINT ID_HOVER_TIMER = 1; // a hover button watches the cursor leave
constexpr UINT STATUS_CLOCK_TIMER = 100;
constexpr UINT TRADE_TIMER_ID = 200;
constexpr UINT FRAME_TIMER_ID = 0x2E1;

// ---------------------------------------------------------------- menus
constexpr UINT IDR_MAINFRAME = 2;
constexpr UINT IDR_CODE_MARKET_MENU = 290;
constexpr UINT IDR_STATUS_QUOTE_MENU = 305;
constexpr UINT IDR_ARBS_MENU = 335; // the trade bar's lists
constexpr UINT IDR_FUNDS_MENU = 336;
constexpr UINT IDR_ORDERS_MENU = 341;
constexpr UINT IDR_TRIGGERS_MENU = 342;
constexpr UINT IDR_HEADER_MENU = 343;
constexpr UINT IDR_POSITIONS_MENU = 344;
// the pages' context menus, chosen by the page's menu kind
constexpr UINT IDR_PAGE_MENU = 120; // any other page
constexpr UINT IDR_PAGE_MENU_KIND1 = 209;
constexpr UINT IDR_PAGE_MENU_KIND2 = 238;
constexpr UINT IDR_LIST_ROW_MENU = 253;    // a quote list's rows
constexpr UINT IDR_LIST_HEADER_MENU = 254; // any table's header
constexpr UINT IDR_PAGE_MENU_KIND5 = 303;
constexpr UINT IDR_PAGE_MENU_KIND7 = 322;
constexpr UINT IDR_PAGE_MENU_KIND6 = 323;
constexpr UINT IDR_OPTION_LIST_MENU = 351; // the option list
constexpr UINT IDR_COMBINATION_LIST_MENU = 353;
constexpr UINT IDR_TREND_MENU = 0x4060;
constexpr UINT IDR_CHART_MENU = 0x4078;

// ---------------------------------------------------------------- frame commands: system
constexpr UINT ID_COMMAND_FIRST = 32771; // the keyboard wizard numbers frame commands from here
constexpr UINT ID_CONNECT_SERVER = 32771;
constexpr UINT ID_DISCONNECT_SERVER = 32772;
constexpr UINT ID_COMM_SETTINGS = 32799;
constexpr UINT ID_PROXY_SETTINGS = 32973;
constexpr UINT ID_SPLIT_SCREEN = 33157;
constexpr UINT ID_SAVE_SCREEN = 33161;
constexpr UINT ID_LOAD_SCREEN = 33162;
constexpr UINT ID_START_SCREEN = 33131;
constexpr UINT ID_SINGLE_WINDOW = 35328; // the predefined screens, five of them
constexpr UINT ID_SINGLE_WINDOW_LAST = ID_SINGLE_WINDOW + 4;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_DIRECT = 57608;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_APP_ABOUT = 32912;
constexpr UINT ID_ABOUT_ORDER_LIBRARY = 33200;
constexpr UINT ID_USER_NOTICE = 33210; // 帮助 › 用户意见: the notice input dialog

// news
constexpr UINT ID_NEWS_TITLES_MORE = 33003;
constexpr UINT ID_NEWS_ALL = 33999;
constexpr UINT ID_NEWS_CATEGORIES = 35321;
constexpr UINT ID_NEWS_CATEGORY_FIRST = 34000; // one per category of "Newsfl.cfg", in file order
constexpr UINT ID_NEWS_CATEGORY_LAST = 34099;
constexpr UINT ID_NEWS_SHOW_LATEST = 1400; // the text of the newest title announced
constexpr UINT ID_NEWS_FONT_FIRST = 35353; // "1号字" .. "6号字"
constexpr UINT ID_NEWS_FONT_LAST = 35358;
constexpr UINT ID_NEWS_PREV = 32999;
constexpr UINT ID_NEWS_NEXT = 33000;
constexpr UINT IDC_NEWS_GRID = 5001;
constexpr UINT WM_NEWS_PREV_NEXT = WM_USER + 0x8C; // wParam 32999 / 33000

// periods: the page record's period byte is the command less ID_PERIOD_FIRST
constexpr UINT ID_PERIOD_FIRST = 32977;
constexpr UINT ID_PERIOD_TICK = 32977;
constexpr UINT ID_PERIOD_TREND = 32978;
constexpr UINT ID_PERIOD_CUSTOM_MINUTES = 32981; // the first K-line period
constexpr UINT ID_PERIOD_1MIN = 32982;
constexpr UINT ID_PERIOD_3MIN = 32983;
constexpr UINT ID_PERIOD_5MIN = 32984;
constexpr UINT ID_PERIOD_15MIN = 32985;
constexpr UINT ID_PERIOD_30MIN = 32986;
constexpr UINT ID_PERIOD_60MIN = 32987;
constexpr UINT ID_PERIOD_120MIN = 32988;
constexpr UINT ID_PERIOD_DAY = 32989;
constexpr UINT ID_PERIOD_WEEK = 32990;
constexpr UINT ID_PERIOD_MONTH = 32991; // the last K-line period
constexpr UINT ID_PERIOD_LAST = 32991;

// index pages
constexpr UINT ID_INDEX_SH30 = 32773;
constexpr UINT ID_INDEX_SH_TREND = 32774;
constexpr UINT ID_INDEX_SH_A = 32775;
constexpr UINT ID_INDEX_SH_SECTORS = 32776;
constexpr UINT ID_INDEX_SH_B = 32777;
constexpr UINT ID_INDEX_SH_ADL = 32778;
constexpr UINT ID_INDEX_SH_BULL_BEAR = 32779;
constexpr UINT ID_INDEX_SH_FORCE = 32780;
constexpr UINT ID_INDEX_SH_LEAD = 32781;
constexpr UINT ID_INDEX_SZ_COMPOSITE = 32782;
constexpr UINT ID_INDEX_SZ_COMPONENT = 32783;
constexpr UINT ID_INDEX_SZ_A = 32784;
constexpr UINT ID_INDEX_SZ_B = 32785;
constexpr UINT ID_INDEX_SZ_ADL = 32786;
constexpr UINT ID_INDEX_SZ_BULL_BEAR = 32787;
constexpr UINT ID_INDEX_SZ_FORCE = 32788;
constexpr UINT ID_INDEX_SZ_LEAD = 32789;
constexpr UINT ID_INDEX_SZ_SECTORS = 32812;
constexpr UINT ID_INDEX_SH_SZ = 32895;
constexpr UINT ID_INDEX_SH50 = 33154;
constexpr UINT ID_BIG_ORDER_DETAIL = 33184;
constexpr UINT ID_BIG_LEVEL_FIRST = 35310; // big-order levels: 50, 100, 200, 300, 500 (10k yuan), custom
constexpr UINT ID_BIG_LEVEL_LAST = 35315;

// functions
constexpr UINT ID_KEY_FIRST = 32902; // page keys
constexpr UINT ID_KEY_LAST = 32909;
constexpr UINT ID_CODE_FLAG = 32911; // "CODE"
constexpr UINT ID_IMPORT_GROUP_ACCOUNTS = 32919;
constexpr UINT ID_USER_BLOCK_SETTINGS = 32957;
constexpr UINT ID_BLOCK_SETTINGS_ADMIN = 33130;
constexpr UINT ID_WATCH_SETTINGS = 35005;
constexpr UINT ID_BIG_ORDER_FIELDS = 35317;
constexpr UINT ID_COMPOUND_FIELDS = 35318;
constexpr UINT ID_COMPOUND_ASSOC = 35319;
constexpr UINT ID_HOTKEY_SETTINGS = 34949;
constexpr UINT ID_FORMULA_MANAGER = 33185;
constexpr UINT ID_WIZARD_CHOICE = 33199; // the keyboard wizard's choice; lParam carries it
constexpr UINT ID_ARB_CONTRACT_A = 35301;

// settings
constexpr UINT ID_PRICE_UNDERLINE = 32974;
constexpr UINT ID_LINK_ALL = 32975;
constexpr UINT ID_INDEX_BAR = 32976;
constexpr UINT ID_COLOR_SETTINGS = 33129;
constexpr UINT ID_COLOR_SAVE_AS = 33132;
constexpr UINT ID_COLOR_LOAD = 33133;
constexpr UINT ID_GRID_NONE = 33134; // grid styles 0..3
constexpr UINT ID_GRID_HORZ = 33135;
constexpr UINT ID_GRID_VERT = 33136;
constexpr UINT ID_GRID_BOTH = 33137;
constexpr UINT ID_ODD_EVEN_BACK = 33138;
constexpr UINT ID_PAGE_FONT = 33139;
constexpr UINT ID_AXIS_WITH_MA = 33140;
constexpr UINT ID_TAB_BAR = 33146;
constexpr UINT ID_RIGHT_QUOTE_OFF = 33150; // right-column quote modes 0..2
constexpr UINT ID_RIGHT_QUOTE_ON = 33151;
constexpr UINT ID_RIGHT_QUOTE_BID_ASK = 33152;
constexpr UINT ID_PAGE_FONT_LARGER = 33165;
constexpr UINT ID_PAGE_FONT_SMALLER = 33166;
constexpr UINT ID_STOCK_OR_FUTURES_STYLE = 35305;
constexpr UINT ID_CUSTOM_PERIOD_SETTINGS = 35360;
constexpr UINT ID_SOUND_OFF = 35389;
constexpr UINT ID_OPTION_T_QUOTE = 35408;

// window
constexpr UINT ID_ENLARGE = 33158;
constexpr UINT ID_TOGGLE_MINI_TREND = 35004;
constexpr UINT ID_SCREEN_NO_OP = 35326;
constexpr UINT ID_PANE_CLOCK = 59142; // status-bar panes
constexpr UINT ID_PANE_QUOTE1 = 59146;
constexpr UINT ID_PANE_QUOTE2 = 59147;
constexpr UINT ID_PANE_QUOTE3 = 59148;
constexpr UINT ID_PANE_COMMHQ = 59149;
constexpr UINT ID_PANE_COMMTRADE = 59150;
constexpr UINT ID_DRAW_TOOLBAR = 59392;
constexpr UINT ID_DRAW_TOOLS_BAR = 59395;
constexpr UINT ID_INFO_STATUS_BAR = 59393;
constexpr UINT ID_FIRST_PANE = 59648;
constexpr UINT ID_WINDOW_SIZE = 61184; // the frame's system-menu commands
constexpr UINT ID_WINDOW_MOVE = 61185;
constexpr UINT ID_WINDOW_MINIMIZE = 61186;
constexpr UINT ID_WINDOW_MAXIMIZE = 61187;
constexpr UINT ID_WINDOW_RESTORE = 61202;

// generated menus: id ranges
constexpr UINT ID_ADD_TO_BLOCK_FIRST = 33800;
constexpr UINT ID_ADD_TO_BLOCK_LAST = 33890;
constexpr UINT ID_TRADE_MENU_FIRST = 33900;
constexpr UINT ID_QUOTE_MENU_FIRST = 34200;
constexpr UINT ID_USER_BLOCK_FIRST = 34800;
constexpr UINT ID_COLOR_STYLE_FIRST = 34900;
constexpr UINT ID_COLOR_STYLE_LAST = 34910;
constexpr UINT ID_FORMULA_FIRST = 35006; // one per formula of the store
constexpr UINT ID_FORMULA_LAST = ID_FORMULA_FIRST + 1023;

// trading popup
constexpr UINT ID_DBLCLICK_TRADER = 33179; // what a double-click in a list does: 1..3
constexpr UINT ID_DBLCLICK_EXTERNAL = 33180;
constexpr UINT ID_DBLCLICK_OFF = 33181;
constexpr UINT ID_IGNORE_ORDER_REFRESH = 35336;
constexpr UINT ID_FLASH_HAND = 35337;
constexpr UINT ID_EXTERNAL_ORDER_SETUP = 35338;
constexpr UINT ID_TRADE_TERMINAL = 35339;

// ---------------------------------------------------------------- page commands
constexpr UINT ID_DRAW_STOP = 32920;
constexpr UINT ID_DRAW_FIRST = 32921;
constexpr UINT ID_DRAW_LAST = 32941;
constexpr UINT ID_DRAW_HIDE = 32942;
constexpr UINT ID_DRAW_SETTINGS = 32943;
// the drawing tools, one command each (the tool id is the command id)
constexpr UINT ID_DRAW_SEGMENT = 32921;
constexpr UINT ID_DRAW_LINE = 32922;
constexpr UINT ID_DRAW_RAY = 32923;
constexpr UINT ID_DRAW_RECT = 32924;
constexpr UINT ID_DRAW_PARALLEL = 32925;
constexpr UINT ID_DRAW_GOLDEN = 32926;
constexpr UINT ID_DRAW_GANN = 32927;
constexpr UINT ID_DRAW_SPEED = 32928;
constexpr UINT ID_DRAW_CHANNEL = 32929;
constexpr UINT ID_DRAW_ELLIPSE = 32930;
constexpr UINT ID_DRAW_GOLDEN_CIRCLES = 32931;
constexpr UINT ID_DRAW_GOLDEN_VERTICALS = 32932;
constexpr UINT ID_DRAW_CYCLE = 32933;
constexpr UINT ID_DRAW_FIBONACCI = 32934;
constexpr UINT ID_DRAW_POLYLINE = 32935;
constexpr UINT ID_DRAW_HLINE = 32936;
constexpr UINT ID_DRAW_VLINE = 32937;
constexpr UINT ID_DRAW_RISE_MARK = 32938;
constexpr UINT ID_DRAW_FALL_MARK = 32939;
constexpr UINT ID_DRAW_TEXT = 32940;
constexpr UINT ID_DRAW_DELETE_ALL = 32941;
constexpr UINT ID_SHOW_DRAW_TOOLBAR = 33201; // "选择画线工具": the drawing tool bar shown or hidden
constexpr UINT IDD_DRAW_TOOL_SET_DLG = 283;
constexpr int IDC_DRAW_CONTINUOUS_FIRST = 1132; // 1132..1138: the tools that stay chosen
constexpr UINT IDD_DRAW_TEXT_DLG = 1091;
constexpr int IDC_DRAW_TEXT = 1280;
constexpr int IDC_DRAW_FONT_SIZE = 1278;
constexpr int IDC_DRAW_FONT_SPIN = 1369;
constexpr int IDC_DRAW_TEXT_COLOR = 1007;
constexpr int IDC_DRAW_TEXT_SWATCH = 1168;
constexpr UINT ID_RELATIVE_BASE = 32960; // contract C<n> is ID_RELATIVE_BASE + n
constexpr UINT ID_RELATIVE_FIRST = 32961;
constexpr UINT ID_RELATIVE_LAST = 32968;
constexpr UINT ID_OPTION_MENU = 33169;
constexpr UINT ID_BLOCK_SAVE = 33170;
constexpr UINT ID_SAVE_HEADER = 33171;
constexpr UINT ID_SAVE_HEADER_AS = 33172;
constexpr UINT ID_HEADER_SETTINGS = 33174;
constexpr UINT ID_HEADER_DEFAULT = 34930;
constexpr UINT ID_BLOCK_SAVE_AS = 34931;
constexpr UINT ID_BLOCK_NEW = 34932;
constexpr UINT ID_ADD_TO_MAIN_BLOCK = 34934;
constexpr UINT ID_ADD_RELATIVE_FIRST = 34935; // "C1加入" .. "C12加入"
constexpr UINT ID_ADD_RELATIVE_MAIN = 34947;
constexpr UINT ID_ADD_RELATIVE_ALL = 34948;
constexpr UINT ID_ARBITRAGE_FIRST = 34998; // "选为合约A/B"
constexpr UINT ID_ARBITRAGE_LAST = 34999;
constexpr UINT ID_ARB_CONTRACT_B = 34999;
constexpr UINT ID_RIGHT_COLUMN = 35003;
constexpr UINT ID_SORT_DESC = 35306;
constexpr UINT ID_SORT_ASC = 35307;
constexpr UINT ID_SORT_CANCEL = 35308;
constexpr UINT ID_LINK_WINDOWS = 35361;
constexpr UINT ID_COMBINATION_MENU = 35407;

// the code-input dialog's market filter
constexpr UINT ID_CODE_FILTER_MENU = 33202;
constexpr UINT ID_CODE_FILTER_ALL = 33203;
constexpr UINT ID_CODE_FILTER_FUTURES = 33204;
constexpr UINT ID_CODE_FILTER_STOCKS = 33205;
constexpr UINT ID_CODE_FILTER_OTHER = 33206;
constexpr UINT ID_CODE_FILTER_HK = 33207;
constexpr UINT ID_CODE_FILTER_MARKET = 33208; // + index in the market list, up to 33307

// ---------------------------------------------------------------- chart commands
constexpr UINT ID_TOWER_LINE = 33029;
constexpr UINT ID_INDICATOR_MA = 33030;
constexpr UINT ID_INDICATOR_VOL = 33031;
constexpr UINT ID_INDICATOR_CCL = 33032; // open interest, close line, bare candles
constexpr UINT ID_INDICATOR_CLOSE_LINE = 33033;
constexpr UINT ID_INDICATOR_CANDLES = 33034;
constexpr UINT ID_BAR_CANDLE = 33078;
constexpr UINT ID_BAR_OHLC = 33079;
constexpr UINT ID_BAR_POINT_FIGURE = 33081; // 主图类型 › ＯＸ图
constexpr UINT ID_SELECT_INDICATOR = 33082;
constexpr UINT ID_EXPERT_INDICATOR = 33083;
constexpr UINT ID_SECOND_AXIS_INDICATOR = 33084;
constexpr UINT ID_PANELS_BASE = 33084; // n panels is ID_PANELS_BASE + n
constexpr UINT ID_PANELS_FIRST = 33085;
constexpr UINT ID_PANELS_LAST = 33092;
constexpr UINT ID_INDICATOR_PARAMS = 33093;
constexpr UINT ID_REMOVE_EXPERT = 33094;
constexpr UINT ID_REMOVE_OVERLAYS = 33095;
constexpr UINT ID_INDICATOR_OVERLAY = 33096;
constexpr UINT ID_HISTORY_TREND = 33097;
constexpr UINT ID_LAYOUT_AS_DEFAULT = 33098; // "图表属性存为缺省"
constexpr UINT ID_AXIS_INVERT = 33099;
constexpr UINT ID_AXIS_NORMAL = 33100;
constexpr UINT ID_SHOW_DAYS_BASE = 35341; // the trend chart's days: ID_SHOW_DAYS_BASE + days
constexpr UINT ID_SHOW_DAYS_FIRST = 35342;
constexpr UINT ID_SHOW_DAYS_LAST = 35346;
constexpr UINT ID_HISTORY_REVIEW_END = 35352;

// ---------------------------------------------------------------- trade bar commands
constexpr UINT ID_ORDER_CANCEL = 35364;
constexpr UINT ID_ORDER_MODIFY = 35365;
constexpr UINT ID_FUNDS_EDIT_WEIGHT = 35377; // a double-click on the funds page's weight column
constexpr UINT ID_FUNDS_ACCOUNT_ROW = 35379; // elsewhere on an account row
// the account menu (the funds list's menu)
constexpr UINT ID_ACCOUNT_LOGOUT = 35367;
constexpr UINT ID_GROUP_LOGOUT = 35368;
constexpr UINT ID_SETTLEMENT_LATEST = 35370;
constexpr UINT ID_SETTLEMENT_BY_DATE = 35371;
constexpr UINT ID_CFMMC_TOKEN = 35372;
constexpr UINT ID_PASSWORD_USD = 35373;
constexpr UINT ID_PASSWORD_FUNDS = 35374;
constexpr UINT ID_PASSWORD_TRADE = 35375;
constexpr UINT ID_ACCOUNTS_SAVE = 35376;
constexpr UINT ID_BANK_TRANSFER = 35378;
constexpr UINT ID_ACCOUNT_MENU_FIRST = 35367;
constexpr UINT ID_ACCOUNT_MENU_LAST = 35379;
// the bank-futures transfer dialog (its request buttons are IDC_BANK_BALANCE..IDC_BANK_TO_FUTURES)
constexpr UINT IDD_BANKTRANSFER = 1109;
constexpr UINT IDC_BANK_ACCOUNTS = 1427;
constexpr UINT IDC_BANK_CURRENCY = 1428;
constexpr UINT IDC_BANK_FUNDS_PWD = 1008;
constexpr UINT IDC_BANK_BANK_PWD = 1009;
constexpr UINT IDC_BANK_AMOUNT = 1429;
constexpr UINT IDC_BANK_KEYPAD_FUNDS = 1114; // the soft keypad of 1008 and of 1009
constexpr UINT IDC_BANK_KEYPAD_BANK = 1115;
// the settlement-date dialog
constexpr UINT IDD_SETTLEMENTDATE = 352;
constexpr UINT IDC_SD_DATE = 1362;
// the trade settings sheet: its base page and its page of futures varieties
constexpr UINT ID_TRADE_SETTINGS = 33182;
constexpr UINT IDD_PROPERTYSHEET = 0x7F10; // the platform's sheet: tabs over the pages, OK and Cancel
constexpr UINT IDC_SHEET_TABS = 12320;
constexpr UINT IDD_TRADECFG_BASE = 1102;
constexpr UINT IDD_TRADECFG_VARIETIES = 334;
constexpr UINT IDC_TCFG_SOUND_OFF = 1130;
constexpr UINT IDC_TCFG_SWITCH_FIRST = 1131; // the switch boxes 1131..1155 (the block's bytes but 15 and 21)
constexpr UINT IDC_TCFG_SWITCH_LAST = 1155;
constexpr UINT IDC_TCFG_RISK_MARGIN = 1273;
constexpr UINT IDC_TCFG_RISK_EQUITY = 1274;
constexpr UINT IDC_TCFG_MASK_DIGITS = 1421;
constexpr UINT IDC_TCFG_KBD_VARIETY = 1422;
constexpr UINT IDC_TCFG_GUAJIA_DOTS = 1423;
constexpr UINT IDC_TCFG_AUTODEL_SECS = 1424;
constexpr UINT IDC_TCFG_PRICE_DOTS = 1425;
constexpr UINT IDC_TCFG_HOTKEY_FIRST = 1426; // the six one-key hot keys 1426..1431
constexpr UINT IDC_TCFG_HOTKEY_LAST = 1431;
constexpr UINT IDC_TCFG_FONT = 1432;
constexpr UINT IDC_TCFG_WTFOCUS = 1435;
constexpr UINT IDC_TCFG_VARIETIES = 1006;
// the keypad order dialog of the bar's quick mode
constexpr UINT IDD_QUICKORDER = 1107;
constexpr UINT IDC_QO_CONTRACT = 1036;
constexpr UINT IDC_QO_LOTS = 1037;
constexpr UINT IDC_QO_PRICE = 1038;
constexpr UINT IDC_QO_DIRECTION = 1420;
constexpr UINT IDC_QO_VARIETIES = 1422;
constexpr UINT IDC_QO_ASK = 1401;
constexpr UINT IDC_QO_ASK_VOLUME = 1406;
constexpr UINT IDC_QO_BID = 1402;
constexpr UINT IDC_QO_BID_VOLUME = 1407;
constexpr UINT IDC_QO_UPPER = 1404;
constexpr UINT IDC_QO_LOWER = 1405;
constexpr UINT IDC_QO_OPENABLE = 1391;
constexpr UINT IDC_QO_CLOSABLE = 1392;
constexpr UINT ID_TRIGGER_CLOSE_BY_HAND = 35387;
constexpr UINT ID_TRIGGER_CLOSE_AT_MARKET = 35388;
constexpr UINT ID_CANCEL_ALL = 35390;
constexpr UINT ID_CANCEL_BATCH = 35391;
constexpr UINT ID_CANCEL_GROUP = 35392;
constexpr UINT ID_REPRICE_BATCH = 35393;
constexpr UINT ID_SHOW_ACCOUNTS = 35394;
constexpr UINT ID_FILTER_ALL_ORDERS = 35395; // order filters 0..2
constexpr UINT ID_FILTER_CANCELLABLE = 35396;
constexpr UINT ID_FILTER_DONE = 35397;
constexpr UINT ID_ROLL_POSITION = 35398;
constexpr UINT ID_HIDE_COLUMN = 35399;
constexpr UINT ID_SHOW_ALL_COLUMNS = 35400;
constexpr UINT ID_SELF_CLOSE_REQUEST = 35401;
constexpr UINT ID_QUICK_SELF_HEDGE = 35402;
constexpr UINT ID_SELF_CLOSE_QUERY = 35403;
constexpr UINT ID_GROUP_SUMMARY = 35404;

// ---------------------------------------------------------------- dialogs and their controls
// ContractEntryDlg: the code boxes of the dialogs built on it
constexpr int IDC_CONTRACT_EDIT_FIRST = 1295;
constexpr int IDC_CONTRACT_EDIT_LAST = 1298;

// CodeInputDlg
constexpr UINT IDD_CODE_INPUT = 262;
constexpr int IDC_CODE_EDIT = 1276;
constexpr int IDC_CODE_LIST = 1277;
constexpr int IDC_CODE_FILTER_LABEL = 1280;
constexpr int IDC_CODE_RANGE = 1284;
constexpr int IDC_CODE_EMPTY = 1120;

// ColorSetDlg
constexpr UINT IDD_COLOR_SET_DLG = 241;
constexpr int IDC_COLOR_GRID = 1167;
constexpr int IDC_COLOR_PLAIN = 1132;
constexpr int IDC_COLOR_ODD_EVEN = 1189;
constexpr int IDC_COLOR_REFRESH_FIRST = 1273; // 1273..1275
constexpr int IDC_COLOR_GRID_FIRST = 1276;    // 1276..1279

// ExitDlg
constexpr UINT IDD_EXIT_DLG = 1094;
constexpr int IDC_EXIT_SAVE = 4;
constexpr int IDC_EXIT_WARNING = 1368;

// InfoViewDlg
constexpr UINT IDD_INFO_VIEW = 233;
constexpr int IDC_INFO_LIST = 1006;
constexpr int IDC_INFO_TEXT = 1161;
constexpr int IDC_INFO_BROWSER = 1367;

// the news category dialogs and the notice dialog
constexpr UINT IDD_INFO_TITLE_FILL = 235;
constexpr UINT IDD_FOLLOW_INFO = 312;
constexpr int IDC_NEWS_CATEGORY_TEXT = 1185;
constexpr int IDC_FILL_START_DATE = 1362;
constexpr int IDC_FILL_START_HOUR = 1162;
constexpr int IDC_FILL_END_DATE = 1364;
constexpr int IDC_FILL_END_HOUR = 1164;

// LoginDlg
constexpr UINT IDD_LOGIN_DLG = 110;
constexpr UINT IDC_LOGIN_STATIONS = 1006;
constexpr UINT IDC_LOGIN_USER = 1007;
constexpr UINT IDC_LOGIN_PASSWORD = 1008;
constexpr UINT IDC_LOGIN_COMM = 1001;
constexpr UINT IDC_LOGIN_PROXY = 1002;
constexpr UINT IDC_LOGIN_FASTEST = 1003;
constexpr UINT IDC_LOGIN_DECLARE = 1191;
constexpr UINT IDC_LOGIN_AUTO = 1009; // log in by itself next time: the only case the password is kept

// MessageBoxDlg
constexpr UINT IDD_MESSAGE_BOX_DLG = 260;
constexpr UINT IDC_MESSAGE_TEXT = 1206;

// ProxyDlg
constexpr UINT IDD_PROXY_DLG = 214;
constexpr UINT IDC_PROXY_NONE = 1174; // then 1175..1178 for kinds 1..4
constexpr UINT IDC_PROXY_HTTP11 = 1178;
constexpr UINT IDC_PROXY_ADDRESS = 1134;
constexpr UINT IDC_PROXY_PORT = 1135;
constexpr UINT IDC_PROXY_ID = 1179;
constexpr UINT IDC_PROXY_PWD = 1180;
// the market-data link's own options: its station list
constexpr UINT IDD_COMM_OPTIONS_DLG = 1240;
// the notice and opinion input dialog
constexpr UINT IDD_NOTICE_INPUT = 1089;
constexpr UINT IDC_NOTICE_SAVE = 1000;
constexpr UINT IDC_NOTICE_READ = 1001;
constexpr UINT IDC_NOTICE_TEXT = 1002;
constexpr UINT IDC_NOTICE_USER = 1257;
constexpr UINT IDC_NOTICE_USER_LABEL = 1258;
constexpr UINT IDC_COMM_STATIONS = 1241;
constexpr UINT IDC_COMM_NAME = 1242;
constexpr UINT IDC_COMM_ADDRESS = 1243;
constexpr UINT IDC_COMM_PORT = 1244;
constexpr UINT IDC_COMM_ADD = 1245;
constexpr UINT IDC_COMM_CHANGE = 1246;
constexpr UINT IDC_COMM_DELETE = 1247;

// WaitDlg
constexpr UINT IDD_WAIT_DLG = 121;
constexpr UINT IDC_WAIT_TEXT = 1001;
constexpr UINT IDC_WAIT_PROGRESS = 1000;
constexpr UINT IDD_CONNECT_DLG = 102;
constexpr UINT IDC_CONNECT_TEXT = 1001;
constexpr UINT IDC_CONNECT_PROGRESS = 1000;

// SelectIndicatorDlg
constexpr UINT IDD_SELECT_INDICATOR_DLG = 256;
constexpr int IDC_SELECT_LIST = 1363;

// IndicatorParamDlg
constexpr UINT IDD_INDICATOR_PARAM_DLG = 304;
constexpr int IDC_PARAM_VALUE_FIRST = 1266;   // 1266..1271
constexpr int IDC_PARAM_DEFAULT_FIRST = 1272; // 1272..1277
constexpr int IDC_PARAM_LINE_COUNT = 1278;
constexpr int IDC_PARAM_PERSONAL = 1333;
constexpr int IDC_PARAM_MOVING_AVERAGE = 1335;
constexpr int IDC_PARAM_COLOR_GRID = 1359;
constexpr int IDC_PARAM_SPIN_FIRST = 1369;  // 1369..1374
constexpr int IDC_PARAM_LABEL_FIRST = 1380; // 1380..1385
constexpr int IDC_PARAM_LINE_PROMPT = 1386;
constexpr int IDC_PARAM_COLOR_PROMPT = 1387;
constexpr int IDC_PARAM_COLOR_HINT = 1388;
constexpr int IDC_PARAM_NOTES = 5;

// MikeParamDlg
constexpr UINT IDD_MIKE_PARAM_DLG = 119;
constexpr int IDC_MIKE_N = 1002;

// MultiIndicatorDlg
constexpr UINT IDD_MULTI_INDICATOR_DLG = 257;
constexpr int IDC_MULTI_LIST = 1360;
constexpr int IDC_MULTI_PARAMS = 1361;
constexpr int IDC_MULTI_NOTES = 1362;

// VolumeParamDlg
constexpr UINT IDD_VOLUME_PARAM_DLG = 145;
constexpr int IDC_VOLUME_A = 1002;
constexpr int IDC_VOLUME_B = 1003;

// FormulaEditDlg
constexpr UINT IDD_FORMULA_EDIT = 263;
constexpr int IDC_FE_NAME = 1209;
constexpr int IDC_FE_PROTECT = 1132;
constexpr int IDC_FE_EXTRA = 1210;
constexpr int IDC_FE_KIND = 1211;
constexpr int IDC_FE_DESC = 1212;
constexpr int IDC_FE_PARAM_FIRST =
    1213; // 1213..1242: row i, field j (name, max, min, default, comment) at 1213 + 5i + j
constexpr int IDC_FE_REFLINES = 1243;
constexpr int IDC_FE_PRECISION = 1244;
constexpr int IDC_FE_DIVIDERS = 1245;
constexpr int IDC_FE_SOURCE = 1250;
constexpr int IDC_FE_RESULT = 1251;
constexpr int IDC_FE_OVERLAY_NONE = 1252; // 1252..1254: none, candles, bars
constexpr int IDC_FE_RESULT_TITLE = 1289;
constexpr int IDC_FE_REFLINES_LABEL = 1305;
constexpr int IDC_FE_DIVIDERS_LABEL = 1306;
constexpr int IDC_FE_OVERLAY_LABEL = 1110;
constexpr int IDC_FE_PRECISION_LABEL = 1111;
constexpr int IDC_FE_INVERT = 1134;
constexpr int IDC_FE_INSERT = 1007;
constexpr int IDC_FE_TEST = 1008;
constexpr int IDC_FE_NOTES = 1011;
constexpr UINT IDR_FORMULA_TEXT_MENU = 325;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_UNDO = 57643;

// InsertFuncDlg
constexpr UINT IDD_INSERT_FUNC = 291;
constexpr int IDC_IF_TYPES = 1006;
constexpr int IDC_IF_FUNCS = 1007;
constexpr int IDC_IF_EXPLAIN = 1292;

// FormulaManagerDlg
constexpr UINT IDD_FORMULA_MANAGER = 264;
constexpr int IDC_FM_TREE = 1255;
constexpr int IDC_FM_LIST = 1256;
constexpr int IDC_FM_PARAM_PROMPT = 1259;
constexpr int IDC_FM_PARAM_LABEL_FIRST = 1260; // 1260..1265
constexpr int IDC_FM_PARAM_FIRST = 1266;       // 1266..1271
constexpr int IDC_FM_SOURCE_PROMPT = 1272;
constexpr int IDC_FM_LEG_FIRST = 1273; // 1273..1275: 合约A, 合约B, 虚拟合约C
constexpr int IDC_FM_DECIMALS_PROMPT = 1276;
constexpr int IDC_FM_DECIMALS = 1277;
constexpr int IDC_FM_FIELD_PROMPT = 1278;
constexpr int IDC_FM_FIELD = 1279;
constexpr int IDC_FM_NOTES = 5;
// the manager's commands (its menu 268, shown as a button row)
constexpr UINT IDR_FORMULA_MANAGER_MENU = 268;
constexpr UINT ID_FM_NEW = 33400;
constexpr UINT ID_FM_EDIT = 33401;
constexpr UINT ID_FM_DELETE = 33402;
constexpr UINT ID_FM_PASSWORD = 33403;
constexpr UINT ID_FM_IMPORT = 33404;

// PasswordDlg
constexpr UINT IDD_PASSWORD = 309;
constexpr UINT IDC_PW_NEW = 1008;
constexpr UINT IDC_PW_CONFIRM = 1009;
constexpr UINT IDC_PW_OLD = 1010;
constexpr UINT IDC_PW_LABEL = 1013;
constexpr UINT IDC_PW_CONFIRM_LABEL = 1111;
constexpr UINT IDC_PW_OLD_LABEL = 1305;
constexpr UINT IDC_PW_KEYPAD_FIRST = 1114; // keypad buttons of 1008, 1009, 1010

// BlockSetDlg
constexpr UINT IDD_BLOCK_SET = 210;
constexpr int IDC_BLOCK_COMBO = 1028;
constexpr int IDC_BLOCK_MEMBERS = 1125;
constexpr int IDC_BLOCK_SET_NAME = 1123;
constexpr int IDC_BLOCK_CREATE = 1029;
constexpr int IDC_BLOCK_CLEAR = 1009;
constexpr int IDC_BLOCK_DELETE = 1031;
constexpr int IDC_BLOCK_STORE = 1128;
constexpr int IDC_BLOCK_MARK = 1022;
constexpr int IDC_BLOCK_CLOSE = 1034;

// CompoundFieldDlg
constexpr UINT IDD_COMPOUND_FIELD = 1092;
constexpr int IDC_CF_CODE_A = 1305;
constexpr int IDC_CF_NAME_A = 1299;
constexpr int IDC_CF_FIELDS = 1327;
constexpr int IDC_CF_ASSOCS = 1328;
constexpr int IDC_CF_STATE = 1330;
constexpr int IDC_CF_SLOT_FIRST = 1295;     // 1295..1298: radio buttons 合约A..合约D
constexpr int IDC_CF_NAME_FIRST = 1299;     // 1299..1302
constexpr int IDC_CF_CODE_FIRST = 1305;     // 1305..1308
constexpr int IDC_CF_RELATIVE_FIRST = 1031; // 1031..1034
constexpr int IDC_CF_ADD_FIELD = 1324;
constexpr int IDC_CF_EDIT_PARAMS = 1325;
constexpr int IDC_CF_REMOVE_FIELD = 1326;
constexpr int IDC_CF_DELETE_ASSOC = 1329;
constexpr int IDC_CF_DELETE_ALL = 1331;
constexpr UINT KIND_COMPOUND_FIELD = 2051; // the compound-field association dialog closed

// ReportDialogs
constexpr UINT IDD_HEADER_SAVE = 255;
constexpr UINT IDD_BLOCK_NAME = 258;
constexpr UINT IDD_TITLE_FIELD = 208;
constexpr int IDC_BLOCK_NAME = 1001;
constexpr int IDC_HEADER_NAME = 1188;
constexpr int IDC_HEADER_SETS = 1122;
constexpr int IDC_ALL_COLUMNS = 1119;
constexpr int IDC_SET_COLUMNS = 1112;
constexpr int IDC_COLUMN_ADD = 1113;
constexpr int IDC_COLUMN_REMOVE = 1120;
constexpr int IDC_COLUMN_UP = 1114;
constexpr int IDC_COLUMN_DOWN = 1115;
constexpr int IDC_NEW_SET_NAME = 1130;
constexpr int IDC_NEW_SET = 1131;
constexpr int IDC_DELETE_SET = 1132;
constexpr int IDC_SAVE_SET = 1128;
constexpr int IDC_ALIGN_LEFT = 1116; // then centre 1117, right 1118
constexpr int IDC_COLUMN_WIDTH = 1121;

// ArbitrageOrderDlg
constexpr UINT IDD_ARBORDERDLG = 1101;
constexpr UINT IDC_AO_ACCOUNT = 1027;
constexpr UINT IDC_AO_LEG_A = 1051;
constexpr UINT IDC_AO_LEG_B = 1052;
constexpr UINT IDC_AO_RATIO_A = 1061;
constexpr UINT IDC_AO_RATIO_B = 1062;
constexpr UINT IDC_AO_BUYSPREAD = 1067;
constexpr UINT IDC_AO_SELLSPREAD = 1066;
constexpr UINT IDC_AO_DIRECTION = 1028;
constexpr UINT IDC_AO_OFFSET = 1029;
constexpr UINT IDC_AO_LINK = 1032;
constexpr UINT IDC_AO_UNITS = 1037;
constexpr UINT IDC_AO_SPREAD = 1038;
constexpr UINT IDC_AO_TRIGGER_SIDE = 1388;
constexpr UINT IDC_AO_COMPARE = 1030;
constexpr UINT IDC_AO_CHECK_FIRST = 1132; // four: 1132..1135
constexpr UINT IDC_AO_BOX_FIRST = 1039;   // four: 1039..1042
constexpr UINT IDC_AO_UNITS_TEXT = 1391;
constexpr UINT IDC_AO_ORDER = 1044;

// InputDialogs
constexpr UINT IDD_TRADECONFIRM = 1100;
constexpr UINT IDD_TRADEINPUT = 1105;
constexpr UINT IDC_TC_NUMBER = 1394;
constexpr UINT IDC_TC_TEXT = 1395;
constexpr UINT IDC_TC_CANCELORDER = 1008;
constexpr UINT IDC_TC_LABEL = 1278;
constexpr UINT IDC_TC_HINT = 1279;
constexpr UINT IDC_TI_EDIT_FIRST = 1394;
constexpr UINT IDC_TI_LABEL_FIRST = 1278; // four rows

// OrderDlg
constexpr UINT IDD_ORDERDLG = 259;
constexpr UINT IDD_ORDERDLG2 = 1110; // the same ticket with the lots box before the price box
constexpr UINT IDD_STOPSETTING = 1113;
constexpr UINT IDD_CONFIRM3 = 1104;
constexpr UINT IDD_ORDERPROGS = 319;
constexpr UINT IDD_MULTIORDERDLG = 1111;
constexpr UINT IDD_MULTIORDERDLG2 = 1099; // the same with the lots box before the price box
constexpr UINT IDD_ORDERPROGEDIT = 320;
// multi-account ticket: the mode box, the list of accounts and the lots box's caption; the account
// box (1031) takes the selection text
constexpr UINT IDC_MA_MODE = 1027;
constexpr UINT IDC_MA_LIST = 1006;
constexpr UINT IDC_MA_LOTSCAPTION = 1423;
constexpr UINT IDC_MA_MODECAPTION = 1434;
// order dialog
constexpr UINT IDC_OD_CONTRACT = 1036;
constexpr UINT IDC_OD_ACCOUNTCAP = 1435; // the account box's caption
constexpr UINT IDC_OD_DIRECTION = 1028;
constexpr UINT IDC_OD_OFFSET = 1029;
constexpr UINT IDC_OD_COMPARE = 1030;   // the trigger comparison
constexpr UINT IDC_OD_LASTPRICE = 1388; // "最新价", the caption of the trigger comparison
constexpr UINT IDC_OD_ACCOUNT = 1031;
constexpr UINT IDC_OD_LINK = 1032;
constexpr UINT IDC_OD_TRIGGER = 1039;
constexpr UINT IDC_OD_STOPLOSS = 1040;
constexpr UINT IDC_OD_TAKEPROFIT = 1041;
constexpr UINT IDC_OD_TRAIL = 1042;
constexpr UINT IDC_OD_CHECK_FIRST = 1050; // four condition boxes 1050..1053
constexpr UINT IDC_OD_CLOSABLE = 1060;
constexpr UINT IDC_OD_OPENABLE = 1061;
// the quote display: captions, and prices a click takes as the order's price
constexpr UINT IDC_OD_ASK = 1401;
constexpr UINT IDC_OD_BID = 1402;
constexpr UINT IDC_OD_UPPER = 1404;
constexpr UINT IDC_OD_LOWER = 1405;
constexpr UINT IDC_OD_ASKVOL = 1406;
constexpr UINT IDC_OD_BIDVOL = 1407;
constexpr UINT IDC_OD_CAP_ASK = 1437;
constexpr UINT IDC_OD_CAP_BID = 1438;
constexpr UINT IDC_OD_CAP_UPPER = 1439;
constexpr UINT IDC_OD_CAP_LOWER = 1440;
// lots buttons and spins: 1370..1373 lots by 1, 5, 20, 50; 1374..1378 price, trigger, stop-loss,
// take-profit, trailing by the price step
constexpr UINT IDC_OD_ADD5 = 1010;
constexpr UINT IDC_OD_ADD20 = 1012;
constexpr UINT IDC_OD_ADD50 = 1015;
constexpr UINT IDC_OD_SPIN_LOTS = 1370;
constexpr UINT IDC_OD_SPIN_PRICE = 1374;
constexpr UINT IDC_OD_HINT = 1063;
constexpr UINT IDC_OD_TIMECOND = 1033; // "普通", "FAK", "FOK"
constexpr UINT IDC_OD_HEDGE = 1348;    // "保值&B": checked = hedge
// the ticket names these in its answers (focus after a refusal, clicked buttons)
constexpr int IDC_OT_LOTS = 1037;
constexpr int IDC_OT_PRICE = 1038;
constexpr int IDC_OT_ORDER = 1044;
constexpr int IDC_OT_REVERSE = 1045;
constexpr int IDC_OT_PARK = 1046;
// stop settings
constexpr UINT IDC_SS_TEXT = 1070;
constexpr UINT IDC_SS_CHECK_FIRST = 1071; // lots, trigger, stop-loss, take-profit, trailing
constexpr UINT IDC_SS_BOX_FIRST = 1081;
constexpr UINT IDC_SS_REMOVE = 1120;
constexpr UINT IDC_SS_SPIN_FIRST = 1374; // a spin beside each box, in the boxes' order
constexpr UINT IDC_SS_COMPARE = 1030;    // the trigger comparison, beside its caption
constexpr UINT IDC_SS_LASTPRICE = 1388;  // "最新价"
// confirmation
constexpr UINT IDC_C3_TEXT = 1397;
constexpr UINT IDC_C3_B1 = 1; // IDOK: the first button closes as OK
constexpr UINT IDC_C3_B3 = 3;
constexpr UINT IDC_C3_B4 = 4;
// order programs and their editor
constexpr UINT IDC_OP_LIST = 1006;
constexpr UINT IDC_OP_ADD = 1071;
constexpr UINT IDC_OP_MODIFY = 1074;
constexpr UINT IDC_OP_REMOVE = 1073;
constexpr UINT IDC_PE_NAME = 1002;
constexpr UINT IDC_PE_PATH = 1003;
constexpr UINT IDC_PE_BROWSE = 3;

// cursors of the page area's splitter: the new-row and new-column strips (275/276 where the node
// already has two or more columns/rows), the row bars, the column bars, a crossing of both
constexpr UINT IDC_SPLIT_NEW_ROW_COLS = 275;
constexpr UINT IDC_SPLIT_NEW_COL_ROWS = 276;
constexpr UINT IDC_SPLIT_NEW_ROW = 277;
constexpr UINT IDC_SPLIT_NEW_COL = 278;
constexpr UINT IDC_SPLIT_BOTH = 30979;
constexpr UINT IDC_SPLIT_COLUMN_BAR = 30980;
constexpr UINT IDC_SPLIT_ROW_BAR = 30981;
// colour of the active pane's frame
constexpr DWORD CLR_ACTIVE_PANE_FRAME = 133;

// the frame's list dialogs (pages/SelectListDlg, pages/ListPickDlg), which the trading side opens:
// the selection list of a shared index, and the list window whose double click reports the row
constexpr UINT IDD_SELECTLIST = 213;
constexpr UINT IDC_SL_LIST = 1129;
constexpr UINT IDD_LISTPICK = 348;
constexpr UINT IDC_LISTPICK_LIST = 1006;
constexpr WPARAM TN_LIST_PICKED = 0xFFA4; // WM_TRADE_NOTIFY to the list window's owner, lParam the row's data

// SelfHedgeDlg
constexpr UINT IDD_OPTIONSELFHEDGE = 355;
constexpr UINT IDC_SH_ACCOUNT = 1442;
constexpr UINT IDC_SH_CONTRACT = 1443;
constexpr UINT IDC_SH_LOTS = 1038;
constexpr UINT IDC_SH_HEDGE_FIRST = 1357;
constexpr UINT IDC_SH_TYPE_FIRST = 1354;

// TradeBar
constexpr UINT IDD_TRADEBAR = 326;
constexpr UINT IDC_TB_TABS = 1381;
constexpr UINT IDC_TB_MESSAGE = 1316;
constexpr UINT IDC_TB_ACCOUNT = 1403;
constexpr UINT IDC_TB_ONEKEY = 1398;
constexpr UINT IDC_TB_VOLUME = 1402;
constexpr UINT IDC_TB_ALL = 1404;
constexpr UINT IDC_TB_CANCELLABLE = 1405;
constexpr UINT IDC_TB_DONE = 1406;
constexpr UINT IDC_TB_LIST = 1500;
constexpr UINT IDC_TB_ORDERLIST = 1501;
constexpr UINT IDC_TB_ONEKEY_BUY = 1395;
constexpr UINT IDC_TB_ONEKEY_SELL = 1396;
constexpr UINT IDC_TB_ONEKEY_MODE = 1397;
constexpr UINT IDC_TB_ONEKEY_OVER = 1399;
constexpr UINT IDC_TB_ONEKEY_NAME = 1400;
constexpr UINT IDC_TB_SPIN_BUY = 1370;
constexpr UINT IDC_TB_SPIN_SELL = 1371;
constexpr UINT IDC_TB_ACTION1 = 1390; // the page buttons; captions per page, 1392 is "设置"
constexpr UINT IDC_TB_ACTION2 = 1391;
constexpr UINT IDC_TB_SETUP = 1392;
constexpr UINT IDC_TB_ACTION3 = 1393;
constexpr UINT IDC_TB_ACTION4 = 1394;
// the quick trade menu of the bar's keypad mode: buttons "1 买入委托" .. "8 资金查询", login, exit
constexpr UINT IDD_QUICKMENU = 1108;
constexpr UINT IDC_QM_FIRST = 1408; // button n sends the digit n (1409 '1' .. 1416 '8')
constexpr UINT IDC_QM_BUY = 1409;
constexpr UINT IDC_QM_FUNDS = 1416;
constexpr UINT IDC_QM_EXIT = 1418;
constexpr UINT IDC_QM_LOGIN = 1419;
constexpr UINT ID_TRADE_EXIT_ALL = 35369; // every account leaves (the account menu)
constexpr UINT IDC_BANK_BALANCE = 1430;   // the bank dialog's requests
constexpr UINT IDC_BANK_TRANSFERS = 1431;
constexpr UINT IDC_BANK_TO_BANK = 1432;
constexpr UINT IDC_BANK_TO_FUTURES = 1433;

// TradeLoginDlg
constexpr UINT IDD_TRADELOGIN = 1098;
constexpr UINT IDD_SOFTKEYPAD = 343;
constexpr UINT IDD_LOGINWAIT = 1106;
constexpr UINT IDD_SETTLEMENT = 1096;
constexpr UINT IDD_TRADETEXT = 1097;
constexpr UINT IDC_TL_BROKER = 1026;
constexpr UINT IDC_TL_ACCOUNT = 1027;
constexpr UINT IDC_TL_PASSWORD = 1008;
constexpr UINT IDC_TL_KEYPAD = 1114;
constexpr UINT IDC_TL_ONCEPWD = 1009;
constexpr UINT IDC_TL_ONCECHECK = 1132;
constexpr UINT IDC_TL_STATIONS = 1006;
constexpr UINT IDC_TL_GROUP = 1424;
constexpr UINT IDC_TL_CLEARFLOW = 1436;
constexpr UINT IDC_TL_RISK = 1191;
constexpr UINT IDC_TL_REMEMBER_ALL = 1273;
constexpr UINT IDC_TL_REMEMBER_ONE = 1274;
constexpr UINT IDC_TL_REMEMBER_NONE = 1275;
constexpr UINT IDC_KP_FIRST = 1408;     // ten digit positions
constexpr UINT IDC_KP_BACKSPACE = 1418; // "←"
constexpr UINT IDC_KP_CLEAR = 1419;     // "清空"
constexpr UINT IDC_WAIT_STATUS = 1003;
constexpr UINT IDC_TEXT_BODY = 1001;

// chart data list, interval statistics and the tick page
constexpr UINT ID_CHART_DATA = 35322;        // "查看图表数据" (F1)
constexpr UINT ID_CHART_DATA_EXPORT = 35359; // "保存" of the chart data list
constexpr UINT IDD_CHART_DATA = 239;
constexpr UINT IDC_CD_LIST = 1165;
constexpr UINT IDD_INTERVAL_STAT = 299;
constexpr UINT IDC_IS_ZOOM = 1007;  // "区间放大"
constexpr UINT IDC_IS_START = 1303; // date pickers (daily bars)
constexpr UINT IDC_IS_END = 1304;
constexpr UINT IDC_IS_START_TEXT = 1112; // the times as text (intraday bars)
constexpr UINT IDC_IS_END_TEXT = 1113;
constexpr UINT IDC_IS_OPEN = 1111;
constexpr UINT IDC_IS_HIGH = 1305;
constexpr UINT IDC_IS_LOW = 1306;
constexpr UINT IDC_IS_CLOSE = 1307;
constexpr UINT IDC_IS_VOLUME = 1308;
constexpr UINT IDC_IS_AMOUNT = 1309;
constexpr UINT IDC_IS_AVERAGE = 1310;
constexpr UINT IDC_IS_CHANGE = 1311;
constexpr UINT IDC_IS_AMPLITUDE = 1312;
constexpr UINT IDC_IS_PERIODS = 1110;
constexpr UINT IDC_IS_TURNOVER = 1313;
constexpr UINT IDC_IS_TURNOVER_LABEL = 1314;

// deal tables, big-order list, rankings
constexpr UINT IDC_DADAN_GRID = 4999; // the big-order list's grid
constexpr UINT IDD_DATE_EDIT = 1090;  // the date-entry popup
constexpr UINT IDC_DATE_SPIN = 1001;
constexpr UINT IDC_DATE_YEAR = 1004;
constexpr UINT IDC_DATE_MONTH = 1005;
constexpr UINT IDC_DATE_DAY = 1006;
constexpr UINT IDC_DATE_SLASH1 = 1007;
constexpr UINT IDC_DATE_SLASH2 = 1008;

// ---- frame tools: the tab bar and its editor, the settings dialogs, watched products, price
// alerts, upgrade and help ----
constexpr UINT IDD_TAB_BAR = 245;
constexpr UINT IDR_TAB_MENU = 246;
constexpr UINT IDD_TAB_EDIT = 247;
constexpr UINT ID_TAB_INSERT = 33007;
constexpr UINT ID_TAB_APPEND = 33142;
constexpr UINT ID_TAB_DELETE = 33143;
constexpr UINT ID_TAB_EDIT = 33144;
constexpr int IDC_TAB_NAME = 1183;
constexpr int IDC_TAB_HOTKEY = 1184;
constexpr int IDC_TAB_ITEM_TEXT = 1185;
constexpr int IDC_TAB_SUBMENU = 1132;
constexpr int IDC_TAB_HOTKEY_LABEL = 1186;
constexpr int IDC_TAB_NAME_LABEL = 1187;
constexpr int IDC_TAB_ITEM_LABEL = 1188;
constexpr UINT IDD_STYLE_DLG = 307;
constexpr int IDC_STYLE_FUTURES = 1273;
constexpr int IDC_STYLE_STOCKS = 1274;
constexpr int IDC_STYLE_SINGLE = 1275;
constexpr int IDC_STYLE_SPLIT = 1276;
constexpr UINT IDD_ROWCOL_SPACE = 240;
constexpr int IDC_ROW_SPACE = 1166;
constexpr int IDC_COL_SPACE = 1167;
constexpr UINT ID_ROWCOL_SPACE = 33128;
constexpr UINT ID_MAX_ROWS = 35406;
constexpr UINT IDD_MAX_ROWS = 35406; // the number dialog of the command
constexpr int IDC_MAX_ROWS = 1022;
constexpr UINT IDD_CUSTOM_PERIOD = 21096; // 1096 is the settlement window's template here
constexpr int IDC_CUSTOM_MINUTES = 1022;
constexpr int IDC_CUSTOM_DAYS = 1030;
constexpr int IDC_CUSTOM_SECONDS = 1012;
constexpr UINT IDD_ABOUT = 193;
constexpr int IDC_ABOUT_VERSION = 1001;
constexpr int IDC_ABOUT_MINIMUM = 1002;
constexpr UINT IDD_QUICK_ORDER_BAR = 1095;
constexpr int IDC_QOB_FIRST = 1007; // 1007..1012: 买开仓 卖开仓 买平仓 卖平仓 买平今 卖平今
constexpr int IDC_QOB_LOTS = 1013;
constexpr int IDC_QOB_HEDGE = 1014;      // "套保": the order hedges
constexpr int IDC_QOB_FAK = 1015;        // "FAK": filled at once or cancelled
constexpr int IDC_QOB_SPIN_FIRST = 1370; // 1370..1373: the lots by 1, 5, 20, 50
constexpr int IDC_QOB_ADD_FIRST = 1260;  // 1260..1262: "5", "20", "50" add to the lots
constexpr UINT IDD_WATCH_SETTING = 300;
constexpr int IDC_WATCH_SLOT_FIRST = 1295;     // 1295..1297 radio buttons
constexpr int IDC_WATCH_NAME_FIRST = 1299;     // 1299..1301
constexpr int IDC_WATCH_CODE_FIRST = 1305;     // 1305..1307
constexpr int IDC_WATCH_RELATIVE_FIRST = 1031; // 1031..1033
constexpr int IDC_WATCH_SHORT_FIRST = 1022;    // 1022..1024
constexpr UINT ID_ALERT_SWITCH = 35323;
constexpr UINT ID_ALERT_SETTINGS = 35324;
constexpr UINT ID_ALERT_LIST = 35325;
constexpr UINT IDD_ALERT_LIST = 314;
constexpr int IDC_ALERT_ROWS = 1366;
constexpr UINT IDD_ALERT_SET = 1093;
constexpr int IDC_ALERT_SET_ROWS = 1365;
constexpr int IDC_ALERT_CLEAR = 1363;
constexpr int IDC_ALERT_PRICE = 1364;
constexpr int IDC_ALERT_DELETE = 1367;
constexpr int IDC_ALERT_ADD = 1369;
constexpr UINT IDD_PRICE_ALERT = 313;
constexpr int IDC_ALERT_UP = 1022;
constexpr int IDC_ALERT_DOWN = 1023;
constexpr UINT ID_HELP_TOPICS = 32913;
constexpr UINT ID_HELP_SITE = 32914;
constexpr UINT ID_HELP_WEB = 32915;
constexpr UINT ID_HELP_TRADER_WEB = 32916;
constexpr UINT ID_HELP_SMS = 32917;
constexpr UINT ID_UPGRADE = 32918;
constexpr UINT ID_TRADE_MENU_LAST = 33910;
constexpr UINT STEP_UPGRADE_READY = 260; // the upgrade file came and passed its check
constexpr UINT IDD_UPGRADE_WAIT = 21121;
constexpr UINT KIND_WATCH_SETTING = 2050; // the watched-products dialog closed
constexpr UINT KIND_ALERT_SET = 2052;     // the alert settings dialog closed
constexpr UINT ID_FRAME_HEADER_SETTINGS = 33160;
// the multi-contract (arbitrage) analysis: the menu entry, its dialog and the page it opens
constexpr UINT ID_MULTI_CONTRACT = 33241;  // 分析 › 多合约分析 (an entry of ours)
constexpr UINT ID_ONE_KEY_SWITCH = 35362;  // 交易 › 一键下单: the trade bar's one-key switch, checked by it
constexpr UINT KIND_MULTI_CONTRACT = 2049; // the multi-contract dialog closed
constexpr UINT IDD_MULTI_CONTRACT = 231;
constexpr int IDC_MC_SLOT_FIRST = 1295;     // 1295..1298 radio buttons 合约A, 合约B, 合约D, 合约E
constexpr int IDC_MC_NAME_FIRST = 1299;     // 1299..1302
constexpr int IDC_MC_CODE_FIRST = 1305;     // 1305..1308
constexpr int IDC_MC_RELATIVE_FIRST = 1031; // 1031..1034
constexpr int IDC_MC_RATIO = 1146;
constexpr int IDC_MC_SPREAD = 1147;
constexpr int IDC_MC_PERIOD_DAY = 1148;  // 1148 日, 1149 周, 1150 月
constexpr int IDC_MC_PERIOD_5MIN = 1151; // 1151..1155 5, 15, 30, 60, 120 分钟
constexpr int IDC_MC_PERIOD_1MIN = 1156; // 分钟即时
constexpr int IDC_MC_K1 = 1159;
constexpr int IDC_MC_K2 = 1160;
constexpr int IDC_MC_SAVED = 1331; // 经典套利记录
constexpr int IDC_MC_DELETE = 3;   // 删除套利记录

// ---------------------------------------------------------------- after-hours import
// to the download progress window (its own receiver): wParam the block type on a block's first message,
// else 0; lParam a DLPROGRESS (charts/core/AfterHoursImport.h) valid during the call
constexpr UINT WM_IMPORT_PROGRESS = WM_USER + 0x8A;

// The after-hours download (系统 › 盘后数据下载, an entry of ours), its dialogs and messages.
constexpr UINT ID_AFTER_HOURS_DOWNLOAD = 33240;
constexpr UINT WM_TRANSFER_END = WM_USER + 0x89;    // to the frame: the transfer ended, import its files
constexpr UINT WM_DL_WINDOW_CLOSE = WM_USER + 0x8B; // the progress window, to itself: it goes once the click is over
constexpr UINT IDD_DOWNLOAD_PROGRESS = 191;
constexpr UINT IDD_DOWNLOAD_SEL = 1084;
constexpr UINT IDD_DOWNLOAD_SET = 1087;
constexpr UINT IDD_BROWSE_DIR = 1088;
constexpr int IDC_DL_ALL_LIST = 1005;
constexpr int IDC_DL_BY_ABBR = 1006;
constexpr int IDC_DL_BY_CODE = 1007;
constexpr int IDC_DL_SEARCH = 1008;
constexpr int IDC_DL_PAGE_DAY = 1140; // the five large buttons
constexpr int IDC_DL_PAGE_KLINE = 1141;
constexpr int IDC_DL_PAGE_TREND = 1142;
constexpr int IDC_DL_PAGE_INFO = 1143;
constexpr int IDC_DL_NEW_PROGRAM = 1144;
constexpr int IDC_DL_AUTOCUT = 1145;
constexpr int IDC_DL_SEARCH_LABEL = 1146;
constexpr int IDC_DL_SH_A = 1036; // the selection page's categories
constexpr int IDC_DL_SH_B = 1025;
constexpr int IDC_DL_SH_BOND = 1027;
constexpr int IDC_DL_SH_INDEX = 1029;
constexpr int IDC_DL_SZ_A = 1022;
constexpr int IDC_DL_SZ_B = 1026;
constexpr int IDC_DL_SZ_BOND = 1028;
constexpr int IDC_DL_SZ_INDEX = 1030;
constexpr int IDC_DL_OWN = 1032;
constexpr int IDC_DL_SERIES = 1037;
constexpr int IDC_DL_START = 1020;
constexpr int IDC_DL_END = 1021;
constexpr int IDC_DL_DAILY = 1132;
constexpr int IDC_DL_FIVEMIN = 1199;
constexpr int IDC_DL_OWN_LIST = 1031;
constexpr int IDC_DL_SERIES_LABEL = 1147;
constexpr int IDC_DL_START_LABEL = 1148;
constexpr int IDC_DL_END_LABEL = 1149;
constexpr int IDC_DL_OWN_LABEL = 1150;
constexpr int IDC_DL_CONTENT = 1098;     // the progress window: content text, labels, counters, bars
constexpr int IDC_DL_LABEL_FIRST = 1151; // 1151..1155
constexpr int IDC_DL_STATE = 1156;
constexpr int IDC_DL_TOTAL = 1157;
constexpr int IDC_DL_DONE = 1158;
constexpr int IDC_DL_PIECE_BAR = 1159;
constexpr int IDC_DL_WHOLE_BAR = 1160;
constexpr int IDC_BROWSE_LIST = 1000;
constexpr int IDC_BROWSE_PATH = 1003;
// ex-rights adjustment of the K-line chart menu, and the page views' tip window
constexpr UINT ID_ADJUST_NONE = 33193;     // 还原
constexpr UINT ID_ADJUST_FORWARD = 33194;  // 向前复权
constexpr UINT ID_ADJUST_BACKWARD = 33195; // 向后复权
constexpr UINT ID_ADJUST_FIXED = 33196;    // 高级复权
constexpr UINT IDD_MEASURE = 294;
constexpr int IDC_MEASURE_TEXT = 1299;
