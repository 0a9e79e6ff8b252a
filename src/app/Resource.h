#pragma once
// Command and resource identifiers of the desktop program. The numbers are
// the program's own command ids; menus, toolbar buttons and accelerators all
// name their command by one of these.

namespace velatrix::app {

// Resources
inline constexpr int IDR_MAINFRAME = 128;     // main window: menu, accelerators, icon, toolbar, title
inline constexpr int IDR_VXDOCTYPE = 129;     // document windows: menu, icon, template string
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_REGISTERS = 130;
inline constexpr int IDD_PIPELINE_REGISTERS = 133;
inline constexpr int IDD_DATA_MEMORY = 134;
inline constexpr int IDD_INSTRUCTION_MEMORY = 135;
inline constexpr int IDD_EVENT_MANAGER = 136;
inline constexpr int IDD_EXECUTE = 137;
inline constexpr int IDD_PROCESSOR_INFO = 138;
inline constexpr int IDD_CYCLES_EXECUTED = 139;

// Controls
inline constexpr int IDC_LIST = 1000;
inline constexpr int IDC_EDIT1 = 1001;
inline constexpr int IDC_EDIT2 = 1002;
inline constexpr int IDC_EDIT3 = 1003;

// Simulator commands (toolbar)
inline constexpr int ID_ASSEMBLE = 32771;
inline constexpr int ID_LOAD_PROGRAM = 32772;
inline constexpr int ID_EXECUTE_CYCLE = 32773;
inline constexpr int ID_SHOW_ALL_DIALOGS = 32780;
inline constexpr int ID_EXECUTE_M_CYCLES = 32781;
inline constexpr int ID_EXECUTE_NANOSECOND = 32782;
inline constexpr int ID_SET_PARAMETERS = 32783;
inline constexpr int ID_WINDOW_RESET_LAYOUT = 32800;  // the panels back where they start
inline constexpr int ID_VIEW_PIPELINE_CHART = 32801;
inline constexpr int ID_VIEW_DATAPATH = 32830;

// Simulator menu
inline constexpr int ID_SIMULATOR_ASSEMBLE = 32776;
inline constexpr int ID_SIMULATOR_LOAD = 32778;
inline constexpr int ID_SIMULATOR_EXECUTE = 32779;

// The debugger's commands (Simulator menu) and the number formats (View menu)
inline constexpr int ID_RUN_TO_BREAKPOINT = 32810;
inline constexpr int ID_TOGGLE_BREAKPOINT = 32811;
inline constexpr int ID_CLEAR_BREAKPOINTS = 32812;
inline constexpr int ID_WATCH = 32813;
inline constexpr int ID_STEP_BACK = 32814;
inline constexpr int ID_STEP_BACK_NANOSECOND = 32815;
inline constexpr int ID_FORMAT_BINARY = 32816;
inline constexpr int ID_FORMAT_HEXADECIMAL = 32817;
inline constexpr int ID_FORMAT_SIGNED = 32818;
inline constexpr int ID_FORMAT_UNSIGNED = 32819;

// The nanosecond timeline (View menu) and its export (File menu)
inline constexpr int ID_VIEW_TIMELINE = 32840;
inline constexpr int ID_FILE_EXPORT_VCD = 32841;

// The run statistics (View menu): the panel and the editor gutter's counts
inline constexpr int ID_VIEW_STATISTICS = 32850;
inline constexpr int ID_VIEW_LINE_STATISTICS = 32851;
// The caches: their panel (View menu) and their descriptions (Simulator menu)
inline constexpr int ID_VIEW_CACHES = 32852;
inline constexpr int ID_SIMULATOR_CACHES = 32853;
// The machine (Simulator menu): its delays and the comparison of machines
inline constexpr int ID_SIMULATOR_COMPONENT_DELAYS = 32854;
inline constexpr int ID_SIMULATOR_COMPARE_MACHINES = 32855;

// Looks: the fonts' zoom and the theme (View menu), the layouts (Window menu)
inline constexpr int ID_VIEW_ZOOM_IN = 32870;
inline constexpr int ID_VIEW_ZOOM_OUT = 32871;
inline constexpr int ID_VIEW_ZOOM_RESET = 32872;
inline constexpr int ID_VIEW_THEME_DESKTOP = 32873;
inline constexpr int ID_VIEW_THEME_LIGHT = 32874;
inline constexpr int ID_VIEW_THEME_DARK = 32875;
inline constexpr int ID_LAYOUT_EDITING = 32876;
inline constexpr int ID_LAYOUT_PIPELINE = 32877;
inline constexpr int ID_HELP_GETTING_STARTED = 32880;
// Find and Replace in the editor (Edit menu): the next and previous match
inline constexpr int ID_EDIT_FIND_PREVIOUS = 32860;

// Standard commands
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_FIND_NEXT = 57640;
inline constexpr int ID_EDIT_REPLACE = 57641;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// String table
inline constexpr int IDS_APP_TITLE = 57344;  // AFX_IDS_APP_TITLE
inline constexpr int IDS_IDLEMESSAGE = 57345;

}  // namespace velatrix::app
