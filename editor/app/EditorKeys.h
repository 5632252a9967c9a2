// The editor's navigation keys: the twelve keys that move the camera and nudge the
// selection, in the stored key numbering (Windows virtual-key codes, so options written by
// one version read in another), with the names the controls page shows.
#pragma once

#include <string>

class QKeyEvent;

struct TEditorKey
{
    const char* Label;   // the label's and the option's name; none for the fixed keys
    const char* Caption; // on the controls page
    int DefaultCode;
    int Accumulator; // forward, strafe, rise, turn, tilt, nudge
    int Step;
};

constexpr int EditorKeyCount = 12;
// Entries 0..9 can be rebound; 10 and 11 (keypad + and -) are fixed.
constexpr int BindableEditorKeys = 10;
extern const TEditorKey EditorKeys[EditorKeyCount];

// The stored key code of a key event; 0 for a key that has none.
int VirtualKeyOf(const QKeyEvent& event);
int VirtualKeyOfQtKey(int qtKey, bool keypad);
// The name of a stored key code ("W", "Up Arw", "Keypad +"); "Unknown" for others.
std::string VirtualKeyName(int code);
