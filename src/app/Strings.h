#pragma once
// The string table: the program's own texts and the standard prompts of the
// shell's commands. A command's entry is "prompt\ntool tip"; the simulator's
// commands have a prompt only.

#include <QString>

namespace velatrix::app {

QString loadString(int id);   // the whole entry; empty when there is none
QString commandPrompt(int id);  // the text before "\n": the status-bar prompt
QString commandToolTip(int id);  // the text after "\n"; empty for the simulator's commands

// Texts used in several places.
inline constexpr const char* kAppName = "Velatrix";
inline constexpr const char* kDocTypeName = "VXDoc";
inline constexpr const char* kSettingsOrganization = "Local AppWizard-Generated Applications";
inline constexpr const char* kRecentFileSection = "Recent File List";
inline constexpr const char* kRecentFileEntry = "File%1";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kPreviewPagesEntry = "PreviewPages";
inline constexpr const char* kLayoutEntry = "Layout";  // the panels' places (QMainWindow::saveState)
inline constexpr int kLayoutVersion = 1;
inline constexpr const char* kNumberFormatEntry = "NumberFormat";  // bin, hex, dec or udec
inline constexpr const char* kLayoutNameEntry = "LayoutName";  // the layout in use: editing or pipeline
inline constexpr const char* kPipelineLayoutEntry = "PipelineLayout";  // the Pipeline layout's places
inline constexpr const char* kThemeEntry = "Theme";  // desktop, light or dark
inline constexpr const char* kZoomEntry = "Zoom";    // the panels' and editors' text size in percent
inline constexpr int kRecentFileCount = 4;
inline constexpr qint64 kMaxDocumentBytes = 1048575;

inline constexpr const char* kFileTooLarge = "The file is too large to open.";
inline constexpr const char* kSaveChangesPrompt = "Save changes to %1?";
inline constexpr const char* kParseUInt = "Please enter a positive integer.";
inline constexpr const char* kRangeMessage = "Please enter an integer between %1 and %2.";

}  // namespace velatrix::app
