#pragma once
// The script that makes the report page a layout editor: the page in design mode,
// and a frame with two grips over the part under the mouse ("ZorvekSheet%d",
// "ZorvekParam%d"). The move grip drops the part between the block elements nearest
// to the mouse (never inside a text or another part), and a line shows where while it
// is dragged; the size grip gives the part an inline width and height in pixels. Its
// own elements carry "data-zvk-ui" and never reach the text that zvk.html() reads back.

const char* LayoutEditScript();
