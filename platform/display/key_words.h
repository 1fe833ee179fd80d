// PC keyboard key words (scan code in the high byte, character in the low
// byte) for the keys a terminal sends or a key script names. Both display
// back ends build their input from these, so a key means the same word
// whichever way it arrives.
#pragma once

#include <cstdint>

enum KeyModifier : unsigned { ModShift = 1, ModAlt = 2, ModCtrl = 4 };

enum class NamedKey : uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  Tab, Enter, Escape, Backspace, Space,
};

// The word of a named key with modifiers (ModShift | ModAlt | ModCtrl). The
// PC keyboard has one word per key for Alt, Ctrl and Shift forms; with more
// than one modifier Alt wins over Ctrl and Ctrl over Shift, as the BIOS
// chooses. A combination the keyboard does not distinguish gives the plain
// key's word (Shift-Up is Up).
uint16_t NamedKeyWord(NamedKey key, unsigned modifiers);

// The word that typing a character gives: the scan code of the key that
// types it on a US keyboard and the character. Control characters give the
// Ctrl-letter words (1 = Ctrl-A 1E01h; 9 Tab, 10 Ctrl-Enter, 13 Enter,
// 27 Esc, 8 Backspace, 127 Ctrl-Backspace). Characters above 127 have no key
// and come with scan code 0, as when typed on the keypad with Alt.
uint16_t CharacterKeyWord(uint8_t character);

// Ctrl with a letter (either case): the letter's scan code and its control
// character (Ctrl-B 3002h). 0 when the character is not a letter.
uint16_t CtrlLetterKeyWord(char letter);

// Alt with the key that types a character: letters, the top-row digits, minus
// and equals, and the other main-block punctuation keys give their Alt word
// (Alt-Q 1000h, Alt-1 7800h); 0 when Alt with that key gives nothing.
uint16_t AltCharacterKeyWord(uint8_t character);
