#pragma once

#include <QStringList>

// The log's lines without their date, time and source line.
QStringList LogTexts();
