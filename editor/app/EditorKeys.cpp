/*
 * Translates Qt key events into the stored key numbering, gives display names for stored codes,
 * and holds the default navigation keys. VirtualKeyOf reads the keypad flag from the event's
 * modifiers and passes the key to VirtualKeyOfQtKey. That function handles ranges of keys first
 * and single keys after, and returns 0 for anything it does not map. VirtualKeyName goes the other
 * way and covers more, naming codes the mapper never produces.
 */
#include "app/EditorKeys.h"

#include <QKeyEvent>

// Each row holds the label, caption, default code, accumulator and step. Opposite directions share
// an accumulator with opposite signs, so Forwards adds 5 and Backwards adds -5 to accumulator 0.
// The two fixed keypad keys come last, after the BindableEditorKeys entries.
const TEditorKey EditorKeys[EditorKeyCount] = {
    {"KeyCtrlFwd", "Forwards", 87, 0, 5},   {"KeyCtrlBck", "Backwards", 83, 0, -5},
    {"KeyCtrlPLt", "Pan Left", 65, 1, -5},  {"KeyCtrlPRt", "Pan Right", 68, 1, 5},
    {"KeyCtrlUp", "Move Up", 81, 2, 5},     {"KeyCtrlDwn", "Move Down", 69, 2, -5},
    {"KeyCtrlTLt", "Turn Left", 90, 3, -2}, {"KeyCtrlTRt", "Turn Right", 88, 3, 2},
    {"KeyCtrlRUp", "Rotate Up", 70, 4, -2}, {"KeyCtrlRDn", "Rotate Down", 82, 4, 2},
    {nullptr, "Nudge up", 107, 5, 2},       {nullptr, "Nudge down", 109, 5, -2},
};

int VirtualKeyOfQtKey(int key, bool keypad)
{
    // Qt numbers the letter keys by their upper-case character codes, which match the stored
    // numbering, so they pass through unchanged.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key; // the same codes
    // Top-row digits keep their character code, while keypad digits move to 96 onward: keypad 3
    // gives 99, which VirtualKeyName shows as "Keypad 3".
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 96 + (key - Qt::Key_0) : key;
    // Function keys count up from 112: F5 gives 116, and VirtualKeyName turns 116 back into "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key)
    {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 107; // plus, on the keypad or beside the backspace, nudges up
    case Qt::Key_Minus:
        return 109;
    case Qt::Key_Asterisk:
        return 106;
    // Off the keypad, slash and period get 0, the no-code value, so they cannot be bound. Minus
    // and asterisk get their keypad codes wherever they are pressed.
    case Qt::Key_Slash:
        return keypad ? 111 : 0;
    case Qt::Key_Period:
        return keypad ? 110 : 0;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Help:
        return 47;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    // Any other key has no stored code, and callers see 0.
    default:
        return 0;
    }
}

int VirtualKeyOf(const QKeyEvent& event)
{
    // The modifier test gives a flag value that converts to true only when the event came from the
    // keypad.
    return VirtualKeyOfQtKey(event.key(), event.modifiers() & Qt::KeypadModifier);
}

std::string VirtualKeyName(int code)
{
    // Digits and letters are named by their own character, so 87 gives "W".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
        return std::string(1, char(code));
    if (code >= 96 && code <= 105)
        return "Keypad " + std::to_string(code - 96);
    // The range 112..135 covers F1..F24, the same span VirtualKeyOfQtKey produces.
    if (code >= 112 && code <= 135)
        return "F" + std::to_string(code - 111);
    // The cases go beyond what VirtualKeyOfQtKey returns (the left and right modifier codes
    // 160..165, for one), so a stored code in these sets still gets a name. Codes 12 and 254 share
    // the name "Clear".
    switch (code)
    {
    case 8:
        return "Backspace";
    case 9:
        return "Tab";
    case 12:
        return "Clear";
    case 13:
        return "Enter";
    case 16:
        return "Shift";
    case 17:
        return "Ctrl";
    case 18:
        return "Alt";
    case 19:
        return "Pause";
    case 20:
        return "Caps Lock";
    case 27:
        return "Esc";
    case 32:
        return "Spacebar";
    case 33:
        return "Pg Up";
    case 34:
        return "Pg Down";
    case 35:
        return "End";
    case 36:
        return "Home";
    case 37:
        return "Left Arw";
    case 38:
        return "Up Arw";
    case 39:
        return "Right Arw";
    case 40:
        return "Down Arw";
    case 41:
        return "Select";
    case 42:
        return "Print";
    case 43:
        return "Execute";
    case 44:
        return "PrtScr";
    case 45:
        return "Insert";
    case 46:
        return "Delete";
    case 47:
        return "Help";
    case 91:
        return "Left Windows";
    case 92:
        return "Right Windows";
    case 93:
        return "Applications";
    case 106:
        return "Keypad *";
    case 107:
        return "Keypad +";
    case 108:
        return "Keypad |";
    case 109:
        return "Keypad -";
    case 110:
        return "Keypad .";
    case 111:
        return "Keypad /";
    case 144:
        return "Num Lock";
    case 145:
        return "Scroll Lock";
    case 160:
        return "L Shift";
    case 161:
        return "R Shift";
    case 162:
        return "L Ctrl";
    case 163:
        return "R Ctrl";
    case 164:
        return "L Alt";
    case 165:
        return "R Alt";
    case 229:
        return "Process";
    case 246:
        return "Attn";
    case 247:
        return "CrSel";
    case 248:
        return "ExSel";
    case 249:
        return "Erase EOF";
    case 250:
        return "Play";
    case 251:
        return "Zoom";
    case 253:
        return "PA1";
    case 254:
        return "Clear";
    default:
        return "Unknown";
    }
}
