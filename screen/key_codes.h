// Key codes: the one numbering of keys every screen of the program uses.
// A key with a character gives that character (1..255); a key without one
// gives 1024 + scan code, or 2048 + scan code for the Alt combinations
// (letters, Alt-F1..F10, the digit row); 32000 reports a mouse button event.
#pragma once

using KeyCode = int;

constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyTab = 9;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyCtrlB = 2;
constexpr KeyCode KeyCtrlU = 21;

constexpr KeyCode ExtendedKeyBase = 1024;
constexpr KeyCode AltKeyBase = 2048;

constexpr KeyCode KeyShiftTab = 1039;
constexpr KeyCode KeyF1 = 1083;
constexpr KeyCode KeyF2 = 1084;
constexpr KeyCode KeyF3 = 1085;
constexpr KeyCode KeyF4 = 1086;
constexpr KeyCode KeyF5 = 1087;
constexpr KeyCode KeyF6 = 1088;
constexpr KeyCode KeyF7 = 1089;
constexpr KeyCode KeyF8 = 1090;
constexpr KeyCode KeyF9 = 1091;
constexpr KeyCode KeyF10 = 1092;
constexpr KeyCode KeyHome = 1095;
constexpr KeyCode KeyUp = 1096;
constexpr KeyCode KeyPgUp = 1097;
constexpr KeyCode KeyLeft = 1099;
constexpr KeyCode KeyRight = 1101;
constexpr KeyCode KeyEnd = 1103;
constexpr KeyCode KeyDown = 1104;
constexpr KeyCode KeyPgDn = 1105;
constexpr KeyCode KeyIns = 1106;
constexpr KeyCode KeyDel = 1107;
constexpr KeyCode KeyShiftF1 = 1108;
constexpr KeyCode KeyShiftF2 = 1109;
constexpr KeyCode KeyCtrlLeft = 1139;
constexpr KeyCode KeyCtrlRight = 1140;
constexpr KeyCode KeyCtrlEnd = 1141;
constexpr KeyCode KeyCtrlHome = 1143;

constexpr KeyCode MousePseudoKey = 32000;
