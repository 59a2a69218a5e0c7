/*
 * Holds the main window's own user-visible strings as compile-time C string constants, grouped by
 * where they appear: connection fields, identity and status fields, replay controls, tooltips,
 * replay and exit questions, table export and the command line. Some carry numbered placeholders
 * (%1, %2) that the caller fills in before showing the text. Every byte is shown as written, so
 * spacing, punctuation and case here are what the user reads.
 */
#pragma once
// The main window's own texts: labels, tooltips and messages, exactly as the user sees them.
// A namespace of their own: the editors word some of the same labels differently.

namespace qm::gui::window_text {

// The plain title; the identified form below replaces it once a unit's address and host name are
// known.
inline constexpr const char* kWindowTitle = "Quillmarten";
// "%s %s - Quillmarten": the unit's address and host name.
inline constexpr const char* kIdentifiedTitleFormat = "%1 %2 - Quillmarten";

// Connection fields.
inline constexpr const char* kConnectionProfileLabel = "Connection Profile";
// An entry of the Connection Profile list, alongside the saved profiles.
inline constexpr const char* kQuickConnectEntry = "QuickConnect";
// The label, then one entry per supported firewall family in the order the list shows them.
inline constexpr const char* kFirewallLabel = "Firewall";
inline constexpr const char* kFirewallAsaPixEntry = "ASA/PIX";
inline constexpr const char* kFirewallFortiGateEntry = "FortiGate";
inline constexpr const char* kProtocolLabel = "Protocol";
inline constexpr const char* kProtocolSshEntry = "SSH";
inline constexpr const char* kProtocolTelnetEntry = "Telnet";
// Also used for the connection address; the identity block has its own Address label further down.
inline constexpr const char* kAddressLabel = "Address";
inline constexpr const char* kPortLabel = "Port";
inline constexpr const char* kSshLoginLabel = "SSH Login";
inline constexpr const char* kSshPasswordLabel = "SSH Password";
inline constexpr const char* kTelnetLoginLabel = "Telnet Login";
inline constexpr const char* kTelnetPasswordLabel = "Telnet Password";
inline constexpr const char* kEnableUsernameLabel = "Enable Username";
inline constexpr const char* kEnablePasswordLabel = "Enable Password";
// The angle brackets are literal text, so a label showing it must keep plain text format, as
// PlainLabel in the window style helpers does.
inline constexpr const char* kInactiveLabel = "<Inactive>";
inline constexpr const char* kConnectText = "Connect";
inline constexpr const char* kRecordIntervalLabel = "Record interval";
// %1 is the placeholder for the profile's name.
inline constexpr const char* kConnectToProfileQuestion = "Connect to Profile %1?";
inline constexpr const char* kSshRecommendedTitle = "Warning: SSH is recommended";
inline constexpr const char* kSshRecommendedText =
    "Telnet sends the login name and the passwords across the network unencrypted. SSH is recommended.";
// Not a sentence shown in a dialog but a short token kept beside the warning it belongs to.
inline constexpr const char* kSshRecommendedValue = "SSHRec";
// The leading space is part of the text, as in the next message; keep it when rewording.
inline constexpr const char* kLoginPasswordTooLong = " Maximum supported SSH/Telnet password length is 40 characters";
inline constexpr const char* kEnablePasswordTooLong = " Maximum supported Enable password length is 40 characters";
// After a Connect refused for a changed SSH host key.
inline constexpr const char* kForgetHostKeyQuestion =
    "Forget the recorded key now? Only if you know why the key changed: the next Connect then records the key "
    "the host offers.";
// %1 takes the host whose key was dropped.
inline constexpr const char* kHostKeyForgottenText =
    "The SSH host key of %1 was forgotten. Connect again to record the key it offers now.";

// Identity, time and status fields.
inline constexpr const char* kUnitNameLabel = "Unit Name";
inline constexpr const char* kUnitAddressLabel = "Address";
inline constexpr const char* kModelLabel = "Model";
inline constexpr const char* kFirmwareLabel = "Firmware";
inline constexpr const char* kFocusTimeLabel = "Focus Time/Date";
inline constexpr const char* kRealTimeLabel = "Real Time/Date";
inline constexpr const char* kTableBuildProgressLabel = "Table Build Progress";
// Filtered first, then total, matching the order the field shows the two counts.
inline constexpr const char* kSessionsLabel = "Sessions (Filtered/Total)";
// The field shows each side with its unit (kbit/s, Mbit/s, ...), so the label names none.
inline constexpr const char* kTotalBandwidthLabel = "Total Bandwidth (INBOUND/OUTBOUND)";

// Replay controls.
inline constexpr const char* kPlayText = "PLAY";
// Replay buttons; the tips below name each button before its colon in the same words.
inline constexpr const char* kPauseText = "PAUSE";
inline constexpr const char* kResetText = "RESET";
inline constexpr const char* kPlayIntervalLabel = "Play interval";

// Tooltips.
inline constexpr const char* kPlayTip = "Play: start playing firewall activity";
inline constexpr const char* kPauseTip =
    "Pause: pause playing firewall activity - ideal for filtering into specific traffic";
inline constexpr const char* kResetTip =
    "Reset: reset graphs to real time view - typically used when previously viewing offline data";
inline constexpr const char* kConnectTip = "Connect: complete connection information and then press to connect";
// The double space after 'options.' is part of the text and shows as two spaces.
inline constexpr const char* kSessionListTip =
    "Double click to drill down (changes Active Session Filter). Right click for additional options.  See help for "
    "more details";
inline constexpr const char* kSessionsTip =
    "Sessions can be hidden by Active Session Filter, View Mode Basic, Download Filters and Global Settings. An '*' "
    "indicates an Alert has been triggered.";
inline constexpr const char* kTotalBandwidthTip =
    "Total bandwidth for all traffic (black line on graph). An '*' indicates an Alert has been triggered.";

// Replay and exit questions.
inline constexpr const char* kRecordedDataTitle = "Quillmarten Recorded Data";
// A file dialog filter in the 'Description (*.ext)' form, so the dialog lists only files with that
// extension.
inline constexpr const char* kRecordedDataFilter = "Quillmarten Recorded Data (*.qmr)";
inline constexpr const char* kNoRecordedData =
    "Quillmarten Recorded Data does not exist yet.  Record a firewall to start this process.";
// %1 is filled in with the time point to open.
inline constexpr const char* kOpenTimePointQuestion = "Open Recorded Data for %1?";
inline constexpr const char* kExitQuestion = "Do you want to Exit?";
inline constexpr const char* kClosedByUserLog = "Application closed by user";
inline constexpr const char* kExitByUserLog = "Application Exit by user";
// The leading space is part of the text.
inline constexpr const char* kClosingText = " Closing: waiting for the monitor to stop";
inline constexpr const char* kAboutVersionPrefix = "Quillmarten Version";
inline constexpr const char* kInsufficientRightsText =
    "The firewall account lacks the rights to list the sessions. Use an account with read access to the session "
    "table.";

// Session table export.
inline constexpr const char* kExportDialogTitle = "Comma-separated values";
// The name offered when the export dialog opens; the filter below restricts the dialog to the same
// extension.
inline constexpr const char* kExportDefaultName = "QuillmartenExportTable.csv";
inline constexpr const char* kExportFilter = "Comma-separated values (*.csv)";

// The command line.
inline constexpr const char* kUsageText = "Quillmarten /Profile:<profile name>";

}  // namespace qm::gui::window_text
