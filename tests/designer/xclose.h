#pragma once
// The close request a window manager sends (WM_DELETE_WINDOW), for a bare X server.

#include <QByteArray>

bool SendDeleteWindow(const QByteArray& display, unsigned long window);
