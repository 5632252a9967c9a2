// The editor's own widgets (buttons, panels, roll-outs, numeric edit boxes, the property tree).
